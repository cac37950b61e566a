#include "model/KDInstancePropertyTable.h"

namespace {

bool registered = false;

}  // namespace

std::map<std::string, KDInstancePropertyTable::Getter>& KDInstancePropertyTable::getters() {
    static std::map<std::string, Getter> table;
    return table;
}

std::map<std::string, KDInstancePropertyTable::Setter>& KDInstancePropertyTable::setters() {
    static std::map<std::string, Setter> table;
    return table;
}

void KDInstancePropertyTable::registerProperties() {
    if (registered) return;
    registered = true;
}

bool KDInstancePropertyTable::isRegistered() { return registered; }

const KDInstancePropertyTable::Getter* KDInstancePropertyTable::findGetter(const std::string& name) {
    auto it = getters().find(name);
    return it == getters().end() ? nullptr : &it->second;
}

const KDInstancePropertyTable::Setter* KDInstancePropertyTable::findSetter(const std::string& name) {
    auto it = setters().find(name);
    return it == setters().end() ? nullptr : &it->second;
}
