/*
 * Lets the user fill in a value slot of a program block. A tapped slot goes to the keyboard, to a
 * dialog (colour, angle, note) or to a select box, according to its input type. What is typed is
 * written into the value with each change; a dialog writes it on "OK", and a select box hands its
 * row's value to one method that checks it against the input type. Committing redraws the block,
 * lays out its whole stack and updates the current undo record. The slot is retained while a
 * keyboard or dialog works on it, so each way of closing has to let go of it exactly once.
 */
#include "editor/KDParameterEntry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/KDBlockArea.h"
#include "editor/KDBlockPickerLayer.h"
#include "editor/KDDefinitionEditor.h"
#include "editor/KDEditorPalettes.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDNotePicker.h"
#include "editor/KDOpenProjectRequests.h"
#include "editor/KDProgramEditor.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDUndoHistory.h"
#include "engine/2d/Label.h"
#include "engine/2d/ProgressTimer.h"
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
#include "engine/platform/FileUtils.h"
#include "foundation/I18N.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDInputType.h"
#include "foundation/KDLog.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDListenerManager.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "model/UndoRecord.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"
#include "ui/KDSpriteUtils.h"

using engine::Label;
using engine::Node;
using engine::Size;
using engine::Vec2;
using engine::extension::Control;
using engine::extension::ControlColourPicker;
using engine::extension::ControlPotentiometer;

namespace {

// Tag of the child of a block's main node that stands in for an empty text; keyboardTextChanged
// shows it only while the slot's text is empty.
constexpr int kPlaceholderTag = 9904;
constexpr int kAngleFieldTag = 1002;
// The fields take this tag plus their index, so 1003 to 1005 are in use and the swatch's 1006
// follows directly.
constexpr int kFirstColourFieldTag = 1003;   // red, green, blue
constexpr int kSwatchTag = 1006;
const engine::Color3B kLabelColour(30, 40, 34);
const engine::Color3B kOkColour(2, 182, 135);

// Whether the whole text is one decimal integer (a sign allowed).
bool isWholeNumber(const std::string& text) {
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    // An empty text and a lone sign both end here, so "-" is not a number while "-5" is.
    if (i >= text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// The leading decimal integer of a text (0 when it starts with none), saturated to int.
int leadingInteger(const std::string& text) {
    // strtoll stops at the first character that is no digit and saturates at the range of long
    // long; the clamp then brings the result into int. "12ab" gives 12, "99999999999" gives
    // 2147483647.
    const long long number = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(number, INT32_MIN, INT32_MAX));
}

// The leading decimal number of a text, 0 when it starts with none.
float leadingNumber(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

// A missing field reads as an empty text, which leadingInteger and leadingNumber turn into 0, so
// callers need no null check of their own.
std::string fieldText(const KDInputBox* field) {
    return field && field->textLabel ? field->textLabel->getString() : std::string();
}

// A numeric field of the parameter dialogs, anchored by `anchor` at `position` in the dialog's content.
KDInputBox* makeNumberField(Node* frameLayer, KDDialogBox* box, const Size& size, float margin,
                            const std::string& text, const Vec2& anchor, const Vec2& position) {
    // The position counts in the coordinates of the dialog's content, because the field is added
    // there and not to the panel passed here. The result may be null, and callers have to test it.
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

// Ties the block to the dialog now in the primary slot: it is retained, remembered as the block
// being edited, and released when that dialog closes. Call it only once the dialog stands in the
// slot with its own onClose set, since that handler is wrapped here and would otherwise be lost.
void KDParameterEntry::keepDialogBlock(KDBlock* block) {
    KDDialogBox* box = _editor.primaryDialog;
    if (!box) return;
    block->retain();
    _parameterBlock = block;
    // The dialog's earlier handler is moved into the new one and runs first, so whatever it cleans
    // up still happens.
    box->onClose = [this, block, closed = std::move(box->onClose)] {
        if (closed) closed();
        if (_parameterBlock != block) return;
        // The pointers go to null before the keyboard is hidden below: a callback of a field or of
        // "OK" that runs from here on finds nothing to work on and returns, instead of touching
        // controls of a closed dialog.
        _parameterBlock = nullptr;
        _colourPicker = nullptr;
        _colourSwatch = nullptr;
        std::fill(std::begin(_colourFields), std::end(_colourFields), nullptr);
        _angleDial = nullptr;
        _angleField = nullptr;
        // Taking the picker off its parent also tells the function that showNotePicker posted to
        // the scheduler that the dialog is gone; it tests the parent before it sets the note.
        if (_notePicker) _notePicker->removeFromParent();
        _notePicker = nullptr;
        _noteField = nullptr;
        // A keyboard still open on one of the dialog's fields goes with the dialog.
        KDKeyboard::hide(0);
        block->release();
    };
}

namespace {

Label* makeCaption(const std::string& text, const Vec2& position) {
    Label* label = createSizedLabel(text, 20, Size(0, 0));
    if (!label) return nullptr;
    label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    label->setPosition(position);
    label->setColor(kLabelColour);
    return label;
}

}  // namespace

KDParameterEntry::KDParameterEntry(KDProgramEditor& editor) : _editor(editor) {}

// The callbacks of the dialogs and of the select box hold a pointer to this object, so an entry in
// progress is ended while the object still exists.
KDParameterEntry::~KDParameterEntry() { endParameterEntry(); }

namespace {

// The value of the "New Message..." row. It is no message name: onParameterChosen recognises it
// and asks for a name instead of storing it.
constexpr const char* kNewMessageValue = "@newmessage";
// Both bounds belong to the range of local project ids: 20000001 and 29999999 are local, 20000000
// and 30000000 are not.
constexpr int32_t kLastLocalProjectId = 29999999;
constexpr int32_t kFirstLocalProjectId = 20000001;

bool startsWith(const std::string& text, const std::string& prefix) {
    // An empty prefix matches nothing. Without that test an empty hidden message prefix would
    // match every name and leave a student's lists without their messages.
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

bool isStudent() { return KDModelContext::get().userLevel() == KDUserLevel::Student; }

// The name a statement is called by in the document.
const std::string& callNameOf(const KDBlock* block) {
    // The call name goes before the definition id, so a block that has both is known by its call
    // name when compared with names such as "@stopProcessor".
    return block->callName.empty() ? block->getDefinitionId() : block->callName;
}

// The block whose row holds the part (only the first of a row links to it), or null.
KDBlock* holderOf(KDBlock* part) {
    if (!part) return nullptr;
    while (part->prev) part = part->prev;
    // Null also when the block is in no row at all; callers use that to see that a slot has left
    // its statement and must not be changed in the program any more.
    return part->parent;
}

// The event handler whose header holds the value part, or null.
KDBlock* headerListener(KDBlock* valueBlock) {
    KDBlock* holder = holderOf(valueBlock);
    return holder && holder->type == KDBlockType::LISTENER ? holder : nullptr;
}

// The handler answers again what its header now names: a message, a key, or its own event.
void registerListenerAgain(KDCharacter* sprite, KDBlock* listener, const std::string& valueText) {
    // The listener is null for a slot that is not in a handler's header, so the result of
    // headerListener can be passed on untested.
    if (!sprite || !listener) return;
    KDListenerManager* bus = KDListenerManager::getInstance();
    // The old registration goes first; otherwise the handler would go on answering its former
    // message or key beside the new one.
    bus->removeListeners(listener);
    const std::string& kind = listener->getDefinitionId();
    // Only these three kinds are registered under the slot's text. Every other handler is
    // registered under its own definition id, and the text passed in is ignored.
    if (kind == "~onMessage") bus->addListener(sprite, valueText, listener);
    else if (kind == "~onKeyPressed") bus->addKeyPressedListener(sprite, valueText, listener);
    else if (kind == "~onKeyReleased") bus->addKeyReleasedListener(sprite, valueText, listener);
    else bus->addListener(sprite, kind, listener);
}

engine::Sprite* frameIcon(const std::string& frame) { return createSprite(frame); }

// The folder of a project that a program may open: the user's own, the downloaded works', or the one
// its record's content names.
std::string projectFolder(KDProjectRef* project) {
    // The local range is tested before the shared base, so a local id leads to the "projects"
    // folder wherever that base lies.
    if (project->id >= kFirstLocalProjectId && project->id <= kLastLocalProjectId) {
        return KDProjectPaths::getProjectDirectory(project->id, "projects");
    }
    if (project->id > KDProjectRef::SHARED_ID_BASE) return KDProjectPaths::getProjectDirectory(project->id, worksKind);
    return KDProjectPaths::getProjectDirectory(project->id, project->getSelectorName());
}

// A sprite of the picture file, or null when there is none.
engine::Sprite* fileIcon(const std::string& path) {
    if (path.empty() || !engine::FileUtils::getInstance()->isFileExist(path)) return nullptr;
    return engine::Sprite::create(path);
}

}  // namespace

// ---- the tap

void KDParameterEntry::openParameterEntry(KDBlock* block) {
    // The pickers below read the block's value at once, so blocks of another type and blocks
    // without a value are turned away here.
    if (!block || block->type != KDBlockType::VALUE || !block->value) return;
    switch (block->value->getInputType()) {
    case KDInputType::NUMBER:
    case KDInputType::TEXT:
    case KDInputType::TEXTAREA: {
        auto* field = dynamic_cast<Label*>(block->getTextField());
        if (!field || !_editor.getFrameLayer() || !_editor.getContentLayer()) return;
        const KDInputType inputType = block->value->getInputType();
        const KDKeyboard::Type layout = inputType == KDInputType::NUMBER ? KDKeyboard::NUMBER
                                        : inputType == KDInputType::TEXT ? KDKeyboard::TEXT
                                                                         : KDKeyboard::MULTI_LINE;
        // A keyboard still open on another slot closes first and lets go of its block.
        KDKeyboard::hide(0);
        // Retained until keyboardDidHide or endParameterEntry lets go. This has to follow the hide
        // above: keyboardDidHide releases whatever _keyboardBlock names, so storing the new block
        // earlier would make it let go of the wrong one.
        block->retain();
        _keyboardBlock = block;
        // The block travels as the keyboard's context and comes back in keyboardTextChanged and
        // keyboardDidHide, which compare it with _keyboardBlock.
        KDKeyboard::show(layout, this, _editor.getFrameLayer(), _editor.getContentLayer(), block, field, nullptr);
        // A text of several lines gets the palette's room.
        if (layout == KDKeyboard::MULTI_LINE && _editor.palettes().palette() && _editor.palettes().palette()->getPositionX() >= 0) {
            // The palette moves left by its own width, so one 300 wide goes to x = -300. The
            // negative position is also the sign by which keyboardDidHide knows that it has to
            // slide it back.
            _editor.palettes().slidePalette(-_editor.palettes().palette()->getPaletteWidth(), 0.2f);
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

// Ends an entry in progress without committing: the dialog of a held block, the select box and the
// keyboard are closed, and each step does nothing when its part is not open.
void KDParameterEntry::endParameterEntry() {
    closeParameterDialog();
    // The select box is shared between screens, so it is closed only when it stands in this
    // editor's content layer.
    if (currentSelectBox && currentSelectBox->parent == _editor.getContentLayer()) KDSelectBox::close();
    if (_keyboardBlock) KDKeyboard::hide(0);
    // Tested a second time because hiding the keyboard may already have called keyboardDidHide,
    // which releases the block and clears the pointer. Releasing without the test would then count
    // twice.
    if (_keyboardBlock) {
        _keyboardBlock->release();
        _keyboardBlock = nullptr;
    }
}

// ---- the keyboard on a text field

void KDParameterEntry::keyboardTextChanged(void* context, Label* target) {
    // The context is the block given to KDKeyboard::show; it is compared with the held block
    // before anything is read from it.
    auto* block = static_cast<KDBlock*>(context);
    // While the definition dialog is open its own names are typed, never a slot of a program.
    if (!block || block != _keyboardBlock || !target || _editor.definitions().dialog()) return;
    const std::string& text = target->getString();
    KDLog("TextChanged:%s", text.c_str());
    // An empty text or a whole number leaves the review status and the character's time stamp
    // alone. "12" and "-5" count as whole numbers, while "cat" and "1.5" are texts and change
    // both.
    if (!text.empty() && !isWholeNumber(text)) {
        _editor.document().dropReviewStatus();
        if (_editor.sprites().currentCharacter()) _editor.sprites().currentCharacter()->updatedAt = static_cast<uint64_t>(currentTimeSeconds());
    }
    switch (block->type) {
    case KDBlockType::LABEL: block->setLabel(text); break;
    case KDBlockType::VALUE:
        // Only the value has to follow, since the text was read from the label that is being typed
        // into.
        if (block->value) block->value->setString(text);
        if (block->mainNode) {
            if (Node* placeholder = block->mainNode->getChildByTag(kPlaceholderTag)) placeholder->setVisible(text.empty());
        }
        break;
    case KDBlockType::VARIABLE:
        if (block->variable) block->variable->setDisplayName(text);
        break;
    default: break;
    }
    // A longer or shorter text changes the size of every block around the slot, so the sizes are
    // brought up to date from here outward before the top block lays out the stack.
    block->updateSizeUpward();
    block->getTop()->layout(-1);
    // Overwritten with every change, so when typing ends the record holds the last text and not
    // the first character.
    if (UndoRecord* record = _editor.blocks().undo().currentUndoRecord(); record && block->value) {
        record->dstValue = block->value->finalValue()->getJson();
    }
}

void KDParameterEntry::keyboardDidHide(void* context, Label*) {
    // A hide that belongs to another context must not release the block held here.
    if (!_keyboardBlock || context != _keyboardBlock) return;
    if (_editor.palettes().palette() && _editor.palettes().palette()->getPositionX() < 0) _editor.palettes().slidePalette(0, 0.2f);
    // Balances the retain in openParameterEntry; cleared at once so that endParameterEntry does
    // not release it again.
    _keyboardBlock->release();
    _keyboardBlock = nullptr;
}

// ---- committing a dialog's value

void KDParameterEntry::commitParameter(KDBlock* block) {
    if (!block) return;
    // Held through the rebuild, so that the block outlives the change of its views whatever else
    // lets go of it meanwhile.
    block->retain();
    // The parent node has to be read before destroyView, which takes the main node away. A block
    // that was not drawn yet is built into the container of the block layer instead.
    Node* layer = block->viewBuilt && block->mainNode ? block->mainNode->getParent() : nullptr;
    if (!layer && _editor.blocks().layer()) layer = _editor.blocks().layer()->container;
    block->destroyView();
    // The view is built anew from the value just stored, and only then can the sizes and the
    // layout below be worked out.
    if (layer) block->buildView(layer);
    block->updateRunHighlight(false);
    block->updateSizeTree(true);
    block->updateSizeUpward();
    block->getTop()->layout(-1);
    // The undo record in progress takes the committed value as its destination; without a record
    // nothing is noted.
    if (UndoRecord* record = _editor.blocks().undo().currentUndoRecord(); record && block->value) {
        record->dstValue = block->value->finalValue()->getJson();
    }
    block->release();
}

// Closes the primary dialog only while a block is held for it, so a dialog that has nothing to do
// with a parameter stays open. Closing lets go of the block, which is why the "OK" callbacks call
// this last.
void KDParameterEntry::closeParameterDialog() {
    if (!_parameterBlock) return;
    if (_editor.primaryDialog) _editor.primaryDialog->close(0);
}

// ---- "Choose color"

bool KDParameterEntry::showColorPicker(KDBlock* block) {
    // Only one primary dialog can stand at a time: while one is open the tap is refused, and the
    // result tells the caller that nothing was shown.
    if (!block || !block->value || _editor.primaryDialog || !_editor.getFrameLayer()) return false;
    const engine::Color3B colour = block->value->getColor();
    ControlColourPicker* picker = ControlColourPicker::create();
    if (!picker) return false;
    const Size pickerSize = picker->getContentSize();
    auto onOk = [this, block](int) {
        if (_parameterBlock != block || !_colourPicker) return;
        // The colour comes from the wheel, not from the fields; a typed component counts because
        // onColorFieldEntered has passed it to the wheel.
        block->value->setColor(_colourPicker->getColor());
        commitParameter(block);
        closeParameterDialog();
    };
    if (!_editor.showDialog(translate("Choose color"), "", onOk, {translate("OK")}, 440, 24, 20,
                    std::max(pickerSize.height, 150.0f))) {
        return false;
    }
    KDDialogBox* box = _editor.primaryDialog;
    box->setCloseButton(30);
    // showDialog has put the new dialog into the primary slot by now, which keepDialogBlock relies
    // on. The pointers to the controls are filled in afterwards and cleared by the handler it
    // installs.
    keepDialogBlock(block);
    const Size area = box->content->getContentSize();
    // The three fields stand 150 high: the wheel stands in the middle of their height, so that none
    // reaches into the title.
    const float middleY = area.height - std::max(pickerSize.height, 150.0f) / 2;

    // Set before the change handler is attached, so showing the block's present colour does not
    // count as a change by the user.
    picker->setColor(colour);
    picker->setPosition(area.width / 2 - pickerSize.width / 2 - 30, middleY);
    picker->addTargetWithActionForControlEvents(
        &_editor, [this](engine::Ref* sender, Control::EventType) { onColorPickerChanged(sender); },
        Control::EventType::VALUE_CHANGED);
    box->content->addChild(picker);
    _colourPicker = picker;

    // The swatch stands in the gap between the wheel and the fields, clear of both.
    auto* swatch = engine::Sprite::create();
    swatch->setTextureRect(engine::Rect(0, 0, 50, 50));
    swatch->setColor(colour);
    // 50 wide around a centre 2 right of the middle, the swatch reaches from -23 to +27. The
    // wheel's right edge is at -30 and the fields begin at +35, which leaves 7 and 8 free.
    swatch->setPosition(area.width / 2 + 2, middleY);
    swatch->setTag(kSwatchTag);
    box->content->addChild(swatch);
    _colourSwatch = swatch;

    const char* captions[] = {"Red", "Green", "Blue"};
    const int components[] = {colour.r, colour.g, colour.b};
    for (int i = 0; i < 3; ++i) {
        // Three fields 50 high at a distance of 50 fill exactly 150: with middleY at 75 their
        // centres are at 125, 75 and 25, red on top.
        const Vec2 at(area.width / 2 + 35, middleY + 50 - 50 * float(i));
        KDInputBox* field = makeNumberField(_editor.getFrameLayer(), box, Size(80, 50), 10, std::to_string(components[i]),
                                            Vec2::ANCHOR_MIDDLE_LEFT, at);
        // A field that could not be made leaves its entry null; the handlers test for that, and
        // its component reads as 0.
        if (!field) continue;
        // Three digits still allow 256 to 999, which onColorFieldEntered brings down to 255.
        field->maxLength = 3;
        field->setTag(kFirstColourFieldTag + i);
        field->setCallback([this, field] { onColorFieldEntered(field); });
        _colourFields[i] = field;
        if (Label* caption = makeCaption(translate(captions[i]), at + Vec2(90, 0))) box->content->addChild(caption);
    }
    return true;
}

// The way from the wheel to the fields and the swatch. A sender other than the wheel of the open
// dialog is ignored, also after the dialog has closed and the pointer is null.
void KDParameterEntry::onColorPickerChanged(engine::Ref* sender) {
    auto* picker = dynamic_cast<ControlColourPicker*>(sender);
    if (!picker || picker != _colourPicker) return;
    const engine::Color3B colour = picker->getColor();
    const int components[] = {colour.r, colour.g, colour.b};
    for (int i = 0; i < 3; ++i) {
        if (_colourFields[i]) _colourFields[i]->setText(std::to_string(components[i]));
    }
    if (_colourSwatch) _colourSwatch->setColor(colour);
}

// The way from the fields to the wheel. All three are read, whichever was entered, because the
// wheel takes a whole colour: "300", "" and "12" become 255, 0 and 12.
void KDParameterEntry::onColorFieldEntered(KDInputBox* field) {
    if (!_colourPicker || !field) return;
    int components[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) components[i] = std::clamp(leadingInteger(fieldText(_colourFields[i])), 0, 255);
    const engine::Color3B colour(static_cast<uint8_t>(components[0]), static_cast<uint8_t>(components[1]),
                                 static_cast<uint8_t>(components[2]));
    _colourPicker->setColor(colour);
    if (_colourSwatch) _colourSwatch->setColor(colour);
    for (int i = 0; i < 3; ++i) {
        // Only the field just entered is rewritten here, so that it shows the number really used:
        // "300" turns into "255" and an empty text into "0".
        if (_colourFields[i] == field) field->setText(std::to_string(components[i]));
    }
}

// ---- "Choose angle"

bool KDParameterEntry::showAnglePicker(KDBlock* block) {
    if (!block || !block->value || _editor.primaryDialog || !_editor.getFrameLayer()) return false;
    ControlPotentiometer* dial =
        ControlPotentiometer::create("extensions/potentiometerTrack.png", "extensions/potentiometerProgress.png",
                                     "extensions/potentiometerButton.png");
    if (!dial) return false;
    // Angles count counter-clockwise from the right, as the sprites turn.
    dial->setCounterClockwise(true);
    // The range goes in before the value, which is to be read against 0 to 360.
    dial->setMinimumValue(0);
    dial->setMaximumValue(360);
    dial->setValue(float(block->value->getNumber()));
    const float dialHeight = dial->getContentSize().height;
    auto onOk = [this, block](int) {
        if (_parameterBlock != block || !_angleField) return;
        // The field's text is stored rather than the dial's position, so a typed "45.5" keeps its
        // fraction.
        block->value->setString(fieldText(_angleField));
        commitParameter(block);
        closeParameterDialog();
    };
    if (!_editor.showDialog(translate("Choose angle"), "", onOk, {translate("OK")}, 400, 24, 20, dialHeight)) return false;
    KDDialogBox* box = _editor.primaryDialog;
    box->setCloseButton(30);
    keepDialogBlock(block);
    const Size area = box->content->getContentSize();
    dial->setPosition(area.width * 0.25f, area.height - dialHeight / 2);
    box->content->addChild(dial);
    _angleDial = dial;

    // Starts with the slot's own text, not with a number formatted from the dial, so opening the
    // dialog and pressing "OK" leaves the text as it was.
    KDInputBox* field = makeNumberField(_editor.getFrameLayer(), box, Size(150, 50), 20, block->value->getText(),
                                        Vec2::ANCHOR_MIDDLE_LEFT, Vec2(area.width / 2, dial->getPositionY()));
    if (field) {
        field->setTag(kAngleFieldTag);
        field->setCallback([this, field] {
            // The comparison with _angleField makes the callback do nothing once the dialog has
            // closed and the pointer was cleared.
            if (_angleDial && field == _angleField) _angleDial->setValue(leadingNumber(fieldText(field)));
        });
    }
    _angleField = field;
    dial->addTargetWithActionForControlEvents(
        &_editor, [this](engine::Ref* sender, Control::EventType) { onAngleChanged(sender); },
        Control::EventType::VALUE_CHANGED);
    return true;
}

void KDParameterEntry::onAngleChanged(engine::Ref* sender) {
    auto* dial = dynamic_cast<ControlPotentiometer*>(sender);
    if (!dial || dial != _angleDial) return;
    const int degrees = static_cast<int>(dial->getValue());
    KDLog("angle=%d", degrees);
    // The field is rewritten only when its whole degrees differ. After "45.5" is typed the dial
    // stands at 45.5, which truncates to 45; the field's leading integer is 45 too, so the typed
    // fraction stays. Turning the dial to 46 writes "46".
    if (_angleField && leadingInteger(fieldText(_angleField)) != degrees) _angleField->setText(std::to_string(degrees));
}

// ---- "Choose note"

bool KDParameterEntry::showNotePicker(KDBlock* block) {
    if (!block || !block->value || _editor.primaryDialog || !_editor.getFrameLayer()) return false;
    const Size pickerSize(700, 250);
    const std::string title = translate("Choose note");
    float titleHeight = 0;
    if (Label* measured = createSizedLabel(title, 24, Size(0, 0))) titleHeight = measured->getBoundingBox().size.height;
    // Width 700 + 40 = 740. The height adds the picker's 250, a row of 50 for the field and "OK",
    // the measured title and 60 more: a title 30 high gives 390.
    const Size size(std::max(150.0f, pickerSize.width) + 40, pickerSize.height + 50 + titleHeight + 60);
    KDDialogBox* box = KDDialogBox::create(_editor.getFrameLayer(), &_editor, size, title, "", 24, 20, 16);
    if (!box) return false;
    box->modal = true;
    box->swallowTouches = true;
    box->setCloseButton(30);
    // This dialog is created directly and not through showDialog, so it has to enter the primary
    // slot here and leave it in its own onClose. Both must be done before keepDialogBlock, which
    // reads the slot and wraps that handler.
    _editor.primaryDialog = box;
    box->onClose = [this, box] {
        if (_editor.primaryDialog == box) _editor.primaryDialog = nullptr;
    };
    keepDialogBlock(block);
    const Size area = box->content->getContentSize();

    KDNotePicker* picker = KDNotePicker::create(pickerSize, &_editor);
    if (!picker) {
        // The dialog and the hold on the block already exist, so a failure here has to close the
        // dialog and cannot simply return.
        box->close(0);
        return false;
    }
    picker->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    // Measured from the top, the picker covers 50 to 300 (centre 175, height 250), directly under
    // the row of the field and "OK", which covers 0 to 50 (centre 25, height 50).
    picker->setPosition(area.width / 2, area.height - 175);
    box->content->addChild(picker);
    _notePicker = picker;

    KDInputBox* field = makeNumberField(_editor.getFrameLayer(), box, Size(150, 50), 20, std::to_string(block->value->getInt()),
                                        Vec2::ANCHOR_MIDDLE, Vec2(area.width / 2, area.height - 25));
    _noteField = field;
    // A note chosen on the picker is written into the field, and "OK" stores the field's text; the
    // picker itself is not asked again.
    picker->onNoteChanged = [this, field](int note) {
        if (field && field == _noteField) field->setText(std::to_string(note));
    };
    if (field) {
        field->setCallback([this, field] {
            if (!_notePicker || field != _noteField) return;
            // The field shows the note that setNote returns, which need not be the number typed.
            field->setText(std::to_string(_notePicker->setNote(leadingInteger(fieldText(field)))));
        });
    }

    KDButton* ok = KDButton::createRoundedButton(Size(150, 50), "welcome_text_ok.png", 20, translate("OK"), kOkColour,
                                                 engine::Color3B::WHITE);
    ok->exclusive = true;
    ok->setPosition(area.width * 0.75f, area.height - 25);
    ok->setCallback([this, block](KDButton*) {
        if (_parameterBlock != block || !_noteField) return;
        block->value->setString(fieldText(_noteField));
        commitParameter(block);
        closeParameterDialog();
    });
    box->content->addChild(ok);

    // The picker shows the block's note once the dialog stands.
    // A picker whose dialog has closed by then stands nowhere and is left alone.
    picker->retain();
    // The posted function may run after the dialog has closed and let go of the block, so it holds
    // a reference of its own on both and releases them when done.
    block->retain();
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([picker, block] {
        if (picker->getParent() && block->value) picker->setNote(block->value->getInt());
        picker->release();
        block->release();
    });
    return true;
}

// ---- the openers

bool KDParameterEntry::showParameterSelect(KDBlock* block, const std::vector<KDSelectBoxItem*>& rows) {
    // Common end of the pickers that offer rows. Without rows, or for a block without a node to
    // stand at, nothing opens and the result is false.
    if (!block || rows.empty() || !_editor.getContentLayer() || !block->mainNode) return false;
    return KDSelectBox::show(
               _editor.getContentLayer(), block->mainNode, block, rows,
               [this](engine::Ref*, KDObject* object, const std::string& value) {
                   // The cast holds because the object handed back is the block passed to show
                   // above.
                   onParameterChosen(static_cast<KDBlock*>(object), value);
               },
               nullptr) != nullptr;
}

// Offers the message names in use, with the name itself as the row's value. The "New Message" row
// is added in every case, so this list is never empty.
bool KDParameterEntry::showMessagePicker(KDBlock* block) {
    if (!block) return false;
    const bool student = isStudent();
    std::vector<KDSelectBoxItem*> rows;
    for (const auto& [name, count] : KDListenerManager::getInstance()->getMessageNameCounts()) {
        // A name with a count of 0 is left out of the list.
        if (count == 0) continue;
        // Students see neither names with the project's hidden prefix nor names that start with
        // "@".
        if (student && (startsWith(name, _editor.document().attributes().hiddenMessagePrefix) || startsWith(name, "@"))) continue;
        rows.push_back(KDSelectBoxItem::createWithText(name, name, 36, 12));
    }
    rows.push_back(KDSelectBoxItem::createWithText(kNewMessageValue, translate("New Message") + "...", 36, 12));
    return showParameterSelect(block, rows);
}

// Offers characters as targets. For a student the current character's own list decides when it has
// one; otherwise all characters are offered, the stage only under certain statements.
bool KDParameterEntry::showCharacterPicker(KDBlock* block) {
    if (!block || !_editor.sprites().currentCharacter()) return false;
    std::vector<KDCharacter*> sprites;
    if (isStudent() && !_editor.sprites().currentCharacter()->pickableCharacters.empty()) {
        for (int32_t id : _editor.sprites().currentCharacter()->pickableCharacters) {
            // An id in the list that no longer belongs to a character is passed over.
            if (KDCharacter* sprite = _editor.findCharacter(id)) sprites.push_back(sprite);
        }
    } else {
        KDBlock* holder = holderOf(block);
        // The stage is a choice only in a slot of a statement whose call name starts with "@send";
        // elsewhere it is left out.
        const bool offersStage = holder && startsWith(callNameOf(holder), "@send");
        for (KDCharacter* sprite : _editor.getCharacters()) {
            if (!sprite->isStage || offersStage) sprites.push_back(sprite);
        }
    }
    std::vector<KDSelectBoxItem*> rows;
    for (KDCharacter* sprite : sprites) {
        // The value is a prefix and the id, not the name, so two characters of the same name stay
        // apart. onParameterChosen accepts only values of this form.
        rows.push_back(KDSelectBoxItem::create(kCharacterRefPrefix + std::to_string(sprite->getId()),
                                               {sprite->createIconSprite(60, 60)}, sprite->getName(), 48, 12));
    }
    return showParameterSelect(block, rows);
}

bool KDParameterEntry::showPosePicker(KDBlock* block) {
    if (!block || !_editor.sprites().currentCharacter()) return false;
    std::vector<KDSelectBoxItem*> rows;
    for (KDPoseImage* pose : _editor.sprites().currentCharacter()->poses) {
        rows.push_back(KDSelectBoxItem::create(kPoseRefPrefix + std::to_string(pose->getId()),
                                               {pose->createThumbnail(60, 60)}, pose->getName(), 48, 12));
    }
    return showParameterSelect(block, rows);
}

bool KDParameterEntry::showSoundPicker(KDBlock* block) {
    if (!block || !_editor.sprites().currentCharacter()) return false;
    std::vector<KDSelectBoxItem*> rows;
    for (KDSound* sound : _editor.sprites().currentCharacter()->sounds) {
        rows.push_back(KDSelectBoxItem::create(kSoundRefPrefix + std::to_string(sound->getId()),
                                               {sound->createIcon(60, 60)}, sound->getName(), 36, 12));
    }
    return showParameterSelect(block, rows);
}

// Offers the project table that KDOpenProjectRequests keeps. The rows follow the map's order, so
// they come by rising id.
bool KDParameterEntry::showProjectPicker(KDBlock* block) {
    if (!block) return false;
    std::vector<KDSelectBoxItem*> rows;
    for (const auto& [id, project] : _editor.openRequests().projectRefs()) {
        if (!project) continue;
        std::vector<Node*> icons;
        // The like icon goes before the thumbnail, and only for a work above the shared base that
        // is marked as liked.
        if (id > KDProjectRef::SHARED_ID_BASE && project->liked) {
            if (engine::Sprite* like = frameIcon("program_icon_like_on.png")) {
                like->setScale(0.7f);
                icons.push_back(like);
            }
        }
        icons.push_back(fileIcon(KDProjectPaths::getThumbnailPath(projectFolder(project))));
        rows.push_back(KDSelectBoxItem::create(makeProjectRef(*project), icons,
                                               projectRefLabel(id, project->getName()), 36, 12));
    }
    return showParameterSelect(block, rows);
}

// The variables a slot may name, used both to fill the picker and to find the chosen row again, so
// the two follow the same rules.
std::vector<KDBlock*> KDParameterEntry::variablePickerBlocks() const {
    std::vector<KDBlock*> found;
    KDCharacter* sprite = _editor.sprites().currentCharacter();
    if (!sprite) return found;
    const bool student = isStudent();
    if (student) {
        bool offersNewVariable = false;
        for (KDBlock* shown : sprite->showBlocks) {
            if (shown->type == KDBlockType::NEW && shown->getDefinitionId() == "defineVariable") offersNewVariable = true;
        }
        // A student without a "defineVariable" block on show gets just the variables shown to
        // them. With that block, or when no variable is shown, the character's definitions below
        // are used instead.
        if (!offersNewVariable) {
            for (KDBlock* shown : sprite->showBlocks) {
                if (shown->type == KDBlockType::VARIABLE && shown->variable) found.push_back(shown);
            }
            if (!found.empty()) return found;
        }
    }
    const int32_t level = static_cast<int32_t>(KDModelContext::get().userLevel());
    for (KDBlock* definition : sprite->definitions) {
        if (definition->type != KDBlockType::VARIABLE || !definition->variable) continue;
        // Level 3 hides a variable from everybody; a lower level hides it from users below it.
        // With hide level 2, a user at level 1 does not get it and one at level 2 does.
        if (definition->hideLevel == 3 || definition->hideLevel > level) continue;
        // A further rule for students: a variable with any hide level above 0 is left out when its
        // internal name, not the displayed one, has the hidden prefix.
        if (student && definition->hideLevel > 0 &&
            startsWith(definition->variable->getName(), _editor.document().attributes().hiddenMessagePrefix)) {
            continue;
        }
        found.push_back(definition);
    }
    return found;
}

bool KDParameterEntry::showVariablePicker(KDBlock* block) {
    if (!block) return false;
    std::vector<KDSelectBoxItem*> rows;
    for (KDBlock* variableBlock : variablePickerBlocks()) {
        const bool local = variableBlock->variable->getKind() == KDVariable::LOCAL;
        // The serial number serves as the row's value, and findVariablePickerBlock turns it back
        // into the block, so variables with the same displayed name cannot be confused.
        rows.push_back(KDSelectBoxItem::create(std::to_string(variableBlock->serial),
                                               {frameIcon(local ? "block2_box_local.png" : "block2_box.png")},
                                               variableBlock->variable->getDisplayName(), 48, 12));
    }
    return showParameterSelect(block, rows);
}

bool KDParameterEntry::showChoicePicker(KDBlock* block) {
    if (!block || !block->value) return false;
    std::vector<KDSelectBoxItem*> rows;
    const nlohmann::json& choices = block->value->getChoices();
    // Choices that are not an object give no rows, and then no box opens. In an object the key is
    // stored and the label shown; entries whose label is no string are skipped.
    if (choices.is_object()) {
        for (const auto& [key, label] : choices.items()) {
            if (label.is_string()) rows.push_back(KDSelectBoxItem::createWithText(key, label.get<std::string>(), 36, 12));
        }
    }
    return showParameterSelect(block, rows);
}

bool KDParameterEntry::showKeyPicker(KDBlock* block) { return showParameterSelect(block, makeKeySelectItems(36, 12)); }

bool KDParameterEntry::showBlockPicker(KDBlock* block) {
    if (!block || !_editor.sprites().currentCharacter()) return false;
    // The set keeps each name once, however many blocks of the character use it, and puts the rows
    // in order of name.
    std::set<std::string> names;
    for (const auto& [programId, indexed] : _editor.sprites().currentCharacter()->blocksByProgramId) {
        if (indexed && !callNameOf(indexed).empty()) names.insert(callNameOf(indexed));
    }
    std::vector<KDSelectBoxItem*> rows;
    for (const std::string& name : names) {
        KDBlock* definition = _editor.sprites().currentCharacter()->findDefinition(name);
        const std::string shown = definition ? definition->getDisplayText() : std::string();
        // A name without a definition, or whose definition has no text to display, gets no row.
        if (!shown.empty()) rows.push_back(KDSelectBoxItem::createWithText(name, shown, 36, 12));
    }
    return showParameterSelect(block, rows);
}

// ---- the chosen row

KDBlock* KDParameterEntry::findVariablePickerBlock(const std::string& value) const {
    char* end = nullptr;
    const unsigned long long serial = std::strtoull(value.c_str(), &end, 10);
    // The whole text must have been used up as a number: "12" is looked up, while "12a" and an
    // empty text give null.
    if (value.empty() || !end || *end) return nullptr;
    // The list is worked out anew, so a variable that was removed or hidden since the box opened
    // is not found.
    for (KDBlock* candidate : variablePickerBlocks()) {
        if (candidate->serial == serial) return candidate;
    }
    return nullptr;
}

// Puts a copy of the variable block in the slot's place in the row. The slot is taken out of the
// program, unlike in the other choices, which only change its value.
void KDParameterEntry::placeVariableInSlot(KDBlock* slot, KDBlock* variableBlock) {
    KDCharacter* sprite = _editor.sprites().currentCharacter();
    if (!sprite || !holderOf(slot)) return;
    KDBlock* copy = KDBlock::cloneTree(variableBlock);
    if (!copy) return;
    // The source may be a block on show or a definition with a hide level; the copy in the program
    // must not carry these marks over.
    copy->included = false;
    copy->hideLevel = 0;
    Node* layer = slot->viewBuilt && slot->mainNode ? slot->mainNode->getParent() : nullptr;
    if (!layer && _editor.blocks().layer()) layer = _editor.blocks().layer()->container;
    copy->position = slot->position;
    // replaceWith drops the row's reference, and the slot's value is still read for the undo
    // record afterwards, so the slot is held until the end.
    slot->retain();
    slot->destroyViewTree();
    slot->replaceWith(copy);   // the row's reference on the slot goes; the copy takes its place
    copy->release();           // the row holds the copy now
    sprite->registerProgramId(copy);
    copy->setDeletable(false);
    copy->updateSizeTree(true);
    if (layer) copy->showViewTree(layer, false);
    copy->updateSizeUpward();
    copy->getTop()->layout(-1);
    if (UndoRecord* record = _editor.blocks().undo().currentUndoRecord()) record->dstValue = slot->value ? slot->value->getJson() : nullptr;
    slot->release();
}

// Takes the value of the chosen row. Each case decides whether it is valid for the slot and does
// what goes beyond storing it; afterwards the slot is redrawn and the box closed.
void KDParameterEntry::onParameterChosen(KDBlock* block, const std::string& value) {
    if (!block || block->type != KDBlockType::VALUE || !block->value) {
        KDSelectBox::close();
        return;
    }
    // Choosing a variable removes the slot from its row, and the block is used again below, so it
    // is held to the end.
    block->retain();
    KDBlock* listener = headerListener(block);
    bool changed = true;
    switch (block->value->getInputType()) {
    case KDInputType::MESSAGE:
        if (value == kNewMessageValue) {
            // Nothing is stored yet: the name comes later from the input dialog, whose callback
            // stores and commits it.
            changed = false;
            askNewMessageName(block);
        } else {
            block->setValueText(value);
            registerListenerAgain(_editor.sprites().currentCharacter(), listener, value);
        }
        break;
    case KDInputType::CHARACTER:
        // A value that is no character reference is refused, and the slot keeps its old one.
        changed = isCharacterRef(value);
        if (changed) {
            block->setValueText(value);
            registerListenerAgain(_editor.sprites().currentCharacter(), listener, value);
        }
        break;
    // Here and in the next two cases only the kind of reference is checked; the value is stored
    // after the switch.
    case KDInputType::POSE: changed = isPoseRef(value); break;
    case KDInputType::SOUND: changed = isSoundRef(value); break;
    case KDInputType::PROJECT: changed = isProjectRef(value); break;
    case KDInputType::VARIABLE: {
        // The slot itself is replaced, so there is no value to store, and the commit below is
        // skipped for this type.
        changed = false;
        if (KDBlock* variableBlock = findVariablePickerBlock(value)) placeVariableInSlot(block, variableBlock);
        break;
    }
    case KDInputType::SELECT:
        block->setValueText(value);
        if (KDBlock* holder = holderOf(block); holder && callNameOf(holder) == "@stopProcessor") {
            // The choice also sets the statement's own sub type, 4 for "other" and 5 for anything
            // else. It belongs to the holder and not to the slot, so the holder's view has to be
            // rebuilt too.
            holder->subType = value == "other" ? 4 : 5;
            rebuildBlockView(holder);
        }
        break;
    case KDInputType::KEY:
        // Only a key slot in the header of a key handler needs a new registration; a key slot
        // elsewhere is just stored after the switch.
        if (listener && (listener->getDefinitionId() == "~onKeyPressed" || listener->getDefinitionId() == "~onKeyReleased")) {
            block->setValueText(value);
            registerListenerAgain(_editor.sprites().currentCharacter(), listener, value);
        }
        break;
    case KDInputType::BLOCK: break;
    default: changed = false; break;
    }
    const KDInputType type = block->value->getInputType();
    if (changed && (type == KDInputType::POSE || type == KDInputType::SOUND || type == KDInputType::PROJECT ||
                    type == KDInputType::KEY || type == KDInputType::BLOCK)) {
        block->setValueText(value);
    }
    // The value stays in the slot (also when the row was of the wrong kind): redrawn, laid out, recorded.
    if (holderOf(block) && type != KDInputType::VARIABLE) commitParameter(block);
    KDSelectBox::close();
    block->release();
}

// Draws a block again in the layer where it stands. Unlike commitParameter it has no other layer
// to fall back on, so a block that is not drawn stays that way, and the undo record is not
// touched.
void KDParameterEntry::rebuildBlockView(KDBlock* block) {
    Node* layer = block->viewBuilt && block->mainNode ? block->mainNode->getParent() : nullptr;
    if (!layer) return;
    block->destroyView();
    block->buildView(layer);
    block->updateSizeTree(false);
    block->updateSizeUpward();
    block->getTop()->layout(-1);
}

void KDParameterEntry::askNewMessageName(KDBlock* block) {
    const std::string current = block->value->getText();
    // The dialog answers later, when the select box has long let go, so the block is held until
    // the dialog closes.
    block->retain();
    auto named = [this, block](const std::string& name) {
        // The slot may have been taken out of its statement while the dialog was open; then the
        // name is dropped.
        if (block->value && holderOf(block)) {
            block->setValueText(name);
            // The header is looked up at this moment and not when the dialog opened, so the
            // handler that holds the slot now is the one registered.
            registerListenerAgain(_editor.sprites().currentCharacter(), headerListener(block), name);
            commitParameter(block);
        }
    };
    const bool shown = _editor.showInputDialog(translate("New Message"), translate("Enter new message to other sprite."),
                                       current.empty() ? translate("Message") : current, translate("Message"), named,
                                       50);
    if (shown && _editor.primaryDialog) {
        // The dialog remembers the block until it closes.
        _editor.primaryDialog->onClose = [block, closed = std::move(_editor.primaryDialog->onClose)] {
            if (closed) closed();
            // Runs on every close, with or without a name, and so balances the retain above
            // exactly once.
            block->release();
        };
    } else {
        // No dialog took over the block, so the reference goes back at once.
        block->release();
    }
}
