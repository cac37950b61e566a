// KDProcessorStackState: one frame of a running script: the block list it runs (a handler chain, the parts
// of a block being evaluated, a loop pass, a branch, the body of a user-defined block), the block it
// stands on, the argument values collected so far, its result and, for frames that own them, the local
// variables. Frames come from a free pool and go back to it when their last reference goes. Owned by
// the script's execution stack; main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/KDReusableObject.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"

class KDProcessor;

class KDProcessorStackState : public KDReusableObject {
public:
    enum Kind : int32_t {
        Handler = 0,             // the script's own chain
        ActionArguments = 1,     // the parts of a statement block
        ActionBody = 2,          // the body of a user-defined statement
        FunctionArguments = 3,   // the parts of a reporter block
        FunctionBody = 4,        // the body of a user-defined reporter
        LoopBody = 5,            // one pass of a loop's children
        Condition = 6,           // the condition or count of a loop, IF or IFELSE block
        Branch = 7,              // the children or the else list of an IF or IFELSE block
        ExclusiveBody = 8,       // the children of an exclusive section
    };

    // A frame from the pool (refilled 100 at a time), with the block current; autoreleased, one
    // reference left for the caller to take.
    static KDProcessorStackState* obtain(KDProcessor* script, KDBlock* block, Kind kind);
    // The same frame with its one reference handed to the caller (not autoreleased).
    static KDProcessorStackState* take(KDProcessor* script, KDBlock* block, Kind kind);
    // As take, with `current` (a block of the list) current instead of the list's first block.
    static KDProcessorStackState* take(KDProcessor* script, KDBlock* block, Kind kind, KDBlock* current);
    static size_t pooledCount();
    // Between these two calls (the step loop's frame), a block's run highlight is refreshed the first
    // time the block is made current; making it current again within the frame would show nothing new.
    static void beginHighlightFrame();
    static void endHighlightFrame();

    const char* getClassName() const override;
    // Clears the frame and puts it back into the pool (true) unless the pool is full.
    bool recycle() override;

    // The new block's running counter and reference go up, the previous block's come down.
    void setCurrentBlock(KDBlock* block) {
        standsPastFirst = false;
        if (block || current) changeCurrentBlock(block);
    }
    // The current block's next becomes current.
    void advance() {
        if (current) setCurrentBlock(current->next);
    }
    // Retained; the previous result released.
    void setResult(KDValue* value) {
        if (value) value->retain();
        if (result) result->release();
        result = value;
    }
    // Retained and appended; null appends nothing.
    void pushArgument(KDValue* value) {
        if (!value) return;
        value->retain();
        arguments.push_back(value);
    }
    // As setResult and pushArgument for a value whose one reference the frame takes over.
    void adoptResult(KDValue* value) {
        if (result) result->release();
        result = value;
    }
    void adoptArgument(KDValue* value) {
        if (value) arguments.push_back(value);
    }
    // An empty pooled value that becomes the result (the previous one released), for a built-in to
    // fill and return.
    KDValue* freshResult();
    // Retained; a variable of the same name is released and replaced.
    void setLocalVariable(KDVariable* variable);
    KDVariable* findLocal(const std::string& name) const;
    KDVariable* findLocal(uint32_t nameIndex) const;   // by the name's number (KDVariable::getNameIndex)
    // The block whose list this frame runs: the parent of the first block of that list, found when the
    // frame starts.
    KDBlock* getOwnerBlock() const { return owner; }

    KDProcessor* processor = nullptr;   // not retained
    KDBlock* block = nullptr;           // not retained
    KDBlock* owner = nullptr;           // not retained
    Kind kind = Handler;
    KDBlock* current = nullptr;         // counted through setCurrentBlock
    // The local variables by the numbers of their names at the time they were set; retained.
    std::vector<std::pair<uint32_t, KDVariable*>> locals;
    std::vector<KDValue*> arguments;             // retained
    int32_t index = 0;                  // argument values expected before the block is dispatched
    int64_t counter = 0;                // loop passes made, or passes left of a counted loop
    KDValue* result = nullptr;          // retained
    bool called = false;
    int32_t hideLevel = 0;
    // True from a start on a later block of the list until the current block changes: the list's first
    // block is the one the script stands at (the parts before the current one are passed over).
    bool standsPastFirst = false;

private:
    friend class KDObjectPool<KDProcessorStackState>;
    // A script keeps the frames it popped for its next pushes (cleared, still its own).
    friend class KDProcessor;
    KDProcessorStackState() = default;
    ~KDProcessorStackState() override;
    // Lets go of the current block, the result, the arguments and the locals: what a frame that its
    // script keeps for a next push (which starts it afresh) must not hold.
    void letGo() {
        setCurrentBlock(nullptr);
        if (result) result->release();
        result = nullptr;
        for (KDValue* value : arguments) value->release();
        arguments.clear();
        for (auto& [name, variable] : locals) variable->release();
        locals.clear();
    }
    void clear() {
        letGo();
        processor = nullptr;
        block = nullptr;
        owner = nullptr;
        kind = Handler;
        counter = 0;
        called = false;
        hideLevel = 0;
        index = -1;
    }
    void changeCurrentBlock(KDBlock* next) {
        KDBlock* previous = current;
        current = next;
        if (next) {
            ++next->runningCount;
            next->retain();
            if (next->mainNode) showRunning(next);   // only a block with a view shows it
        }
        if (previous && previous->runningCount > 0) {
            --previous->runningCount;
            previous->release();
        }
    }
    // The frame let go and started again on the list `first` begins, of its kind, standing on that
    // first block: what a fresh frame of the same script would be (a loop's next pass).
    void startAgain(KDBlock* first) {
        letGo();
        if (first != block) {
            start(processor, first, kind, first);
            return;
        }
        index = 0;
        counter = 0;
        called = false;
        hideLevel = 0;
        setCurrentBlock(first);
    }
    // Refreshes the run highlight of a block with a view that was just made current.
    static void showRunning(KDBlock* block);
    // A cleared frame made ready to run the block list, as take makes a pooled one.
    void start(KDProcessor* script, KDBlock* first, Kind frameKind, KDBlock* standing) {
        processor = script;
        block = first;
        KDBlock* head = first;
        while (head && head->prev) head = head->prev;
        owner = head ? head->parent : nullptr;
        kind = frameKind;
        index = 0;
        counter = 0;
        called = false;
        hideLevel = 0;
        setCurrentBlock(standing);
        standsPastFirst = standing != first;
    }
};
