/*
 * Shows one of the secondary shared lists in the frame of the shared works tab. createScene turns
 * away forbidden sharing and empty name lists, then init takes the heading from the first name and
 * starts the list at once. Going back stops the list, saves its scroll position and pops the
 * project manager's queries until one names a list with a page; the plain shared works tab is the
 * fallback.
 */
#include "home/HomeSceneSharedProject.h"

#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDLog.h"
#include "home/HomeProjectSelectorShared.h"
#include "home/HomeScene.h"
#include "home/HomeSceneShared.h"
#include "home/HomeTab.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"

namespace {

void replaceRunningScene(engine::Scene* scene) {
    if (scene) engine::Director::getInstance()->replaceScene(scene);
}

engine::Scene* plainSharedTab() { return HomeSceneShared::createScene(false, "", "", "", {}); }

}  // namespace

HomeSceneSharedProject::HomeSceneSharedProject(const std::vector<std::string>& names, bool quiet)
    : selectors(names), _quiet(quiet) {}

engine::Scene* HomeSceneSharedProject::createScene(const std::vector<std::string>& selectors, bool quiet) {
    // init reads the first name without a test, so an empty list of names must not get past this
    // point.
    if (!HomeSceneShared::isSharingAllowed() || selectors.empty()) return HomeScene::createScene();
    return wrapInScene(new HomeSceneSharedProject(selectors, quiet));
}

const char* HomeSceneSharedProject::getSceneName() const { return "HomeSceneSharedProject"; }

bool HomeSceneSharedProject::init() {
    if (!HomeTabScene::init()) return false;
    const std::string& name = selectors.front();
    if (KDProjectManager* manager = KDProjectManager::current()) {
        const Settings::Content& content = manager->getContent(name);
        // The icon's file name is made from the list's name: "featured" gives
        // home_icon_featured.png. Without a project manager the heading is left unset.
        homeTab->setTitle(engine::Color3B(2, 182, 135), "home_icon_" + name + ".png", content.title,
                          content.description);
    }
    list = HomeProjectSelectorShared::create(frameLayer, contentLayer, rightPanelSize(), selectors);
    if (!list) return false;
    placeProjectList(list);
    list->startLoading(_quiet);
    addBackButton([this] { goBack(); });
    return true;
}

bool HomeSceneSharedProject::refreshStatus() {
    if (!createStatusPanel("home_icon_back.png")) return false;
    setStatusName(KDSession::get().getUsername());
    KDUser* user = KDSession::get().getCurrentUser();
    setStatusText(user ? user->nicknameInfo : std::string());
    return true;
}

void HomeSceneSharedProject::goBack() {
    if (list) {
        list->stop();
        list->saveScrollPosition();
    }
    KDProjectManager* manager = KDProjectManager::current();
    // With works, featured, favorites on the stack, the first back uncovers featured and the
    // second works. The last query is never popped.
    while (manager && manager->queries.size() > 1) {
        manager->popQuery();
        const std::string name = manager->currentQuery().selector;
        if (name == worksKind) {
            replaceRunningScene(plainSharedTab());
            return;
        }
        if (name == "featured" || name == "favorites") {
            replaceRunningScene(createScene({name}, false));
            return;
        }
    }
    replaceRunningScene(plainSharedTab());
}

void HomeSceneSharedProject::reloadScene() {
    if (list) list->stop();
    // Keeps the same names but loads with the dialog, even if this page was quiet.
    replaceRunningScene(createScene(selectors, false));
}

void HomeSceneSharedProject::onParentalControlChanged() {
    KDLog("onParentalControlChanged");
    if (HomeSceneShared::isSharingAllowed()) {
        reloadScene();
        return;
    }
    if (list) list->stop();
    replaceRunningScene(HomeScene::createScene());
}
