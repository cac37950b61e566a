// KDProcessor::step: one step of a script: the dispatch of the block the innermost frame stands on, the
// call of a built-in or user-defined block once its arguments are in, and the completion of a frame
// whose list has run out (loops repeat, conditions choose, bodies return, the script ends).
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/2d/Sprite.h"
#include "foundation/KDInputType.h"
#include "foundation/KDLog.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "runtime/KDBuiltinTable.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDProcessorStackState.h"

namespace {

using Frame = KDProcessorStackState;

constexpr int32_t kSubTypeReturn = 5;
constexpr int32_t kLoopForever = 1;
constexpr int32_t kLoopWhile = 2;
constexpr int32_t kLoopUntil = 3;
constexpr int32_t kLoopCounted = 4;
constexpr int32_t kLoopExclusive = 6;

// A reporter keeps its row in its children, every other block in its inputs.
KDBlock* firstPart(const KDBlock* block) {
    return block->type == KDBlockType::FUNCTION ? block->children : block->inputs;
}

// Labels, pictures and the "+" slot of a row: passed over, any number of them within one step.
bool isPassedOver(const KDBlock* block) {
    return block->type == KDBlockType::LABEL || block->type == KDBlockType::LABEL_IMG ||
           block->type == KDBlockType::ADD_VALUE;
}

// A part that the steps reading its row take without a trace, each value or variable giving one value
// (the row's decoding has seen that it holds only labels, pictures, values and variables).
bool isPlainPart(const KDBlock* part) {
    return !part->callback && !part->mainNode && (part->value || part->type != KDBlockType::VALUE);
}

// For a reporter of an operation that runs without a frame, whose row is plain values and variables
// among labels and pictures: the steps of its call made in place (its own and one for each value);
// 0 for any other block.
int32_t stepsInPlace(const KDBlock* reporter) {
    if (!KDBuiltinTable::frameFreeEntry(reporter)) return 0;
    int32_t values = 0;
    for (const KDBlock* part = reporter->children; part; part = part->next) {
        if (!isPlainPart(part)) return 0;
        if (part->type == KDBlockType::VALUE || part->type == KDBlockType::VARIABLE) ++values;
        else if (part->type != KDBlockType::LABEL && part->type != KDBlockType::LABEL_IMG) return 0;
    }
    return values == 0 ? 0 : 1 + values;
}

// decodeRow's decoding, made again.
[[gnu::noinline]] const KDBlock::RowDecoding& decodeRowAgain(const KDBlock* block, uint64_t edits,
                                                             uint64_t traceEdits) {
    KDBlock::RowDecoding& row = block->rowDecoding;
    row.linkEdits = edits;
    row.traceEdits = traceEdits;
    row.argumentParts = 0;
    row.firstArgument = nullptr;
    row.lastPlainArgument = nullptr;
    row.plain = true;
    row.operands[0] = row.operands[1] = nullptr;
    row.soleReporter = nullptr;
    bool valuesOnly = true;   // labels, pictures, values and variables
    int32_t values = 0;
    int32_t others = 0;
    // Labels, pictures, values, variables and reporters that can be called in place (stepsInPlace), with
    // at least one such reporter: the steps the parts take, and the call's own step after a reporter at
    // the end (the value a reporter hands on comes after its step's look at whether the call is due).
    int32_t inPlaceSteps = 0;
    bool inPlaceParts = true;
    bool reporters = false;
    bool endsWithReporter = false;
    for (KDBlock* part = firstPart(block); part; part = part->next) {
        if (part->type != KDBlockType::LABEL && part->type != KDBlockType::LABEL_IMG) ++row.argumentParts;
        if (!row.firstArgument && !isPassedOver(part)) row.firstArgument = part;
        if (part->type == KDBlockType::VALUE || part->type == KDBlockType::VARIABLE) row.lastPlainArgument = part;
        else if (part->type != KDBlockType::LABEL && part->type != KDBlockType::LABEL_IMG) valuesOnly = false;
        if (!isPlainPart(part)) row.plain = false;
        if (part->type == KDBlockType::VALUE || part->type == KDBlockType::VARIABLE) {
            if (values < 2) row.operands[values] = part;
            ++values;
        } else if (!isPassedOver(part)) {
            if (part->type == KDBlockType::FUNCTION && others == 0) row.soleReporter = part;
            ++others;
        }
        if (part->type == KDBlockType::VALUE || part->type == KDBlockType::VARIABLE) {
            ++inPlaceSteps;
            endsWithReporter = false;
        } else if (const int32_t steps = part->type == KDBlockType::FUNCTION ? stepsInPlace(part) : 0) {
            inPlaceSteps += steps;
            reporters = true;
            endsWithReporter = true;
        } else if (part->type != KDBlockType::LABEL && part->type != KDBlockType::LABEL_IMG) {
            inPlaceParts = false;
        }
    }
    // Only the call of an operation that runs without a frame is made in place; one whose block's id
    // changes since is asked again as it runs.
    if (endsWithReporter) ++inPlaceSteps;
    const bool frameFree = inPlaceParts && reporters && row.plain && KDBuiltinTable::frameFreeEntry(block);
    row.inPlaceSteps = frameFree ? inPlaceSteps : 0;
    if (!valuesOnly) row.lastPlainArgument = nullptr;
    if (values != 2 || others != 0) row.operands[0] = row.operands[1] = nullptr;
    if (values != 0 || others != 1) row.soleReporter = nullptr;
    return row;
}

// The block's row as the interpreter reads it, decoded again only after a block tree was relinked or a
// block's break point, view or value changed.
[[gnu::always_inline]] inline const KDBlock::RowDecoding& decodeRow(const KDBlock* block) {
    const KDBlock::RowDecoding& row = block->rowDecoding;
    const uint64_t edits = KDBlock::getLinkEdits();
    const uint64_t traceEdits = KDBlock::getTraceEdits();
    if (__builtin_expect(row.linkEdits == edits && row.traceEdits == traceEdits, 1)) return row;
    return decodeRowAgain(block, edits, traceEdits);
}

int64_t passCount(const KDValue* value) {
    double number = value->finalValue()->getNumber();
    if (std::isnan(number)) return 0;
    if (number >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (number <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(number);
}

// The i-th VALUE part of a definition template says whether that parameter is passed by reference.
bool isReferenceParameter(const KDBlock* definition, size_t position) {
    if (!definition) return false;
    size_t seen = 0;
    for (const KDBlock* part = firstPart(definition); part; part = part->next) {
        if (part->type != KDBlockType::VALUE) continue;
        if (seen++ == position) return part->value && part->value->getInputType() == KDInputType::VARIABLE;
    }
    return false;
}

// Leaves a finished loop: its pass counter starts afresh for the next loop of the same list.
void leaveLoop(Frame* frame) {
    frame->counter = 0;
    frame->advance();
}

// A copy of the value that the caller owns: what a reader gets of a variable that is read by value.
KDValue* ownedCopy(const KDValue* value) { return value->duplicate(); }

// A new empty value owned by the caller.
KDValue* emptyValue() { return KDValue::takeEmpty(); }

// The empty text that a frame without a result delivers, owned by the caller.
KDValue* emptyText() {
    KDValue* value = KDValue::takeEmpty();
    value->setString(std::string());
    return value;
}

// What resolveVariable hands an argument frame for the variable, where it is found at once: a local of
// the innermost scope itself, an instance variable itself to an operation that reads its arguments in
// place, any other variable itself; null where resolveVariable has to look.
[[gnu::always_inline]] inline KDValue* foundAtOnce(KDProcessor* script, KDVariable* variable, bool inPlace) {
    if (!variable) return nullptr;
    switch (variable->getKind()) {
    case KDVariable::INSTANCE:
        return inPlace && script->instance ? script->instance->readVariableInPlace(variable) : nullptr;
    case KDVariable::LOCAL:
        return script->scopeChain.empty() ? nullptr : script->scopeChain.back()->findLocal(variable->getNameIndex());
    default:
        return variable;
    }
}

// The value of a part of a plain row, where it is, as resolveVariable hands it to an operation that
// reads in place; null where it needs resolveVariable.
[[gnu::always_inline]] inline KDValue* operandOf(KDProcessor* script, const KDBlock* part) {
    return part->type == KDBlockType::VALUE ? part->value : foundAtOnce(script, part->variable, true);
}

// The two values of the block's plain row (decoded in this step) where they are, as resolveVariable hands
// them to an operation that reads in place, in the order the dispatch gives them; false where the row
// has not exactly two values or variables, or the values or the row's order need the operation itself.
bool readOperands(KDProcessor* script, KDBlock* block, KDValue* (&operands)[2]) {
    const KDBlock::RowDecoding& row = block->rowDecoding;
    if (!row.operands[0]) return false;
    operands[0] = operandOf(script, row.operands[0]);
    operands[1] = operandOf(script, row.operands[1]);
    if (!operands[0] || !operands[1]) return false;
    // The dispatch's order of two arguments: kept or swapped; any other table takes the general call.
    if (!block->argumentOrder.empty()) {
        const std::vector<int32_t>& order = block->argumentOrder;
        if (order.size() < 2 || order[0] + order[1] != 1 || (order[0] | order[1]) != 1) return false;
        if (order[0] == 1) std::swap(operands[0], operands[1]);
    }
    return true;
}

// What an operation that answers on two values gives, called in place: nothing done (the operation's own
// call must answer), a value (one reference, or null for none), or a comparison's answer.
struct InPlaceAnswer {
    enum Kind : int32_t { Unanswered, Value, Holds, Fails };
    KDValue* value;
    Kind kind;
};

// The call made in place of an operation that answers on two values (KDBuiltinTable::Operation: its
// form on two values as they stand, or on their numbers), with the two values of the block's row,
// without a frame; a comparison gives its answer and no value when it is the `truth` that is asked for.
[[gnu::noinline]] InPlaceAnswer answerInPlace(KDProcessor* script, KDBlock* block,
                                             const KDBuiltinTable::Operation& operation, bool truth) {
    KDValue* operands[2] = {nullptr, nullptr};
    if (!readOperands(script, block, operands)) return {nullptr, InPlaceAnswer::Unanswered};
    if (operation.onTwoValues) {
        // Kept as the dispatch keeps what an operation gives.
        KDValue* given = operation.onTwoValues(script, operands[0], operands[1]);
        if (given) given->retain();
        return {given, InPlaceAnswer::Value};
    }
    const KDValue* a = operands[0];
    const KDValue* b = operands[1];
    const KDBuiltinTable::NumberForms& forms = operation.onNumbers;
    if (forms.test) {
        const bool answer = forms.test(a->getNumber(), b->getNumber());
        if (truth) return {nullptr, answer ? InPlaceAnswer::Holds : InPlaceAnswer::Fails};
        return {KDValue::takeNumber(false, answer ? 1 : 0), InPlaceAnswer::Value};
    }
    double number = 0;
    if (forms.onNumbers) {
        double x = 0;
        double y = 0;
        if (!KDValue::numbersOf(a, b, x, y)) return {nullptr, InPlaceAnswer::Unanswered};
        number = forms.onNumbers(x, y);
        if (!std::isfinite(number)) return {nullptr, InPlaceAnswer::Value};
    } else if (forms.onAnyNumbers) {
        number = forms.onAnyNumbers(a->getNumber(), b->getNumber());
    } else {
        number = forms.onIntegers(a->getInt(), b->getInt());
    }
    return {KDValue::takeNumber(false, number), InPlaceAnswer::Value};
}

// The completion of the argument frame of a call made in place, of the block that `frame` stands on (its
// frame's kind `kind`), with what the call gave (one reference, taken over; null for nothing): a
// reporter hands on its result, a statement lets the list go on.
[[gnu::always_inline]] inline void handOn(Frame* frame, KDBlock* block, int32_t kind, KDValue* value) {
    if (kind == Frame::FunctionArguments) {
        if (frame->kind == Frame::Condition) frame->setResult(value);
        else frame->pushArgument(value);
        frame->advance();
    } else if (block->type == KDBlockType::ACTION && block->subType == kSubTypeReturn) {
        frame->setCurrentBlock(nullptr);
    } else {
        frame->advance();
    }
    if (value) value->release();
}

// The call of the block's operation on the frame kept off the stack, its arguments read: what the
// completion of the argument frame hands on (a reporter's result, the empty text when it has none; one
// reference, or null for a statement that gives nothing), the frame left without arguments.
[[gnu::always_inline]] inline KDValue* callOnFrame(KDProcessor* script, Frame* arguments, KDBlock* block,
                                                   const KDBuiltinTable::Entry& entry, int32_t kind) {
    KDBuiltinTable::dispatch(script, arguments, block, entry);
    KDValue* value = arguments->result;   // its reference passes to the caller
    arguments->result = nullptr;
    if (!value && kind == Frame::FunctionArguments) value = emptyText();
    for (KDValue* argument : arguments->arguments) argument->release();
    arguments->arguments.clear();
    return value;
}

// Whether the frame's call is to be made now: an argument or condition frame not called yet whose values
// are all in or whose list has run out.
bool isCallDue(const Frame* frame) {
    if (frame->called || !frame->block) return false;
    if (frame->kind != Frame::ActionArguments && frame->kind != Frame::FunctionArguments &&
        frame->kind != Frame::Condition) {
        return false;
    }
    return static_cast<int32_t>(frame->arguments.size()) == frame->index || !frame->current;
}

}  // namespace

// Defined here, where the step's pushes and pops can take them in.
void KDProcessor::popFrame() {
    if (!executionStack.empty()) popTop();
}

void KDProcessor::popTop() {
    KDProcessorStackState* frame = executionStack.back();
    executionStack.pop_back();
    if (!scopeChain.empty() && scopeChain.back() == frame) scopeChain.pop_back();
    // However an exclusive body is left (completed, returned from, or the script ended), the section
    // is left with it.
    if (frame->kind == KDProcessorStackState::ExclusiveBody) leaveExclusiveSection();
    // A frame that someone else still holds (a built-in's call in progress) goes its own way.
    keepOrRelease(frame);
}

void KDProcessor::keepOrRelease(KDProcessorStackState* frame) {
    if (frame->getReferenceCount() == 1 && _spareFrames.size() < kSpareFrames) {
        frame->letGo();
        _spareFrames.push_back(frame);
        return;
    }
    frame->release();
}

KDProcessorStackState* KDProcessor::takeFrame(KDBlock* block, int32_t kind) { return takeFrame(block, kind, block); }

KDProcessorStackState* KDProcessor::takeFrame(KDBlock* block, int32_t kind, KDBlock* current) {
    return takeSpare(block, kind, current);
}

KDProcessorStackState* KDProcessor::takeSpare(KDBlock* block, int32_t kind, KDBlock* current) {
    const auto frameKind = static_cast<KDProcessorStackState::Kind>(kind);
    if (_spareFrames.empty()) return KDProcessorStackState::take(this, block, frameKind, current);
    KDProcessorStackState* frame = _spareFrames.back();
    _spareFrames.pop_back();
    frame->start(this, block, frameKind, current);
    return frame;
}

void KDProcessor::countCall(KDBlock* block) {
    if (!block || block->programId == 0 || !instance) return;
    const KDCharacter* character = instance->getCharacter();
    if (__builtin_expect(character && character->enableCallCounts, 0)) tallyCall(block);
}

void KDProcessor::countCallOf(KDBlock* block) { countCall(block); }

void KDProcessor::tallyCall(KDBlock* block) {
    if (scopeChain.empty() || scopeChain.back()->hideLevel != 0) return;
    ++instance->m_callCounts[block->callName.empty() ? block->getDefinitionId() : block->callName];
}

KDProcessor::StepResult KDProcessor::step() {
    int64_t spare = 0;
    return stepOnce(spare);
}

KDProcessor::StepResult KDProcessor::stepOnce(int64_t& spare) {
    const uint64_t changes = liveSetChanges;
    ++stepCount;
    StepResult result = None;
    if (Frame* frame = getCurrentFrame()) {
        KDBlock* block = frame->standsPastFirst ? frame->block : frame->current;
        // A break point stops a script that is not stepping already; the block still runs in this step.
        if (block && block->callback && !stepMode && block->callback(this, block)) {
            stepMode = true;
            result = Statement;
        }
        if (frame->current && dispatch(frame, spare, result)) {
            if (spare > 0) result = closeAtOnce(result, changes, spare);
            return result;
        }
    }
    if (Frame* top = getCurrentFrame(); top && isCallDue(top)) {
        // A built-in may pop the frame it runs for (the return built-in does): keep it until the call is over.
        top->retain();
        makeCall(top, result);
        // A frame that the call popped (a return does) is this script's to keep for its next push.
        keepOrRelease(top);
    }
    result = completeFrame(result, spare);
    if (spare > 0) result = closeAtOnce(result, changes, spare);
    return result;
}

KDProcessor::StepResult KDProcessor::closeAtOnce(StepResult result, uint64_t changes, int64_t& spare) {
    if (executionStack.empty()) return result;
    Frame* top = executionStack.back();
    if (top->current || top->standsPastFirst || (top->kind != Frame::LoopBody && top->kind != Frame::Branch)) {
        return result;
    }
    if (!goesOnStepping(changes)) return result;
    lastStep = result;
    ++stepCount;
    --spare;
    result = completeFrame(None, spare);
    // A completion that neither ended the script nor left it waiting changed nothing that
    // goesOnStepping asks: it passes over the step as it did before it.
    _steppedOn = result != Ended;
    return result;
}

bool KDProcessor::goesOnStepping(uint64_t changes) const {
    return !stopped && !_waiting && !stepMode && liveSetChanges == changes && instance && instance->m_sprite &&
           instance->m_sprite->getParent();
}

int64_t KDProcessor::runSteps(int64_t most, StepResult& last) {
    const uint64_t changes = liveSetChanges;
    int64_t taken = 0;
    for (;;) {
        const int64_t before = most - taken - 1;
        int64_t spare = before;
        _steppedOn = false;
        last = stepOnce(spare);
        taken += 1 + before - spare;
        if (taken >= most || !(_steppedOn || goesOnStepping(changes))) return taken;
        lastStep = last;
    }
}

void KDProcessor::readPlainPart(Frame* arguments, KDBlock* part, bool inPlace) {
    if (part->type == KDBlockType::VALUE) {
        arguments->pushArgument(part->value);
    } else if (KDValue* found = foundAtOnce(this, part->variable, inPlace)) {
        arguments->pushArgument(found);
    } else {
        resolveVariable(arguments, part);
    }
}

void KDProcessor::readPlainRow(Frame* arguments, KDBlock* first, int32_t count, bool inPlace) {
    for (KDBlock* part = first; part; part = part->next) {
        if (part->type == KDBlockType::VALUE || part->type == KDBlockType::VARIABLE) readPlainPart(arguments, part, inPlace);
    }
    stepCount += uint32_t(count);
}

void KDProcessor::readRowAtOnce(KDBlock* first, KDBlock* lastArgument, int32_t count, int32_t kind) {
    // The frame stands where the step of the last argument leaves it, on the part after that argument.
    Frame* arguments = takeSpare(first, kind, lastArgument->next);
    arguments->standsPastFirst = false;
    arguments->index = count;
    pushFrame(arguments);
    readPlainRow(arguments, first, count, false);
}

bool KDProcessor::callOffStack(KDBlock* block, KDBlock* first, int32_t count, int32_t kind, KDValue*& value,
                               bool* holds) {
    // The argument frame's owner is the block itself, as makeCall finds it.
    if (first->prev || first->parent != block) return false;
    const KDBuiltinTable::Entry* entry = KDBuiltinTable::frameFreeEntry(block);
    if (!entry) return false;
    const KDBuiltinTable::Operation& operation = entry->second;
    // The call made in place on two values takes the row's two values where they are.
    if (__builtin_expect(operation.answersInPlace, 0) && count == 2 && operation.readsInPlace) {
        const InPlaceAnswer answer = answerInPlace(this, block, operation, holds != nullptr);
        if (answer.kind != InPlaceAnswer::Unanswered) {
            stepCount += uint32_t(count);
            countCall(block);
            if (answer.kind == InPlaceAnswer::Value) {
                value = answer.value;
                if (!value && kind == Frame::FunctionArguments) value = emptyText();
            } else {
                *holds = answer.kind == InPlaceAnswer::Holds;
            }
            return true;
        }
    }
    Frame* arguments = offStackFrame(_offStackFrame, block, first, count, kind);
    readPlainRow(arguments, first, count, entry->second.readsInPlace);
    countCall(block);
    value = callOnFrame(this, arguments, block, *entry, kind);
    letGoOfOffStackFrame(_offStackFrame);
    return true;
}

KDProcessorStackState* KDProcessor::offStackFrame(KDProcessorStackState*& slot, KDBlock* block, KDBlock* first,
                                                  int32_t count, int32_t kind) {
    Frame* arguments = slot;
    if (!arguments) arguments = slot = Frame::take(this, first, static_cast<Frame::Kind>(kind), nullptr);
    arguments->block = first;
    arguments->owner = block;
    arguments->kind = static_cast<Frame::Kind>(kind);
    arguments->standsPastFirst = false;
    arguments->index = count;
    arguments->called = true;
    return arguments;
}

void KDProcessor::letGoOfOffStackFrame(KDProcessorStackState*& slot) {
    // An operation that kept the frame has it to itself; the next call takes a new one.
    if (slot->getReferenceCount() != 1) {
        slot->release();
        slot = nullptr;
    }
}

KDProcessor::RowInPlace KDProcessor::callRowInPlace(Frame* frame, KDBlock* block, KDBlock* first, int32_t count,
                                                    int32_t kind) {
    if (first->prev || first->parent != block) return {RowInPlace::Nothing, 0};
    const KDBuiltinTable::Entry* entry = KDBuiltinTable::frameFreeEntry(block);
    if (!entry) return {RowInPlace::Nothing, 0};
    Frame* arguments = offStackFrame(_rowFrame, block, first, count, kind);
    const bool inPlace = entry->second.readsInPlace;
    // The steps taken after this one, the part the argument frame would stand on after them, and whether
    // the last argument was a reporter's (whose value comes after its step's look at whether the call is
    // due, so that the call takes a step of its own). A reporter's call counts the steps of its
    // arguments itself.
    int64_t taken = 0;
    uint32_t counted = 0;
    KDBlock* standing = nullptr;
    bool lastFromReporter = false;
    for (KDBlock* part = first; part; part = part->next) {
        if (part->type == KDBlockType::VALUE || part->type == KDBlockType::VARIABLE) {
            readPlainPart(arguments, part, inPlace);
            lastFromReporter = false;
        } else if (part->type == KDBlockType::FUNCTION) {
            // The reporter's own step and those of its values, as callInPlace takes them.
            const KDBlock::RowDecoding& row = decodeRow(part);
            KDValue* value = nullptr;
            if (!row.lastPlainArgument || !row.plain ||
                !callOffStack(part, part->children, row.argumentParts, Frame::FunctionArguments, value)) {
                if (taken == 0) return {RowInPlace::Nothing, 0};
                // The reporter takes its own steps from the next one on.
                Frame* read = takeSpare(first, kind, standing);
                read->standsPastFirst = false;
                read->index = count;
                read->arguments.swap(arguments->arguments);
                pushFrame(read);
                stepCount += counted;
                lastStep = None;
                return {RowInPlace::Read, taken};
            }
            arguments->adoptArgument(value);
            taken += row.argumentParts;
            lastFromReporter = true;
        } else {
            continue;   // labels and pictures are passed over
        }
        ++taken;
        ++counted;
        standing = part->next;
    }
    if (lastFromReporter) {
        ++taken;
        ++counted;
    }
    stepCount += counted;
    lastStep = None;
    countCall(block);
    KDValue* value = callOnFrame(this, arguments, block, *entry, kind);
    letGoOfOffStackFrame(_rowFrame);
    handOn(frame, block, kind, value);
    return {RowInPlace::Called, taken};
}

bool KDProcessor::callInPlace(Frame* frame, KDBlock* block, KDBlock* first, int32_t count, int32_t kind) {
    KDValue* value = nullptr;
    if (!callOffStack(block, first, count, kind, value)) return false;
    handOn(frame, block, kind, value);
    return true;
}

bool KDProcessor::testAtOnce(Frame* frame, KDBlock* block, int64_t& spare) {
    // The condition's frame would stand on the block's first part, owned by the block, and its call
    // would be no built-in's.
    KDBlock* head = block->inputs;
    if (!head || head->prev || head->parent != block) return false;
    const std::string& id = block->getDefinitionId();
    if (!id.empty() && id[0] == '@') return false;
    // Labels and one reporter, none with a break point or a view.
    const KDBlock::RowDecoding& condition = decodeRow(block);
    KDBlock* reporter = condition.soleReporter;
    if (!reporter || !condition.plain) return false;
    const KDBlock::RowDecoding& row = decodeRow(reporter);
    if (!row.lastPlainArgument || !row.plain || row.argumentParts + 2 > spare) return false;
    // A comparison answers without a value: the number 1 or 0 it would give holds as that answer and
    // counts as that many passes.
    KDValue* value = nullptr;
    bool holds = false;
    if (!callOffStack(reporter, firstPart(reporter), row.argumentParts, Frame::FunctionArguments, value, &holds)) {
        return false;
    }
    // The steps of the reporter and of the condition's call and completion.
    stepCount += 2;
    spare -= row.argumentParts + 2;
    lastStep = None;
    countCall(block);
    if (value) {
        chooseAfterTest(frame, block, value);
        value->release();
    } else {
        choose(frame, block, holds ? 1 : 0);
    }
    return true;
}

void KDProcessor::chooseAfterTest(Frame* below, KDBlock* block, KDValue* value) {
    const bool counted = block->type == KDBlockType::LOOP && block->subType == kLoopCounted;
    choose(below, block, counted ? passCount(value) : value->truthValue() ? 1 : 0);
}

void KDProcessor::choose(Frame* below, KDBlock* block, int64_t answer) {
    if (block->type == KDBlockType::LOOP) {
        bool run = false;
        if (block->subType == kLoopCounted) {
            if (answer >= 1 && block->children) {
                below->counter = answer;
                pushFrame(takeFrame(block->children, Frame::LoopBody));
            } else {
                leaveLoop(below);
            }
            return;
        }
        if (block->subType == kLoopWhile) run = answer != 0;
        else if (block->subType == kLoopUntil) run = answer == 0;
        else return;
        if (!run) leaveLoop(below);
        else if (block->children) pushFrame(takeFrame(block->children, Frame::LoopBody));
    } else if (answer != 0) {
        if (block->children) pushFrame(takeFrame(block->children, Frame::Branch));
        else below->advance();
    } else if (block->type == KDBlockType::IFELSE && block->elses) {
        pushFrame(takeFrame(block->elses, Frame::Branch));
    } else {
        below->advance();
    }
}

bool KDProcessor::dispatch(Frame* frame, int64_t& spare, StepResult& result) {
    if (KDBlock* first = frame->current; first && isPassedOver(first)) {
        KDBlock* next = first->next;
        while (next && isPassedOver(next)) next = next->next;
        frame->setCurrentBlock(next);
    }
    if (KDBlock* block = frame->current) {
        switch (block->type) {
        case KDBlockType::LABEL:
        case KDBlockType::LABEL_IMG:
        case KDBlockType::ADD_VALUE:
            return false;
        case KDBlockType::ACTION:
        case KDBlockType::FUNCTION: {
            Frame::Kind kind = block->type == KDBlockType::ACTION ? Frame::ActionArguments : Frame::FunctionArguments;
            // The frame stands on the first part that is not passed over at once: the step that
            // reaches it would pass over the parts before it anyway.
            const KDBlock::RowDecoding& row = decodeRow(block);
            KDBlock* first = firstPart(block);
            // Each argument takes a step of its own, the last one's making the call; a script that this
            // step's break point stopped takes them one by one.
            if (row.lastPlainArgument && row.plain && row.argumentParts <= spare && !stepMode) {
                if (callInPlace(frame, block, first, row.argumentParts, kind)) {
                    spare -= row.argumentParts;
                    lastStep = None;   // what the steps of the arguments give
                    // What the completion of the argument frame gives; an operation that runs without
                    // a frame does not wait, but a script that waits ends its step.
                    result = _waiting ? Ended : kind == Frame::ActionArguments ? Statement : None;
                    return true;
                }
                readRowAtOnce(first, row.lastPlainArgument, row.argumentParts, kind);
                spare -= row.argumentParts;
                lastStep = None;
                return false;
            }
            if (__builtin_expect(row.inPlaceSteps != 0, 0) && row.inPlaceSteps <= spare && !stepMode) {
                const RowInPlace taken = callRowInPlace(frame, block, first, row.argumentParts, kind);
                spare -= taken.steps;
                if (taken.done == RowInPlace::Called) {
                    result = _waiting ? Ended : kind == Frame::ActionArguments ? Statement : None;
                    return true;
                }
                if (taken.done == RowInPlace::Read) return false;
            }
            Frame* arguments = takeSpare(first, kind, row.firstArgument ? row.firstArgument : first);
            arguments->index = row.argumentParts;
            pushFrame(arguments);
            return false;
        }
        case KDBlockType::VALUE:
            if (frame->kind == Frame::Condition) frame->setResult(block->value);
            else frame->pushArgument(block->value);
            frame->advance();
            return false;
        case KDBlockType::VARIABLE: {
            // A variable that an argument frame takes itself is handed on here, anything else is left
            // to resolveVariable.
            KDValue* found = nullptr;
            if (frame->kind == Frame::ActionArguments || frame->kind == Frame::FunctionArguments) {
                KDVariable* variable = block->variable;
                const bool inPlace = variable && variable->getKind() == KDVariable::INSTANCE &&
                                     KDBuiltinTable::readsInPlace(frame->getOwnerBlock());
                found = foundAtOnce(this, variable, inPlace);
            }
            if (found) frame->pushArgument(found);
            else resolveVariable(frame, block);
            frame->advance();
            return false;
        }
        case KDBlockType::LOOP:
            switch (block->subType) {
            case kLoopForever:
                if (block->children) pushFrame(takeFrame(block->children, Frame::LoopBody));
                if (frame->counter == 0) countCall(block);
                return false;
            case kLoopWhile:
            case kLoopUntil:
            case kLoopCounted: {
                if (spare >= 2 && !stepMode && testAtOnce(frame, block, spare)) {
                    result = Statement;
                    return true;
                }
                Frame* condition = takeFrame(block->inputs, Frame::Condition);
                condition->index = 1;
                pushFrame(condition);
                return false;
            }
            case kLoopExclusive:
                pushFrame(takeFrame(block->children, Frame::ExclusiveBody));
                if (instance && !instance->enterExclusiveSection(this)) _waiting = true;
                return false;
            default:
                return false;
            }
        case KDBlockType::IF:
        case KDBlockType::IFELSE: {
            if (spare >= 2 && !stepMode && testAtOnce(frame, block, spare)) {
                result = Statement;
                return true;
            }
            Frame* condition = takeFrame(block->inputs, Frame::Condition);
            condition->index = 1;
            pushFrame(condition);
            return false;
        }
        case KDBlockType::DEFINE:
        case KDBlockType::LISTENER:
            frame->advance();
            return false;
        default:
            KDLog("unhandled type: %d", static_cast<int>(block->type));
            return false;
        }
    }
    return false;
}

void KDProcessor::resolveVariable(Frame* frame, KDBlock* block) {
    KDVariable* variable = block->variable;
    KDValue* resolved = nullptr;
    // A condition whose list ends with the variable is tested in this very step: it reads the variable
    // itself, since nothing can change it before the test and a copy would test the same. (A part that
    // follows, even a label, is passed over in the next step, after other scripts have had theirs.)
    const bool testedAtOnce = frame->kind == Frame::Condition && !block->next;
    // An instance variable that is read by value reaches the frame as a copy of its content.
    bool copied = false;
    if (variable && variable->getKind() == KDVariable::LOCAL) {
        Frame* scope = scopeChain.empty() ? nullptr : scopeChain.back();
        if (scope) {
            resolved = scope->findLocal(variable->getNameIndex());
            if (!resolved && variable->getDisplayName() != variable->getName()) {
                resolved = scope->findLocal(variable->getDisplayName());
            }
            if (!resolved) {
                KDVariable* made = variable->duplicate();
                scope->setLocalVariable(made);
                made->release();
                resolved = made;
            }
        }
    } else if (variable && variable->getKind() == KDVariable::INSTANCE) {
        if (instance) {
            // An operation that only reads its arguments takes the variable itself: the copy would
            // be the same for it.
            const bool inPlace = (frame->kind == Frame::ActionArguments || frame->kind == Frame::FunctionArguments) &&
                                 KDBuiltinTable::readsInPlace(frame->getOwnerBlock());
            bool shared = inPlace || testedAtOnce;
            KDVariable* own = shared ? instance->readVariableInPlace(variable) : instance->readVariable(variable, shared);
            resolved = shared ? own : ownedCopy(own);
            copied = !shared;
        }
    } else {
        resolved = variable;
    }
    if (frame->kind == Frame::Condition) {
        if (resolved && testedAtOnce) frame->setResult(resolved);
        else frame->adoptResult(resolved ? (copied ? resolved : ownedCopy(resolved)) : emptyValue());
    } else if (!resolved) {
        frame->adoptArgument(emptyValue());
    } else if (copied) {
        frame->adoptArgument(resolved);
    } else {
        frame->pushArgument(resolved);
    }
}

void KDProcessor::makeCall(Frame* frame, StepResult& result) {
    frame->called = true;
    KDBlock* owner = frame->getOwnerBlock();
    static const std::string none;
    const std::string& name = owner ? owner->getDefinitionId() : none;
    countCall(owner);
    if (!name.empty() && name[0] == '@') {
        const KDBuiltinTable::Entry* entry = KDBuiltinTable::entryForBlock(owner, false);
        result = entry && KDBuiltinTable::dispatch(this, frame, owner, *entry) ? Statement : None;
    } else if (frame->kind != Frame::Condition) {
        result = EnterFunction;
        KDCharacter* character = instance ? instance->getCharacter() : nullptr;
        KDBlock* body = !character ? nullptr : owner ? character->findFunctionBodyOf(owner) : character->findFunctionBody(name);
        if (body && body->next) {
            const Frame::Kind bodyKind =
                frame->kind == Frame::ActionArguments ? Frame::ActionBody : Frame::FunctionBody;
            Frame* bodyFrame = takeSpare(body->next, bodyKind, body->next);
            bodyFrame->hideLevel = body->hideLevel;
            scopeChain.push_back(bodyFrame);
            pushFrame(bodyFrame);
            bindFunctionArguments(frame, bodyFrame, body, owner);
        } else if (owner && (owner->type == KDBlockType::ACTION || owner->type == KDBlockType::FUNCTION)) {
            const KDBuiltinTable::Entry* entry = KDBuiltinTable::entryForBlock(owner, true);
            result = entry && KDBuiltinTable::dispatch(this, frame, owner, *entry) ? Statement : None;
        }
    }
    frame->setCurrentBlock(nullptr);
}

void KDProcessor::bindFunctionArguments(Frame* arguments, Frame* body, KDBlock* definition, KDBlock* call) {
    KDCharacter* character = instance->getCharacter();
    KDBlock* definitionTemplate =
        call ? character->findDefinitionOf(call, definition) : character->findDefinition(definition->getDefinitionId());
    size_t position = 0;
    for (KDBlock* part = definition->inputs; part; part = part->next) {
        if (part->type != KDBlockType::VARIABLE || !part->variable) continue;
        size_t i = position++;
        KDValue* argument = i < arguments->arguments.size() ? arguments->arguments[i] : nullptr;
        if (!argument) continue;
        KDVariable* parameter = part->variable;
        auto* callerVariable = argument->asVariable();
        KDVariable* bound = KDVariable::getPooled();
        bound->reset();
        if (callerVariable && (isReferenceParameter(definitionTemplate, i) || argument->isComplex())) {
            bound->copyVariable(parameter);
            bound->setReference(argument);
        } else {
            bound->copyContent(argument);
            bound->copyVariable(parameter);
        }
        body->setLocalVariable(bound);
        bound->release();
    }
}

KDProcessor::StepResult KDProcessor::completeFrame(StepResult result, int64_t& spare) {
    if (_waiting) return Ended;
    Frame* top = getCurrentFrame();
    if (!top) {
        finish();
        return Ended;
    }
    if (top->current) return result;

    if (executionStack.size() == 1) {
        if (!scopeChain.empty()) {
            KDValue* returned = scopeChain.back()->result;
            if (returned && parent) addResponse(returned);
        }
        popFrame();
        finish();
        return Ended;
    }

    Frame::Kind kind = top->kind;
    // The next pass of a counted loop runs in the frame of the pass that ended, started again on the
    // loop's children: what popping it and pushing a fresh one would give.
    if (kind == Frame::LoopBody && executionStack.size() >= 2 && top->getReferenceCount() == 1) {
        Frame* below = executionStack[executionStack.size() - 2];
        KDBlock* loop = below->current;
        if (loop && loop->subType == kLoopCounted && below->counter > 1 && loop->children) {
            --below->counter;
            top->startAgain(loop->children);
            return Statement;
        }
        // A forever loop's pass ends (the loop counts it) and the loop's own step starts the next pass
        // in the frame of this one, without counting a call.
        if (loop && loop->subType == kLoopForever && loop->children && spare > 0 && !stepMode &&
            !(below->standsPastFirst ? below->block : loop)->callback) {
            ++below->counter;
            top->startAgain(loop->children);
            lastStep = result;
            ++stepCount;
            --spare;
            return None;
        }
    }
    // Only a reporter's or a condition's frame hands its result on; the others have nothing to deliver.
    const bool delivers = kind == Frame::FunctionArguments || kind == Frame::FunctionBody || kind == Frame::Condition;
    KDValue* value = top->result;
    if (value) value->retain();
    else if (delivers) value = emptyText();
    bool body = !scopeChain.empty() && scopeChain.back() == top;
    if (body) popTop();
    popTop();
    Frame* below = getCurrentFrame();
    KDBlock* block = below ? below->current : nullptr;
    switch (kind) {
    case Frame::ActionArguments:
    case Frame::ActionBody:
        if (block) {
            if (block->type == KDBlockType::ACTION && block->subType == kSubTypeReturn) below->setCurrentBlock(nullptr);
            else below->advance();
        }
        result = kind == Frame::ActionBody ? ReturnedCommand : Statement;
        break;
    case Frame::FunctionArguments:
    case Frame::FunctionBody:
        if (below) {
            if (below->kind == Frame::Condition) below->setResult(value);
            else below->pushArgument(value);
            below->advance();
        }
        result = kind == Frame::FunctionBody ? ReturnedValue : None;
        break;
    case Frame::LoopBody:
        if (!block) break;
        if (block->subType == kLoopCounted) {
            result = Statement;
            if (--below->counter > 0 && block->children) pushFrame(takeFrame(block->children, Frame::LoopBody));
            else leaveLoop(below);
        } else {
            ++below->counter;
        }
        break;
    case Frame::Condition:
        result = Statement;
        if (block) chooseAfterTest(below, block, value);
        break;
    case Frame::Branch:
        if (below) below->advance();
        result = Statement;
        break;
    case Frame::ExclusiveBody:
        if (below) below->advance();
        break;
    case Frame::Handler:
        break;
    }
    if (value) value->release();
    return result;
}

void KDProcessor::addResponse(KDValue* value) {
    KDVariable* responses = parent->findOrCreateLocalVariable("responses");
    if (!responses) return;
    nlohmann::json answer = value->finalValue()->getJson();
    if (responses->getType() == KDValue::JSON && responses->getJson().is_array()) {
        responses->changeContainer([&](nlohmann::json& list) { list.push_back(std::move(answer)); });
        return;
    }
    const nlohmann::json& current = responses->finalValue()->getJson();
    nlohmann::json list = current.is_array() ? current : nlohmann::json::array();
    list.push_back(std::move(answer));
    responses->setJson(list);
}
