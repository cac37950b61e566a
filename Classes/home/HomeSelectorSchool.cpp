/*
 * Fills the school grid with a card for each school entry of the catalogue, in the same way as the
 * samples grid: filter, make the card, attach tap and menu, add at the next free index. The cards
 * are sample cards and open the sample kind of project page; only the menu is told that they
 * belong to the school.
 */
#include "home/HomeSelectorSchool.h"

#include "home/HomeContentCard.h"
#include "home/HomeContentItemMenu.h"
#include "home/HomeSceneProjectPage.h"
#include "ui/KDButton.h"

// Returns pointers into the catalogue, valid only while it is unchanged; no match gives an empty
// list and so an empty grid.
std::vector<const Settings::Content*> HomeSelectorSchool::entriesShown(const std::vector<Settings::Content>& catalogue) {
    std::vector<const Settings::Content*> shown;
    for (const Settings::Content& entry : catalogue) {
        if (entry.type == Settings::SCHOOL) shown.push_back(&entry);
    }
    return shown;
}

HomeSelectorSchool* HomeSelectorSchool::create(engine::Node* frameLayer, engine::Node* contentLayer,
                                               const engine::Size& size) {
    auto* selector = new HomeSelectorSchool(frameLayer, contentLayer);
    if (!selector->initWithSize(size)) {
        delete selector;
        return nullptr;
    }
    for (const Settings::Content* entry : entriesShown(Settings::getInstance()->contents)) {
        const bool completed = HomeContentCard::isCompleted(*entry, HomeContentCard::starsEarned(entry->name));
        KDButton* card = HomeContentCard::createSampleCard(entry->name, entry->title,
                                                           "sample_icon_" + entry->color + ".png", completed, false);
        // The callback keeps this copy, as it runs after create has returned.
        const std::string name = entry->name;
        HomeContentCard::openOnTap(card, selector, [name] {
            return HomeSceneProjectPage::createScene(HomeSceneProjectPage::Kind::Sample, {name}, false);
        });
        HomeContentItemMenu::attach(card, selector, *entry, HomeContentItemMenu::CardKind::School);
        selector->addItem(card);
    }
    selector->autorelease();
    return selector;
}
