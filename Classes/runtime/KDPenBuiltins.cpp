#include "runtime/KDPenBuiltins.h"

const std::map<std::string, KDBuiltinTable::Builtin>& KDPenBuiltins::all() {
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {};
    return operations;
}
