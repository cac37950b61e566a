// Block parameters in the coding screen: what a tap on a value slot opens (the on-screen keyboard on the
// slot's own text field, or the "Choose color", "Choose angle" and "Choose note" dialogs), how the typed
// or chosen value goes into the block, and the redraw and layout of its program afterwards.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "editor/KDNotePicker.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/Repeat.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/extension/ControlColourPicker.h"
#include "engine/extension/ControlPotentiometer.h"
#include "engine/2d/ProgressTimer.h"
#include "foundation/I18N.h"
#include "foundation/KDInputType.h"
#include "foundation/KDLog.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/UndoRecord.h"
#include "editor/KDBlockPickerLayer.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSelectBox.h"

using engine::Label;
using engine::Node;
using engine::Size;
using engine::Vec2;
using engine::extension::Control;
using engine::extension::ControlColourPicker;
using engine::extension::ControlPotentiometer;

namespace {

// keyboardTextChanged() finds the placeholder of an empty value slot by this tag, so the child
// must carry it in the block's main node.
constexpr int kPlaceholderTag = 9904;
// Marks both the palette's move and the editor's follow action, so that a new slide can stop the
// pair of an earlier one.
constexpr int kPaletteSlideTag = 2006;
constexpr int kAngleFieldTag = 1002;
// Green and blue take the next two tags, 1004 and 1005, which is why the swatch's tag starts at
// 1006.
constexpr int kFirstColourFieldTag = 1003;   // red, green, blue
constexpr int kSwatchTag = 1006;
const engine::Color3B kLabelColour(30, 40, 34);
const engine::Color3B kOkColour(2, 182, 135);

// Whether the whole text is one decimal integer (a sign allowed).
bool isWholeNumber(const std::string& text) {
    // A sign is skipped but needs a digit after it: "-5" passes, while "-", "1.5" and the empty
    // text do not.
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (i >= text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// The leading decimal integer of a text (0 when it starts with none), saturated to int.
int leadingInteger(const std::string& text) {
    // strtoll stops at the first character that does not fit and saturates by itself, so the clamp
    // only has to narrow the result: "12x" gives 12 and "99999999999" gives 2147483647.
    const long long number = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(number, INT32_MIN, INT32_MAX));
}

// The leading decimal number of a text, 0 when it starts with none.
float leadingNumber(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

// A missing field or label reads as empty text, which the number helpers turn into 0, so callers
// need no check of their own.
std::string fieldText(const KDInputBox* field) {
    return field && field->textLabel ? field->textLabel->getString() : std::string();
}

// A numeric field of the parameter dialogs, anchored by `anchor` at `position` in the dialog's content.
KDInputBox* makeNumberField(Node* frameLayer, KDDialogBox* box, const Size& size, float margin,
                            const std::string& text, const Vec2& anchor, const Vec2& position) {
    KDInputBox* field = KDInputBox::create(frameLayer, box->panel, size, 20, text, nullptr);
    if (!field) return nullptr;
    field->mode = KDKeyboard::NUMBER;
    field->setHorizontalMargins(margin, margin);
    field->setAnchorPoint(anchor);
    field->setPosition(position);
    box->content->addChild(field);
    return field;
}

}  // namespace

// ---- the tap

void KDProgramEditor::openParameterEntry(KDBlock* block) {
    // Only a value block that holds a value has something to edit; a tap on another block changes
    // nothing.
    if (!block || block->type != KDBlockType::VALUE || !block->value) return;
    switch (block->value->getInputType()) {
    case KDInputType::NUMBER:
    case KDInputType::TEXT:
    case KDInputType::TEXTAREA: {
        // The keyboard types straight into the block's own label, so a block whose text field is
        // not a label cannot be edited this way.
        auto* field = dynamic_cast<Label*>(block->getTextField());
        if (!field || !frameLayer || !contentLayer) return;
        const KDInputType inputType = block->value->getInputType();
        const KDKeyboard::Type layout = inputType == KDInputType::NUMBER ? KDKeyboard::NUMBER
                                        : inputType == KDInputType::TEXT ? KDKeyboard::TEXT
                                                                         : KDKeyboard::MULTI_LINE;
        // A keyboard still open on another slot closes first and lets go of its block.
        KDKeyboard::hide(0);
        // The block is taken over only after the old keyboard has been hidden, because
        // keyboardDidHide() releases whatever keyboardBlock points to. Setting the new block
        // earlier would make that call release the wrong one. The reference taken here is given
        // back in keyboardDidHide() or endParameterEntry().
        block->retain();
        keyboardBlock = block;
        KDKeyboard::show(layout, this, frameLayer, contentLayer, block, field, nullptr);
        // A text of several lines gets the palette's room.
        if (layout == KDKeyboard::MULTI_LINE && palette && palette->getPositionX() >= 0) {
            // Moves the palette left by its full width, from x 0 to just out of view;
            // keyboardDidHide() brings it back when it finds x below 0.
            slidePalette(-palette->getPaletteWidth(), 0.2f);
        }
        return;
    }
    case KDInputType::COLOR: showColorPicker(block); return;
    case KDInputType::ANGLE: showAnglePicker(block); return;
    case KDInputType::NOTE: showNotePicker(block); return;
    case KDInputType::MESSAGE: showMessagePicker(block); return;
    case KDInputType::CHARACTER: showCharacterPicker(block); return;
    case KDInputType::POSE: showPosePicker(block); return;
    case KDInputType::SOUND: showSoundPicker(block); return;
    case KDInputType::PROJECT: showProjectPicker(block); return;
    case KDInputType::VARIABLE: showVariablePicker(block); return;
    case KDInputType::SELECT: showChoicePicker(block); return;
    case KDInputType::KEY: showKeyPicker(block); return;
    case KDInputType::BLOCK: showBlockPicker(block); return;
    default: return;
    }
}

void KDProgramEditor::endParameterEntry() {
    closeParameterDialog();
    // Closes a select box only when it stands in the content layer; one opened over another parent
    // stays.
    if (currentSelectBox && currentSelectBox->parent == contentLayer) KDSelectBox::close();
    if (keyboardBlock) KDKeyboard::hide(0);
    // Asked a second time because hiding the keyboard can already have run keyboardDidHide(),
    // which releases the block and clears the pointer. Without the new check the block would be
    // released twice.
    if (keyboardBlock) {
        keyboardBlock->release();
        keyboardBlock = nullptr;
    }
}

// ---- the keyboard on a text field

void KDProgramEditor::keyboardTextChanged(void* context, Label* target) {
    auto* block = static_cast<KDBlock*>(context);
    // While the definition dialog is open its own names are typed, never a slot of a program.
    if (!block || block != keyboardBlock || !target || definitionDialog) return;
    const std::string& text = target->getString();
    KDLog("TextChanged:%s", text.c_str());
    // Only text that is neither empty nor a whole number drops the review status and renews the
    // character's time: "hello" and "1.5" do, "42" does not.
    if (!text.empty() && !isWholeNumber(text)) {
        _document->dropReviewStatus();
        if (currentCharacter) currentCharacter->updatedAt = static_cast<uint64_t>(currentTimeSeconds());
    }
    switch (block->type) {
    case KDBlockType::LABEL: block->setLabel(text); break;
    case KDBlockType::VALUE:
        if (block->value) block->value->setString(text);
        if (block->mainNode) {
            // The placeholder shows only while the slot is empty, so it has to follow each change
            // of the text.
            if (Node* placeholder = block->mainNode->getChildByTag(kPlaceholderTag)) placeholder->setVisible(text.empty());
        }
        break;
    case KDBlockType::VARIABLE:
        if (block->variable) block->variable->setDisplayName(text);
        break;
    default: break;
    }
    // Sizes are brought up to date from this block outwards before the whole program is laid out
    // from its top block, since the positions depend on the new sizes.
    block->updateSizeUpward();
    block->getTop()->layout(-1);
    // Runs at each change of the text, so the undo record's target value ends up as the last one
    // typed. There may be no current record, and label or variable blocks without a value leave it
    // alone.
    if (UndoRecord* record = currentUndoRecord(); record && block->value) {
        record->dstValue = block->value->finalValue()->getJson();
    }
}

void KDProgramEditor::keyboardDidHide(void* context, Label*) {
    // A report for a block that is no longer the one being typed into is ignored, which keeps
    // retain and release in pairs.
    if (!keyboardBlock || context != keyboardBlock) return;
    if (palette && palette->getPositionX() < 0) slidePalette(0, 0.2f);
    keyboardBlock->release();
    keyboardBlock = nullptr;
}

// ---- the palette making room

void KDProgramEditor::slidePalette(float x, float duration) {
    if (!palette) return;
    // A slide still under way is stopped on both nodes first; otherwise two moves would pull the
    // palette to different places, with an old follow action still running.
    palette->stopActionByTag(kPaletteSlideTag);
    stopActionByTag(kPaletteSlideTag);
    auto* move = engine::MoveTo::create(duration, Vec2(x, palette->getPositionY()));
    move->setTag(kPaletteSlideTag);
    palette->runAction(move);
    // The block area follows the palette's right edge once a frame while it slides.
    const double interval = engine::Director::getInstance()->getAnimationInterval();
    // Falls back to 60 frames per second when the director gives no usable interval, which also
    // avoids a division by zero.
    const float framesPerSecond = interval > 0 ? float(1.0 / interval) : 60.0f;
    // One step more than the slide lasts, so that the block area is also fitted once the palette
    // has arrived: 0.2 seconds at 60 frames per second gives 12 + 1 = 13 steps.
    const auto frames = static_cast<unsigned int>(duration * framesPerSecond) + 1;
    auto* follow = engine::Repeat::create(
        engine::Sequence::create(engine::DelayTime::create(float(interval)),
                                 engine::CallFunc::create([this] { followPaletteWidth(); })),
        frames);
    follow->setTag(kPaletteSlideTag);
    runAction(follow);
}

// ---- committing a dialog's value

void KDProgramEditor::commitParameter(KDBlock* block) {
    if (!block) return;
    // Held for the whole rebuild, so that the block cannot vanish while its view is torn down and
    // made again.
    block->retain();
    // The parent has to be read before destroyView() removes the view that knows it. A block
    // without a built view goes into the block area's container instead.
    Node* layer = block->viewBuilt && block->mainNode ? block->mainNode->getParent() : nullptr;
    if (!layer && blockArea) layer = blockArea->container;
    block->destroyView();
    if (layer) block->buildView(layer);
    block->updateRunHighlight(false);
    block->updateSizeTree(true);
    block->updateSizeUpward();
    block->getTop()->layout(-1);
    // As with typed text, the current undo record gets the value after the change, here once for
    // each commit.
    if (UndoRecord* record = currentUndoRecord(); record && block->value) {
        record->dstValue = block->value->finalValue()->getJson();
    }
    block->release();
}

void KDProgramEditor::closeParameterDialog() {
    // Without a parameter block the primary slot may hold a dialog of another kind, which must
    // stay open.
    if (!parameterBlock) return;
    if (primaryDialog) primaryDialog->close(0);
}

namespace {

// Opens a parameter dialog in the editor's primary slot, remembering the block until it closes; the
// editor's controls of the dialog are forgotten then as well.
bool keepDialogBlock(KDProgramEditor* editor, KDBlock* block) {
    // Works on the dialog in the primary slot, so it must be called after the dialog has been put
    // there and has its own close handler.
    KDDialogBox* box = editor->primaryDialog;
    if (!box) return false;
    block->retain();
    editor->parameterBlock = block;
    // The earlier handler is moved into the new one and runs first, so the dialog's own clean-up
    // still happens. Setting another onClose afterwards would lose both that clean-up and the
    // release of the block.
    box->onClose = [editor, block, closed = std::move(box->onClose)] {
        if (closed) closed();
        if (editor->parameterBlock != block) return;
        editor->parameterBlock = nullptr;
        editor->colourPicker = nullptr;
        editor->colourSwatch = nullptr;
        std::fill(std::begin(editor->colourFields), std::end(editor->colourFields), nullptr);
        editor->angleDial = nullptr;
        editor->angleField = nullptr;
        // Taking the picker out of its parent is also the sign by which the delayed call at the
        // end of showNotePicker() sees that the dialog has gone.
        if (editor->notePicker) editor->notePicker->removeFromParent();
        editor->notePicker = nullptr;
        editor->noteField = nullptr;
        // A keyboard still open on one of the dialog's fields goes with the dialog.
        KDKeyboard::hide(0);
        block->release();
    };
    return true;
}

Label* makeCaption(const std::string& text, const Vec2& position) {
    // Size 0 by 0 sets no fixed box, and the anchor in the middle of the left edge lets the
    // caption start at the given point however long its translation is.
    Label* label = createSizedLabel(text, 20, Size(0, 0));
    if (!label) return nullptr;
    label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    label->setPosition(position);
    label->setColor(kLabelColour);
    return label;
}

}  // namespace

// ---- "Choose color"

bool KDProgramEditor::showColorPicker(KDBlock* block) {
    // Only one primary dialog may be open at a time; a second request is refused and the first
    // stays as it is.
    if (!block || !block->value || primaryDialog || !frameLayer) return false;
    const engine::Color3B colour = block->value->getColor();
    ControlColourPicker* picker = ControlColourPicker::create();
    if (!picker) return false;
    const Size pickerSize = picker->getContentSize();
    // The wheel holds the chosen colour, and the number fields feed it through
    // onColorFieldEntered(). The commit comes before the close, because closing clears
    // colourPicker and gives back the dialog's hold on the block.
    auto onOk = [this, block](int) {
        if (parameterBlock != block || !colourPicker) return;
        block->value->setColor(colourPicker->getColor());
        commitParameter(block);
        closeParameterDialog();
    };
    // A dialog that fails to open leaves nothing to undo: the block is not yet retained and
    // colourPicker is not yet set.
    if (!showDialog(translate("Choose color"), "", onOk, {translate("OK")}, 440, 24, 20,
                    std::max(pickerSize.height, 150.0f))) {
        return false;
    }
    KDDialogBox* box = primaryDialog;
    box->setCloseButton(30);
    keepDialogBlock(this, block);
    const Size area = box->content->getContentSize();
    // The three fields stand 150 high: the wheel stands in the middle of their height, so that none
    // reaches into the title.
    const float middleY = area.height - std::max(pickerSize.height, 150.0f) / 2;

    // The starting colour is set before the handler is added, so it is not reported back as a
    // change by the user.
    picker->setColor(colour);
    picker->setPosition(area.width / 2 - pickerSize.width / 2 - 30, middleY);
    picker->addTargetWithActionForControlEvents(
        this, [this](engine::Ref* sender, Control::EventType) { onColorPickerChanged(sender); },
        Control::EventType::VALUE_CHANGED);
    box->content->addChild(picker);
    colourPicker = picker;

    // The swatch stands in the gap between the wheel and the fields, clear of both.
    auto* swatch = engine::Sprite::create();
    swatch->setTextureRect(engine::Rect(0, 0, 50, 50));
    swatch->setColor(colour);
    swatch->setPosition(area.width / 2 + 2, middleY);
    swatch->setTag(kSwatchTag);
    box->content->addChild(swatch);
    colourSwatch = swatch;

    const char* captions[] = {"Red", "Green", "Blue"};
    const int components[] = {colour.r, colour.g, colour.b};
    for (int i = 0; i < 3; ++i) {
        // The rows stand 50 apart around the middle and are 50 high themselves. With a content
        // area 150 high, middleY is 75 and the fields are centred at 125, 75 and 25, filling it
        // exactly. The caption starts 90 to the right, 10 past the field's width of 80.
        const Vec2 at(area.width / 2 + 35, middleY + 50 - 50 * float(i));
        KDInputBox* field = makeNumberField(frameLayer, box, Size(80, 50), 10, std::to_string(components[i]),
                                            Vec2::ANCHOR_MIDDLE_LEFT, at);
        // A field that could not be made leaves its place in colourFields empty, which the two
        // change handlers allow for.
        if (!field) continue;
        field->maxLength = 3;
        field->setTag(kFirstColourFieldTag + i);
        field->setCallback([this, field] { onColorFieldEntered(field); });
        colourFields[i] = field;
        if (Label* caption = makeCaption(translate(captions[i]), at + Vec2(90, 0))) box->content->addChild(caption);
    }
    return true;
}

void KDProgramEditor::onColorPickerChanged(engine::Ref* sender) {
    auto* picker = dynamic_cast<ControlColourPicker*>(sender);
    // Only the wheel of the dialog now open may write to the fields and the swatch.
    if (!picker || picker != colourPicker) return;
    const engine::Color3B colour = picker->getColor();
    const int components[] = {colour.r, colour.g, colour.b};
    for (int i = 0; i < 3; ++i) {
        if (colourFields[i]) colourFields[i]->setText(std::to_string(components[i]));
    }
    if (colourSwatch) colourSwatch->setColor(colour);
}

void KDProgramEditor::onColorFieldEntered(KDInputBox* field) {
    if (!colourPicker || !field) return;
    int components[3] = {0, 0, 0};
    // All three fields are read again, not just the one entered, since the wheel takes a whole
    // colour. Texts of "300", "-4" and "12x" become 255, 0 and 12, and a missing field counts as
    // 0.
    for (int i = 0; i < 3; ++i) components[i] = std::clamp(leadingInteger(fieldText(colourFields[i])), 0, 255);
    const engine::Color3B colour(static_cast<uint8_t>(components[0]), static_cast<uint8_t>(components[1]),
                                 static_cast<uint8_t>(components[2]));
    colourPicker->setColor(colour);
    if (colourSwatch) colourSwatch->setColor(colour);
    // Only the field just entered gets its number written back, so an entry of "300" then reads
    // "255".
    for (int i = 0; i < 3; ++i) {
        if (colourFields[i] == field) field->setText(std::to_string(components[i]));
    }
}

// ---- "Choose angle"

bool KDProgramEditor::showAnglePicker(KDBlock* block) {
    if (!block || !block->value || primaryDialog || !frameLayer) return false;
    ControlPotentiometer* dial =
        ControlPotentiometer::create("extensions/potentiometerTrack.png", "extensions/potentiometerProgress.png",
                                     "extensions/potentiometerButton.png");
    if (!dial) return false;
    // Angles count counter-clockwise from the right, as the sprites turn.
    dial->setCounterClockwise(true);
    dial->setMinimumValue(0);
    dial->setMaximumValue(360);
    // The block's value goes onto the dial before the change handler is attached, so opening the
    // dialog does not rewrite the field.
    dial->setValue(float(block->value->getNumber()));
    const float dialHeight = dial->getContentSize().height;
    // The field's text is stored, not the dial's value, so a typed fraction such as "45.5" reaches
    // the block whole.
    auto onOk = [this, block](int) {
        if (parameterBlock != block || !angleField) return;
        block->value->setString(fieldText(angleField));
        commitParameter(block);
        closeParameterDialog();
    };
    if (!showDialog(translate("Choose angle"), "", onOk, {translate("OK")}, 400, 24, 20, dialHeight)) return false;
    KDDialogBox* box = primaryDialog;
    box->setCloseButton(30);
    keepDialogBlock(this, block);
    const Size area = box->content->getContentSize();
    dial->setPosition(area.width * 0.25f, area.height - dialHeight / 2);
    box->content->addChild(dial);
    angleDial = dial;

    KDInputBox* field = makeNumberField(frameLayer, box, Size(150, 50), 20, block->value->getText(),
                                        Vec2::ANCHOR_MIDDLE_LEFT, Vec2(area.width / 2, dial->getPositionY()));
    if (field) {
        field->setTag(kAngleFieldTag);
        // The captured field is compared with angleField, which is cleared on closing, so a late
        // entry from a closed dialog cannot turn a newer dial.
        field->setCallback([this, field] {
            if (angleDial && field == angleField) angleDial->setValue(leadingNumber(fieldText(field)));
        });
    }
    // May be null when the field could not be made; the dial still turns then, but OK does
    // nothing.
    angleField = field;
    dial->addTargetWithActionForControlEvents(
        this, [this](engine::Ref* sender, Control::EventType) { onAngleChanged(sender); },
        Control::EventType::VALUE_CHANGED);
    return true;
}

void KDProgramEditor::onAngleChanged(engine::Ref* sender) {
    auto* dial = dynamic_cast<ControlPotentiometer*>(sender);
    if (!dial || dial != angleDial) return;
    const int degrees = static_cast<int>(dial->getValue());
    KDLog("angle=%d", degrees);
    // The text is replaced only when its whole part differs from the dial. With "45.5" typed, a
    // dial at 45.5 gives 45 on both sides and the fraction stays; turning the dial to 50 writes
    // "50".
    if (angleField && leadingInteger(fieldText(angleField)) != degrees) angleField->setText(std::to_string(degrees));
}

// ---- "Choose note"

bool KDProgramEditor::showNotePicker(KDBlock* block) {
    if (!block || !block->value || primaryDialog || !frameLayer) return false;
    const Size pickerSize(700, 250);
    const std::string title = translate("Choose note");
    float titleHeight = 0;
    // The title is measured in advance because this dialog is built directly with a fixed total
    // size, which has to include the title's height.
    if (Label* measured = createSizedLabel(title, 24, Size(0, 0))) titleHeight = measured->getBoundingBox().size.height;
    // With the picker at 700 by 250 this gives 740 wide and 360 plus the title's height: 250 for
    // the keys, 50 for the row with field and button, and 60 to spare.
    const Size size(std::max(150.0f, pickerSize.width) + 40, pickerSize.height + 50 + titleHeight + 60);
    KDDialogBox* box = KDDialogBox::create(frameLayer, this, size, title, "", 24, 20, 16);
    if (!box) return false;
    box->modal = true;
    box->swallowTouches = true;
    box->setCloseButton(30);
    primaryDialog = box;
    // Set before keepDialogBlock(), which wraps this handler. It frees the primary slot, but only
    // if the slot still holds this dialog.
    box->onClose = [this, box] {
        if (primaryDialog == box) primaryDialog = nullptr;
    };
    keepDialogBlock(this, block);
    const Size area = box->content->getContentSize();

    KDNotePicker* picker = KDNotePicker::create(pickerSize, this);
    if (!picker) {
        // Closing the dialog runs the handlers above, so the primary slot and the block are given
        // back as on a normal close.
        box->close(0);
        return false;
    }
    picker->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    // The field and OK button fill the top 50 of the content. The picker, 250 high and centred 175
    // below the top, therefore reaches from 50 to 300 below it.
    picker->setPosition(area.width / 2, area.height - 175);
    box->content->addChild(picker);
    notePicker = picker;

    KDInputBox* field = makeNumberField(frameLayer, box, Size(150, 50), 20, std::to_string(block->value->getInt()),
                                        Vec2::ANCHOR_MIDDLE, Vec2(area.width / 2, area.height - 25));
    noteField = field;
    // Picker and field update each other: a chosen note is written into the field here, and a
    // typed one goes to the picker in the callback below.
    picker->onNoteChanged = [this, field](int note) {
        if (field && field == noteField) field->setText(std::to_string(note));
    };
    if (field) {
        field->setCallback([this, field] {
            if (!notePicker || field != noteField) return;
            // The field shows the note that setNote() returns, which need not be the number typed.
            field->setText(std::to_string(notePicker->setNote(leadingInteger(fieldText(field)))));
        });
    }

    KDButton* ok = KDButton::createRoundedButton(Size(150, 50), "welcome_text_ok.png", 20, translate("OK"), kOkColour,
                                                 engine::Color3B::WHITE);
    ok->exclusive = true;
    ok->setPosition(area.width * 0.75f, area.height - 25);
    ok->setCallback([this, block](KDButton*) {
        // A missing field or a dialog already closed makes the tap do nothing; otherwise the
        // field's text is stored, then committed, then the dialog closed.
        if (parameterBlock != block || !noteField) return;
        block->value->setString(fieldText(noteField));
        commitParameter(block);
        closeParameterDialog();
    });
    box->content->addChild(ok);

    // The picker shows the block's note once the dialog stands.
    // A picker whose dialog has closed by then stands nowhere and is left alone.
    picker->retain();
    // The call below is queued and can run after the dialog has closed and dropped its own hold,
    // so the picker and the block are each kept alive until it has finished.
    block->retain();
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([picker, block] {
        // The value is read when the call runs, not when it is queued, and is checked again
        // because the block may have lost it in between.
        if (picker->getParent() && block->value) picker->setNote(block->value->getInt());
        picker->release();
        block->release();
    });
    return true;
}
