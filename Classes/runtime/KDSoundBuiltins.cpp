#include "runtime/KDSoundBuiltins.h"

const std::map<std::string, KDBuiltinTable::Builtin>& KDSoundBuiltins::all() {
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {};
    return operations;
}
