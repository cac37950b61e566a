// The home screen's restore menu of the classroom assignments: a long press on Assignments offers
// "Restore", which removes the local assignment projects and reloads home.
#include "home/HomeScene.h"

#include "engine/2d/LayerColor.h"
#include "foundation/I18N.h"
#include "store/KDProjectManager.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDMenuItem.h"
#include "ui/KDSoundEffects.h"

namespace {

constexpr int restoreTag = 1310;

}  // namespace

void HomeScene::showAssignmentsRestoreMenu() {
    KDDialogBox::createMenu(
        frameLayer, this, "", "",
        {KDMenuItem{translate("Restore"), engine::Color3B(255, 0, 0), restoreTag, assignmentsButton}},
        [this](engine::Ref*) {
            KDDialogBox::closeTopmost();
            playEffect("se/broken.m4a");
            KDProjectManager* manager = KDProjectManager::current();
            if (!manager || !showBusy(translate("Restoring"))) return;
            manager->deleteAssignmentProjects([](KDProjectManager::Result) {
                auto* home = dynamic_cast<HomeScene*>(KDBaseScene::getRunningScene());
                if (!home) return;
                home->hideBusy();
                home->reloadSceneOnMainThread();
            });
        },
        1, engine::Size::ZERO);
}
