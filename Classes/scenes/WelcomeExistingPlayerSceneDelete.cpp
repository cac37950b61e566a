// Deleting a user from the user list: the delete icon of a cell, its question, the typed confirmation,
// the withdrawal of the user's account on the server, and the removal of the user's folder on a worker.
#include <cstdio>
#include <thread>
#include <vector>

#include "engine/2d/LayerColor.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Ref.h"
#include "engine/textures/TextureCache.h"
#include "foundation/I18N.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/Settings.h"
#include "platform/PlatformFunctions.h"
#include "scenes/WelcomeExistingPlayerScene.h"
#include "services/KDHttpClient.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

namespace {

const engine::Color3B darkText(30, 40, 34);

bool isOnline() { return KDHttpClient::getInstance()->isOnline(); }

}  // namespace

KDButton* WelcomeExistingPlayerScene::createDeleteIcon(const std::string& name) {
    engine::Sprite* icon = createSprite("block2_delete.png");
    if (icon == nullptr) return nullptr;
    if (Settings::getInstance()->teacherMode != 0) icon->setColor(engine::Color3B(255, 86, 107));
    KDButton* button = KDButton::createAnchored(icon, engine::Vec2::ANCHOR_MIDDLE);
    const float width = button->getContentSize().width;
    if (width > 0) button->setScale(20.0f / width);
    button->normalScale = button->getScale();
    // 20 points more around the icon, in the button's own units.
    button->hitMargin = button->getScale() > 0 ? 20.0f / button->getScale() : 20.0f;
    button->setPosition(215, 138);
    // Window scripts press it by the user's name.
    button->setName("delete:" + name);
    button->tapCallback = [this, name](KDButton*) { showDeleteUserMenu(name); };
    return button;
}

void WelcomeExistingPlayerScene::showDeleteUserMenu(const std::string& name) {
    userListScrollX = list->container->getPositionX();
    if (preparing) return;
    std::vector<KDMenuItem> items;
    if (isOnline()) {
        items.push_back({translate("Yes (and stop sharing)"), engine::Color3B(255, 0, 0), DELETE_AND_UNSHARE});
        items.push_back({translate("Yes (but keep sharing)"), engine::Color3B(243, 125, 106), DELETE_KEEP_SHARING});
    } else {
        items.push_back({translate("Yes"), engine::Color3B(255, 0, 0), DELETE_KEEP_SHARING});
    }
    items.push_back({translate("No"), darkText, DELETE_NO});
    KDDialogBox::createMenu(
        frameLayer, this, "", translate("Are you sure you want to delete this user?"), items,
        [this, name](engine::Ref* sender) {
            KDDialogBox::closeTopmost();
            if (auto* item = dynamic_cast<engine::MenuItem*>(sender)) onDeleteUserChoice(name, item->getTag());
        },
        1, engine::Size::ZERO);
}

void WelcomeExistingPlayerScene::onDeleteUserChoice(const std::string& name, int tag) {
    if (tag != DELETE_KEEP_SHARING && tag != DELETE_AND_UNSHARE) return;
    const bool keepSharing = tag == DELETE_KEEP_SHARING;
    if (Settings::getInstance()->teacherMode != 0) {
        deleteUser(name, keepSharing);
        return;
    }
    const std::string message =
        translate("This action CANNOT be undone.\nThis will permanently delete the all data of this user in this device.") +
        "\n" +
        translate(keepSharing ? "All shared projects of this user will continue to be shared."
                              : "All shared projects of this user will be unshared.") +
        "\n" + translate("Please type the nickname to confirm.");
    showInputDialog(
        translate("Are you ABSOLUTELY sure?"), message, "", name,
        [this, name, keepSharing](const std::string& typed) {
            if (typed == name) deleteUser(name, keepSharing);
        },
        SEARCH_MAX_LENGTH);
    // Window scripts type into it by this name.
    if (inputBox != nullptr) inputBox->setName("confirmNickname");
}

void WelcomeExistingPlayerScene::deleteUser(const std::string& name, bool keepSharing) {
    KDUser* user = KDSession::get().getUser(name);
    playEffect("se/broken.m4a", Settings::getInstance()->volumeSE);
    showBusy(translate("Loading"));
    // Held until the list has been rebuilt, or until the director drops a step on the way unrun.
    std::shared_ptr<WelcomeExistingPlayerScene> held = engine::holdRef(this);
    // Run once, by the withdrawal's reply, a skip or a newer deletion. The user object goes one pass
    // later, when the code that ran this no longer uses it, and before the worker removes its files.
    std::function<void()> done = [held, name] {
        engine::Director::performInMainThread([held, name] {
            KDSession::get().forgetUser(name);
            std::thread(deleteUserThread, held, name).detach();
        });
    };
    if (user == nullptr) {
        done();
        return;
    }
    const bool withdraw = !keepSharing && isOnline();
    if (!withdraw || user->getServerUserId().empty()) {
        // Without an id the server holds no account of this user: there is nothing to withdraw.
        user->withdraw(std::move(done), true);
        return;
    }
    // The server takes a withdrawal only with the user's own credentials: the user signs in first. A
    // failed sign-in still deletes the local user; its shared works then stay on the server.
    std::shared_ptr<KDUser> heldUser = engine::holdRef(user);
    user->signIn([heldUser, done](bool ok, const std::string&, const std::string&) mutable {
        engine::Director::performInMainThread([heldUser, done, ok]() mutable {
            if (!ok) KDLog("withdraw without sign-in: username=%s", heldUser->name.c_str());
            heldUser->withdraw(std::move(done), !ok);
            heldUser.reset();
        });
    });
}

void WelcomeExistingPlayerScene::deleteUserThread(std::shared_ptr<WelcomeExistingPlayerScene> scene,
                                                  const std::string& name) {
    const std::string root = KDSession::get().getUserRootDirectory(name);
    if (!root.empty()) {
        // Moved out first, so that a removal cut short leaves no half user in the list; the caches folder
        // is emptied at every start.
        const std::string caches = PlatformFunctions::cachesDirectory();
        const std::string trash = caches.empty() ? "" : caches + name + makeDateStamp();
        if (!trash.empty() && KDFileUtils::isDirectoryExist(root)) std::rename(root.c_str(), trash.c_str());
        PlatformFunctions::removePath(root);
        if (!trash.empty()) PlatformFunctions::removePath(trash);
    }
    engine::Director::performInMainThread([scene = std::move(scene)]() mutable {
        scene->onUserDeleted();
        scene.reset();
    });
}

void WelcomeExistingPlayerScene::onUserDeleted() {
    engine::TextureCache::getInstance()->removeAllTextures();
    hideBusy();
    KDSession::get().setUsername("");
    if (list == nullptr) return;
    reloadUserList(userSearchText);
    sortUserList(userListSortMode);
}
