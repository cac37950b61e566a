/*
 * Builds the menu of a content card and runs the chosen entry on the current user's project
 * manager. `attach` stores a callback on the card, `open` gathers the entries from `items` and
 * shows them, and the item handler starts the operation behind the busy indicator. The handler and
 * the completion run after `open` has returned, so they share counted references: one on the
 * selector and one on the manager for the life of the menu, and a second on the selector for the
 * running operation.
 */
#include "home/HomeContentItemMenu.h"

#include "engine/2d/MenuItem.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/I18N.h"
#include "home/HomeSelector.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "ui/KDBaseScene.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSoundEffects.h"

namespace {

const engine::Color3B ink(30, 40, 34);
const engine::Color3B red(255, 0, 0);

void runOnMainThread(const std::function<void()>& job) {
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread(job);
}

}  // namespace

std::vector<KDMenuItem> HomeContentItemMenu::items(const Settings::Content& content, CardKind kind, int32_t userLevel) {
    const bool teachers = kind == CardKind::Course || kind == CardKind::Quest;
    // A user of level 1 may complete a Quest card but not a Sample card. `open` passes level 0
    // when nobody is signed in, which rules out both.
    const bool mayComplete = teachers ? userLevel > 0 : userLevel == 2;
    std::vector<KDMenuItem> entries;
    if (content.stars > 0 && mayComplete) entries.push_back(KDMenuItem{translate("Complete"), ink, COMPLETE, nullptr});
    entries.push_back(KDMenuItem{translate("Restore"), red, RESTORE, nullptr});
    return entries;
}

void HomeContentItemMenu::open(HomeSelector* selector, KDButton* card, const Settings::Content& content, CardKind kind,
                               const std::function<void()>& reloadQuests) {
    if (!selector || (selector->scrollLayer && selector->scrollLayer->isScrolling())) return;
    KDUser* user = KDSession::get().getCurrentUser();
    KDProjectManager* manager = KDProjectManager::forUser(user);
    if (!manager) return;
    std::vector<KDMenuItem> entries = items(content, kind, user ? user->level : 0);
    for (KDMenuItem& entry : entries) entry.userObject = card;
    // The handler runs after this call has returned, so it captures a copy and not the caller's
    // reference.
    const Settings::Content record = content;
    selector->retain();
    manager->retain();
    auto onItem = [selector, manager, record, kind, reloadQuests](engine::Ref* sender) {
        KDDialogBox::closeTopmost();
        auto* item = dynamic_cast<engine::MenuItem*>(sender);
        if (!item) return;
        const int tag = item->getTag();
        if (tag != COMPLETE && tag != RESTORE) return;
        playEffect(tag == COMPLETE ? "se/put.m4a" : "se/broken.m4a");
        selector->showBusy(translate(tag == COMPLETE ? "Loading" : "Restoring"));
        // Completing a quest still rebuilds the whole scene; just a restore with a usable
        // `reloadQuests` stays in place.
        const bool inPlace = tag == RESTORE && kind == CardKind::Quest && reloadQuests;
        selector->retain();   // until the operation has ended
        auto finished = [selector, inPlace, reloadQuests](KDProjectManager::Result) {
            selector->hideBusy();
            runOnMainThread([selector, inPlace, reloadQuests] {
                if (inPlace) {
                    // A selector taken out of its parent while the work ran has no grid on show to
                    // rebuild.
                    if (selector->getParent()) reloadQuests();
                } else if (KDBaseScene* scene = KDBaseScene::getRunningScene()) {
                    scene->reloadScene();
                }
                selector->release();
            });
        };
        // Neither operation below takes a content name, so the manager must be pointed at the
        // card's content first.
        manager->setSelector(record.name);
        if (tag == COMPLETE) {
            manager->setAllProjectsAttribute("star", "3", finished);
        } else {
            manager->restoreContent(finished);
        }
    };
    KDDialogBox* menu = KDDialogBox::createMenu(selector->getFrameLayer(), selector, "", "", entries, onItem, 1,
                                                engine::Size::ZERO);
    // The selector and the manager stay until the menu has gone and its work has ended.
    auto release = [selector, manager] {
        // The releases are queued, not run at once, because the handler closes the menu first and
        // goes on using both objects.
        runOnMainThread([selector, manager] {
            selector->release();
            manager->release();
        });
    };
    // Without a menu there is no `onClose` to give the references back.
    if (!menu) {
        release();
        return;
    }
    // The dialog may already have a close handler; it is kept and runs before the releases.
    std::function<void()> previous = menu->onClose;
    menu->onClose = [previous, release] {
        if (previous) previous();
        release();
    };
}

void HomeContentItemMenu::attach(KDButton* card, HomeSelector* selector, const Settings::Content& content,
                                 CardKind kind, const std::function<void()>& reloadQuests) {
    const Settings::Content record = content;
    card->rightClickCallback = [selector, record, kind, reloadQuests](KDButton* button) {
        open(selector, button, record, kind, reloadQuests);
    };
}
