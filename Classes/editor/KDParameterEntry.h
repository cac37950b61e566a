// KDParameterEntry: what a tap on a value slot of the block area opens and how its value goes into the
// block: the on-screen keyboard on the slot's own text field, the "Choose color", "Choose angle" and
// "Choose note" dialogs, and the select boxes of the slots whose values are chosen from a list; the
// redraw and layout of the program afterwards and the value given to the slot's undo record. Owned by
// KDProgramEditor, whose dialog slots it uses; main thread only.
#pragma once
#include <string>
#include <vector>

#include "ui/KDKeyboardDelegate.h"

namespace engine {
class Label;
class Node;
class Ref;
namespace extension {
class ControlColourPicker;
class ControlPotentiometer;
}
}
class KDBlock;
class KDInputBox;
class KDNotePicker;
class KDProgramEditor;
class KDSelectBoxItem;

class KDParameterEntry : public KDKeyboardDelegate {
public:
    explicit KDParameterEntry(KDProgramEditor& editor);
    ~KDParameterEntry() override;
    KDParameterEntry(const KDParameterEntry&) = delete;
    KDParameterEntry& operator=(const KDParameterEntry&) = delete;

    // A tap on a VALUE block of the block area, once its value record is pushed: the entry its input
    // type asks for (the keyboard on its text field, a dialog, or a select box anchored at the slot,
    // each only with at least one row; the message list always has its "New Message..." row).
    void openParameterEntry(KDBlock* valueBlock);
    // The keyboard editing a block's text field: the value (a label's text, a variable's name) follows
    // the text, the program is laid out again and the value record receives the value.
    void keyboardTextChanged(void* context, engine::Label* target) override;
    void keyboardDidHide(void* context, engine::Label* target) override;
    // The colour wheel changed: the red, green and blue fields and the swatch follow it.
    void onColorPickerChanged(engine::Ref* sender);
    // A colour field was entered: all three read, clamped to 0..255, set on the wheel and the swatch; the
    // entered field shows its clamped number.
    void onColorFieldEntered(KDInputBox* field);
    // The dial turned: its whole degrees go into the angle field when that differs.
    void onAngleChanged(engine::Ref* sender);
    // A row of a parameter select box was chosen: the value goes into the block by its input type (an
    // event handler it heads answers the new name or key; a variable's copy takes the slot's place), the
    // program is laid out again, the record receives the value and the box closes.
    void onParameterChosen(KDBlock* valueBlock, const std::string& value);
    // Redraws the block with its new value, lays out its program and gives the value to the record.
    void commitParameter(KDBlock* valueBlock);
    // The open parameter dialog closes at once (its close forgets the controls).
    void closeParameterDialog();
    // Closes the parameter dialog and the keyboard of a text field and lets go of their blocks.
    void endParameterEntry();

    KDBlock* keyboardBlock() const { return _keyboardBlock; }     // retained while the keyboard edits it
    KDBlock* parameterBlock() const { return _parameterBlock; }   // retained while its dialog is open
    // The controls of the open dialog, null without one.
    engine::extension::ControlColourPicker* colourPicker() const { return _colourPicker; }
    engine::Node* colourSwatch() const { return _colourSwatch; }
    KDInputBox* colourField(int component) const { return _colourFields[component]; }   // red, green, blue
    engine::extension::ControlPotentiometer* angleDial() const { return _angleDial; }
    KDInputBox* angleField() const { return _angleField; }
    KDNotePicker* notePicker() const { return _notePicker; }
    KDInputBox* noteField() const { return _noteField; }

    // The dialogs; each only while no dialog is open (false then).
    bool showColorPicker(KDBlock* valueBlock);
    bool showAnglePicker(KDBlock* valueBlock);
    bool showNotePicker(KDBlock* valueBlock);

private:
    bool showMessagePicker(KDBlock* valueBlock);
    bool showCharacterPicker(KDBlock* valueBlock);
    bool showPosePicker(KDBlock* valueBlock);
    bool showSoundPicker(KDBlock* valueBlock);
    bool showProjectPicker(KDBlock* valueBlock);
    bool showVariablePicker(KDBlock* valueBlock);
    bool showChoicePicker(KDBlock* valueBlock);
    bool showKeyPicker(KDBlock* valueBlock);
    bool showBlockPicker(KDBlock* valueBlock);
    bool showParameterSelect(KDBlock* valueBlock, const std::vector<KDSelectBoxItem*>& rows);
    // The open dialog remembers the block until it closes; the controls are forgotten then as well.
    void keepDialogBlock(KDBlock* block);
    // The variable blocks the variable picker offers, and the one a chosen row names (null: none).
    std::vector<KDBlock*> variablePickerBlocks() const;
    KDBlock* findVariablePickerBlock(const std::string& value) const;
    void placeVariableInSlot(KDBlock* slot, KDBlock* variableBlock);
    void rebuildBlockView(KDBlock* block);
    // "New Message": the input dialog whose name goes into the block.
    void askNewMessageName(KDBlock* valueBlock);

    KDProgramEditor& _editor;
    KDBlock* _keyboardBlock = nullptr;
    KDBlock* _parameterBlock = nullptr;
    engine::extension::ControlColourPicker* _colourPicker = nullptr;   // children of the open dialog
    engine::Node* _colourSwatch = nullptr;
    KDInputBox* _colourFields[3] = {nullptr, nullptr, nullptr};
    engine::extension::ControlPotentiometer* _angleDial = nullptr;
    KDInputBox* _angleField = nullptr;
    KDNotePicker* _notePicker = nullptr;
    KDInputBox* _noteField = nullptr;
};
