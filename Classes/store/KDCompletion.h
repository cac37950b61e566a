// KDCompletion: the one pending completion of an operation family of the project manager, and the
// generation of the call that stored it. A new call replaces the pending completion (completing it as
// canceled first, or silently where the operation says so); work that a call started finishes only that
// call: a finish carrying an older generation leaves a newer caller's completion alone. A completion is
// taken out before it is called, so one that starts the same operation again keeps the new call.
// Members of the project manager; main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

template <typename... Args>
class KDCompletion {
public:
    using Function = std::function<void(Args...)>;

    // Completes a pending completion with the arguments given for a canceled call, then keeps the new
    // one (which may be empty); the new call's generation.
    uint64_t replace(Function function, Args... canceled) {
        complete(canceled...);
        return store(std::move(function));
    }
    // Keeps the new completion without calling a pending one; the new call's generation.
    uint64_t store(Function function) {
        pending = std::move(function);
        return ++current;
    }
    // Calls and empties the pending completion, whichever call stored it; false when none is pending.
    bool complete(Args... args) {
        if (!pending) return false;
        Function function = std::move(pending);
        pending = nullptr;
        function(args...);
        return true;
    }
    // The same, only while the call of the generation is the latest one.
    bool completeCall(uint64_t generation, Args... args) { return generation == current && complete(args...); }
    // Takes the pending completion out without calling it, while the call of the generation is the
    // latest one; empty otherwise (the call was replaced, or has been completed).
    Function take(uint64_t generation) {
        if (generation != current) return nullptr;
        Function function = std::move(pending);
        pending = nullptr;
        return function;
    }

    bool isPending() const { return static_cast<bool>(pending); }
    uint64_t generation() const { return current; }

private:
    Function pending;
    uint64_t current = 0;
};
