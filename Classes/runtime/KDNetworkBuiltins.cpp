#include "runtime/KDNetworkBuiltins.h"

const std::map<std::string, KDBuiltinTable::Builtin>& KDNetworkBuiltins::all() {
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {};
    return operations;
}
