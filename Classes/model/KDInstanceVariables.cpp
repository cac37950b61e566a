// KDInstance: the instance's variables and the built-in properties that stand for its fields.
#include <nlohmann/json.hpp>

#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDInstancePropertyTable.h"

void KDInstance::registerProperties() { KDInstancePropertyTable::registerProperties(); }

namespace {

// The instance's variable of the name, created from the character's definition of it or else empty.
KDVariable* newInstanceVariable(KDCharacter* character, const std::string& name) {
    KDBlock* definition = character->findDefinition(variableKey(name, KDVariable::INSTANCE));
    if (definition && definition->type == KDBlockType::VARIABLE && definition->variable) {
        // The instance gets its own duplicate, so assigning to it leaves the character's
        // definition as it was.
        return definition->variable->duplicate();
    }
    KDVariable* variable = KDVariable::getPooled();
    variable->reset();
    variable->setName(name, KDVariable::INSTANCE);
    return variable;
}

// Tells arrays and objects from plain values; the read functions hand out containers in place and
// copy the rest.
bool holdsContainer(const KDVariable* variable) {
    const KDValue* value = variable->finalValue();
    return value->getType() == KDValue::JSON && (value->getJson().is_array() || value->getJson().is_object());
}

}  // namespace

void KDInstance::indexVariable(const std::string& name, KDVariable* variable) {
    const uint32_t nameIndex = KDVariable::indexOfName(name);
    // Numbers belong to names and not to this instance, so the vector can have gaps: number 5 in a
    // vector of 2 grows it to 6.
    if (nameIndex >= m_variablesByIndex.size()) m_variablesByIndex.resize(nameIndex + 1);
    IndexedVariable& indexed = m_variablesByIndex[nameIndex];
    // setVariableToNumber writes through this pointer without consulting m_variables, so both must
    // lead to the same variable.
    indexed.variable = variable;
    // Before the tables are filled a name cannot be known to be no property.
    indexed.plain = KDInstancePropertyTable::isRegistered() && !KDInstancePropertyTable::findGetter(name) &&
                    !KDInstancePropertyTable::findSetter(name);
}

KDVariable* KDInstance::findOrCreateVariable(const std::string& name) {
    auto found = m_variables.find(name);
    if (found != m_variables.end()) return found->second;
    KDVariable* variable = newInstanceVariable(m_character, name);
    m_variables[name] = variable;
    indexVariable(name, variable);
    return variable;
}

// Every variable that m_variables gains is indexed as it is added (here and in copyVariablesFrom).
KDVariable* KDInstance::createVariableOf(const KDVariable* named) { return findOrCreateVariable(named->getName()); }

// Sets shared when the caller may pass on the instance's own variable: for a property, whose
// getter has just refreshed it, and for a container. Otherwise the caller has to clone, as
// getVariable does.
KDVariable* KDInstance::readVariable(const KDVariable* named, bool& shared) {
    KDVariable* variable = findOrCreateVariable(named);
    if (const KDInstancePropertyTable::Getter* getter = KDInstancePropertyTable::findGetter(named)) {
        (*getter)(this, variable);
        shared = true;
        return variable;
    }
    shared = holdsContainer(variable);
    return variable;
}

// Refreshes a property in the same way but returns the instance's own variable in every case, so a
// change made to the result changes the instance's variable.
KDVariable* KDInstance::readPropertyInPlace(const KDVariable* named) {
    KDVariable* variable = findOrCreateVariable(named);
    if (const KDInstancePropertyTable::Getter* getter = KDInstancePropertyTable::findGetter(named)) {
        (*getter)(this, variable);
    }
    return variable;
}

KDVariable* KDInstance::getVariable(const std::string& name) {
    KDVariable* variable = findOrCreateVariable(name);
    if (!variable) return nullptr;
    if (const KDInstancePropertyTable::Getter* getter = KDInstancePropertyTable::findGetter(name)) {
        (*getter)(this, variable);
        return variable;
    }
    if (holdsContainer(variable)) return variable;
    // A plain value is copied, so a result read as 5 stays 5 when the variable is later set to 6.
    return variable->clone();
}

KDVariable* KDInstance::getVariable(const KDVariable* named) {
    bool shared = false;
    KDVariable* variable = readVariable(named, shared);
    return shared ? variable : variable->clone();
}

// A property's setter takes precedence and runs even for a null value, which the table's number
// setters read as 0. For other names null leaves the variable as it was. The result is the
// instance's own variable, not a copy.
KDVariable* KDInstance::setVariable(const std::string& name, KDValue* value) {
    KDVariable* variable = findOrCreateVariable(name);
    if (!variable) return nullptr;
    if (const KDInstancePropertyTable::Setter* setter = KDInstancePropertyTable::findSetter(name)) {
        (*setter)(this, variable, value);
    } else if (value) {
        variable->setJsonOf(value);
    }
    return variable;
}

// Follows the same rules as the overload by name, but finds the setter through the name's number.
KDVariable* KDInstance::setVariable(const KDVariable* named, KDValue* value) {
    KDVariable* variable = findOrCreateVariable(named);
    if (const KDInstancePropertyTable::Setter* setter = KDInstancePropertyTable::findSetter(named)) {
        (*setter)(this, variable, value);
    } else if (value) {
        variable->setJsonOf(value);
    }
    return variable;
}

// Stores a number without needing a KDValue. Null means that the name has a setter and nothing was
// written, so the caller has to use setVariable.
KDVariable* KDInstance::setVariableToNumber(const KDVariable* named, double number) {
    const uint32_t index = named->getNameIndex();
    // The quick way, for variables known to be no property: one index check and no search by name.
    if (index < m_variablesByIndex.size() && m_variablesByIndex[index].plain) {
        KDVariable* variable = m_variablesByIndex[index].variable;
        variable->setNumber(false, number);
        return variable;
    }
    // Reached also by names that are not indexed yet, were indexed before the tables were filled,
    // or have only a getter; those without a setter are written below.
    if (KDInstancePropertyTable::findSetter(named)) return nullptr;
    KDVariable* variable = findOrCreateVariable(named);
    variable->setNumber(false, number);
    return variable;
}

// Follows the order of the character's definitions and skips hidden ones. A definition whose
// variable this instance has not created yet is left out rather than created, and the pointers are
// the instance's own variables.
std::vector<KDVariable*> KDInstance::getDefinedVariables() const {
    std::vector<KDVariable*> defined;
    for (const KDBlock* definition : m_character->allDefinitions()) {
        if (definition->type != KDBlockType::VARIABLE || definition->hideLevel != 0 || !definition->variable) {
            continue;
        }
        auto found = m_variables.find(definition->variable->getName());
        if (found != m_variables.end()) defined.push_back(found->second);
    }
    return defined;
}
