/*
 * Builds a list of labelled input boxes for one character and writes their texts back when OK is
 * tapped. show() stores each box it makes through the row's `field` pointer, so a row that is left
 * out keeps a null member, which apply() uses to skip that setting. Between the two steps the
 * edits live only in the texts of the boxes. The Yes and No fields hold translated words, so both
 * methods must use the same translation keys.
 */
#include "editor/KDSpriteSettingsDialog.h"

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "foundation/I18N.h"
#include "foundation/KDJson.h"
#include "model/KDCharacter.h"
#include "model/KDModelContext.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSettingsDialog.h"

using engine::Size;
using engine::Vec2;

namespace {

constexpr float kRowHeight = 60;
// Half of kRowHeight below the top edge, which centres the first row in its 60 points.
constexpr float kFirstRowY = -30;
constexpr float kLabelX = 80;
constexpr float kFieldRightX = 500;
// The bottom of the content stays free for the OK button, which show() places at y 40, half this
// height.
constexpr float kOkStripHeight = 80;
constexpr int kFontSize = 20;
constexpr int kDeveloperFontSize = 15;
const Size kShortField(128, 50);
const Size kLongField(228, 50);
const engine::Color3B kDark(30, 40, 34);
const engine::Color3B kAccent(2, 182, 135);

// Skips one leading sign and then needs at least one digit: "+7" and "-12" pass, while "", "-" and
// "1.5" fail.
bool isDecimal(const std::string& text) {
    size_t digits = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
    if (digits == text.size()) return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits), text.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

KDSpriteSettingsDialog::KDSpriteSettingsDialog(KDProgramEditor* owner, KDCharacter* character)
    : editor(owner), sprite(character) {
    sprite->retain();
}

KDSpriteSettingsDialog::~KDSpriteSettingsDialog() { sprite->release(); }

std::string KDSpriteSettingsDialog::clampGridSize(const std::string& text) {
    // Signs are accepted, so "-5" passes here and is clamped to "0", just as "250" becomes "100".
    if (!isDecimal(text)) return "";
    // Long digit strings saturate rather than wrap.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return std::to_string(std::clamp<long long>(value, 0, 100));
}

std::vector<int32_t> KDSpriteSettingsDialog::findPickableSprites(const std::string& text,
                                                                 const std::vector<KDCharacter*>& characters) {
    std::vector<int32_t> ids;
    size_t start = 0;
    // Without a further comma `end` is the text's size, so `start` becomes one more than the size
    // and the loop ends. Using <= lets a text that ends in a comma give one last empty part, which
    // is skipped.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        start = end + 1;
        // show() writes a comma after each name, so its own text "Cat,Dog," splits into "Cat",
        // "Dog" and an empty part. Parts are not trimmed: a space after a comma counts as part of
        // the name.
        if (part.empty()) continue;
        const bool byId = isDecimal(part);
        const long long id = byId ? std::strtoll(part.c_str(), nullptr, 10) : 0;
        auto found = std::find_if(characters.begin(), characters.end(), [&](const KDCharacter* character) {
            return byId ? character->getId() == id : character->getName() == part;
        });
        if (found != characters.end()) ids.push_back((*found)->getId());
    }
    return ids;
}

// A missing field or label reads as empty text, so apply() can read the rows that are always
// listed without a null check.
std::string KDSpriteSettingsDialog::fieldText(const KDInputBox* field) {
    return field && field->textLabel ? field->textLabel->getString() : std::string();
}

KDDialogBox* KDSpriteSettingsDialog::show(engine::Node* parent, void* opener, KDProgramEditor* editor,
                                          KDCharacter* sprite) {
    if (!parent || !editor || !sprite) return nullptr;
    KDDialogBox* dialog = KDDialogBox::create(parent, opener, Size(600, 370), translate("Sprite Settings"), "", 24, 14, 16);
    if (!dialog) return nullptr;
    dialog->modal = true;
    dialog->swallowTouches = true;
    dialog->setCloseButton(30);
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<KDSpriteSettingsDialog> settings(new KDSpriteSettingsDialog(editor, sprite));
    settings->dialog = dialog;

    const bool stage = sprite->isStage;
    const bool developer = KDModelContext::get().userLevel() == KDUserLevel::Developer;
    const std::string yes = translate("Yes");
    const std::string no = translate("No");
    std::string pickable;
    // Ids that no longer lead to a sprite are left out of the text, so when this row is shown, OK
    // drops them from the sprite's list too.
    for (int32_t id : sprite->pickableCharacters) {
        if (KDCharacter* named = editor->findCharacter(id)) pickable += named->getName() + ",";
    }
    // One line of the dialog. `shown` decides whether it is built at all, `yesNo` gives it the
    // choice list, and `field` points to the member that receives its input box.
    struct Row {
        const char* label;
        const char* name;
        bool shown;
        bool yesNo;
        std::string text;
        KDInputBox** field;
    };
    // The flags choose among the seven rows: an ordinary sprite gets four and the stage three, and
    // a Developer sees two more in either case.
    const Row rows[] = {
        {"Show to student", kShowToStudent, true, true, sprite->invisibleOnPalet ? no : yes, &settings->showToStudent},
        {"Grid size", kGridSize, stage, false, std::to_string(editor->document().attributes().gridSize), &settings->gridSize},
        {"Enable dragging", kEnableDragging, !stage, true, sprite->noManualMove ? no : yes, &settings->enableDragging},
        {"Enable call counts", kEnableCallCounts, true, true, sprite->enableCallCounts ? yes : no,
         &settings->enableCallCounts},
        {"Show Sprite Frame", kShowSpriteFrame, !stage, true, sprite->noSpriteFrame ? no : yes,
         &settings->showSpriteFrame},
        {"Pickable Sprites", kPickableSprites, developer, false, pickable, &settings->pickableSprites},
        {"Max blocks", kMaxBlocks, developer, false, sprite->maxBlocksToJson().dump(), &settings->maxBlocks},
    };
    const auto shownRows = static_cast<float>(std::count_if(std::begin(rows), std::end(rows), [](const Row& row) { return row.shown; }));

    const Size area = dialog->content->getContentSize();
    KDScrollingLayer* list = KDScrollingLayer::create(area.width, area.height - kOkStripHeight);
    list->setPosition(0, kOkStripHeight);
    list->contentBounds = engine::Rect(0, 0, area.width, shownRows * kRowHeight);
    // The container's origin sits on the top edge of the list, so the rows run downwards in
    // negative y, with centres at -30, -90, -150 and so on.
    list->container->setPosition(0, list->getContentSize().height);
    list->scrollsHorizontally = false;
    // Four rows need 240 points and six need 360; the list scrolls only when its height is less
    // than that.
    list->scrollsVertically = list->getContentSize().height < shownRows * kRowHeight;
    dialog->content->addChild(list);

    float y = kFirstRowY;
    for (const Row& row : rows) {
        if (!row.shown) continue;
        if (engine::Label* label = createSizedLabel(translate(row.label), kFontSize, Size::ZERO)) {
            label->setColor(kDark);
            label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
            label->setPosition(kLabelX, y);
            list->container->addChild(label);
        }
        // These two rows hold a name list and JSON, which need a wider box and smaller type than a
        // Yes, a No or a number. They are recognised by the address of the member they fill.
        const bool developerRow = row.field == &settings->pickableSprites || row.field == &settings->maxBlocks;
        KDInputBox* field = KDInputBox::create(parent, dialog->panel, developerRow ? kLongField : kShortField,
                                               developerRow ? kDeveloperFontSize : kFontSize, row.text, nullptr);
        if (!field) continue;
        field->setName(row.name);
        field->setHorizontalMargins(10, 10);
        field->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
        field->setPosition(kFieldRightX, y);
        list->container->addChild(field);
        *row.field = field;
        if (row.yesNo) {
            // The words are captured by value because they are locals of show(), and the list
            // opens after it has returned.
            field->setTapCallback([dialog, field, yes, no] { KDSettingsDialog::showChoices(dialog, field, {yes, no}); });
        }
        y -= kRowHeight;
    }
    // Set only for the stage's character, as the row is left out for other sprites. Three
    // characters are enough for the upper limit of 100.
    if (KDInputBox* grid = settings->gridSize) {
        grid->maxLength = 3;
        grid->mode = KDKeyboard::NUMBER;
        grid->setCallback([grid] { grid->setText(clampGridSize(fieldText(grid))); });
    }

    KDButton* ok = KDButton::createRoundedButton(Size(260, 60), "character_settings_ok.png", kFontSize, translate("OK"),
                                                 kAccent, engine::Color3B::WHITE);
    if (ok) {
        ok->setName("ok");
        ok->setPosition(area.width / 2, 40);
        // This copy of the shared pointer outlives show(). Without it the settings object would be
        // destroyed on return, and its hold on the sprite released, before OK could be tapped.
        ok->setCallback([settings](KDButton*) { settings->apply(); });
        dialog->content->addChild(ok);
    }
    return dialog;
}

void KDSpriteSettingsDialog::apply() {
    const std::string yes = translate("Yes");
    // Only the word for No hides the sprite, so a missing field leaves it visible. The tests
    // against Yes below work the other way: any other text counts as No.
    sprite->invisibleOnPalet = fieldText(showToStudent) == translate("No");
    if (showSpriteFrame) sprite->noSpriteFrame = fieldText(showSpriteFrame) != yes;
    // clampGridSize() may have left the field empty; strtol then finds no digits and the grid size
    // becomes 0.
    if (gridSize) editor->document().attributes().gridSize = static_cast<int32_t>(std::strtol(fieldText(gridSize).c_str(), nullptr, 10));
    if (enableDragging) sprite->noManualMove = fieldText(enableDragging) != yes;
    sprite->enableCallCounts = fieldText(enableCallCounts) == yes;
    if (pickableSprites) {
        sprite->pickableCharacters = findPickableSprites(fieldText(pickableSprites), editor->getCharacters());
    }
    if (maxBlocks) {
        // Text that is not JSON leaves no limits.
        sprite->maxBlocks.clear();
        sprite->readMaxBlocks(parseJson(fieldText(maxBlocks)));
    }
    // Closing comes last because the OK button's callback owns this object, so its members should
    // not be used once the dialog goes away.
    if (dialog) dialog->close(0);
}
