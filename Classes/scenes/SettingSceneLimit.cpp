/*
 * Shows the current user's limits in one dialog and stores them on OK. buildDialog chooses the
 * rows from the settings and makes a row read-only where the parental control record fixes its
 * value; storeLimits turns the box texts back into numbers and flags. confirm stores first and
 * then compares the App ID, and a changed one means signing out and in again before the screen
 * ends. adoptDialog and endScreen are static and serve SettingSceneDevelop too: the first ties a
 * dialog's closing to its screen, the second leaves the screen once.
 */
#include "scenes/SettingSceneLimit.h"

#include <algorithm>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "foundation/I18N.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "scenes/KDScanButton.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDSettingsDialog.h"

using engine::Size;
using engine::Vec2;

namespace {

constexpr int READ_ONLY_OPACITY = 60;
constexpr float LABEL_X = 80.0f;
constexpr float ROW_HEIGHT = 60.0f;
const Vec2 RIGHT_MIDDLE(1.0f, 0.5f);
const Vec2 LEFT_MIDDLE(0.0f, 0.5f);
const char* const CODE_PREFIX = "makuvo:///";

bool hasContentKind(int32_t kind) {
    const std::vector<Settings::Content>& contents = Settings::getInstance()->contents;
    return std::any_of(contents.begin(), contents.end(), [kind](const Settings::Content& c) { return c.type == kind; });
}

// The special-content choice in force: the record's, else the user's, else the device's.
int32_t effectiveTieUp(const KDUser* user) {
    // A negative value means "not set" and passes the question on. With the record at -1, the user
    // at 0 and the device at 1 the result is 0, since a set 0 counts as an answer. The user must
    // not be null.
    const Settings* settings = Settings::getInstance();
    if (settings->parentalControl.allow_tie_up >= 0) return settings->parentalControl.allow_tie_up;
    if (user->allowTieUp >= 0) return user->allowTieUp;
    return settings->allowTieUp;
}

std::string textOf(const KDInputBox* box) { return box->textLabel->getString(); }

// storeLimits compares the box text with the same translated word, so both have to come from
// translate.
std::string yesNo(bool yes) { return translate(yes ? "Yes" : "No"); }

}  // namespace

engine::Scene* SettingSceneLimit::createScene() {
    engine::Scene* scene = engine::Scene::create();
    auto* layer = new SettingSceneLimit();
    // A failed init still gives a scene, only an empty one. The layer is deleted by hand because
    // it has not been given to autorelease yet.
    if (!layer->init()) {
        delete layer;
        return scene;
    }
    layer->autorelease();
    scene->addChild(layer);
    return scene;
}

SettingSceneLimit::~SettingSceneLimit() {
    // The dialog goes with the screen: closing it now must not end the screen again.
    if (primaryDialog) primaryDialog->onClose = nullptr;
}

const char* SettingSceneLimit::getSceneName() const { return "SettingSceneLimit"; }

engine::Color4B SettingSceneLimit::getFrameColor() const { return engine::Color4B(237, 232, 219, 255); }

void SettingSceneLimit::relayout() {
    layoutForDesignSize();
    if (primaryDialog) primaryDialog->relayout(getWindowSize());
}

bool SettingSceneLimit::init() {
    // buildDialog uses the user without a test, so the screen is refused here when nobody is
    // signed in.
    if (!KDSession::get().getCurrentUser()) return false;
    if (!initWithSize(Size::ZERO)) return false;
    buildDialog();
    return true;
}

void SettingSceneLimit::buildDialog() {
    KDUser* user = KDSession::get().getCurrentUser();
    const Settings* settings = Settings::getInstance();
    const Settings::ParentalControl& record = settings->parentalControl;
    const bool server = settings->hasShippedApiUrl();
    const bool sharingRow = server;
    const bool specialRow = hasContentKind(Settings::COLLABORATION);
    const bool levelRow = settings->hasMineContent();
    const bool appIdRow = server;

    // Has to match the rows laid out below. With every row shown it is 60 for the time limit,
    // three times 60 and 90 for the App ID, 330 in all; the App ID label then stands at -300, with
    // 30 left under it.
    float bottom = -ROW_HEIGHT;
    if (sharingRow) bottom -= ROW_HEIGHT;
    if (specialRow) bottom -= ROW_HEIGHT;
    if (levelRow) bottom -= ROW_HEIGHT;
    if (appIdRow) bottom -= ROW_HEIGHT + 30;
    KDSettingsDialog form(this, Size(600, server ? 400 : 340), translate("Settings"), -bottom);
    if (!form.isOpen()) return;
    KDDialogBox* dialog = form.dialog;
    // Closing the dialog ends the screen without storing anything, since only confirm calls
    // storeLimits.
    adoptDialog(this, dialog, [this] { finish(); });
    form.addHelpButton("about-settings");

    const std::string yes = translate("Yes");
    const std::string no = translate("No");
    float y = 0;
    // Captures by reference, which works because it is called only inside buildDialog. The
    // callbacks set on the boxes run later and therefore capture copies.
    auto addBox = [&](const char* label, const char* name, const std::string& text, bool editable, float labelY) {
        form.addLabel(translate(label), Vec2(LABEL_X, labelY));
        KDInputBox* box = form.addInputBox(Size(128, 50), 20, text, RIGHT_MIDDLE,
                                           Vec2(KDSettingsDialog::CONTROL_RIGHT_X, labelY));
        if (!box) return box;
        box->setName(name);
        box->setEditable(editable, READ_ONLY_OPACITY);
        return box;
    };
    // Places its box at the middle of the row and then moves y to the next row, so rows left out
    // take no space.
    auto addChoice = [&](const char* label, const char* name, bool on, bool editable) {
        KDInputBox* box = addBox(label, name, yesNo(on), editable, y - ROW_HEIGHT / 2);
        if (box) box->setTapCallback([dialog, box, yes, no] { KDSettingsDialog::showChoices(dialog, box, {yes, no}); });
        y -= ROW_HEIGHT;
        return box;
    };

    // The row can be edited only while the record's limit is negative, which means it sets none.
    timeBox = addBox("Time limit", "timeLimit", user->getTimeOverText(), record.time_over_in_sec < 0, -30);
    if (timeBox) {
        timeBox->mode = KDKeyboard::NUMBER;
        timeBox->maxLength = 3;
        KDInputBox* box = timeBox;
        // Rewrites the text after editing, so that the box shows the limit that would be stored.
        timeBox->setCallback([box] { box->setText(normalizeTimeLimit(textOf(box))); });
    }
    y = -ROW_HEIGHT;
    if (sharingRow) {
        // The record wins when it is 0 or more, and 0 forbids sharing even if the user's own
        // setting allows it.
        const bool allowed = record.allow_sharing >= 0 ? record.allow_sharing > 0 : user->allowSharing;
        sharingBox = addChoice("Allow sharing", "allowSharing", allowed, record.allow_sharing < 0);
    }
    if (specialRow) {
        specialBox = addChoice("Allow special content", "allowSpecial", effectiveTieUp(user) >= 1, record.allow_tie_up < 0);
    }
    if (levelRow) {
        const int32_t level = record.level >= 1 ? record.level : user->lessonNo;
        levelBox = addBox("Level", "level", std::to_string(level), record.level < 0, y - ROW_HEIGHT / 2);
        if (levelBox) {
            levelBox->mode = KDKeyboard::NUMBER;
            levelBox->maxLength = 3;
            KDInputBox* box = levelBox;
            levelBox->setCallback([box] { box->setText(normalizeLevel(textOf(box))); });
        }
        y -= ROW_HEIGHT;
    }
    if (appIdRow) {
        // A full row below y instead of half of one, which accounts for the extra 30 in the
        // height.
        const float labelY = y - ROW_HEIGHT;
        form.addLabel(translate("App ID"), Vec2(LABEL_X, labelY));
        appIdShown = form.addInputBox(Size(320, 50), 14, user->getAppId(), LEFT_MIDDLE, Vec2(180, labelY));
        if (appIdShown) {
            appIdShown->setName("appId");
            appIdShown->maxLength = 255;
            // appIdShown is set whenever the row exists, appIdBox only when the id may be changed.
            // A scan goes to appIdBox, so it cannot overwrite an id fixed by the record.
            const bool editable = record.app_id.empty();
            appIdShown->setEditable(editable, READ_ONLY_OPACITY);
            if (editable) {
                appIdBox = appIdShown;
                KDScanButton::addBeside(appIdBox, "scanCode", this, this);
            }
        }
    }
    okButton = form.addOkButton([this](KDButton*) { confirm(); });
}

std::string SettingSceneLimit::normalizeTimeLimit(const std::string& text) {
    // "45" stays "45", while "0", an empty box or text that is no integer becomes the word for no
    // limit.
    if (!isIntegerText(text)) return translate("Unlimited");
    const int32_t minutes = toInt(text);
    return minutes > 0 ? std::to_string(minutes) : translate("Unlimited");
}

std::string SettingSceneLimit::normalizeLevel(const std::string& text) {
    // Levels run from 1 to 999, the most that three digits can hold: "0" becomes "1".
    return std::to_string(std::clamp<int32_t>(toInt(text), 1, 999));
}

std::string SettingSceneLimit::appIdOfCode(const std::string& code) {
    if (code.compare(0, std::char_traits<char>::length(CODE_PREFIX), CODE_PREFIX) != 0) return code;
    const KDUrl url(code);
    if (url.valid && url.pathSegments.size() >= 2 &&
        (url.pathSegments[0] == "device_registration_code" || url.pathSegments[0] == "space_app")) {
        return url.pathSegments[1];
    }
    return code;
}

void SettingSceneLimit::onBarcode(const std::string& code) {
    hideBusy();
    if (!appIdBox || code.empty()) return;
    appIdBox->setText(appIdOfCode(code));
}

void SettingSceneLimit::storeLimits() {
    // Not tested here: confirm has already made sure that there is a user. A box that is null
    // belongs to a row that was not shown, and its setting stays untouched.
    KDUser* user = KDSession::get().getCurrentUser();
    Settings* settings = Settings::getInstance();
    if (timeBox) {
        // The box holds minutes and the user seconds: "45" is stored as 2700. The word for no
        // limit has to come out of toInt as 0 or less, so that it is stored as 0.
        const int32_t seconds = std::max(0, toInt(textOf(timeBox))) * 60;
        if (seconds != user->timeOverInSec) {
            user->timeOverInSec = seconds;
            user->saveSettings();
        }
    }
    if (sharingBox) {
        const bool allowed = textOf(sharingBox) == translate("Yes");
        if (allowed != user->allowSharing) {
            user->allowSharing = allowed;
            user->saveSettings();
        }
    }
    if (specialBox) {
        // The user's value may be -1 for "not set", so the first OK turns it into a definite 0 or
        // 1 even if the box was not touched.
        const int32_t allowed = textOf(specialBox) == translate("Yes") ? 1 : 0;
        if (allowed != user->allowTieUp) {
            user->allowTieUp = allowed;
            user->saveSettings();
        }
        // Must follow the change above, because effectiveTieUp reads the user's new value. If the
        // record sets a value, the device takes that one, whatever the box says.
        const int32_t device = effectiveTieUp(user) > 0 ? 1 : 0;
        if (device != settings->allowTieUp) {
            settings->allowTieUp = device;
            settings->save();
        }
    }
    if (levelBox) {
        // Clamped again, so the stored level is in range even if the box's callback has not run.
        const int32_t level = std::clamp<int32_t>(toInt(textOf(levelBox)), 1, 999);
        if (level != user->lessonNo) {
            user->lessonNo = level;
            user->saveSettings();
        }
    }
}

void SettingSceneLimit::confirm() {
    KDUser* user = KDSession::get().getCurrentUser();
    if (!user || (okButton && !okButton->enabled)) return;
    if (okButton) KDSettingsDialog::disable(okButton);
    storeLimits();
    // Without the App ID row there is nothing that needs a new sign-in.
    if (!appIdShown) {
        finish();
        return;
    }
    const std::string current = user->getAppId();
    std::string entered = textOf(appIdShown);
    // Clearing the box means going back to the shipped id; if that is already the current one, no
    // sign-in follows.
    if (entered.empty()) entered = Settings::getInstance()->shippedAppId;
    if (entered == current) {
        finish();
        return;
    }
    if (!entered.empty()) user->setAppId(entered);
    showBusy(translate("Loading"));
    // The screen and the user stay until the sign-in again has answered.
    retain();
    user->retain();
    // The sign-in starts only from the sign-out's callback, so the two do not overlap. Its result
    // is not looked at: the screen ends in either case.
    user->signOut([this, user] {
        user->signIn([this, user](bool, const std::string&, const std::string&) {
            hideBusy();
            finish();
            // After hideBusy and finish, which still use the screen; a release may destroy its
            // object, so nothing may come after them.
            user->release();
            release();
        });
    });
}

void SettingSceneLimit::finish() {
    endScreen(this, [] { engine::Director::getInstance()->popScene(); });
}

void SettingSceneLimit::adoptDialog(KDBaseScene* screen, KDDialogBox* dialog, const std::function<void()>& onClosed) {
    screen->primaryDialog = dialog;
    // Replaces any close handler the dialog had. primaryDialog is cleared before onClosed runs, so
    // that endScreen finds no dialog and does not reset this handler while it is still running. If
    // another dialog has taken the place meanwhile, it is left alone.
    dialog->onClose = [screen, dialog, onClosed] {
        if (screen->primaryDialog == dialog) screen->primaryDialog = nullptr;
        onClosed();
    };
}

void SettingSceneLimit::endScreen(KDBaseScene* screen, const std::function<void()>& otherwise) {
    // When the screen ends by OK the dialog is still open; without its handler, its closing cannot
    // end the screen a second time.
    if (screen->primaryDialog) screen->primaryDialog->onClose = nullptr;
    engine::Scene* next = screen->nextScene;
    if (!next) {
        otherwise();
        return;
    }
    // Held here because clearing the screen's nextScene may give up the hold that kept it alive.
    // The release comes only after the director has taken the scene.
    next->retain();
    screen->setNextScene(nullptr);
    engine::Director::getInstance()->replaceScene(next);
    next->release();
}
