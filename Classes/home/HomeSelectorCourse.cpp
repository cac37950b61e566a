/*
 * Fills a grid with the course entries of the content catalogue. The catalogue is filtered first,
 * then each entry becomes a card that gets its tap action and its menu before it is added at the
 * next free index, so cards keep catalogue order.
 */
#include "home/HomeSelectorCourse.h"

#include "home/HomeContentCard.h"
#include "home/HomeContentItemMenu.h"
#include "home/HomeSceneProjectPage.h"
#include "ui/KDButton.h"

// The pointers refer into the given catalogue, so they hold only while that vector lives and is
// not changed.
std::vector<const Settings::Content*> HomeSelectorCourse::entriesShown(const std::vector<Settings::Content>& catalogue) {
    std::vector<const Settings::Content*> shown;
    for (const Settings::Content& entry : catalogue) {
        if (entry.type == Settings::COURSE) shown.push_back(&entry);
    }
    return shown;
}

HomeSelectorCourse* HomeSelectorCourse::create(engine::Node* frameLayer, engine::Node* contentLayer,
                                               const engine::Size& size) {
    auto* selector = new HomeSelectorCourse(frameLayer, contentLayer);
    if (!selector->initWithSize(size)) {
        // Not in the autorelease pool yet, so it is deleted directly.
        delete selector;
        return nullptr;
    }
    for (const Settings::Content* entry : entriesShown(Settings::getInstance()->contents)) {
        KDButton* card = HomeContentCard::createCourseCard(*entry, HomeContentCard::starsEarned(entry->name));
        // The tap runs long after this loop, so the callback holds its own copy of the name.
        const std::string name = entry->name;
        HomeContentCard::openOnTap(card, selector, [name] {
            return HomeSceneProjectPage::createScene(HomeSceneProjectPage::Kind::Course, {name}, false);
        });
        HomeContentItemMenu::attach(card, selector, *entry, HomeContentItemMenu::CardKind::Course);
        selector->addItem(card);
    }
    selector->autorelease();
    return selector;
}
