// KDBlock: the one node type of the block language: statements, reporters, hats, loops and conditionals,
// and the parts of a block's row (labels, images, value slots, the "+" slot). A block owns the first block
// of its four lists (inputs, elseLabels, children, elses) and its next block; parent (on the first block of
// a list) and prev (on every other block) are not owned. A program is a chain whose first block has
// neither. This class also sizes and places trees (through the label and image size caches), scans them
// and hit-tests them, and shows itself as engine nodes in a layer (KDBlockView.cpp). Created
// autoreleased; whoever keeps a block retains it. Main thread only.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/base/Color3B.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "foundation/KDBlockTables.h"
#include "foundation/KDObject.h"

namespace engine {
class Action;
class Node;
}
class KDButton;
class KDCharacter;
class KDRunningScript;
class KDValue;
class KDVariable;

class KDBlock : public KDObject {
public:
    using Group = int32_t;   // KDBlockGroup ids
    enum Place : int32_t { PLACE_NONE = 0, PLACE_INPUTS = 1, PLACE_CHILDREN = 2, PLACE_ELSES = 3 };
    // Where a chain joins a program: the places findAttachTarget finds, of a drop and of an undo record.
    // PlaceNone: a program of its own; PlaceAbove: before a program's first block; PlaceChildren and
    // PlaceElse: first in the inner or else chain; PlaceAfter: after a statement; PlaceSlot: a reporter
    // in place of a part of a row.
    enum AttachPlace : int32_t { PlaceNone = 0, PlaceAbove = 1, PlaceChildren = 2, PlaceElse = 3, PlaceAfter = 4,
                                 PlaceSlot = 5 };
    using Visitor = std::function<bool(KDBlock*)>;   // true stops the walk of the current chain
    // The break point of a block: asked when a script that is not stepping reaches the block; true
    // stops the script there for stepping.
    using Callback = std::function<bool(KDRunningScript*, KDBlock*)>;

    // Sets "by object identity" are ordered by creation sequence, so that iteration (saving, ties of
    // the searches) is the same on every run.
    struct ByCreation {
        bool operator()(const KDBlock* a, const KDBlock* b) const { return a->serial < b->serial; }
    };
    using BlockSet = std::set<KDBlock*, ByCreation>;

    // Creation and copies.
    static KDBlock* create(KDBlockType type, Group group);
    static KDBlock* clone(const KDBlock* source);                 // one block, no links
    static void cloneLinked(const KDBlock* source, KDBlock* target);
    static KDBlock* cloneTree(const KDBlock* source);             // clone + cloneLinked
    const char* getClassName() const override;

    // Walking and relinking.
    static void walk(KDBlock* first, const Visitor& visitor);
    void appendAt(KDBlock* block, Place place);
    void appendInput(KDBlock* block);
    void appendElseLabel(KDBlock* block);
    void appendChild(KDBlock* block);
    void appendElse(KDBlock* block);
    void prependChildren(KDBlock* chain);
    void prependElse(KDBlock* chain);
    void insertAfter(KDBlock* chain);
    void replaceWith(KDBlock* other);
    Place getPlace() const;
    void detachOne();
    void detachChain();
    void cutNext();
    // Takes this block and those after it up to `last` (null: to the end) out of their list; the blocks
    // after `last` take this block's place, or, when this block had no place (a program's top), become a
    // chain of their own, returned autoreleased. The list lets go of its reference on this block: callers
    // hold their own.
    KDBlock* cutOut(KDBlock* last);
    KDBlock* getTop();
    KDBlock* getLast();
    void releaseTree();

    // Setters.
    void setValue(KDValue* newValue);
    void setValueText(const std::string& valueText);
    void setVariable(KDVariable* newVariable);
    void setGroup(Group newGroup);
    void setInputType(const std::string& name);
    void setLabel(const std::string& label) { text = label; }

    // Tables.
    static std::string getHideLevelName(int32_t level);
    static std::string getInputTypeName(int32_t inputType);
    static std::string getGroupName(Group group);
    static engine::Color3B getGroupColor(Group group);
    static Group getGroupByName(const std::string& name);
    static bool isReporterType(KDBlockType type);    // FUNCTION, VALUE, VARIABLE
    static bool isStatementType(KDBlockType type);   // ACTION, LOOP, IF, IFELSE
    bool isCap() const;                               // nothing may follow it

    // Sizes and layout.
    void updateSizeTree(bool inRow);
    void updateSizeUpward();
    static engine::Size measureText(const std::string& text);
    int32_t layout(int32_t layoutDepth);
    int32_t layoutChain(int32_t layoutDepth, bool inRow);
    void moveBy(const engine::Vec2& offset);
    void moveTo(const engine::Vec2& point);
    void removeAndRelease();

    // Scans.
    void collectSoundIds(std::set<int32_t>& soundIds) const;
    void collectMusicUsage(std::set<float>& tempos, std::set<std::string>& instruments,
                           std::map<float, float>& notes, std::set<std::string>& drums) const;
    static void appendStructureText(std::string& out, const KDBlock* first, bool follow);
    std::string toStructureText(bool follow) const;
    static int32_t countBlocks(const KDBlock* first);
    bool isHiddenForLevel(int32_t level) const;
    KDBlock* appendPartText(std::ostream& out) const;
    std::string getDisplayText() const;

    // Records of the project document. toJson gives a definition record (asDefinition) or a program
    // record; the owner is searched for the body of a user block. chainToJson gives the call records of
    // the chain from this block, toCallJson this block's call record without its inner chains.
    nlohmann::json toJson(KDCharacter* owner, bool asDefinition) const;
    nlohmann::json chainToJson() const;
    nlohmann::json toCallJson() const;

    // Hit testing and attach targets.
    static KDBlock* findBlockAt(const BlockSet& programs, const engine::Vec2& point, bool topOnly);
    static KDBlock* findAttachTarget(const BlockSet& programs, KDBlock* dragged, const engine::Vec2& point,
                                     int32_t* place);
    static void collectCandidates(KDBlock* first, BlockSet& candidates, bool statements, bool reporters,
                                  bool variables, bool values);

    // View (engine nodes of the block, see KDBlockView.cpp).
    void buildView(engine::Node* layer);
    void destroyView();
    void destroyViewTree();
    void detachViewTree();
    void addViewTo(engine::Node* layer);
    void showViewTree(engine::Node* layer, bool followNext);
    void transferViews(KDBlock* target, engine::Node* layer);
    void updateViewPositions();
    void moveNodesBy(const engine::Vec2& offset);   // this block's nodes only
    engine::Node* getTextField() const;
    void refreshTextField();   // the text field shows the value's (final) text
    void createValueBox();
    static KDButton* createDeleteButton(engine::Node* parent, KDBlock* block);
    void setDeletable(bool on);
    void setPartsDeletable(bool on);
    void setCallback(const Callback& newCallback);
    void updateRunHighlight(bool tick);
    void forEachNode(const std::function<void(engine::Node*)>& onNode,
                     const std::function<void(KDBlock*)>& onBlock);
    void runActionOnNodes(engine::Action* action, KDBlock* except);
    void stopActionsOnNodes(KDBlock* except);
    void setNodesVisible(bool visible);
    void setNodesOpacity(uint8_t opacity);
    void setCoveredInput(KDBlock* block);
    engine::Vec2 getWorldPosition() const;
    // The text a VALUE block shows for its value (sound and project names, key labels, ...).
    std::string getValueDisplayText() const;

    // Category tabs of the block palette.
    static engine::Node* createGroupTab(Group group);
    static KDButton* createGroupTabButton(Group group);

    // State.
    KDBlockType type;
    int32_t subType = 0;
    int32_t hideLevel = 0;
    bool included = false;
    bool deletable = false;
    bool replaceable = false;
    bool inseparable = false;
    int32_t id = -1;
    int32_t sortKey = 0;
    // The call name: a built-in's name ("@...") or the id of a user definition or variable. It is set
    // through setDefinitionId, which counts the changes of every block's id (getDefinitionIdEdits), so
    // that what the interpreter notes of a block's call stays good while that count stands.
    const std::string& getDefinitionId() const { return definitionId; }
    void setDefinitionId(const std::string& id);
    static uint64_t getDefinitionIdEdits() { return definitionIdEdits.load(std::memory_order_relaxed); }
    std::string callName;
    uint64_t programId = 0;
    KDBlock* parent = nullptr;
    KDBlock* inputs = nullptr;
    KDBlock* elseLabels = nullptr;
    KDBlock* children = nullptr;
    KDBlock* elses = nullptr;
    KDBlock* prev = nullptr;
    KDBlock* next = nullptr;
    KDBlock* coveredInput = nullptr;
    KDValue* value = nullptr;
    KDVariable* variable = nullptr;
    std::string inputType;
    std::string inputLabel;
    Group group;
    std::vector<int32_t> argumentOrder;
    // The interpreter's note of the built-in table entry this block calls (looked up under "@" + the id
    // when `prefixed`), good while getDefinitionIdEdits stands at `idEdits`; nothing else reads it.
    struct BuiltinNote {
        uint64_t idEdits = 0;   // 0: never made
        bool prefixed = false;
        const void* entry = nullptr;
    };
    mutable BuiltinNote builtinNote;
    // The interpreter's decoding of this block's row of parts, made when the block first runs and made
    // again once any block tree has been relinked (getLinkEdits) or any block's break point, view or value
    // has changed (getTraceEdits) since; nothing else reads it.
    struct RowDecoding {
        uint64_t linkEdits = 0;             // getLinkEdits when it was made; 0: never made
        int32_t argumentParts = 0;          // the parts that are neither labels nor pictures
        KDBlock* firstArgument = nullptr;   // the first part that is not passed over (label, picture, "+")
        // The last argument of a row of labels, pictures, values and variables with at least one of the
        // last two (a row whose arguments can be read in one go); null for any other row.
        KDBlock* lastPlainArgument = nullptr;
        uint64_t traceEdits = 0;            // getTraceEdits when it was made
        // Whether every part is read without a trace: no break point, no view, a value part with its
        // value. Then the parts of the two values of a row of exactly two values or variables among
        // labels, pictures and "+" slots (else null), and the one reporter of a row that is otherwise
        // labels, pictures and "+" slots (else null).
        bool plain = false;
        KDBlock* operands[2] = {nullptr, nullptr};
        KDBlock* soleReporter = nullptr;
        // For a plain row of an operation that runs without a frame, of labels, pictures, values,
        // variables and at least one reporter of such an operation whose own row is plain values and
        // variables among labels and pictures: the steps its parts and its call take (one for a value
        // or variable, one and one for each of its values for such a reporter, one for the call after a
        // reporter at the end); 0 for any other row.
        int32_t inPlaceSteps = 0;
    };
    mutable RowDecoding rowDecoding;
    // The interpreter's note of the user-defined block this call block reached in the character that
    // ran it last (KDCharacter::findFunctionBodyOf): the body and its definition, good while no
    // character's definitions or bodies changed (the count of KDCharacter::getDefinitionEdits) and no
    // block's id changed (getDefinitionIdEdits) since; nothing else reads it.
    struct CallTarget {
        uint64_t definitionEdits = 0;   // 0: never made
        uint64_t idEdits = 0;
        const void* character = nullptr;
        KDBlock* body = nullptr;
        bool bodyPrefixed = false;      // found under "@" + the call's id
        KDBlock* definition = nullptr;
        bool definitionPrefixed = false;
    };
    mutable CallTarget callTarget;
    // Counts the relinkings of every block tree (a list gained, lost or changed a block); never 0.
    static uint64_t getLinkEdits() { return linkEdits.load(std::memory_order_relaxed); }
    // Counts the changes of any block's break point (callback), view nodes or value; never 0. Every
    // place that sets one of them notes it.
    static uint64_t getTraceEdits() { return traceEdits.load(std::memory_order_relaxed); }
    static void noteTraceEdit() { traceEdits.fetch_add(1, std::memory_order_relaxed); }
    engine::Color3B color;
    engine::Color3B backgroundColor;
    engine::Color3B textColor = engine::Color3B::WHITE;
    int32_t runningCount = 0;
    bool hasPosition = false;
    engine::Vec2 position;
    int32_t depth = 0;
    engine::Size size;
    float hMargin = 6;
    float vMargin = 6;
    float imageScale = 1;
    std::string text;
    std::string measuredText;
    std::string imageName;
    std::string measuredImage;
    std::string elseText;
    std::string measuredElseText;
    bool viewBuilt = false;
    // View nodes, each retained by the block while it holds it (see KDBlockView.cpp).
    engine::Node* mainNode = nullptr;
    engine::Node* elseNode = nullptr;
    engine::Node* loopEndNode = nullptr;
    engine::Node* indentNode = nullptr;
    engine::Node* labelNode = nullptr;
    engine::Node* elseLabelNode = nullptr;
    engine::Node* imageNode = nullptr;
    KDButton* deleteButton = nullptr;
    float nodeExtents[3] = {0, 0, 0};
    engine::Size minSize;
    engine::Size inputsSize;
    engine::Size elseLabelsSize;
    engine::Size childrenSize;
    engine::Size elsesSize;
    Callback callback;
    uint64_t serial;   // creation sequence number; orders block sets

protected:
    KDBlock(KDBlockType blockType, Group blockGroup);
    ~KDBlock() override;

private:
    std::string definitionId;
    // Relinks, new ids and new values happen on the main thread and, for documents being read, on workers.
    static std::atomic<uint64_t> definitionIdEdits;
    static std::atomic<uint64_t> linkEdits;
    static std::atomic<uint64_t> traceEdits;

    static void noteLinkEdit();
    static KDBlock*& listHead(KDBlock* owner, Place place);
    KDBlock** headSlotInParent();
    void appendTo(KDBlock*& head, KDBlock* block);
    void prependTo(KDBlock*& head, KDBlock* chain);
    void computeRowSizes(bool recompute, bool childrenInRow);
    void computeOwnSize();
    void measureLabel(const std::string& shown, std::string& measured);
    std::string valueMeasureText() const;
    int32_t layoutBlock(int32_t layoutDepth, bool inRow);
};

// Blocks being highlighted as run, with the ticks left (the block view counts them down).
std::map<KDBlock*, int32_t>& runHighlightTicks();
