// The network settings of the base scene: the cloud buttons and the dialog that edits how the
// application talks to its server.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/2d/Label.h"
#include "foundation/I18N.h"
#include "foundation/Settings.h"
#include "ui/KDBaseScene.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDSettingsDialog.h"

using engine::Size;
using engine::Vec2;

namespace {

constexpr int NETWORK_BUTTON_Z = 1004;
const Vec2 RIGHT_MIDDLE(1.0f, 0.5f);
const Vec2 LEFT_MIDDLE(0.0f, 0.5f);

// strtol over the whole text: false when a character is left over (an empty text counts as 0).
bool parseWhole(const std::string& text, long& value) {
    char* end = nullptr;
    // A number too large for long comes back as the nearest limit of long, which the clamp in
    // checkWholeNumber then brings into the row's range.
    value = std::strtol(text.c_str(), &end, 10);
    return *end == '\0';
}

long leadingNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// Case matters, and a text shorter than four characters does not match.
bool beginsWithHttp(const std::string& text) { return text.compare(0, 4, "http") == 0; }

// When editing ends: a whole number is clamped into the row's range, anything else becomes the fallback.
void checkWholeNumber(KDInputBox* box, long low, long high, const char* fallback) {
    // With the range 0 to 999 and the fallback "30", "1500" becomes "999", "12a" becomes "30" and
    // an empty text becomes "0".
    long value = 0;
    box->setText(parseWhole(box->textLabel->getString(), value) ? std::to_string(std::clamp(value, low, high))
                                                                : std::string(fallback));
}

// Unowned pointers to the dialog's boxes, copied into the OK callback. storeNetworkFields reads
// them unchecked, so each must be set before the OK button is added.
struct NetworkFields {
    KDInputBox* useCloud = nullptr;
    KDInputBox* connectTimeout = nullptr;
    KDInputBox* proxy = nullptr;
    KDInputBox* cacheDays = nullptr;
    KDInputBox* cacheMbytes = nullptr;
    KDInputBox* presignedPost = nullptr;
};

// Stores the edited values that differ from the settings; "my-settings.json" is written only then.
void storeNetworkFields(const NetworkFields& fields) {
    Settings* settings = Settings::getInstance();
    const std::string yes = translate("Yes");
    bool changed = false;
    // `edited` is compared with the setting, but `stored` is what gets written. Callers pass it
    // already limited, so the cast to int32_t loses nothing.
    auto store = [&changed](int32_t& field, long edited, long stored) {
        if (edited == field) return;
        field = static_cast<int32_t>(stored);
        changed = true;
    };
    // The choice is recognised by its translated text, so the key must be the one that
    // showNetworkSettings used to fill the box. A setting above 1 is shown as Yes too and is
    // stored as 1.
    const long useCloud = fields.useCloud->textLabel->getString() == yes ? 1 : 0;
    store(settings->useCloud, useCloud, useCloud);
    // A text without a leading number counts as 0. The upper limit here is wider than the 999 that
    // the row itself accepts.
    const long timeout = leadingNumber(fields.connectTimeout->textLabel->getString());
    store(settings->connectTimeout, timeout, std::clamp(timeout, 0L, 3600L));
    const long days = leadingNumber(fields.cacheDays->textLabel->getString());
    store(settings->cacheDays, days, std::clamp(days, 0L, 999L));
    const long megabytes = leadingNumber(fields.cacheMbytes->textLabel->getString());
    store(settings->cacheMbytes, megabytes, std::clamp(megabytes, 0L, long(INT32_MAX)));
    const bool presigned = fields.presignedPost->textLabel->getString() == yes;
    if (presigned != settings->presignedPost) {
        settings->presignedPost = presigned;
        changed = true;
    }
    if (changed) settings->save();
    // The proxy is handed over on each call, after the save and without regard to `changed`. A
    // text that does not begin with http is passed on as an empty one.
    const std::string& proxy = fields.proxy->textLabel->getString();
    settings->setProxy(beginsWithHttp(proxy) ? proxy : std::string());
}

}  // namespace

bool KDBaseScene::addNetworkButtons() {
    if (!Settings::getInstance()->hasShippedApiUrl()) return false;
    const Vec2 position(getFrameLayer()->getContentSize().width - 60.0f, 24.0f);
    const std::function<void()> open = [this] { showNetworkSettings(); };
    // Both buttons share one position, so one of them has to be hidden. updateNetworkButtons does
    // that once both exist, which is why it is called after the second placement.
    placeCornerButton(cloudButton, KDSettingsDialog::createCornerIcon("ic_cloud_queue_white_36dp.png", open), position,
                      true, NETWORK_BUTTON_Z);
    placeCornerButton(cloudOffButton, KDSettingsDialog::createCornerIcon("ic_cloud_off_white_36dp.png", open), position,
                      true, NETWORK_BUTTON_Z);
    updateNetworkButtons();
    return true;
}

void KDBaseScene::showNetworkSettings() {
    KDSettingsDialog form(this, Size(600, 370), translate("Network Settings"), 360);
    if (!form.isOpen()) return;
    KDDialogBox* dialog = form.dialog;
    dialog->onClose = [this] { updateNetworkButtons(); };
    form.addHelpButton("about-network");

    const Settings* settings = Settings::getInstance();
    const std::string yes = translate("Yes");
    const std::string no = translate("No");
    // Six rows 60 apart, from -30 for row 0 to -330 for row 5, take up the height of 360 given to
    // the form; another row needs a larger height.
    auto rowY = [](int row) { return -30.0f - 60.0f * row; };
    // The row helpers capture by reference because they run just while this method does. The
    // callbacks they install run later and therefore capture copies. A null result means that no
    // box could be made.
    auto addRow = [&](int row, const char* label, const std::string& key, const Size& size, int fontSize,
                      const std::string& text, const Vec2& anchor, float x) {
        form.addLabel(translate(label), Vec2(80.0f, rowY(row)));
        KDInputBox* box = form.addInputBox(size, fontSize, text, anchor, Vec2(x, rowY(row)));
        if (box) box->fieldKey = key;
        return box;
    };
    auto addChoiceRow = [&](int row, const char* label, const std::string& key, bool on) {
        KDInputBox* box = addRow(row, label, key, Size(128, 50), 20, on ? yes : no, RIGHT_MIDDLE, 500.0f);
        if (box) box->setTapCallback([dialog, box, yes, no] { KDSettingsDialog::showChoices(dialog, box, {yes, no}); });
        return box;
    };
    // `high` matches what maxLength digits can hold: 3 digits and 999, 6 digits and 999999.
    // `fallback` is kept as a bare pointer until editing ends, so pass a string literal.
    auto addNumberRow = [&](int row, const char* label, const std::string& key, int32_t value, int maxLength,
                            long high, const char* fallback) {
        KDInputBox* box = addRow(row, label, key, Size(128, 50), 20, std::to_string(value), RIGHT_MIDDLE, 500.0f);
        if (!box) return box;
        box->mode = KDKeyboard::NUMBER;
        box->maxLength = maxLength;
        box->setCallback([box, high, fallback] { checkWholeNumber(box, 0, high, fallback); });
        return box;
    };

    NetworkFields fields;
    fields.useCloud = addChoiceRow(0, "Use server", "useCloud", settings->useCloud >= 1);
    fields.connectTimeout = addNumberRow(1, "Connection Timeout", "connectTimeout", settings->connectTimeout, 3, 999, "30");
    fields.proxy = addRow(2, "Proxy", "proxy", Size(320, 50), 14, settings->proxy, LEFT_MIDDLE, 180.0f);
    if (KDInputBox* proxy = fields.proxy) {
        proxy->mode = KDKeyboard::LOWER_CASE;
        proxy->maxLength = 255;
        proxy->setPlaceholder(translate("http://<proxyhost>:<port>"));
        // Empties an entry such as "proxy:8080" when editing ends; storeNetworkFields repeats the
        // same test on OK.
        proxy->setCallback([proxy] {
            if (!beginsWithHttp(proxy->textLabel->getString())) proxy->setText("");
        });
    }
    fields.cacheDays = addNumberRow(3, "Cache Days", "cacheDays", settings->cacheDays, 3, 999, "14");
    fields.cacheMbytes = addNumberRow(4, "Cache Size(MB)", "cacheMbytes", settings->cacheMbytes, 6, 999999, "1024");
    fields.presignedPost = addChoiceRow(5, "Load Balancing Upload", "presignedPost", settings->presignedPost);
    // A missing box closes the form before the OK button exists, so the unchecked reads in
    // storeNetworkFields are not reached with a null pointer.
    for (KDInputBox* box : {fields.useCloud, fields.connectTimeout, fields.proxy, fields.cacheDays, fields.cacheMbytes,
                            fields.presignedPost}) {
        if (!box) {
            dialog->close(0);
            return;
        }
    }

    // Closing the dialog itself, not whichever opened last, runs its on-close that updates the buttons.
    form.addOkButton([this, dialog, fields](KDButton* ok) {
        // The button is disabled before the work starts, so that a second tap does not repeat it.
        // Storing comes before updateNetworkButtons because the visible cloud button follows the
        // stored useCloud.
        KDSettingsDialog::disable(ok);
        storeNetworkFields(fields);
        updateNetworkButtons();
        dialog->close(0);
    });
}
