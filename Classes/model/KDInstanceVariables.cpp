// KDInstance: the instance's variables and the built-in properties that stand for its fields.
#include <nlohmann/json.hpp>

#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDInstancePropertyTable.h"

void KDInstance::registerProperties() { KDInstancePropertyTable::registerProperties(); }

KDVariable* KDInstance::findOrCreateVariable(const std::string& name) {
    auto found = m_variables.find(name);
    if (found != m_variables.end()) return found->second;
    KDVariable* variable = nullptr;
    KDBlock* definition = m_character->findDefinition(variableKey(name, KDVariable::INSTANCE));
    if (definition && definition->type == KDBlockType::VARIABLE && definition->variable) {
        variable = definition->variable->clone();
    } else {
        variable = KDVariable::getPooled();
        variable->reset();
        variable->setName(name, KDVariable::INSTANCE);
        variable->autorelease();
    }
    if (!variable) return nullptr;
    variable->retain();
    m_variables[name] = variable;
    return variable;
}

KDVariable* KDInstance::getVariable(const std::string& name) {
    KDVariable* variable = findOrCreateVariable(name);
    if (!variable) return nullptr;
    if (const KDInstancePropertyTable::Getter* getter = KDInstancePropertyTable::findGetter(name)) {
        (*getter)(this, variable);
        return variable;
    }
    const KDValue* value = variable->finalValue();
    if (value->getType() == KDValue::JSON && (value->getJson().is_array() || value->getJson().is_object())) {
        return variable;
    }
    return variable->clone();
}

KDVariable* KDInstance::setVariable(const std::string& name, KDValue* value) {
    KDVariable* variable = findOrCreateVariable(name);
    if (!variable) return nullptr;
    if (const KDInstancePropertyTable::Setter* setter = KDInstancePropertyTable::findSetter(name)) {
        (*setter)(this, variable, value);
    } else if (value) {
        variable->setJson(value->getJson());
    }
    return variable;
}

std::vector<KDVariable*> KDInstance::getDefinedVariables() const {
    std::vector<KDVariable*> defined;
    for (const KDBlock* definition : m_character->definitions) {
        if (definition->type != KDBlockType::VARIABLE || definition->hideLevel != 0 || !definition->variable) {
            continue;
        }
        auto found = m_variables.find(definition->variable->getName());
        if (found != m_variables.end()) defined.push_back(found->second);
    }
    return defined;
}
