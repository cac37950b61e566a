#include "runtime/KDTextBuiltins.h"

const std::map<std::string, KDBuiltinTable::Builtin>& KDTextBuiltins::all() {
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {};
    return operations;
}
