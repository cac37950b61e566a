#include "runtime/KDBuiltinTable.h"

namespace {

bool registered = false;

}  // namespace

std::map<std::string, KDBuiltinTable::Builtin>& KDBuiltinTable::table() {
    static std::map<std::string, Builtin> builtins;
    return builtins;
}

void KDBuiltinTable::registerBuiltins() {
    if (registered) return;
    registered = true;
}

bool KDBuiltinTable::isRegistered() { return registered; }

const KDBuiltinTable::Builtin* KDBuiltinTable::find(const std::string& name) {
    auto it = table().find(name);
    return it == table().end() ? nullptr : &it->second;
}
