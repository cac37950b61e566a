#include "runtime/KDBuiltinArguments.h"

#include <nlohmann/json.hpp>

#include "foundation/KDReferenceText.h"
#include "foundation/KDValue.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDProcessorStackState.h"

const KDValue* KDBuiltinArguments::valueAt(const Arguments& arguments, size_t position) {
    return position < arguments.size() && arguments[position] ? arguments[position]->finalValue() : nullptr;
}

const std::string& KDBuiltinArguments::textAt(const Arguments& arguments, size_t position) {
    static const std::string empty;
    const KDValue* value = valueAt(arguments, position);
    return value ? value->getText() : empty;
}

double KDBuiltinArguments::numberAt(const Arguments& arguments, size_t position) {
    const KDValue* value = valueAt(arguments, position);
    return value ? value->getNumber() : 0.0;
}

bool KDBuiltinArguments::truthAt(const Arguments& arguments, size_t position) {
    const KDValue* value = valueAt(arguments, position);
    return value && value->truthValue();
}

KDValue* KDBuiltinArguments::number(double value) { return KDValue::create()->setNumber(false, value); }

KDValue* KDBuiltinArguments::preciseNumber(double value) { return KDValue::create()->setNumber(true, value); }

KDValue* KDBuiltinArguments::boolean(bool value) { return number(value ? 1 : 0); }

KDValue* KDBuiltinArguments::text(const std::string& value) { return KDValue::create()->setString(value); }

KDValue* KDBuiltinArguments::empty(Frame* frame) { return frame ? frame->freshResult() : KDValue::create(); }

KDValue* KDBuiltinArguments::number(Frame* frame, double value) {
    if (!frame) return number(value);
    KDValue* result = KDValue::takeNumber(false, value);
    frame->adoptResult(result);
    return result;
}

KDValue* KDBuiltinArguments::boolean(Frame* frame, bool value) { return number(frame, value ? 1 : 0); }

KDValue* KDBuiltinArguments::text(Frame* frame, const std::string& value) { return empty(frame)->setString(value); }

KDValue* KDBuiltinArguments::json(Frame* frame, const nlohmann::json& json) { return empty(frame)->setJson(json); }

KDValue* KDBuiltinArguments::value(Frame* frame, const KDValue* original) {
    if (!frame) return original->clone();
    KDValue* copy = original->duplicate();
    frame->adoptResult(copy);
    return copy;
}

namespace {

// One pooled value kept for the built-ins' scratch use, handed out again as soon as it comes back:
// what taking a value from the pool and returning it each time would give, without the pool. A
// built-in that asks for a second one while the first is out gets one from the pool.
struct HeldScratch {
    KDValue* value = nullptr;   // one reference, held for the life of the program
    bool lent = false;
};

HeldScratch& heldScratch() {
    static HeldScratch held;
    return held;
}

}  // namespace

void KDBuiltinArguments::Releaser::operator()(KDValue* value) const {
    HeldScratch& held = heldScratch();
    if (value == held.value && held.lent) {
        held.lent = false;
        // Someone kept a reference to it: it is theirs now, and the next scratch is a new one.
        if (value->getReferenceCount() > 1) {
            held.value = nullptr;
            value->release();
            return;
        }
        value->releaseContent();
        return;
    }
    value->release();
}

KDBuiltinArguments::OwnedValue KDBuiltinArguments::scratchValue() {
    HeldScratch& held = heldScratch();
    if (held.lent) {
        KDValue* value = KDValue::getPooled();
        value->reset();
        return OwnedValue(value);
    }
    if (!held.value) held.value = KDValue::getPooled();
    held.value->reset();
    held.lent = true;
    return OwnedValue(held.value);
}

bool KDBuiltinArguments::isStageScript(const KDProcessor* script) {
    return script && script->instance && script->instance->getCharacter() &&
           script->instance->getCharacter()->isStage;
}

KDCharacter* KDBuiltinArguments::characterNamed(const std::string& reference) {
    if (reference.rfind(kCharacterRefPrefix, 0) == 0) {
        return KDProcessor::findCharacterById(parseCharacterRef(reference));
    }
    if (reference.rfind(kInstanceRefPrefix, 0) == 0) {
        KDInstance* instance = parseInstanceRef(reference);
        return instance ? instance->getCharacter() : nullptr;
    }
    return nullptr;
}
