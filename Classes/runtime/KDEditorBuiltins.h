// KDEditorBuiltins: the built-in operations that talk to the program editor and help debugging: dumps, breakpoints, call counts and dialogs. KDBuiltinTable enters them at start-up.
// Main thread only.
#pragma once
#include <map>
#include <string>

#include "runtime/KDBuiltinTable.h"

class KDEditorBuiltins {
public:
    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();
};
