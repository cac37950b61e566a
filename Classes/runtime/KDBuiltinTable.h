// KDBuiltinTable: the built-in operations of the block language by name ("@add", "@sleep", ...). The
// names are registered once at start-up, in the language's fixed order, before any project runs; the
// table is only read afterwards. A name whose operation is not built yet is left out, so a block that
// calls it behaves as a call of an unknown name (nothing runs, a reporter gives the empty text).
// Main thread.
#pragma once
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/KDBlock.h"
#include "runtime/KDProcessorStackState.h"

class KDProcessor;

class KDBuiltinTable {
public:
    // The calling script, the operation name, the argument values in the operation's order (the
    // built-in may change the list) and the current frame; a value (the dispatcher retains it) or null.
    using Builtin = std::function<KDValue*(KDProcessor* script, const std::string& name,
                                           std::vector<KDValue*>& arguments, KDProcessorStackState* frame)>;
    // The same operation as a plain function: what every operation of the language is, so that a call
    // goes straight to it.
    using Function = KDValue* (*)(KDProcessor* script, const std::string& name, std::vector<KDValue*>& arguments,
                                  KDProcessorStackState* frame);
    // An operation of two arguments called with them as they stand, without their list or a frame.
    using OnTwoValues = KDValue* (*)(KDProcessor* script, KDValue* first, KDValue* second);
    // An operation's answer on two numbers, where it has one (at most one of these), so that a call made
    // in place with two plain arguments need not put them on a frame: the number it gives. `onNumbers`
    // answers for two values that take part in arithmetic as numbers (KDValue::numbersOf; for any others
    // the operation answers, and a result that is no number is none), `onAnyNumbers` for the numbers of
    // any two values, `test` for those numbers giving 1 or 0, `onIntegers` for the two values' 32-bit
    // integers (KDValue::getInt).
    struct NumberForms {
        double (*onNumbers)(double, double) = nullptr;
        double (*onAnyNumbers)(double, double) = nullptr;
        bool (*test)(double, double) = nullptr;
        int32_t (*onIntegers)(int32_t, int32_t) = nullptr;
        bool any() const { return onNumbers || onAnyNumbers || test || onIntegers; }
    };
    struct Operation {
        Builtin builtin;
        Function function = nullptr;   // set when the operation is a plain function
        // The operation only reads its arguments (or, for the variable it sets, writes through the
        // instance as it would through a copy) and keeps none: an instance variable may reach it as
        // itself instead of a copy of its content.
        bool readsInPlace = false;
        // The operation reads its arguments and sets at most the frame's result or a variable (through
        // the instance): it never looks at the script's frames, never waits, never stops the script and
        // starts none.
        // A call of it whose parts are all plain values and variables may run on a frame that the script
        // keeps off its stack.
        bool runsWithoutFrame = false;
        NumberForms onNumbers;   // its answer on two numbers, where it has one
        // The operation itself on its two arguments, where it has that form (it needs neither the
        // frame nor the list), so that a call made in place with two plain arguments need not list them.
        OnTwoValues onTwoValues = nullptr;
        // One of the two forms above is set: the one question the step asks of every call made in place.
        bool answersInPlace = false;
    };

    // A name with its operation; entries stay where they are for the life of the program.
    using Entry = std::unordered_map<std::string, Operation>::value_type;

    // Fills the table; later calls return at once.
    static void registerBuiltins();
    static bool isRegistered();
    // The operation of that name, or null.
    static const Builtin* find(const std::string& name);
    static const Entry* findEntry(const std::string& name);
    // The entry a block calls ("@" + `name` when `prefixed`), remembered on the block and looked up
    // again only when its definition id no longer names it; null when there is none.
    static const Entry* entryForBlock(const KDBlock* block, bool prefixed) {
        const KDBlock::BuiltinNote& note = block->builtinNote;
        // A name that found nothing is looked up again: tools and tests may bind it later.
        if (note.entry && note.idEdits == KDBlock::getDefinitionIdEdits() && note.prefixed == prefixed) {
            return static_cast<const Entry*>(note.entry);
        }
        return lookUpForBlock(block, prefixed);
    }
    // The dispatch of a frame to an operation: the arguments put into the order of the owner block's
    // argument-order table (the block whose parts the frame ran) when it has one and there is more than
    // one argument, the operation called with the entry's name, and what it returns kept as the frame's
    // result. True when the frame is a statement's.
    static bool dispatch(KDProcessor* script, KDProcessorStackState* frame, const KDBlock* owner, const Entry& entry) {
        std::vector<KDValue*>& arguments = frame->arguments;
        if (owner && !owner->argumentOrder.empty() && arguments.size() > 1) {
            // Two arguments, the usual row: kept or swapped.
            const std::vector<int32_t>& order = owner->argumentOrder;
            if (arguments.size() == 2 && order.size() >= 2 && order[0] + order[1] == 1 && (order[0] | order[1]) == 1) {
                if (order[0] == 1) std::swap(arguments[0], arguments[1]);
            } else {
                orderArguments(arguments, order);
            }
        }
        const Operation& operation = entry.second;
        KDValue* result = operation.function ? operation.function(script, entry.first, arguments, frame)
                                             : operation.builtin(script, entry.first, arguments, frame);
        frame->setResult(result);
        return frame->kind == KDProcessorStackState::ActionArguments;
    }
    // Whether the operation that the block calls takes its arguments in place (see Operation).
    static bool readsInPlace(const KDBlock* block) {
        if (!block || block->getDefinitionId().empty() || block->getDefinitionId()[0] != '@') return false;
        const Entry* entry = entryForBlock(block, false);
        return entry && entry->second.readsInPlace;
    }
    // Whether the operation that the block calls runs without a frame of its own (see Operation): its
    // entry when it does, else null.
    static const Entry* frameFreeEntry(const KDBlock* block) {
        const std::string& id = block->getDefinitionId();
        if (id.empty() || id[0] != '@') return nullptr;
        const Entry* entry = entryForBlock(block, false);
        return entry && entry->second.runsWithoutFrame ? entry : nullptr;
    }
    // Every name of the language in registration order (215), including those not built yet.
    static const std::vector<std::string>& names();
    static size_t size();
    // Binds a name outside the language's own list (tools and tests of the interpreter).
    static void add(const std::string& name, const Builtin& builtin);

private:
    // Puts the arguments into the order of the table (more than one argument).
    static void orderArguments(std::vector<KDValue*>& arguments, const std::vector<int32_t>& order);
    // entryForBlock when the block's note does not hold: the look-up, noted on the block.
    static const Entry* lookUpForBlock(const KDBlock* block, bool prefixed);
};
