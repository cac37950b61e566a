// The language and font menus of the base scene: the globe button with its menu of the languages in
// "text/languages.json", and the font dialog whose list offers the application's font, every installed
// font family (each row drawn in its own font) and free entry of a name.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "engine/platform/FileUtils.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/I18N.h"
#include "foundation/KDJson.h"
#include "foundation/Settings.h"
#include "ui/KDBaseScene.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenuItem.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"
#include "ui/KDSettingsDialog.h"
#include "ui/KDSettingsHost.h"
#include "ui/KDSoundEffects.h"

using engine::Size;
using engine::Vec2;

namespace {

constexpr int LANGUAGE_BUTTON_Z = 1004;
// Number of rows made in one run of the font list job. Each row is drawn in its own font, so the
// work is split to let the busy box be drawn in between.
constexpr int FONT_ROWS_PER_RUN = 30;
constexpr float FONT_ROW_HEIGHT = KDSettingsDialog::ROW_LABEL_FONT_SIZE + 10;
// Shares the value space with real family names and with the empty value of the default row, so it
// must not equal the name of an installed font.
const char ENTER_ITEM_ID[] = "@enterItemId";
const char FONT_LIST_JOB[] = "fontList";

// One row per entry that is an array of a display name and an engine language code, in file order.
std::vector<KDMenuItem> languageRows() {
    std::vector<KDMenuItem> rows;
    const nlohmann::json list = parseJson(engine::FileUtils::getInstance()->getStringFromFile("text/languages.json"));
    if (!list.is_array()) return rows;
    for (const nlohmann::json& entry : list) {
        if (!entry.is_array() || entry.size() < 2 || !entry[0].is_string() || !entry[1].is_string()) continue;
        // strtol yields 0 for a text that does not begin with a number, so such an entry keeps its
        // row, with code 0.
        const int code = static_cast<int>(std::strtol(entry[1].get<std::string>().c_str(), nullptr, 10));
        rows.push_back({entry[0].get<std::string>(), engine::Color3B(30, 40, 34), code});
    }
    return rows;
}

// Appends to the shared cache, whose order carries meaning: row 0 is the application's font, row i
// + 1 belongs to families[i], and the free-entry row comes last. The extra retain belongs to the
// cache and keeps a row alive while no list shows it.
KDSelectBoxItem* appendFontRow(const std::string& value, const std::string& text, const std::string& font) {
    KDSelectBoxItem* row = KDSelectBoxItem::createWithText(value, text, FONT_ROW_HEIGHT,
                                                           KDSettingsDialog::ROW_LABEL_FONT_SIZE);
    applyAppFont(row->label, font);
    row->retain();
    Settings::getInstance()->fontPreviewCache.push_back(row);
    return row;
}

// The shared rows leave the list that showed them, so that closing it keeps them for the next list.
void detachFontRows() {
    for (engine::Node* row : Settings::getInstance()->fontPreviewCache) row->removeFromParent();
}

// What a tap on a row of the font list does to the font box.
void chooseFont(KDInputBox* box, const std::string& value, const std::string& appDefaultText) {
    playEffect("se/put.m4a");
    if (value.empty()) {
        box->setText(appDefaultText);
        applyAppFont(box->textLabel, "");
    } else if (value == ENTER_ITEM_ID) {
        box->openKeyboard();
    } else {
        box->setText(value);
        applyAppFont(box->textLabel, value);
    }
    // Has to come before the close, which would otherwise take the list down with the shared rows
    // still in it.
    detachFontRows();
    KDSelectBox::close();
}

// Keeps a node alive for as long as the job that refers to it.
template <typename T>
std::shared_ptr<T> hold(T* node) {
    // One retain is paired with one release: copies of the pointer, such as those made when a
    // lambda is copied, share it, and the release runs when the last copy is gone.
    node->retain();
    return std::shared_ptr<T>(node, [](T* held) { held->release(); });
}

}  // namespace

bool KDBaseScene::addLanguageButton() {
    const Vec2 position(getFrameLayer()->getContentSize().width - 24.0f, 24.0f);
    placeCornerButton(languageButton,
                      KDSettingsDialog::createCornerIcon("ic_language_white_36dp.png", [this] { showLanguageMenu(); }),
                      position, true, LANGUAGE_BUTTON_Z);
    if (languageButton) languageButton->setVisible(true);
    return true;
}

void KDBaseScene::showLanguageMenu() {
    const std::vector<KDMenuItem> rows = languageRows();
    if (rows.empty()) return;
    // The callback has to exist before createMenu returns the menu that it must close. It
    // therefore captures a shared slot, which the assignment fills, and reads it at the tap.
    auto menu = std::make_shared<KDDialogBox*>(nullptr);
    *menu = KDDialogBox::createMenu(
        this, static_cast<KDDialogHelper*>(this), "", "", rows,
        [this, menu](engine::Ref* item) {
            auto* node = dynamic_cast<engine::Node*>(item);
            if (!node) return;
            if (*menu) (*menu)->close(0);
            // The language is set first, so that reloadContents and then reloadScene work with the
            // new one.
            if (KDSettingsHost* host = KDSettingsHost::getInstance()) {
                host->setLanguage(node->getTag());
                host->reloadContents();
            }
            engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
            reloadScene();
        },
        1, Size::ZERO);
}

void KDBaseScene::showFontMenu() {
    KDSettingsDialog form(this, Size(600, 300), translate("Font"), 60);
    if (!form.isOpen()) return;
    KDDialogBox* dialog = form.dialog;
    const std::string appDefaultText = translate("App Default Font");
    const std::string enterText = translate("Enter Font Name");

    form.addLabel(translate("Font"), Vec2(10.0f, -30.0f));
    // An empty name stands for the application's font. The box shows a translated text for it, and
    // the OK button turns that text back into the empty name.
    const std::string& fontName = Settings::getInstance()->fontName;
    KDInputBox* box = form.addInputBox(Size(350, 50), 20, fontName, Vec2(0.0f, 0.5f), Vec2(160.0f, -30.0f));
    if (!box) {
        dialog->close(0);
        return;
    }
    box->fieldKey = "fontName";
    box->maxLength = 255;
    if (fontName.empty()) box->setText(appDefaultText);

    box->setTapCallback([this, dialog, box, appDefaultText, enterText] {
        showBusy(translate("Loading"));
        std::vector<engine::Node*>& cache = Settings::getInstance()->fontPreviewCache;
        if (cache.empty()) appendFontRow("", appDefaultText, "");
        KDSettingsHost* host = KDSettingsHost::getInstance();
        const std::vector<std::string> families = host ? host->fontFamilies() : KDSettingsHost::systemFontFamilies();
        // A complete cache holds families + 2 rows: the default row, the families and free entry.
        // With 65 families and just the default row cached, missing is 66 and repeat is 66 / 30 +
        // 1 = 3, counted after the first run. Three runs append 30, 30 and 5 families; the fourth
        // adds the last row and opens the list. A complete cache gives missing = 0 and opens the
        // list on the first run.
        const long missing = static_cast<long>(families.size()) - static_cast<long>(cache.size()) + 2;
        const unsigned int repeat = static_cast<unsigned int>(std::max(missing / FONT_ROWS_PER_RUN, 0L) + 1);
        // The dialog can close while the job is waiting, so the job holds both nodes until it
        // ends.
        std::shared_ptr<KDDialogBox> heldDialog = hold(dialog);
        std::shared_ptr<KDInputBox> heldBox = hold(box);
        schedule(
            [this, families, heldDialog, heldBox, appDefaultText, enterText](float) {
                if (!busyDialog) return;
                std::vector<engine::Node*>& rows = Settings::getInstance()->fontPreviewCache;
                if (rows.size() < families.size() + 1) {
                    // Row 0 is not a family, so with 31 rows present the next one to add is
                    // families[30].
                    const size_t first = rows.size() - 1;
                    const size_t last = std::min(families.size(), first + FONT_ROWS_PER_RUN);
                    for (size_t i = first; i < last; ++i) appendFontRow(families[i], families[i], families[i]);
                    return;
                }
                // Tests for equality because a complete cache has one row more: reopening the list
                // must not add a second free-entry row.
                if (rows.size() == families.size() + 1) appendFontRow(ENTER_ITEM_ID, enterText, "");
                hideBusy();
                // Without a parent the dialog was closed in the meantime; the rows stay cached for
                // the next tap, but no list is opened.
                if (heldDialog->getParent()) {
                    std::vector<KDSelectBoxItem*> items;
                    for (engine::Node* row : rows) items.push_back(static_cast<KDSelectBoxItem*>(row));
                    KDInputBox* fontBox = heldBox.get();
                    KDSelectBox::show(
                        heldDialog.get(), fontBox, nullptr, items,
                        [fontBox, appDefaultText](engine::Ref*, KDObject*, const std::string& value) {
                            chooseFont(fontBox, value, appDefaultText);
                        },
                        [](engine::Ref*, KDObject*) { detachFontRows(); });
                }
                // Cancels the repeats that are left. The job's captures, and with them the retains
                // taken by hold, go with it, so nothing captured is used after this call.
                unschedule(FONT_LIST_JOB);
            },
            0.5f, repeat, 0.0f, FONT_LIST_JOB);
    });

    form.addOkButton([this, box, appDefaultText](KDButton* ok) {
        KDSettingsDialog::disable(ok);
        Settings* settings = Settings::getInstance();
        const std::string& text = box->textLabel->getString();
        // A box still showing the default text must not store that text as a font name, since it
        // changes with the language.
        settings->setFontName(text == appDefaultText ? std::string() : text);
        if (KDSettingsHost* host = KDSettingsHost::getInstance()) {
            host->logUsageEvent({{"action", "set_font"}, {"font", settings->fontName}});
        }
        reloadScene();
    });
}
