/*
 * Turns a contest's status reply into an editable form and the form back into the record to send.
 * `readStatus` checks and normalises the reply, `message` makes the text with blank room in it,
 * and `addRows` places the labels and boxes over that room. Later `values` reads the boxes,
 * `checkEntry` judges them and `entryRecord` puts them in sending order. The `Row` number is the
 * shared index of the row table, the boxes and the values. Division is the exception among the
 * boxes: it shows a translated name, so its index is kept separately in `division`.
 */
#include "home/HomeContestForm.h"

#include <algorithm>
#include <regex>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "foundation/I18N.h"
#include "foundation/KDNumberUtils.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"
#include "ui/KDSoundEffects.h"

using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B ink(30, 40, 34);
const engine::Color3B coral(243, 125, 106);
constexpr int kFontSize = 18;
const Size kBoxSize(400, 36);
constexpr float kRowStep = 1.2f * 36;   // 43.2 points from row to row
constexpr float kNoteWidth = 550;
// Has to match the number of rows laid by `addRows`, or the message leaves too little or too much
// room.
constexpr int kRowsOfRoom = 6;

struct RowInfo {
    const char* label;   // message id
    const char* key;     // the reply's key, and the name window scripts find the box by
    int maxLength;
};
// Indexed by `Row`, so the entries must stay in the order of the enum.
const RowInfo rowInfo[HomeContestForm::ROW_COUNT] = {
    {"Email:", "email", 128},       {"Full name:", "full_name", 128}, {"Responsible name:", "responsible_name", 128},
    {"School:", "school", 128},     {"Grade:", "grade", 2},           {"Division:", "division", 2},
};
const char* const divisionNames[] = {"Personal Division", "Team Division"};

// A scalar of the reply as text; numbers arrive as texts from the server but are read either way.
std::string textOf(const nlohmann::json& reply, const char* key) {
    // A missing key, a null, an array and an object all give an empty text. A fraction loses its
    // decimals, so 3.7 reads as "3".
    auto found = reply.find(key);
    if (found == reply.end()) return "";
    if (found->is_string()) return found->get<std::string>();
    if (found->is_number_integer()) return std::to_string(found->get<int64_t>());
    if (found->is_number()) return std::to_string(static_cast<int64_t>(found->get<double>()));
    if (found->is_boolean()) return found->get<bool>() ? "1" : "0";
    return "";
}

// With the range 1 to 6, "9" becomes 6 and "0" becomes 1. Whatever number an absent or unreadable
// value yields, the result stays in the range.
int clampedNumber(const nlohmann::json& reply, const char* key, int low, int high) {
    return std::clamp(toInt(textOf(reply, key)), low, high);
}

// Applies the node's own scale; the scales of its parents are not included.
Size shownSize(const engine::Node* node) {
    const Size& size = node->getContentSize();
    return Size(size.width * node->getScaleX(), size.height * node->getScaleY());
}

}  // namespace

HomeContestForm::Status HomeContestForm::readStatus(const std::string& replyBody) {
    Status status;
    // With exceptions turned off, a malformed body gives a discarded value. That is not an object,
    // so it passes the first check and ends as "Server error" at the second.
    const nlohmann::json reply = nlohmann::json::parse(replyBody, nullptr, false);
    if (reply.is_object() && reply.contains("error") && reply["error"].is_string()) {
        status.error = reply["error"].get<std::string>();
        // A reply naming an empty error still failed.
        if (status.error.empty()) status.error = translate("Server error");
        return status;
    }
    if (!reply.is_object() || !reply.contains("description") || !reply["description"].is_string()) {
        status.error = translate("Server error");
        return status;
    }
    status.description = reply["description"].get<std::string>();
    // Entry is closed by 0, "0" or false alone; a reply without the key leaves it open.
    status.canEntry = textOf(reply, "can_entry") != "0";
    for (Row row : {EMAIL, FULL_NAME, RESPONSIBLE_NAME, SCHOOL}) status.values[row] = textOf(reply, rowInfo[row].key);
    status.values[GRADE] = std::to_string(clampedNumber(reply, "grade", 1, 6));
    status.values[DIVISION] = std::to_string(clampedNumber(reply, "division", 0, 1));
    return status;
}

std::string HomeContestForm::message(const Status& status) {
    std::string text = status.description + "\n\n";
    if (status.canEntry) {
        // Two line breaks make room for one row: at the line height of 1.2 times the font size
        // that `addRows` also uses, 2 * 21.6 is 43.2 points, which is one `kRowStep`.
        for (int row = 0; row < kRowsOfRoom; ++row) text += "\n\n";
    }
    return text;
}

bool HomeContestForm::isValidEmail(const std::string& email) {
    static const std::regex pattern(R"((\w|\.|\+|-)+@((\w|-)+)(\.((\w|-)+))+)", std::regex::ECMAScript);
    return std::regex_match(email, pattern);
}

// Emptiness is checked before the form, so a blank email is reported as empty and not as invalid.
// The result is an untranslated message id.
const char* HomeContestForm::checkEntry(const std::array<std::string, ROW_COUNT>& values) {
    if (values[EMAIL].empty()) return "Email is empty.";
    if (values[FULL_NAME].empty()) return "Full name is empty.";
    if (values[RESPONSIBLE_NAME].empty()) return "Responsible name is empty.";
    if (values[DIVISION].empty()) return "Division is empty.";
    if (!isValidEmail(values[EMAIL])) return "Email is not valid.";
    return nullptr;
}

// Clamping keeps the lookup inside the two names: -1 gives the first and 5 the second.
const char* HomeContestForm::divisionName(int index) { return divisionNames[std::clamp(index, 0, 1)]; }

std::vector<std::string> HomeContestForm::entryRecord(const std::array<std::string, ROW_COUNT>& values) {
    // This order differs from `Row`: school and grade come before the responsible name, so the
    // array cannot be passed on as it stands.
    return {values[EMAIL], values[FULL_NAME], values[SCHOOL], values[GRADE], values[RESPONSIBLE_NAME], values[DIVISION]};
}

std::shared_ptr<HomeContestForm> HomeContestForm::addRows(KDDialogBox* dialog, KDScrollingLayer* messageScroller,
                                                          engine::Node* frameLayer, const Status& status,
                                                          std::function<void()> onNote) {
    if (!dialog) return nullptr;
    // The message is the label of the scrolling message when it did not fit, else the dialog's own.
    engine::Label* message = dialog->messageLabel;
    if (messageScroller && messageScroller->container && !messageScroller->container->getChildren().empty()) {
        message = dynamic_cast<engine::Label*>(messageScroller->container->getChildren().front());
    }
    // The scroller's first child may be something other than a label, which leaves `message` null.
    // The parent is needed because the rows are added beside the message.
    if (!message || !message->getParent()) return nullptr;
    // The constructor is private, which `std::make_shared` could not call.
    std::shared_ptr<HomeContestForm> form(new HomeContestForm());
    form->dialog = dialog;
    form->frameLayer = frameLayer;
    form->division = status.values[DIVISION];

    engine::Node* parent = message->getParent();
    const engine::Rect area = message->getBoundingBox();
    // The rows start one blank line below the description.
    const engine::Label* description = createSizedLabel(status.description, kFontSize, Size(area.size.width, 0));
    const float top = area.getMaxY() - shownSize(description).height - kFontSize * 1.2f;
    for (int row = 0; row < ROW_COUNT; ++row) {
        // y grows upwards, and the half step gives the row's centre: the first row lies 21.6
        // points below `top`, the sixth 237.6.
        const float y = top - kRowStep * (static_cast<float>(row) + 0.5f);
        std::string value = status.values[row];
        // The status holds the division as an index, while the box shows its name.
        if (row == DIVISION) value = translate(divisionName(toInt(value)));
        form->boxes[row] = form->addRow(parent, static_cast<Row>(row), message, y, value);
    }

    engine::Label* note = createSizedLabel(translate("By tapping \"Submit\", you agree to notes here."), kFontSize,
                                           Size(kNoteWidth, 0), engine::TextHAlignment::CENTER);
    note->setColor(coral);
    note->enableUnderline();
    KDButton* noteButton = KDButton::createAnchored(note, Vec2::ANCHOR_MIDDLE);
    noteButton->setName("contestNotes");
    noteButton->exclusive = true;
    const float noteY = top - kRowStep * (static_cast<float>(ROW_COUNT) + 0.5f);
    noteButton->setPosition(area.getMinX() + area.size.width / 2, noteY);
    noteButton->tapCallback = [onNote](KDButton*) {
        if (onNote) onNote();
    };
    parent->addChild(noteButton);

    // A scrolling message reaches down to the note.
    if (messageScroller && message != dialog->messageLabel) {
        // Measured from the top of the message to one font size below the note, which sits half a
        // row step after the last row's lower edge. The bounds are raised to this height but not
        // lowered.
        const float needed = area.getMaxY() - (noteY - shownSize(note).height / 2 - kFontSize);
        if (messageScroller->contentBounds.size.height < needed) messageScroller->contentBounds.size.height = needed;
    }
    return form;
}

KDInputBox* HomeContestForm::addRow(engine::Node* parent, Row row, const engine::Label* message, float y,
                                    const std::string& value) {
    const engine::Rect area = message->getBoundingBox();
    // The label ends a quarter of the way across the message and the box starts 18 points further
    // on. In a message 600 wide that is 150 for the label's right edge and 168 for the box's left.
    const float x = area.getMinX() + area.size.width / 4;
    engine::Label* label = createSizedLabel(translate(rowInfo[row].label), kFontSize, Size::ZERO);
    label->setColor(ink);
    label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
    label->setPosition(x, y);
    parent->addChild(label);

    KDInputBox* box = KDInputBox::create(frameLayer, dialog->panel, kBoxSize, kFontSize, value);
    // The caller stores this null in `boxes`, and `values` then reads the row as empty.
    if (!box) return nullptr;
    box->setName(std::string("contest:") + rowInfo[row].key);   // what window scripts press it by
    box->setIgnoreAnchorPointForPosition(false);
    box->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    box->setPosition(x + 18, y);
    box->setHorizontalMargins(18, 18);
    box->maxLength = rowInfo[row].maxLength;
    if (row == EMAIL) box->mode = KDKeyboard::LOWER_CASE;
    if (row == FULL_NAME) box->setPlaceholder(translate("Enter nickname if it is a school"));
    // The callback holds a plain `this`, so the form must live as long as its boxes can be tapped.
    if (row == GRADE || row == DIVISION) box->setTapCallback([this, row, box] { choose(row, box); });
    parent->addChild(box);
    return box;
}

void HomeContestForm::choose(Row row, KDInputBox* box) {
    // An item carries a value and a shown text. For a grade they are the same; for a division the
    // value is the index and the text is the translated name.
    std::vector<KDSelectBoxItem*> choices;
    if (row == GRADE) {
        for (int grade = 1; grade <= 6; ++grade) {
            const std::string text = std::to_string(grade);
            if (KDSelectBoxItem* item = KDSelectBoxItem::createWithText(text, text, 27, kFontSize)) {
                item->setName("choice:" + text);
                choices.push_back(item);
            }
        }
    } else {
        for (int index = 0; index < 2; ++index) {
            if (KDSelectBoxItem* item = KDSelectBoxItem::createWithText(std::to_string(index),
                                                                        translate(divisionNames[index]), 27, kFontSize)) {
                // Named by the untranslated id, so the name does not change with the language.
                item->setName(std::string("choice:") + divisionNames[index]);
                choices.push_back(item);
            }
        }
    }
    KDSelectBox::show(dialog, box, nullptr, choices, [this, row, box](engine::Ref*, KDObject*, const std::string& value) {
        playEffect("se/put.m4a");
        if (row == DIVISION) {
            // The index is stored before the box gets its name, since it could not be read back
            // from the translated text.
            division = value;
            box->setText(translate(divisionName(toInt(value))));
        } else {
            box->setText(value);
        }
        KDSelectBox::close();
    }, nullptr);
}

std::array<std::string, HomeContestForm::ROW_COUNT> HomeContestForm::values() const {
    std::array<std::string, ROW_COUNT> read;
    for (int row = 0; row < ROW_COUNT; ++row) {
        const KDInputBox* box = boxes[row];
        read[row] = box && box->textLabel ? box->textLabel->getString() : std::string();
    }
    // The box's text just tells whether a division is shown; the value comes from `division`. An
    // empty or missing box gives an empty text, which `checkEntry` reports.
    read[DIVISION] = boxes[DIVISION] && boxes[DIVISION]->textLabel && !boxes[DIVISION]->textLabel->getString().empty()
                         ? division
                         : std::string();
    return read;
}
