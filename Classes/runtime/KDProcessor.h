// KDProcessor: one running script of the block language: one event handler of one sprite instance
// together with the state of its evaluation, a stack of pooled frames (KDProcessorStackState). Every
// event or message that reaches a handler becomes a script; the coding scene's step loop
// (KDScriptRunner) advances the live scripts one block at a time. The class also keeps the program-wide
// registries of scripts: the live set (in the order the scripts were created, so that every run steps
// them alike) and the count of running scripts per instance and handler.
// A script's id is the tag of every engine action it starts, so stopping it stops exactly those.
// Reference counted (the live set holds one reference); main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/KDObject.h"
#include "model/KDRunningScript.h"

class KDBlock;
class KDCharacter;
class KDInstance;
class KDProcessorStackState;
class KDValue;
class KDVariable;

class KDProcessor : public KDObject, public KDRunningScript {
public:
    // What the last step did; the step loop keeps it for the step-by-step mode.
    enum StepResult : int32_t {
        None = 0,              // an input was evaluated, a frame pushed, or a reporter delivered its value
        Statement = 1,         // a statement, loop pass, condition or branch completed
        EnterFunction = 2,     // the body of a user-defined block was entered
        ReturnedValue = 3,     // a user-defined reporter returned
        ReturnedCommand = 4,   // a user-defined statement returned
        Ended = 5,             // the script ended, or it waits after the step
    };

    // A script of the handler on the instance, live and running, with one reference that the live set
    // stands for (not autoreleased). Null when the instance is null, not live, not on the stage, or the
    // handler still runs on it. The named arguments become locals of the bottom frame.
    static KDProcessor* create(KDInstance* instance, KDBlock* handler,
                               const std::vector<KDVariable*>& arguments);
    // A script bound to nothing and in no registry, autoreleased (for the frame timers' own tests).
    static KDProcessor* create();

    // Scripts ordered by creation (their ids grow).
    struct ByCreation {
        bool operator()(const KDProcessor* a, const KDProcessor* b) const { return a->_id < b->_id; }
    };
    using ScriptSet = std::set<KDProcessor*, ByCreation>;

    static const ScriptSet& getLiveProcessors() { return liveSet; }
    // Counts the changes of the live set (a script started, finished or let go).
    static uint64_t getLiveSetChanges() { return liveSetChanges; }
    // Listener blocks as the message bus keeps them, in the order handlers start: blocks by creation,
    // characters by id (then by their first block), so that every run starts scripts alike.
    using Listeners = std::vector<KDBlock*>;
    using ListenersOfCharacters = std::vector<std::pair<KDCharacter*, Listeners>>;
    static Listeners inStartOrder(const std::set<KDBlock*>& handlers);
    static ListenersOfCharacters inStartOrder(const std::map<KDCharacter*, std::set<KDBlock*>>& listeners);
    static KDProcessor* findLive(uint32_t id);   // null when no live script has the id
    static int32_t getRunningHandlerCount(KDInstance* instance, KDBlock* handler);
    // Autoreleases every live script and empties the live set and the running-handler counts.
    static void releaseAll();
    // Fills the built-in table once.
    static void registerBuiltins();
    // Copies values[first..] into argument variables of the frame: the handler's parameters where it has
    // them, else the translated "Argument" followed by the position. A value that is an instance
    // variable is read from the source instance.
    static void bindArguments(KDInstance* source, const std::vector<KDValue*>& values, size_t first,
                              KDProcessorStackState* frame, KDBlock* handler);
    // Messages. A broadcast starts the name's handlers on every instance of every listening character;
    // a targeted send reaches what the target's JSON names ("@instance:", "@character:", "@tag:" texts
    // and arrays of them). The message's own arguments begin at position 1 of a broadcast's values and
    // at 2 of a targeted send's. With the wait flag every started script becomes a child of the sender,
    // which waits while any is left.
    static void sendMessage(KDProcessor* sender, const std::string& name, const std::vector<KDValue*>& values,
                            bool wait);
    static void resolveTargets(KDProcessor* sender, const KDValue* target, const std::string& name,
                               const std::vector<KDValue*>& values, bool wait);
    static void startHandlersOnInstance(KDProcessor* sender, KDInstance* instance, const std::string& name,
                                        const std::vector<KDValue*>& values, size_t first, bool wait);
    // Does nothing unless the instance is live and on the stage; a handler still running there is passed over.
    static void startHandlers(KDProcessor* sender, const Listeners& handlers, KDInstance* instance,
                              const std::vector<KDValue*>& values, size_t first, bool wait);
    // The first live character with the id, or null.
    static KDCharacter* findCharacterById(int32_t id);
    // Empties this script's "responses" into a JSON array (nothing without a user scope).
    void resetResponses();
    // The instance named by the target ("@character:", "@instance:", arrays) nearest to this script's
    // instance; null when it names none or a "@character:" target is asked from the stage.
    KDInstance* findNearestTarget(const KDValue* target);
    // From any thread: on the main thread, clears the waiting flag of the live script with the id.
    static void resumeLater(uint32_t id);
    // The synthesizer installs this to run a music-timed completion after the delay in seconds.
    static std::function<void(double delay, std::function<void()> completion)> musicScheduler;
    // The program editor installs this to close its open dialog when a waiting built-in completes.
    static std::function<void()> closeEditorDialog;

    const char* getClassName() const override;
    bool recycle() override;   // false: a script is deleted, never pooled

    uint32_t getId() const { return _id; }
    bool isWaiting() const { return _waiting; }
    void setWaiting(bool waiting) { _waiting = waiting; }
    void wakeFromExclusiveSection() override { _waiting = false; }
    bool isLive() const;
    KDProcessorStackState* getCurrentFrame() const { return executionStack.empty() ? nullptr : executionStack.back(); }

    // Stops the script's engine actions and marks it stopped and waiting; once only. A question of the
    // script still pending on its instance is dropped, which lets go of the hold it keeps.
    void stop();
    // Starts the follow-up handlers, leaves the parent, lets the children go and leaves the live set
    // (autoreleased). The step loop calls it; a second call does nothing.
    void finish();
    void popFrame();
    // The local of that name in the innermost scope that runs user code (not library code), created
    // when missing; null when every scope runs library code.
    KDVariable* findOrCreateLocalVariable(const std::string& name);
    // Timed waits: up to three frames' worth is counted in frames (at least one), longer waits run as
    // an engine delay tagged with the id.
    void sleep(double seconds);
    void sleepByMusic(double seconds);
    // The completion of a built-in that waited and took a hold: clears the flag, releases the hold and
    // closes the editor's open dialog.
    void resume();
    // As resume, storing the value as the current frame's result first, only while the script is live.
    void resumeWithResult(KDValue* value);
    void setFollowUpMessage(const std::string& message) { followUpMessage = message; }
    // Dispatches the frame to the built-in of that name; true when something ran for a statement frame.
    bool callBuiltin(KDProcessorStackState* frame, const std::string& name);
    // One step: at most one block dispatch, one call and one frame completion.
    StepResult step();
    // Steps the script `most` times (at least once), or fewer when a step leaves it waiting, stopped,
    // stepping from a break point or off the stage, or changes the live set: the step loop's run of a
    // lone script between two readings of its clock. The result of each step but the last is kept in
    // lastStep, as the step loop keeps it; the last one's is `last`. Returns the steps taken.
    int64_t runSteps(int64_t most, StepResult& last);

    KDInstance* instance = nullptr;   // retained
    KDBlock* handler = nullptr;       // not retained
    std::vector<KDProcessorStackState*> scopeChain;       // frames owning locals, innermost last; no references
    std::vector<KDProcessorStackState*> executionStack;   // every live frame, current last; one reference each
    bool stopped = false;
    bool stepMode = false;
    int32_t callDepth = 0;
    int32_t lastStep = None;
    int32_t stepsAllowed = 0;
    std::function<void(KDProcessor*)> onBreakEnd;
    std::string followUpMessage;
    KDProcessor* parent = nullptr;    // not retained
    ScriptSet children;               // not retained
    uint32_t stepCount = 0;
    // True while the instance's pending question is this script's; the question's hold clears it.
    bool asking = false;

protected:
    KDProcessor();
    ~KDProcessor() override;

private:
    // Takes over the frame's one reference.
    void pushFrame(KDProcessorStackState* frame) { executionStack.push_back(frame); }
    // A frame for a push: one this script popped before when it has one, else one from the pool.
    KDProcessorStackState* takeFrame(KDBlock* block, int32_t kind);
    // As takeFrame, standing on `current` (a block of the list) instead of its first block.
    KDProcessorStackState* takeFrame(KDBlock* block, int32_t kind, KDBlock* current);
    // The two taken into the step's own pushes and pops: takeFrame's work, and popFrame's on a stack
    // that has a frame.
    [[gnu::always_inline]] inline KDProcessorStackState* takeSpare(KDBlock* block, int32_t kind, KDBlock* current);
    [[gnu::always_inline]] inline void popTop();
    // Lets go of one reference to a frame off the stack: the last one keeps the frame, cleared, as a
    // spare while there is room for it.
    [[gnu::always_inline]] inline void keepOrRelease(KDProcessorStackState* frame);
    // Counts a call of the block in its character's call counts, when the character counts calls and the
    // block belongs to a program; the cheap test is taken into the step, the count itself is not.
    [[gnu::always_inline]] inline void countCall(KDBlock* block);
    void countCallOf(KDBlock* block);   // the same, for a call outside the step
    void tallyCall(KDBlock* block);   // countCall's count, for a character that counts calls
    void leaveExclusiveSection();
    void releaseExclusiveSection();
    // One step and its phases, defined in KDProcessorStep.cpp (the only place that calls them) and
    // taken into step() and runSteps() whole.
    // `spare` is the steps after this one that the call may take as well, less those it took: where no
    // break point or block view could tell, steps that always follow this one are taken with it when
    // that many are spare, leaving the script as those steps one by one would, lastStep holding what
    // the last step but one gave: the reading of a row of values and variables (a step for each after
    // the step of the row's block), the step that closes a loop's pass or a branch that a step ended
    // (closeAtOnce), and the step of a forever loop after the end of its pass.
    [[gnu::always_inline]] inline StepResult stepOnce(int64_t& spare);
    // True when the block's steps were taken in place (callInPlace, testAtOnce), with what the step
    // gives in `result`: the step's call and completion are done then.
    [[gnu::always_inline]] inline bool dispatch(KDProcessorStackState* frame, int64_t& spare, StepResult& result);
    [[gnu::always_inline]] inline void makeCall(KDProcessorStackState* frame, StepResult& result);
    [[gnu::always_inline]] inline StepResult completeFrame(StepResult result, int64_t& spare);
    // After a step (`result`) that left a loop's pass or a branch at its end, the step that closes it,
    // when one is spare and the script runs on as the step loop would have it (`changes`: the count of
    // live-set changes before the step).
    [[gnu::always_inline]] inline StepResult closeAtOnce(StepResult result, uint64_t changes, int64_t& spare);
    // What the step loop asks after each step of a lone script: it is not stopped, waiting or stepping
    // from a break point, the live scripts are as they were (`changes`: their count of changes then),
    // and its sprite is on the stage.
    [[gnu::always_inline]] inline bool goesOnStepping(uint64_t changes) const;
    // The steps that read the arguments of the row that `first` begins (`count` of them, the last
    // `lastArgument`; a plain row of labels, pictures, values and variables: one whose decoding found
    // no break point or view and every value part with its value) onto a new argument frame of the kind.
    [[gnu::always_inline]] inline void readRowAtOnce(KDBlock* first, KDBlock* lastArgument, int32_t count,
                                                     int32_t kind);
    // The step of one value or variable part of a plain row onto `arguments`, for an operation that reads
    // its arguments in place or not; and those steps' reading of a whole such row.
    [[gnu::always_inline]] inline void readPlainPart(KDProcessorStackState* arguments, KDBlock* part, bool inPlace);
    [[gnu::always_inline]] inline void readPlainRow(KDProcessorStackState* arguments, KDBlock* first,
                                                    int32_t count, bool inPlace);
    // For the block that `frame` stands on, a statement or reporter whose plain row (as readRowAtOnce
    // reads) begins with `first` (`count` arguments, kind its argument frame's kind): when it calls an
    // operation that runs without a frame, the steps of its arguments and its call are taken at once on
    // a frame kept off the stack, and what the call gives is handed to `frame` as the completion of
    // that argument frame would hand it (true). Nothing is done otherwise (false).
    [[gnu::always_inline]] inline bool callInPlace(KDProcessorStackState* frame, KDBlock* block, KDBlock* first,
                                                   int32_t count, int32_t kind);
    // callInPlace's call: the steps of the arguments and the call, with what the argument frame's
    // completion would hand on in `value` (one reference, or null for a statement that gives nothing);
    // false, with nothing done, when the call cannot be made so.
    // With `holds`, a comparison's answer is set there instead, `value` left null.
    [[gnu::always_inline]] inline bool callOffStack(KDBlock* block, KDBlock* first, int32_t count, int32_t kind,
                                                    KDValue*& value, bool* holds = nullptr);
    // What callRowInPlace did (nothing, the row's parts up to a reporter read onto a new argument frame,
    // or the whole call made) and the steps it took after the one it was called in.
    struct RowInPlace {
        enum Done : int32_t { Nothing, Read, Called };
        Done done;
        int64_t steps;
    };
    // For the block that `frame` stands on, a statement or reporter whose row begins with `first` (`count`
    // arguments, kind its argument frame's kind) and takes its steps in place (RowDecoding::inPlaceSteps),
    // when it calls an operation that runs without a frame: the steps of its parts taken at once, each
    // reporter among them called in place (callOffStack), then the block's call on a frame of its own
    // kept off the stack and what it gives handed to `frame` as callInPlace hands it (Called).
    // A reporter that cannot be called so stops the reading there: the parts before it go onto a new
    // argument frame standing where their steps leave it (Read), or nothing is done when none came
    // before it (Nothing). The steps taken are counted; the row's steps in place must be spare.
    [[gnu::noinline]] RowInPlace callRowInPlace(KDProcessorStackState* frame, KDBlock* block, KDBlock* first,
                                                int32_t count, int32_t kind);
    // The frame kept off the stack in `slot` made ready for a call of the block whose row begins with
    // `first` (`count` arguments, kind its argument frame's kind), as readRowAtOnce's frame would stand
    // after its steps; and the same frame after the call, given up when the operation kept it.
    [[gnu::always_inline]] inline KDProcessorStackState* offStackFrame(KDProcessorStackState*& slot, KDBlock* block,
                                                                       KDBlock* first, int32_t count, int32_t kind);
    [[gnu::always_inline]] inline static void letGoOfOffStackFrame(KDProcessorStackState*& slot);
    // For the loop or condition block that `frame` stands on, whose condition is one reporter that can
    // be called in place among labels: the steps of its condition taken at once, when `spare` has them
    // (the push of the condition's frame being this step), the condition's frame kept off the stack,
    // and the branch or loop pass chosen as the completion of that frame would (true). False, with
    // nothing done, otherwise.
    [[gnu::always_inline]] inline bool testAtOnce(KDProcessorStackState* frame, KDBlock* block, int64_t& spare);
    // The choice that the completion of a condition makes for the block that `below` stands on, with
    // the condition's value: a branch or a loop pass pushed, or the block left.
    void chooseAfterTest(KDProcessorStackState* below, KDBlock* block, KDValue* value);
    // That choice with the condition's answer: a counted loop's passes, else 1 when it holds, 0 when not.
    void choose(KDProcessorStackState* below, KDBlock* block, int64_t answer);
    void resolveVariable(KDProcessorStackState* frame, KDBlock* block);
    // `call` is the block whose row gave the arguments (null: none).
    void bindFunctionArguments(KDProcessorStackState* arguments, KDProcessorStackState* body, KDBlock* definition,
                               KDBlock* call);
    void addResponse(KDValue* value);

    static ScriptSet liveSet;
    static uint64_t liveSetChanges;
    // Popped frames a script keeps for its next pushes; deeper stacks take the rest from the pool.
    static constexpr size_t kSpareFrames = 128;
    // Frames popped while nothing but the stack held them (or popped by a call, once it is over), cleared,
    // kept for the next pushes.
    std::vector<KDProcessorStackState*> _spareFrames;
    // The frame of the calls made in place (callInPlace), holding nothing between them; one reference.
    KDProcessorStackState* _offStackFrame = nullptr;
    // The frame of the rows called in place with reporters among their parts (callRowInPlace), whose
    // reporters take _offStackFrame; one reference.
    KDProcessorStackState* _rowFrame = nullptr;

    uint32_t _id;
    uint32_t _generation = 0;
    bool _waiting = false;
    // Set by closeAtOnce when the step it took leaves the script going on as goesOnStepping found it
    // before; runSteps clears it before each of its steps.
    bool _steppedOn = false;
};
