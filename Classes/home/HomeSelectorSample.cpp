/*
 * Builds the samples grid in two steps: a pure filter turns the catalogue into a list of card
 * records, and the creator makes a button for each. The filter takes the user's and edition's
 * conditions as arguments, so its result depends on nothing else. The flags in a record then
 * decide which picture, tap target and menu the card gets.
 */
#include "home/HomeSelectorSample.h"

#include "foundation/I18N.h"
#include "home/HomeContentCard.h"
#include "home/HomeContentItemMenu.h"
#include "home/HomeProjectSelector.h"
#include "home/HomeSceneProjectPage.h"
#include "home/HomeSceneSchool.h"
#include "ui/KDButton.h"

std::vector<HomeSelectorSample::Card> HomeSelectorSample::entriesShown(const std::vector<Settings::Content>& catalogue,
                                                                       bool tieUpAllowed, bool partnerEdition) {
    std::vector<Card> shown;
    // Set by the first school entry, so later ones add nothing. With special content allowed and
    // no partner edition, the entries SAMPLE, SCHOOL, SCHOOL, COLLABORATION give three cards:
    // sample, school, special.
    bool schoolCard = false;
    for (const Settings::Content& entry : catalogue) {
        if (entry.type == Settings::SAMPLE) {
            shown.push_back({&entry, false, false});
        } else if (entry.type == Settings::COLLABORATION && tieUpAllowed) {
            shown.push_back({&entry, false, true});
        } else if (entry.type == Settings::SCHOOL && !schoolCard && !partnerEdition) {
            schoolCard = true;
            // The record points to the first school entry, but the creator uses only the flag and
            // takes nothing from that entry.
            shown.push_back({&entry, true, false});
        }
    }
    return shown;
}

KDButton* HomeSelectorSample::createCard(const std::string& name, const std::string& title,
                                         const std::string& iconFrame, bool completed, bool special) {
    return HomeContentCard::createSampleCard(name, title, iconFrame, completed, special);
}

HomeSelectorSample* HomeSelectorSample::create(engine::Node* frameLayer, engine::Node* contentLayer,
                                               const engine::Size& size) {
    auto* selector = new HomeSelectorSample(frameLayer, contentLayer);
    if (!selector->initWithSize(size)) {
        delete selector;
        return nullptr;
    }
    const std::vector<Card> cards = entriesShown(Settings::getInstance()->contents,
                                                 HomeProjectSelector::isTieUpAllowed(),
                                                 Settings::getInstance()->isPartnerEdition());
    for (const Card& shown : cards) {
        const Settings::Content& entry = *shown.content;
        // This card stands for the whole school tab, not one content, so it has a fixed name and
        // icon, is never marked completed and gets no content menu.
        if (shown.school) {
            KDButton* card = createCard("school", translate("School"), "sample_icon_school.png", false, false);
            HomeContentCard::openOnTap(card, selector, [] { return HomeSceneSchool::createScene(); });
            selector->addItem(card);
            continue;
        }
        const bool completed = HomeContentCard::isCompleted(entry, HomeContentCard::starsEarned(entry.name));
        // The icon's frame name is built from the entry's colour, so each colour used in the
        // catalogue needs a frame named this way.
        KDButton* card = createCard(entry.name, entry.title, "sample_icon_" + entry.color + ".png", completed,
                                    shown.special);
        // Copied for the callback, which outlives this loop and its records.
        const std::string name = entry.name;
        HomeContentCard::openOnTap(card, selector, [name] {
            return HomeSceneProjectPage::createScene(HomeSceneProjectPage::Kind::Sample, {name}, false);
        });
        HomeContentItemMenu::attach(card, selector, entry, HomeContentItemMenu::CardKind::Sample);
        selector->addItem(card);
    }
    selector->autorelease();
    return selector;
}
