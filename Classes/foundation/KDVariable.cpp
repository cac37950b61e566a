/*
 * Takes variables from a pool of their own, names and copies them, and turns names into project
 * keys and back. A recycled variable still carries its former names, so the helpers here reset its
 * content and then name it through setName or copyVariable before handing it out. Both keep one
 * rule: the stored index is either kNoIndex or the number of the stored name.
 */
#include "foundation/KDVariable.h"

#include <unordered_map>

#include "foundation/I18N.h"

namespace {

KDObjectPool<KDVariable>& variablePool() {
    static KDObjectPool<KDVariable> pool;
    return pool;
}

// A recycled variable usually carries the name already: the text is written only when it differs.
void assignName(std::string& to, const std::string& from) {
    if (to.size() != from.size() || to != from) to = from;
}

KDVariable* freshVariable() {
    KDVariable* variable = KDVariable::getPooled();
    variable->reset();
    return variable;
}

}  // namespace

KDVariable* KDVariable::getPooled() { return variablePool().take(); }

size_t KDVariable::pooledCount() { return variablePool().idleCount(); }

const char* KDVariable::getClassName() const { return "KDVariable"; }

bool KDVariable::recycle() {
    // The content is let go of first, so that an idle variable keeps no target alive.
    releaseContent();
    return variablePool().put(this);
}

KDVariable* KDVariable::clone() const {
    KDVariable* copy = duplicate();
    copy->autorelease();
    return copy;
}

KDVariable* KDVariable::duplicate() const {
    KDVariable* copy = freshVariable();
    // copyContent does not release what the copy held, so it needs the reset variable from
    // freshVariable.
    copy->copyContent(this);
    copy->copyVariable(this);
    return copy;
}

uint32_t KDVariable::indexOfName(const std::string& name) {
    // Never destroyed: variables may still be asked for their number while the program ends.
    static auto* indexes = new std::unordered_map<std::string, uint32_t>();
    auto found = indexes->find(name);
    if (found != indexes->end()) return found->second;
    // The size before the insertion is the next free number: the first name gets 0, the second 1.
    // Removing an entry would make numbers repeat.
    uint32_t index = static_cast<uint32_t>(indexes->size());
    indexes->emplace(name, index);
    return index;
}

bool KDVariable::setName(const std::string& name, Kind kind) {
    // Passing the stored name itself keeps its number; another text drops it until getNameIndex
    // looks it up again.
    if (&name != &_name) {
        _name = name;
        _nameIndex = kNoIndex;
    }
    _displayName = _name;
    _kind = kind;
    _persistent = false;
    return true;
}

bool KDVariable::copyVariable(const KDVariable* other) {
    if (!other) return false;
    if (other != this) {
        // Names with the same number are the same name.
        const uint32_t index = other->getNameIndex();
        if (_nameIndex != index) {
            assignName(_name, other->_name);
            _nameIndex = index;
        }
        assignName(_displayName, other->_displayName);
    }
    _kind = other->_kind;
    _persistent = other->_persistent;
    return true;
}

KDVariable* makeArgumentVariable(int32_t argumentNumber) {
    KDVariable* variable = freshVariable();
    variable->setName(translate("Argument") + std::to_string(argumentNumber), KDVariable::LOCAL);
    variable->autorelease();
    return variable;
}

std::string variableKey(const std::string& name, int32_t kind) {
    if (kind == KDVariable::INSTANCE) return "$" + name;
    if (kind == KDVariable::LOCAL) return "$_" + name;
    return std::string();
}

bool isVariableKey(const std::string& text) { return !text.empty() && text[0] == '$'; }

bool isLocalVariableKey(const std::string& text) { return text.size() >= 2 && text[0] == '$' && text[1] == '_'; }

KDVariable* variableFromKey(const std::string& key) {
    KDVariable* variable = freshVariable();
    if (isLocalVariableKey(key)) {
        variable->setName(key.substr(2), KDVariable::LOCAL);
    } else {
        // Drops the one-character prefix: "$score" gives "score". On an empty key substr(1) would
        // throw, hence the check.
        variable->setName(key.empty() ? std::string() : key.substr(1), KDVariable::INSTANCE);
    }
    variable->autorelease();
    return variable;
}
