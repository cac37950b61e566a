// KDDefinitionDialog: the controls of the dialog in which a user makes or edits a block, a reporter
// block or a variable of the current sprite. The block stands at the top and is edited in place: the
// parameter buttons append parts, a tap on a part edits its text with the on-screen keyboard, a part's
// delete badge takes it away. Below it: the OK button, the scope of a variable and, for teachers and
// developers, the group, the level to show, persistence and whether a block may follow.
// A node in the dialog's content layer, so it lives exactly as long as the dialog; the program editor
// opens it (KDProgramEditor::openDefinitionDialog), keeps the dialog as `definitionDialog`, and answers
// its OK and its closing. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "engine/2d/Node.h"
#include "foundation/KDBlockTables.h"
#include "ui/KDKeyboardDelegate.h"

namespace engine {
class Label;
class Layer;
class Ref;
class Touch;
}
class KDBlock;
class KDButton;
class KDDialogBox;

class KDDefinitionDialog : public engine::Node, public KDKeyboardDelegate {
public:
    enum Tag : int32_t {
        DialogTag = 3001,   // this node, in the dialog's content layer
        OkTag = 1109,
        GroupTag = 1123,
        LevelTag = 1124,
        PersistentTag = 1125,
        ScopeTag = 1126,
        HasNextTag = 1127,
        OptionsTag = 3002,
        AdvancedOptionsTag = 3003,
        MenuTag = 3004,
    };
    // The content width, the heights of the options, of the advanced options (teachers and developers)
    // and of the whole content.
    struct Layout {
        float width = 0, options = 0, advanced = 0, height = 0;
    };
    struct Callbacks {
        std::function<void()> confirm;                 // OK
        std::function<void(bool isNew)> closed;        // whatever closed the dialog, once
    };

    static Layout layoutFor(KDBlockType kind, bool student);
    // "Create block", "Edit reporter block", ... (translated).
    static std::string titleFor(KDBlockType kind, bool isNew);
    // A student sees the scope of a variable only with "makeLocalVariable" set or lesson 999 on.
    static bool showsScope(bool student, bool makeLocalVariable, int32_t lessonNo);

    // Opens the dialog of the block on the frame layer (the block is retained while it is open): a new
    // block when its view was never built, else an edit of a definition shown elsewhere, whose views move
    // into the dialog. Null when the dialog cannot be built.
    static KDDefinitionDialog* open(engine::Node* frameLayer, KDBlock* block, Callbacks callbacks);
    // The definition dialog's controls, or null for another dialog.
    static KDDefinitionDialog* of(KDDialogBox* dialog);

    KDDialogBox* getDialog() const { return dialog; }
    KDBlock* getBlock() const { return block; }
    bool isNew() const { return newBlock; }
    // Whether the block's view still stands in the dialog (false once OK has taken it away).
    bool showsBlock() const;

    // A parameter button: the part of the tag joins the block's row with a delete badge; another tag
    // does nothing.
    void addPart(int32_t tag);
    // A delete badge of a part shown in the dialog: the part leaves the row. False for a block that is
    // not one of the dialog's parts.
    bool deletePart(KDBlock* part);
    // A touch in the dialog: the part under it (the block itself for a variable) opens the keyboard on
    // its text. False when no text is edited.
    bool editTextAt(engine::Touch* touch);
    // The part whose text the keyboard edits (null when none).
    KDBlock* getEditedPart() const { return editedPart; }
    // An edited variable takes back the name it had when the dialog opened (its name is typed in place).
    void restoreVariableName();
    // The panel's scale: below 1 when the dialog is taller than its frame layer, so that every row and
    // the OK button stay in the window.
    static float fittingScale(float panelHeight, float frameHeight);

    // The choosers of the options, each given the tapped button; the choice goes into the block.
    void showGroupChooser(KDButton* button);
    void showLevelChooser(KDButton* button);
    void showPersistentChooser(KDButton* button);
    void showScopeChooser(KDButton* button);
    void showHasNextChooser(KDButton* button);
    void onGroupChosen(KDButton* button, int32_t group);
    void onLevelChosen(KDButton* button, int32_t level);
    void onPersistentChosen(KDButton* button, bool persistent);
    void onScopeChosen(KDButton* button, bool local);
    void onHasNextChosen(KDButton* button, bool hasNext);

    void keyboardTextChanged(void* context, engine::Label* target) override;
    void keyboardDidHide(void* context, engine::Label* target) override;

    ~KDDefinitionDialog() override;

private:
    KDDefinitionDialog() = default;
    void showBlock();
    engine::Layer* createOptions(const engine::Size& size);
    engine::Layer* createAdvancedOptions(const engine::Size& size);
    void layOutBlock();
    void setEditedPart(KDBlock* part);

    KDDialogBox* dialog = nullptr;
    KDBlock* block = nullptr;        // retained while the dialog is open
    KDBlock* editedPart = nullptr;   // retained while the keyboard edits it
    bool newBlock = false;
    std::string originalName;        // an edited variable's name when the dialog opened
    Layout layout;
    Callbacks callbacks;
};
