// SettingScene: the settings menu for parents and teachers, reached by home's Parents/Teachers button.
// Under the title "Parents / Teachers" its entries (SettingMenuEntries, decided once when the scene is
// built) stand as buttons in two columns in a scrolling list with blinking arrows where more entries
// lie above or below; the arrow and page keys scroll it. An entry pushes its page over the menu (text
// pages, the parental limits, the terms, the licences, the notices, the blocked users), opens the spaces
// site in the browser, or shows the language menu or the font dialog, which rebuild the menu. Back and
// Escape go home; the hidden unlock gesture offers the Student and Teacher levels. The device group, the
// classroom link with the inquiry mail, and the cache clearing are flows of their own
// (SettingSceneDeviceGroup.cpp, SettingSceneInquiry.cpp, SettingSceneClearCache.cpp). Main thread only,
// but for the cache clearing's worker.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/KDBarcodeDelegate.h"
#include "ui/KDBaseScene.h"
#include "ui/KDScrollingLayerDelegate.h"

namespace engine {
class EventListenerKeyboard;
class Label;
class Ref;
class Scene;
}  // namespace engine
class KDInputBox;
class KDMenu;
class KDScrollingLayer;
class KDUser;

class SettingScene : public KDBaseScene, public KDScrollingLayerDelegate, public KDBarcodeDelegate {
public:
    enum Tag { NOTICE_BADGE_TAG = 1362, TEACHER_TAG = 1345, STUDENT_TAG = 1346 };
    enum DeviceGroupTag { CREATE_DEVICE_GROUP = 1367, REGISTER_DEVICE = 1368, SYNC_SETTINGS = 1369 };
    static constexpr int kRegistrationCodeMaxLength = 32;
    // The fifth tap on "Clear cache" of a signed-in user asks to clear the device information instead.
    static constexpr int kDeviceCacheTap = 4;

    static engine::Scene* createScene();
    ~SettingScene() override;

    bool init() override;
    const char* getSceneName() const override;
    void reloadScene() override;
    void relayout() override;
    void onUnlock() override;
    engine::Color4B getFrameColor() const override;
    void onScrollingLayerScrolled(KDScrollingLayer* layer) override;

    // The entry menu's callback: the action of the item's tag, run on the next scheduler pass.
    void onMenuItem(engine::Ref* item);
    // The action of the entry with that tag; other tags do nothing.
    void runEntry(int tag);
    // Shows the lower arrow while entries lie below the view and the upper one while some lie above.
    void updateScrollArrows();
    // The unread count on the "Notice" entry, or none for 0.
    void setNoticeBadge(int count);

    // ---- the device group ("Parental Control")
    // Offers "Sync settings" under the group's name on a registered device, else creating a group in the
    // browser and registering this device.
    void showDeviceGroupMenu();
    void onDeviceGroupItem(engine::Ref* item);
    // The QR button beside the registration-code box; the box is registrationCodeBox until its dialog goes.
    void addScanButton(KDInputBox* box);
    void onBarcode(const std::string& code) override;
    // The text a scanned code puts into the registration box: the argument of a "makuvo:///" code of the
    // kinds "device_registration_code" and "space_app", else the code whole.
    static std::string registrationTextOf(const std::string& code);
    void onRegistrationCode(const std::string& code);
    void onDeviceRegistered(bool success, const std::string& message);

    // ---- the classroom link and the inquiry mail
    void linkGoogleClassroom();
    void askGoogleClassroomLinked();
    void onGoogleClassroomAnswer(KDUser* user, int button);
    void onGoogleClassroomSignIn(bool success, const std::string& text, const std::string& message);
    void startInquiry();
    void showInquiry(const std::string& token);
    void launchMailer(const std::string& token);
    // "mailto:" + the address + "?subject=" + the subject carrying the token, the subject percent-encoded;
    // "" for an address that could add parts of its own to the URL.
    static std::string inquiryMailUrl(const std::string& address, const std::string& token);

    // ---- the cache clearing ("Clear cache")
    void clearCache();
    void confirmClearDeviceCache();
    void onClearDeviceCacheAnswer(KDUser* user, int button);
    // Whether the cache clearing's worker has not handed its result back yet.
    bool isClearingCache() const { return _clearingCache; }

    engine::Label* titleLabel = nullptr;
    KDMenu* entryMenu = nullptr;
    KDScrollingLayer* entryList = nullptr;
    engine::EventListenerKeyboard* keyboardListener = nullptr;   // retained
    int32_t clearCacheTapCount = 0;
    KDInputBox* registrationCodeBox = nullptr;   // the open registration dialog's box, once its scan button is added

private:
    SettingScene() = default;
    void addScrollArrows(float viewHeight);
    // The view height below the title, and the list fitted to it.
    float listHeight() const;
    // Hides the list under a busy dialog, or shows it again once the busy dialog is gone.
    void showBusyOverList(const std::string& message);
    void closeBusyOverList();
    // Closes the alert at once; its callback, which may be the caller, is dropped first.
    void dismissAlert();
    // Signs the user out (announcing the new device id when one is given) and in again, then calls `done`
    // with the sign-in's outcome.
    void signInAgain(KDUser* user, const std::string& newDeviceId, bool googleClassroom,
                     std::function<void(bool, const std::string&, const std::string&)> done);

    bool _clearingCache = false;
};
