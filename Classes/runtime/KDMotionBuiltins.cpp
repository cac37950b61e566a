#include "runtime/KDMotionBuiltins.h"

const std::map<std::string, KDBuiltinTable::Builtin>& KDMotionBuiltins::all() {
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {};
    return operations;
}
