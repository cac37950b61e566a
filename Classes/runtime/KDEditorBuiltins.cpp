#include "runtime/KDEditorBuiltins.h"

const std::map<std::string, KDBuiltinTable::Builtin>& KDEditorBuiltins::all() {
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {};
    return operations;
}
