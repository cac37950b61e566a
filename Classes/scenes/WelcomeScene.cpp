#include "scenes/WelcomeScene.h"

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/base/Director.h"
#include "engine/base/Ref.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "platform/PlatformFunctions.h"
#include "scenes/WelcomeStartScene.h"
#include "services/KDKpiManager.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectTaskQueue.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"

WelcomeScene::WelcomeScene() = default;

bool WelcomeScene::init() { return initWithSize(engine::Size(DESIGN_WIDTH, DESIGN_HEIGHT)); }

const char* WelcomeScene::getSceneName() const { return "WelcomeScene"; }

void WelcomeScene::reloadScene() { engine::Director::getInstance()->replaceScene(WelcomeStartScene::createScene()); }

void WelcomeScene::relayout() {
    layoutForDesignSize();
    placeVersionLabel();
}

engine::Color4B WelcomeScene::getFrameColor() const { return engine::Color4B(2, 185, 135, 255); }

// ---- Choosing a user ----

void WelcomeScene::selectUser(const std::string& username, const std::function<void()>& onReady) {
    onUserReady = onReady;
    if (preparing) return;
    if (!KDUser::isUsableName(username)) {
        KDLog("WelcomeScene::selectUser: refused a name that cannot be a folder name");
        onUserReady = nullptr;
        hideBusy();
        showDialog("", I18N::format(translate("%s1 already exists"), {username}),
                   [this](int) { closeDialog(); }, {"OK"}, 400, 24, 20);
        return;
    }
    Settings::getInstance()->loadContents();
    KDSession::get().setUsername(username);
    KDUser* user = KDSession::get().getUser(username);
    preparing = true;
    if (user == nullptr) {
        preparationHold = engine::holdRef(this);
        onSignIn(false, "", "");
        return;
    }
    // The worker gets its own references, which it hands to the sign-in it posts; it never reads the
    // application's map of users.
    retain();
    user->retain();
    if (!KDProjectTaskQueue::shared().post([this, user] { prepareUserThread(this, user); })) {
        KDLog("WelcomeScene::selectUser: no worker; preparing on the main thread");
        prepareUserThread(this, user);
    }
}

void WelcomeScene::prepareUserThread(WelcomeScene* scene, KDUser* user) {
    if (KDProjectManager* manager = KDProjectManager::forUser(user)) manager->rebuildMyProjects();
    // A sign-in that the director drops unrun (the preparation ending after it has gone) lets go of the
    // scene and the user when destroyInstance destroys it, on the main thread.
    std::shared_ptr<WelcomeScene> held(scene, [](WelcomeScene* kept) { kept->release(); });
    std::shared_ptr<KDUser> heldUser(user, [](KDUser* kept) { kept->release(); });
    engine::Director::performInMainThread([held = std::move(held), heldUser = std::move(heldUser)]() mutable {
        WelcomeScene* prepared = held.get();
        prepared->signInPreparedUser(std::move(held), std::move(heldUser));
    });
}

void WelcomeScene::signInPreparedUser(std::shared_ptr<WelcomeScene> held, std::shared_ptr<KDUser> user) {
    preparationHold = std::move(held);
    user->signIn([this](bool ok, const std::string& appUrl, const std::string& errorMessage) {
        onSignIn(ok, appUrl, errorMessage);
    });
}

void WelcomeScene::onSignIn(bool ok, const std::string& appUrl, const std::string& errorMessage) {
    if (!appUrl.empty()) {
        closeDialog();
        // The update is a page of the server's web site: nothing is downloaded and started from here.
        showDialog("", translate("Update the app?"),
                   [this, ok, appUrl](int button) {
                       KDUrl address(appUrl);
                       if (button == 0 && address.valid && address.scheme == "https") PlatformFunctions::openUrl(appUrl);
                       onSignIn(ok, "", "");
                   },
                   {translate("Yes"), translate("No")}, 300, 16, 14, 0);
        return;
    }
    if (!errorMessage.empty()) {
        closeDialog();
        showAlert(translate("Error"), errorMessage,
                  [this, ok](int) {
                      // Closing the alert may free this callback: nothing of it is read afterwards.
                      WelcomeScene* scene = this;
                      const bool signedIn = ok;
                      KDDialogBox* alert = alertDialog;
                      alertDialog = nullptr;
                      alertCallback = nullptr;
                      if (alert) alert->close(0);
                      scene->onSignIn(signedIn, "", "");
                  },
                  {"OK"});
        return;
    }
    // A signed-in user's usage log goes up now and then every minute while the user stays current.
    if (ok) {
        if (KDUser* user = KDSession::get().getCurrentUser()) {
            if (KDKpiManager* log = user->getKpiManager()) log->startPeriodicUpload();
        }
    }
    finishPreparation();
}

void WelcomeScene::finishPreparation() {
    if (!preparing) return;
    engine::Director::performInMainThread([this, held = std::move(preparationHold)]() mutable {
        std::function<void()> ready = std::move(onUserReady);
        onUserReady = nullptr;
        preparing = false;
        // A scene that has left the screen meanwhile does not lead anywhere any more.
        if (ready && isRunning()) ready();
        held.reset();
    });
}

// ---- Version label ----

bool WelcomeScene::addVersionLabel() {
    versionLabel = createSizedLabel(PlatformFunctions::appVersion(), 18, engine::Size::ZERO);
    if (versionLabel == nullptr) return true;
    versionLabel->setTextColor(engine::Color4B(128, 218, 195, 255));
    versionLabel->setAnchorPoint(engine::Vec2::ANCHOR_MIDDLE);
    frameLayer->addChild(versionLabel);
    placeVersionLabel();
    return true;
}

void WelcomeScene::placeVersionLabel() {
    if (versionLabel == nullptr) return;
    const engine::Size size = getLabelSize(versionLabel);
    versionLabel->setPosition(size.width * 0.5f + 12, size.height * 0.5f + 8);
    snapToWindowEdge(versionLabel);
}
