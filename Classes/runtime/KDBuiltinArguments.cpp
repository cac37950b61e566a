#include "runtime/KDBuiltinArguments.h"

#include "foundation/KDReferenceText.h"
#include "foundation/KDValue.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "runtime/KDProcessor.h"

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
