// KDDefinitionBuilder: what a sprite gets from the definition dialog, without any view: the fresh
// definition block of a new block, reporter block or variable; the parts that the dialog's parameter
// buttons append; the naming of a block's arguments (x, x(2), ...); and the commit that makes the block a
// definition of the sprite, gives a variable to the sprite's instances and builds or renews the DEFINE
// program whose header names the arguments as local variables. Used by the definition dialog and the
// program editor; main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Vec2.h"
#include "foundation/KDBlockTables.h"

class KDBlock;
class KDCharacter;

class KDDefinitionBuilder {
public:
    // The parameter buttons of the dialog, tagged as their menu items are.
    enum PartTag : int32_t {
        LabelPart = 1110,
        TextPart = 1111,
        NumberPart = 1112,
        SpritePart = 1113,
        VariablePart = 1114,
        AnglePart = 1115,
        SelectPart = 1116,
        PosePart = 1117,
        NotePart = 1118,
        InstrumentPart = 1119,
        DrumPart = 1120,
    };
    struct ParameterButton {
        int32_t tag;
        const char* text;   // message id of the button's text
        bool forStudents;
    };
    // In menu order ("+Instrument" before "+Note").
    static const std::vector<ParameterButton>& parameterButtons();

    // A new ACTION, FUNCTION or VARIABLE definition of group New, "def" + the milliseconds as its id; a
    // variable is an instance variable of that name, persistent, shown as translate("Variable"), and the
    // block's id becomes its key. Autoreleased; null for another kind.
    static KDBlock* createDefinition(KDBlockType kind, int64_t milliseconds);
    // The part a parameter button makes (group Internal), autoreleased; null for another tag.
    static KDBlock* createPart(int32_t tag);
    // The parts of the definition's row: the children of a reporter block, else the inputs.
    static KDBlock* firstPart(const KDBlock* definition);

    // The argument names of value parts with these captions, in order: the first occurrence of a
    // caption keeps it ("(1)" for an empty one), the n-th gets "(n)" appended.
    static std::vector<std::string> argumentNames(const std::vector<std::string>& captions);
    // A value part's caption: its placeholder, else its (final) text.
    static std::string caption(const KDBlock* valuePart);
    // Every value part of the definition gets a new local variable named by argumentNames; the part's
    // input key becomes the variable's key and its label the name.
    static void nameArguments(KDBlock* definition);
    // The DEFINE header of the definition's body: copies of its parts, each value part replaced by an
    // argument reporter of its variable (call nameArguments first). Autoreleased.
    static KDBlock* createHeader(const KDBlock* definition);
    // The instance variable a variable definition's id names: the id without "$_" or "$".
    static std::string instanceVariableName(const std::string& definitionId);

    // Whether a variable definition may take its display name in the sprite: refused when the name is
    // empty (or only spaces) or another variable definition of the sprite at level 0 already shows it.
    enum class VariableName { Accepted, Empty, Taken };
    static VariableName checkVariableName(const KDCharacter* sprite, const KDBlock* definition);

    struct Commit {
        bool refused = false;        // a variable whose name checkVariableName refuses: nothing changed
        bool added = false;          // the block became a new definition of the sprite
        KDBlock* header = nullptr;   // the new DEFINE header, now one of the sprite's programs
        bool replaced = false;       // it took an older header's place, above the old body
    };
    // Makes the block a definition of the sprite (a new id when the sprite has no definition of its
    // definition id), unless it is a variable whose name is refused; a variable goes to every instance of the sprite; a block or reporter block gets a
    // new header, which replaces the header of the sprite's body for the id (the body's blocks stay, in
    // its place) or becomes a new program at `newProgramPlace`.
    static Commit commit(KDCharacter* sprite, KDBlock* definition, const engine::Vec2& newProgramPlace);
};
