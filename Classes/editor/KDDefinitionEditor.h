// KDDefinitionEditor: custom blocks and variables in the coding screen: a New template of the palette
// opens the definition dialog on a fresh block; its OK makes the block a definition of the current
// sprite with the DEFINE program that implements it; closing without OK drops a new block. A long press
// on an own block of the palette (or its badge) offers to edit it again in the same dialog or to delete
// it with its program. Owned by KDProgramEditor; main thread only.
#pragma once
#include <string>

#include "foundation/KDBlockTables.h"

namespace engine {
class Ref;
}
class KDBlock;
class KDDialogBox;
class KDProgramEditor;

class KDDefinitionEditor {
public:
    explicit KDDefinitionEditor(KDProgramEditor& editor);

    // A New template touched in the palette: a fresh block (ACTION), reporter block (FUNCTION) or
    // variable (VARIABLE) in the definition dialog.
    void newDefinition(KDBlockType kind);
    // The kind a New template's definition id makes ("defineAction", "defineFunction", "defineVariable"),
    // NEW for any other.
    static KDBlockType definitionKindOf(const std::string& templateId);
    // The definition dialog on the block (a new one, or a definition of the current sprite to edit);
    // while one is open, nothing but the log "Already editing %s".
    void openDefinitionDialog(KDBlock* block);
    // The dialog's OK: the block becomes (or stays) a definition of the current sprite, unless it is a
    // variable whose name the sprite already has; a block or reporter block gets a new DEFINE header
    // (in the old one's place when it has a body); the palette shows the block's group; the dialog closes.
    void confirmDefinition();
    // The dialog closed (OK, its close button, the back key): a new block not confirmed is dropped, an
    // edited one goes back to the palette; the dialog is forgotten.
    void onDefinitionDialogClosed(KDBlock* block, bool isNew);
    // A delete badge of a part shown in the definition dialog: the part leaves the block's row. False for
    // a block that is not one of the dialog's parts.
    bool deleteDefinitionPart(KDBlock* part);
    // The open definition dialog (not retained), null without one.
    KDDialogBox* dialog() const { return _definitionDialog; }

    // A long press on an own block of the palette, or its badge: the menu "Edit block", "Delete block".
    void openDefinitionMenu(KDBlock* definition);
    void onDefinitionMenuItem(engine::Ref* sender, KDBlock* definition);
    // "Delete block": the definition leaves the current sprite with its DEFINE program; blocks that call
    // it stay in the programs as calls of an unknown block.
    void deleteDefinition(KDBlock* definition);

private:
    // The alert of a variable name that OK refused: "%s1 already exists" for a taken name, else the
    // request for a name.
    void showRefusedVariableName(bool taken, const std::string& text);

    KDProgramEditor& _editor;
    KDDialogBox* _definitionDialog = nullptr;
};
