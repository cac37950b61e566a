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

KDValue* KDBuiltinArguments::number(Frame* frame, double value) { return empty(frame)->setNumber(false, value); }

KDValue* KDBuiltinArguments::boolean(Frame* frame, bool value) { return number(frame, value ? 1 : 0); }

KDValue* KDBuiltinArguments::text(Frame* frame, const std::string& value) { return empty(frame)->setString(value); }

KDValue* KDBuiltinArguments::json(Frame* frame, const nlohmann::json& json) { return empty(frame)->setJson(json); }

KDValue* KDBuiltinArguments::value(Frame* frame, const KDValue* original) {
    if (!frame) return original->clone();
    KDValue* copy = original->duplicate();
    frame->adoptResult(copy);
    return copy;
}

void KDBuiltinArguments::Releaser::operator()(KDValue* value) const { value->release(); }

KDBuiltinArguments::OwnedValue KDBuiltinArguments::scratchValue() {
    KDValue* value = KDValue::getPooled();
    value->reset();
    return OwnedValue(value);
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
