#include "runtime/KDDeviceBuiltins.h"

const std::map<std::string, KDBuiltinTable::Builtin>& KDDeviceBuiltins::all() {
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {};
    return operations;
}
