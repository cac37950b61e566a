// The settings menu's "Parental Control": the device-group menu, registering this device with the
// group's registration code (typed, or scanned from its QR code) and fetching the group's settings again.
#include <vector>

#include "engine/2d/LayerColor.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/Sequence.h"
#include "foundation/I18N.h"
#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "platform/PlatformFunctions.h"
#include "scenes/KDScanButton.h"
#include "scenes/SettingScene.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDMenuItem.h"

namespace {

const engine::Color3B ink(30, 40, 34);
constexpr char kCodePrefix[] = "makuvo:///";

}  // namespace

// The record decides the menu: with parental control enabled there is only the sync entry, with
// the record's name as the message; otherwise there are the two ways to get into a group. The tags
// given here are the ones onDeviceGroupItem switches on.
void SettingScene::showDeviceGroupMenu() {
    const Settings::ParentalControl& record = Settings::getInstance()->parentalControl;
    std::vector<KDMenuItem> items;
    std::string message;
    if (record.enabled) {
        items.push_back(KDMenuItem{translate("Sync settings"), ink, SYNC_SETTINGS, nullptr});
        message = record.name;
    } else {
        items.push_back(KDMenuItem{translate("Create Device Group"), ink, CREATE_DEVICE_GROUP, nullptr});
        items.push_back(KDMenuItem{translate("Register Device"), ink, REGISTER_DEVICE, nullptr});
    }
    KDDialogBox::createMenu(frameLayer, this, "", message, items,
                            [this](engine::Ref* item) { onDeviceGroupItem(item); }, 1, engine::Size::ZERO);
}

void SettingScene::onDeviceGroupItem(engine::Ref* sender) {
    // Must come before the switch: after it, the topmost dialog could be the registration dialog
    // that a case has just opened.
    KDDialogBox::closeTopmost();
    auto* item = dynamic_cast<engine::Node*>(sender);
    if (!item) return;
    switch (item->getTag()) {
    case CREATE_DEVICE_GROUP:
        PlatformFunctions::openUrl(Settings::getInstance()->spaceUrl + "/parental_controls");
        break;
    case REGISTER_DEVICE:
        if (showInputDialog(translate("Register Device"), translate("Scan or input registration code of your device group."),
                            "", "", [this](const std::string& code) { onRegistrationCode(code); },
                            kRegistrationCodeMaxLength) &&
            inputBox) {
            // Reached only when the dialog opened and its box exists; addScanButton hooks into
            // both.
            inputBox->setName("registrationCode");
            addScanButton(inputBox);
        }
        break;
    case SYNC_SETTINGS: {
        KDUser* user = KDSession::get().getCurrentUser();
        // Record and user are looked up again, since either may have changed while the menu was
        // open.
        if (!Settings::getInstance()->parentalControl.enabled || !user) break;
        showBusyOverList(translate("Loading"));
        // The answer may come after the user has left the page, so the scene is held until then.
        // The release stands last in the callback because it may destroy the scene.
        retain();
        user->fetchParentalControl([this](bool, const std::string&) {
            closeBusyOverList();
            release();
        });
        break;
    }
    default: break;
    }
}

void SettingScene::addScanButton(KDInputBox* box) {
    registrationCodeBox = box;
    // The box goes with its dialog: a code scanned after that has no box to go into.
    if (KDDialogBox* dialog = primaryDialog; dialog && box && inputBox == box) {
        // Compares before clearing: when an old dialog goes, the member may already point to a
        // newer dialog's box, which must be kept.
        auto forget = [this, box] {
            if (registrationCodeBox == box) registrationCodeBox = nullptr;
        };
        // The handler set before is moved into the new one and still runs first, so hooking in
        // here does not lose what the dialog already did on closing.
        dialog->onClose = [forget, closed = std::move(dialog->onClose)] {
            if (closed) closed();
            forget();
        };
        // The same chaining for the dialog's other way to end. With only one of the two hooks,
        // registrationCodeBox could outlive its box and onBarcode would write to it.
        dialog->onDestroyedOpen = [forget, destroyed = std::move(dialog->onDestroyedOpen)] {
            if (destroyed) destroyed();
            forget();
        };
    }
    KDScanButton::addBeside(box, "scanRegistrationCode", this, this);
}

std::string SettingScene::registrationTextOf(const std::string& code) {
    // sizeof counts the closing null, hence the - 1, which leaves 10 characters to compare. A
    // shorter code does not match and is returned as it is.
    if (code.compare(0, sizeof kCodePrefix - 1, kCodePrefix) != 0) return code;
    const KDUrl url(code);
    if (url.valid && url.pathSegments.size() >= 2 &&
        (url.pathSegments[0] == "device_registration_code" || url.pathSegments[0] == "space_app")) {
        return url.pathSegments[1];
    }
    return code;
}

void SettingScene::onBarcode(const std::string& code) {
    hideBusy();
    // The prefix is taken off before the text is cut, so it does not use up part of the allowed
    // length.
    if (!registrationCodeBox || code.empty()) return;
    // The box takes no more than its dialog lets a child type.
    registrationCodeBox->setText(registrationTextOf(code).substr(0, kRegistrationCodeMaxLength));
}

void SettingScene::onRegistrationCode(const std::string& code) {
    if (code.empty()) {
        showAlert(translate("Error"), translate("Invalid code"),
[this](int) { dismissAlert(); }, {"OK"});
        return;
    }
    KDUser* user = KDSession::get().getCurrentUser();
    // Without a current user the code is dropped with no message.
    if (!user) return;
    showBusyOverList(translate("Sending"));
    // Holds the scene for the answer; onDeviceRegistered must run before the release.
    retain();
    user->registerDevice(code, user->name, [this](bool success, const std::string& message) {
        onDeviceRegistered(success, message);
        release();
    });
}

void SettingScene::onDeviceRegistered(bool success, const std::string& message) {
    closeBusyOverList();
    const std::string title = success ? translate("Registered") : translate("Error");
    // A message that came with the answer wins, whether it succeeded or failed; the fixed texts
    // stand in only when it is empty.
    const std::string text = !message.empty() ? message
                             : success        ? translate("Your device is registered successfully")
                                              : translate("Server error");
    showAlert(title, text,
[this](int) { dismissAlert(); }, {"OK"});
}
