/*
 * Shows one dialog of input boxes filled from the settings and writes the boxes back on OK.
 * buildDialog makes the rows, their callbacks correct or refuse text after editing, and confirm
 * stores the values and calls finish, which closing the dialog also reaches through its close
 * handler. The API address takes its own path: accepted text is kept in shownApiUrl, and
 * storeApiUrl reads that instead of the box. Adopting the dialog and ending the screen are shared
 * with SettingSceneLimit.
 */
#include "scenes/SettingSceneDevelop.h"

#include "engine/2d/LayerColor.h"
#include "engine/2d/Label.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "foundation/I18N.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/Settings.h"
#include "scenes/KDScanButton.h"
#include "scenes/KDServerEnvironments.h"
#include "scenes/SettingSceneLimit.h"
#include "scenes/WelcomeStartScene.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDSettingsDialog.h"

using engine::Size;
using engine::Vec2;

namespace {

constexpr float ROW_SPACING = 54.0f;
const Vec2 LEFT_MIDDLE(0.0f, 0.5f);

std::string textOf(const KDInputBox* box) { return box->textLabel->getString(); }

}  // namespace

engine::Scene* SettingSceneDevelop::createScene() { return wrapInScene(new SettingSceneDevelop()); }

SettingSceneDevelop::~SettingSceneDevelop() {
    // The close handler calls finish on this screen, so it is taken off before the screen is gone.
    if (primaryDialog) primaryDialog->onClose = nullptr;
}

const char* SettingSceneDevelop::getSceneName() const { return "SettingSceneDevelop"; }

void SettingSceneDevelop::relayout() {
    layoutForDesignSize();
    if (primaryDialog) primaryDialog->relayout(getWindowSize());
}

bool SettingSceneDevelop::init() {
    if (!initWithSize(Size::ZERO)) return false;
    buildDialog();
    return true;
}

void SettingSceneDevelop::buildDialog() {
    const Settings* settings = Settings::getInstance();
    const bool apiRow = !settings->isPartnerEdition();
    const int rowCount = apiRow ? 4 : 3;
    // Half a row stands above the first row's centre and below the last one's: four rows need 27 +
    // 3 * 54 + 27 = 216, three need 162.
    const float rowsHeight = 27 + ROW_SPACING * static_cast<float>(rowCount - 1) + 27;
    // 20 points taller than the rows need over the OK strip, so that the last row shows whole.
    KDSettingsDialog form(this, Size(600, apiRow ? 380 : 344), translate("Development Settings"), rowsHeight);
    // Without a dialog the box pointers stay null, which is why the methods below test them before
    // use.
    if (!form.isOpen()) return;
    SettingSceneLimit::adoptDialog(this, form.dialog, [this] { finish(); });

    float y = -27;
    // The order of the calls is the order on the screen: rows go to -27, -81, -135 and, with the
    // API row, -189. y moves on even when a box could not be made, so the later rows keep their
    // places.
    auto addRow = [&](const char* label, const char* name, const std::string& text, const char* placeholder) {
        form.addLabel(translate(label), Vec2(10, y));
        KDInputBox* box = form.addInputBox(Size(350, 50), 18, text, LEFT_MIDDLE, Vec2(160, y));
        y -= ROW_SPACING;
        if (!box) return box;
        box->setName(name);
        if (placeholder) box->setPlaceholder(placeholder);
        return box;
    };

    if (apiRow) {
        shownApiUrl = settings->apiBaseUrl;
        apiUrlBox = addRow("API Base URL", "apiBaseUrl", shownApiUrl, "https://");
        if (apiUrlBox) {
            apiUrlBox->maxLength = 255;
            KDInputBox* box = apiUrlBox;
            // shownApiUrl is read when the callback runs, not now, so a refused text falls back to
            // the latest accepted address.
            apiUrlBox->setCallback([this, box] { takeApiUrl(textOf(box), shownApiUrl); });
            KDScanButton::addBeside(apiUrlBox, "scanCode", this, this);
        }
    }
    mockTimeBox = addRow("Mock time", "mockTime", settings->mockTimeText, "20191231-235959");
    if (mockTimeBox) {
        mockTimeBox->mode = KDKeyboard::NUMBER;
        // The length of the placeholder's form: 8 digits, a hyphen and 6 digits.
        mockTimeBox->maxLength = 15;
        KDInputBox* box = mockTimeBox;
        mockTimeBox->setCallback([box] {
            // Text that parses to 0 is wiped, so that confirm does not take over half a time
            // stamp.
            if (parseDateStamp(textOf(box)) == 0) box->setText("");
        });
    }
    customUrlBox = addRow("Custom URL", "customUrl", "", "makuvo:///");
    if (customUrlBox) customUrlBox->maxLength = 255;
    logBox = addRow("Log", "log", std::to_string(settings->logSwitch), nullptr);
    if (logBox) logBox->mode = KDKeyboard::NUMBER;

    okButton = form.addOkButton([this](KDButton*) { confirm(); });
}

void SettingSceneDevelop::takeApiUrl(const std::string& url, const std::string& former) {
    if (!apiUrlBox) return;
    // Empty text is accepted as well, because storeApiUrl has a meaning for it. former may be a
    // reference to shownApiUrl itself, so it must not be read after shownApiUrl has been changed;
    // only the refusing path reads it.
    if (url.empty() || KDServerEnvironments::isAcceptedApiUrl(url)) {
        apiUrlBox->setText(url);
        shownApiUrl = url;
        return;
    }
    apiUrlBox->setText(former);
    KDLog("SettingSceneDevelop: refused the API address %s", url.c_str());
    if (showAlert(translate("Development Settings"),
                  translate("The API Base URL must begin with https:// (http:// only for this computer)."),
                  [this](int) { if (alertDialog) alertDialog->close(0); }, {translate("OK")}) &&
        alertDialog) {
        alertDialog->setName("apiUrlRefused");
    }
}

void SettingSceneDevelop::onBarcode(const std::string& code) {
    // Comes before the checks, so that the busy display ends for an empty code too.
    hideBusy();
    if (!apiUrlBox || code.empty()) return;
    takeApiUrl(code, shownApiUrl);
}

void SettingSceneDevelop::storeApiUrl() {
    Settings* settings = Settings::getInstance();
    // Taken from the last accepted text, so an address that was refused does not reach the
    // settings.
    const std::string url = stripTrailingSlash(shownApiUrl);
    const KDServerEnvironments::Servers servers = KDServerEnvironments::forApiUrl(url);
    settings->apiBaseUrl = servers.api;
    settings->contestUrl = servers.contest;
    settings->classroomUrl = servers.classroom;
    settings->spaceUrl = servers.spaces;
    settings->save();
    // An empty address stands for the shipped servers until the program ends.
    if (settings->apiBaseUrl.empty()) settings->apiBaseUrl = settings->shippedApiBaseUrl;
    if (settings->contestUrl.empty()) settings->contestUrl = settings->shippedContestUrl;
    if (settings->classroomUrl.empty()) settings->classroomUrl = settings->shippedClassroomUrl;
    if (settings->spaceUrl.empty()) settings->spaceUrl = settings->shippedSpaceUrl;
}

void SettingSceneDevelop::confirm() {
    // A disabled button means that OK has been taken already; a second press must not store
    // everything again.
    if (okButton && !okButton->enabled) return;
    if (okButton) KDSettingsDialog::disable(okButton);
    Settings* settings = Settings::getInstance();
    // Text and parsed time change together, and only when the text differs, so an untouched box
    // leaves the running mock clock alone.
    if (mockTimeBox && textOf(mockTimeBox) != settings->mockTimeText) {
        settings->mockTimeText = textOf(mockTimeBox);
        settings->mockTime = parseDateStamp(settings->mockTimeText);
    }
    if (apiUrlBox) storeApiUrl();
    if (customUrlBox) KDAppContext::get().urlQueue.push_back(textOf(customUrlBox));
    if (logBox) {
        settings->logSwitch = toInt(textOf(logBox));
        // A number above 0 turns the log on, but the number itself is kept: 2 shows as 2 the next
        // time.
        KDLog_SetEnabled(settings->logSwitch > 0);
        settings->save();
    }
    finish();
}

void SettingSceneDevelop::finish() {
    // A scene already waiting in nextScene goes before the start screen.
    SettingSceneLimit::endScreen(this, [] {
        engine::Director::getInstance()->replaceScene(WelcomeStartScene::createScene());
    });
}
