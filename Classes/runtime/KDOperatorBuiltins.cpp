#include "runtime/KDOperatorBuiltins.h"

const std::map<std::string, KDBuiltinTable::Builtin>& KDOperatorBuiltins::all() {
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {};
    return operations;
}
