// SettingSceneLimit: the parental limits of the current user in one dialog titled "Settings": the daily
// time limit in minutes, whether the user may share works, whether special (collaboration) content shows,
// the user's level and the App ID under which the device talks to the server (typed, or read from a QR
// code). A value that the device group's parental-control record fixes is shown read-only; OK still
// stores the shown value in the user's own settings. A changed App ID signs the user out and in again
// before the screen ends. Rows without a server (sharing, App ID) or without the content they govern
// (special content, level) are left out. Opened after a new user's "Yes" and from home's special-content
// prompt with a home scene as nextScene, and pushed from the settings menu without one; OK and the close
// button end it by replacing it with nextScene, else by popping it. Main thread only.
#pragma once
#include <functional>
#include <string>

#include "platform/KDBarcodeDelegate.h"
#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}
class KDButton;
class KDDialogBox;
class KDInputBox;

class SettingSceneLimit : public KDBaseScene, public KDBarcodeDelegate {
public:
    // An engine scene whose second child is the screen; without a current user it holds no screen.
    static engine::Scene* createScene();
    ~SettingSceneLimit() override;

    bool init() override;
    const char* getSceneName() const override;
    void relayout() override;
    engine::Color4B getFrameColor() const override;
    // A scanned code goes into the App ID box: the code after "makuvo:///device_registration_code/" or
    // "makuvo:///space_app/", else the whole code.
    void onBarcode(const std::string& code) override;

    // Stores the shown values and ends the screen (after the sign-in again when the App ID changed).
    void confirm();
    // Ends the screen as the close button does.
    void finish();
    // Ends a settings screen whose primary dialog is still open: the dialog's close callback is dropped
    // (the dialog goes with the screen), then the screen is replaced with its nextScene when it has one,
    // else `otherwise` runs.
    static void endScreen(KDBaseScene* screen, const std::function<void()>& otherwise);
    // Makes the dialog the screen's primary one; closing it forgets it and runs `onClosed`.
    static void adoptDialog(KDBaseScene* screen, KDDialogBox* dialog, const std::function<void()>& onClosed);

    // The box texts as the screen writes them back.
    // Minutes: a whole number above 0 without leading zeros, else the translated "Unlimited".
    static std::string normalizeTimeLimit(const std::string& text);
    // The leading number limited to 1..999.
    static std::string normalizeLevel(const std::string& text);
    // The App ID a scanned code stands for.
    static std::string appIdOfCode(const std::string& code);

    KDInputBox* timeBox = nullptr;
    KDInputBox* sharingBox = nullptr;
    KDInputBox* specialBox = nullptr;
    KDInputBox* levelBox = nullptr;
    KDInputBox* appIdBox = nullptr;       // only while editable: the target of scanned codes
    KDInputBox* appIdShown = nullptr;     // the App ID box, editable or not
    KDButton* okButton = nullptr;

private:
    SettingSceneLimit() = default;
    void buildDialog();
    // Steps 2 to 5 of OK: the limits into the user's settings (and the device's special-content choice).
    void storeLimits();
};
