#include "runtime/KDVariableBuiltins.h"

const std::map<std::string, KDBuiltinTable::Builtin>& KDVariableBuiltins::all() {
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {};
    return operations;
}
