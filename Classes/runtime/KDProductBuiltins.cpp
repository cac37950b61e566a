#include "runtime/KDProductBuiltins.h"

const std::map<std::string, KDBuiltinTable::Builtin>& KDProductBuiltins::all() {
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {};
    return operations;
}
