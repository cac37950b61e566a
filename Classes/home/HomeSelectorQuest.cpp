/*
 * Builds a grid of numbered quest cards for one kind of catalogue entry and can rebuild it in
 * place. The chosen entries are kept in quests, which both the filling and the footer height read,
 * so they are set before the first fill. The scroll position travels through the current user
 * object, stored under the quest kind, and is put back once the grid is full.
 */
#include "home/HomeSelectorQuest.h"

#include "home/HomeContentCard.h"
#include "home/HomeContentItemMenu.h"
#include "home/HomeSceneProjectPage.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "ui/KDButton.h"
#include "ui/KDScrollingLayer.h"

std::vector<const Settings::Content*> HomeSelectorQuest::entriesShown(const std::vector<Settings::Content>& catalogue,
                                                                      int kind) {
    std::vector<const Settings::Content*> shown;
    for (const Settings::Content& entry : catalogue) {
        if (entry.type == kind) shown.push_back(&entry);
    }
    return shown;
}

HomeSelectorQuest* HomeSelectorQuest::create(engine::Node* frameLayer, engine::Node* contentLayer,
                                             const engine::Size& size, int kind) {
    auto* selector = new HomeSelectorQuest(frameLayer, contentLayer);
    if (!selector->initWithSize(size)) {
        delete selector;
        return nullptr;
    }
    selector->questKind = kind;
    selector->quests = entriesShown(Settings::getInstance()->contents, kind);
    selector->reloadItems();
    // Comes after reloadItems, since each card added moves the container back to the top. Without
    // a user or a kept position the grid stays at its top.
    if (KDUser* user = KDSession::get().getCurrentUser()) {
        auto kept = user->questScrollPositions.find(kind);
        if (kept != user->questScrollPositions.end()) selector->scrollLayer->container->setPositionY(kept->second);
    }
    selector->autorelease();
    return selector;
}

// Counts the quests, not the cards placed so far, so the footer is the same throughout a fill:
// with 3 columns, 3 quests give 0 and 4 give 50.
float HomeSelectorQuest::getFooterHeight() const { return static_cast<int>(quests.size()) > columns ? 50.0f : 0.0f; }

void HomeSelectorQuest::reloadItems() {
    removeAllItems();
    const KDUser* user = KDSession::get().getCurrentUser();
    // Without a current user the locks are worked out for level 0.
    const int32_t level = user ? user->level : 0;
    int number = 0;
    for (const Settings::Content* quest : quests) {
        // Locked quests are numbered too, so a quest keeps its number when it is unlocked.
        ++number;
        const bool locked = !HomeContentCard::lockingDependency(*quest, level, HomeContentCard::starsEarned).empty();
        KDButton* card =
            HomeContentCard::createQuestCard(*quest, number, HomeContentCard::starsEarned(quest->name), locked);
        // A locked card is only shown: it gets neither the tap action nor the menu here.
        if (!locked) {
            const std::string name = quest->name;
            HomeContentCard::openOnTap(
                card, this,
                [name] { return HomeSceneProjectPage::createScene(HomeSceneProjectPage::Kind::Quest, {name}, false); },
                [this] { saveScrollPosition(); });
            HomeContentItemMenu::attach(card, this, *quest, HomeContentItemMenu::CardKind::Quest,
                                        [this] { reloadItems(); });
        }
        addItem(card);
    }
}

void HomeSelectorQuest::saveScrollPosition() {
    if (KDUser* user = KDSession::get().getCurrentUser()) {
        user->questScrollPositions[questKind] = scrollLayer->container->getPositionY();
    }
}
