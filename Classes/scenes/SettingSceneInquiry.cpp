// The settings menu's "Link with Google Classroom" and "Inquiry": linking the account in the browser,
// then signing out and in again with the classroom link; and the support mail that carries the user's
// inquiry token in its subject.
#include <vector>

#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "foundation/I18N.h"
#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "home/HomeScene.h"
#include "platform/PlatformFunctions.h"
#include "scenes/SettingScene.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "ui/KDDialogBox.h"

namespace {

// Seconds between opening the link and asking whether it worked.
constexpr float kClassroomQuestionDelay = 3.0f;

// An address that stays one address in a mailto URL: no blank, control, or character that would start
// another part of the URL.
bool isPlainMailAddress(const std::string& address) {
    if (address.empty()) return false;
    // Read as unsigned because a plain char above 0x7f can be negative and would then count as
    // lower than a blank. Bytes above 0x7f pass.
    for (const unsigned char c : address) {
        if (c <= ' ' || c == 0x7f || c == '?' || c == '#' || c == '&' || c == '%' || c == '/' || c == '\\') return false;
    }
    // One @ somewhere is enough; this check keeps the URL in one piece and does not prove that the
    // address exists.
    return address.find('@') != std::string::npos;
}

}  // namespace

// ---- Google Classroom

void SettingScene::linkGoogleClassroom() {
    if (KDUser* user = KDSession::get().getCurrentUser()) user->linkGoogleClassroom();
    showBusyOverList(translate("Loading"));
    // Nothing here learns how the linking in the browser went, so after the delay the user is
    // asked, and the answer decides.
    runAction(engine::Sequence::create(engine::DelayTime::create(kClassroomQuestionDelay),
                                       engine::CallFunc::create([this] { askGoogleClassroomLinked(); })));
}

void SettingScene::askGoogleClassroomLinked() {
    closeBusyOverList();
    KDUser* user = KDSession::get().getCurrentUser();
    showDialog(translate("Link with Google Classroom"), translate("Were you able to link with Google Classroom on browser?"),
               [this, user](int button) { onGoogleClassroomAnswer(user, button); }, {translate("Yes"), translate("No")},
               400, 24, 20, 0);
}

void SettingScene::onGoogleClassroomAnswer(KDUser* user, int button) {
    closeDialog();
    // Button 0 is "Yes", the first in the list given to showDialog. Any other button, or no user
    // when the question was put, ends it here.
    if (button != 0 || !user) return;
    showBusyOverList(translate("Loading"));
    // An empty device id and true, where clearing the device information passes the device id and
    // false.
    signInAgain(user, "", true, [this](bool success, const std::string& text, const std::string& message) {
        onGoogleClassroomSignIn(success, text, message);
    });
}

void SettingScene::onGoogleClassroomSignIn(bool success, const std::string&, const std::string& message) {
    closeBusyOverList();
    if (success) {
        // The sign-in can answer after the user has moved on; only while this scene is still
        // running may it be replaced, or the home scene would push away another page.
        if (KDBaseScene::getRunningScene() == this) {
            engine::Director::getInstance()->replaceScene(HomeScene::createScene());
        }
        return;
    }
    showAlert(translate("Error"), message.empty() ? translate("Could not link with Google Classroom") : message,
              [this](int) { dismissAlert(); }, {"OK"});
}

// ---- Inquiry

void SettingScene::startInquiry() {
    KDUser* user = KDSession::get().getCurrentUser();
    // Without a user there is no token to fetch, so the dialog opens at once in its form for an
    // empty token.
    if (!user) {
        showInquiry("");
        return;
    }
    showBusyOverList(translate("Loading"));
    // Keeps the scene until the token has come; showInquiry still works on it, so the release
    // follows.
    retain();
    user->fetchInquiryToken([this](const std::string& token) {
        showInquiry(token);
        release();
    });
}

void SettingScene::showInquiry(const std::string& token) {
    closeBusyOverList();
    const std::string& address = Settings::getInstance()->supportMail;
    bool shown = false;
    // An empty token, whether there was no user or the fetch gave none, leads to the text without
    // a token and a single button.
    if (token.empty()) {
        shown = showDialog(translate("Inquiry"),
                           I18N::format(translate("Please include your inquiry in the email, and send it to %s1.\nIt may take some time to respond because the app is not connect to the server.\n"),
                                        {address}),
                           [this](int) {
                               closeDialog();
                               launchMailer("");
                           },
                           {translate("Launch Mailer")}, 600, 26, 20, 0);
    } else {
        // The values fill the placeholders by position: %s1 is the token and %s2 the address,
        // whereas in the text above %s1 is the address. Translations have to keep these numbers.
        // The token is captured by value because the parameter is only a reference.
        shown = showDialog(translate("Inquiry"),
                           I18N::format(translate("Your inquiry token is %s1.\nPlease include the token and your inquiry in the email, and send it to %s2.\nIt may take some time to respond without the token.\n"),
                                        {token, address}),
                           [this, token](int button) {
                               closeDialog();
                               // Button 0 copies the token and closes the dialog without opening
                               // the mailer; the user has to come back for that.
                               if (button == 0) {
                                   PlatformFunctions::copyTextToClipboard(token);
                               } else {
                                   launchMailer(token);
                               }
                           },
                           {translate("Copy Token"), translate("Launch Mailer")}, 640, 26, 20, 0);
    }
    // primaryDialog is this dialog only if showing it succeeded, so both are tested.
    if (shown && primaryDialog) primaryDialog->setCloseButton(30);
}

std::string SettingScene::inquiryMailUrl(const std::string& address, const std::string& token) {
    // The address goes into the URL unencoded, unlike the subject, so it has to pass the check
    // first. An empty result means that there is no usable URL.
    if (!isPlainMailAddress(address)) return "";
    // A token "abc" gives "[inquiry:abc]" where the text is not translated; an empty token leaves
    // the place after the colon empty.
    const std::string subject = I18N::format(translate("[inquiry:%s1]"), {token});
    return "mailto:" + address + "?subject=" + urlEncodePathSegment(subject);
}

void SettingScene::launchMailer(const std::string& token) {
    const std::string url = inquiryMailUrl(Settings::getInstance()->supportMail, token);
    // With no usable address nothing is opened.
    if (!url.empty()) PlatformFunctions::openUrl(url);
}
