// What the home screen does by itself once it has entered, and the dialogs and menus its buttons open:
// the first visit, the special-content prompt, the new-work and recommended dialogs, the restore menu and
// the user-level menu.
#include "engine/2d/Layer.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Scene.h"
#include "engine/2d/TransitionFade.h"
#include "engine/actions/MoveTo.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "foundation/Settings.h"
#include "home/HomeProjectSelectorMine.h"
#include "home/HomeProjectSelectorRecommend.h"
#include "home/HomeScene.h"
#include "home/HomeSceneShared.h"
#include "home/HomeSelector.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDMenuItem.h"
#include "ui/KDSoundEffects.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B ink(30, 40, 34);
constexpr int restoreTag = 1310;
// onUnlock turns these tags into levels: 1346 gives 0, 1345 gives 1 and 1347 gives 2. The restore
// menu has a single item, so its callback does not look at the tag.
constexpr int studentTag = 1346;
constexpr int teacherTag = 1345;
constexpr int developerTag = 1347;

// Slides the dialog's panel in from the top of the frame layer.
void slideIn(KDDialogBox* dialog, engine::Node* frameLayer) {
    // The resting place is read before the panel is moved up, so the panel must already have its
    // final layout when this is called; a later layout would leave the animation heading for the
    // old place.
    const Vec2 target = dialog->panel->getPosition();
    dialog->panel->setPositionY(frameLayer->getContentSize().height);
    dialog->panel->runAction(engine::MoveTo::create(0.3f, target));
}

}  // namespace

void HomeScene::onEnterTransitionDidFinish() {
    KDBaseScene::onEnterTransitionDidFinish();
    // A visit that starts a launch operation ends here, before the count, so a first visit by URL
    // still leaves the first-visit flow for the next entry.
    if (handleLaunchUrl()) return;
    KDUser* user = KDSession::get().getCurrentUser();
    if (!user) return;
    ++user->homeAccessCount;
    user->saveSettings();
    KDProjectManager* manager = KDProjectManager::forUser(user);
    const int32_t stars =
        manager && manager->projectDatabase ? manager->projectDatabase->countStarsInRange(0, 19999999) : 0;
    // The count was raised above, so the first counted visit sees 1 and the second sees 2. Stars
    // already earned skip the flow even at 1; a missing manager or database counts as 0 stars.
    if (user->homeAccessCount < 2 && stars == 0) {
        runFirstVisit();
        return;
    }
    continueEntry();
}

// At most one thing opens per entry. An allowTieUp of -1 means that the prompt has not been
// answered; its answer stores 0 or 1 and reloads home, so a later entry can reach the recommended
// dialog. That dialog is opened by tapping its button in code, so without the button nothing pops
// up.
void HomeScene::continueEntry() {
    KDUser* user = KDSession::get().getCurrentUser();
    if (!user) return;
    if (user->allowTieUp == -1 && hasCollaborationContent()) {
        showSpecialContentPrompt();
        return;
    }
    if (recommendButton && user->autoPopupRecommend) recommendButton->notifyTapped();
}

// The first visit opened nothing: the busy box goes, so that the home screen stays usable, and the entry
// goes on.
static void goOnWithoutFirstWork() {
    // The result arrives after a load or copy, when another screen may be running; the cast then
    // gives null and nothing happens.
    if (auto* home = dynamic_cast<HomeScene*>(KDBaseScene::getRunningScene())) home->continueAfterEmptyFirstVisit();
}

// Loads the projects of the first catalogue entry and takes the first one that is not null. A
// starter is copied, another project is opened directly, and an empty list lets the entry go on.
// The callback captures nothing of this screen, since it may be gone by the time the projects
// arrive.
void HomeScene::runFirstVisit() {
    KDProjectManager* manager = KDProjectManager::current();
    const std::vector<Settings::Content>& catalogue = Settings::getInstance()->contents;
    if (!manager || catalogue.empty()) return;
    showBusy(translate("Loading"));
    manager->setSelector(catalogue.front().name);
    manager->loadProjects(
        [](KDProjectManager::Result, const std::vector<KDProjectRef*>& projects) {
            KDProjectRef* first = nullptr;
            for (KDProjectRef* project : projects) {
                if (project) {
                    first = project;
                    break;
                }
            }
            if (!first) {
                goOnWithoutFirstWork();
            } else if (HomeProjectSelectorMine::isStarter(first->id)) {
                openCopyOfStarter(first);
            } else {
                openProject(first, createScene());
            }
        },
        false);
}

void HomeScene::openCopyOfStarter(KDProjectRef* starter) {
    KDProjectManager* manager = KDProjectManager::current();
    const std::string name = starter->id == HomeProjectSelectorMine::PLAIN_STARTER_ID ? std::string() : starter->getName();
    // Read now and captured by value, so that the callback does not need the starter any more. A
    // starter of lesson 3 gives a work of lesson 3, one without content gives 1.
    const int32_t lesson = starter->content ? starter->content->lesson : 1;
    auto onCopy = [lesson](KDProjectManager::Result, const std::string&, KDProjectRef* made) {
        if (!made) {
            goOnWithoutFirstWork();
            return;
        }
        // Both fields are set before the project is opened, so that the coding screen starts with
        // them.
        made->isNew = true;
        made->lesson = lesson;
        openProject(made, createScene());
    };
    // A copy that cannot be started ends like one that fails: the busy box goes and the entry
    // continues.
    if (!manager || !manager->copyProject(starter, name, onCopy)) goOnWithoutFirstWork();
}

void HomeScene::continueAfterEmptyFirstVisit() {
    hideBusy();
    continueEntry();
}

void HomeScene::showSpecialContentPrompt() {
    const bool shown = showDialog(
        translate("New settings"), translate("A special content was added. Do you want to set it?"),
        [this](int) {
            // The button's index is ignored, as the dialog has only OK. The stored value comes
            // from the application's setting: above 0 gives 1, otherwise 0. Either replaces -1, so
            // the prompt does not return, and the reload builds home with the new value.
            closePrimaryDialog();
            KDUser* user = KDSession::get().getCurrentUser();
            if (!user) return;
            const int32_t allow = Settings::getInstance()->allowTieUp > 0 ? 1 : 0;
            if (user->allowTieUp != allow) {
                user->allowTieUp = allow;
                user->saveSettings();
            }
            reloadSceneOnMainThread();
        },
        {"OK"}, 400, 24, 20, 0);
    if (shown && primaryDialog) primaryDialog->setCloseButton(24);
}

void HomeScene::closePrimaryDialog() {
    // Cleared before closing, so that closeDialog finds no callback to run.
    primaryCallback = nullptr;
    closeDialog();
}

// The dialog is built hidden behind the busy box and appears only when the list has loaded,
// because the number of cells decides its height. Any dialog already open is closed first, since
// primaryDialog can hold just one.
void HomeScene::showNewWorkDialog() {
    if (primaryDialog) closePrimaryDialog();
    KDDialogBox* dialog = KDDialogBox::create(frameLayer, this, Size(640, 360), translate("New work"), "", 25, 14, 16);
    if (!dialog) return;
    primaryDialog = dialog;
    dialog->swallowTouches = true;
    dialog->setCloseButton(30);
    HomeProjectSelectorMine* list = HomeProjectSelectorMine::create(
        frameLayer, dialog->content, HomeProjectSelectorMine::NEW_WORK, dialog->content->getContentSize());
    if (!list) {
        dialog->close(0);
        return;
    }
    newWorkList = list;
    // The loaded callback keeps raw pointers to the dialog and the list, so closing has to stop
    // the list. newWorkList is cleared only if it still names this list and not that of a newer
    // dialog.
    dialog->onClose = [this, list] {
        list->stop();
        if (newWorkList == list) newWorkList = nullptr;
        primaryDialog = nullptr;
    };
    dialog->setVisible(false);
    showBusy(translate("Loading"));
    list->setLoadedCallback([this, dialog, list](const std::vector<KDButton*>& cells) {
        hideBusy();
        dialog->setVisible(true);
        // Three cells keep the height of 360, a fourth raises it to 430. The panel is laid out
        // first, since the list takes its size from the resulting content, and the slide comes
        // last because it reads the final position.
        if (cells.size() > 3) {
            dialog->layoutPanel(Size(640, 430));
            list->onResize(dialog->content->getContentSize());
        }
        slideIn(dialog, frameLayer);
    });
    if (list->background) {
        list->background->removeFromParent();
        list->background = nullptr;
    }
    // Started last, after the loaded callback is set and the background removed.
    list->startLoading(false);
}

// Unlike the new-work dialog, this one slides in at once and its list fills in while it is
// visible. A list that cannot be made leaves the dialog open without projects.
void HomeScene::showRecommendDialog() {
    if (primaryDialog) closePrimaryDialog();
    KDDialogBox* dialog =
        KDDialogBox::create(frameLayer, this, Size(640, 360), translate("Recommended"), "", 25, 14, 16);
    if (!dialog) return;
    primaryDialog = dialog;
    dialog->swallowTouches = true;
    dialog->setCloseButton(30);
    HomeProjectSelectorRecommend* list =
        HomeProjectSelectorRecommend::create(frameLayer, dialog->content, dialog->content->getContentSize());
    dialog->onClose = [this, list] {
        if (list) list->stop();
        primaryDialog = nullptr;
    };
    if (list) {
        if (list->background) {
            list->background->removeFromParent();
            list->background = nullptr;
        }
        list->startLoading(false);
    }
    KDUser* user = KDSession::get().getCurrentUser();
    // The button is offered only while the automatic popup is on. Tapping it saves the setting as
    // off, which continueEntry reads on the next entry; the corner button is not affected.
    if (user && user->autoPopupRecommend) {
        KDButton* never = KDButton::createRoundedButton(Size(300, 40), "", 20, translate("Do not show next time"),
                                                        engine::Color3B(2, 182, 135), engine::Color3B::WHITE);
        never->setPosition(dialog->content->getContentSize().width / 2, 30);
        never->tapCallback = [this](KDButton*) {
            KDUser* current = KDSession::get().getCurrentUser();
            if (current && current->autoPopupRecommend) {
                current->autoPopupRecommend = false;
                current->saveSettings();
            }
            closePrimaryDialog();
        };
        dialog->content->addChild(never);
    }
    slideIn(dialog, frameLayer);
}

void HomeScene::showRestoreMenu() {
    KDDialogBox::createMenu(
        frameLayer, this, "", "", {KDMenuItem{translate("Restore"), engine::Color3B(255, 0, 0), restoreTag, nullptr}},
        [this](engine::Ref*) {
            // The menu closes before the busy box opens. If there is no manager or the busy box
            // cannot be shown, nothing is restored.
            KDDialogBox::closeTopmost();
            playEffect("se/broken.m4a");
            KDProjectManager* manager = KDProjectManager::current();
            if (!manager || !showBusy(translate("Restoring"))) return;
            manager->setSelector("projects");
            manager->restoreContent([](KDProjectManager::Result) {
                // Home is looked up again when the restore ends, because this screen may have been
                // left meanwhile; the reload then shows the restored works.
                auto* home = dynamic_cast<HomeScene*>(KDBaseScene::getRunningScene());
                if (!home) return;
                home->hideBusy();
                home->reloadSceneOnMainThread();
            });
        },
        1, Size::ZERO);
}

void HomeScene::onUnlock() {
    const std::vector<KDMenuItem> items{KDMenuItem{translate("Student"), ink, studentTag, nullptr},
                                        KDMenuItem{translate("Teacher"), ink, teacherTag, nullptr},
                                        KDMenuItem{translate("Developer"), ink, developerTag, nullptr}};
    KDDialogBox::createMenu(
        frameLayer, this, "", "", items,
        [this](engine::Ref* sender) {
            // The chosen item arrives as the sender and is told apart by its tag. An unknown tag
            // gives -1 and leaves the user's levels as they are.
            auto* item = dynamic_cast<engine::MenuItem*>(sender);
            if (!item) return;
            KDDialogBox::closeTopmost();
            if (KDUser* user = KDSession::get().getCurrentUser()) {
                const int tag = item->getTag();
                const int level = tag == studentTag ? 0 : tag == teacherTag ? 1 : tag == developerTag ? 2 : -1;
                if (level >= 0) {
                    user->level = level;
                    user->serverLevel = level;
                }
            }
            // The base class handles the unlock only after a choice, when both level fields
            // already hold the new value; it also runs when there is no user.
            KDBaseScene::onUnlock();
        },
        1, Size::ZERO);
}
