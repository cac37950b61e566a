// KDTextBuiltins: the built-in operations on texts and encoders, the clock and frame rate, and queries of the project and the user. KDBuiltinTable enters them at start-up.
// Main thread only.
#pragma once
#include <map>
#include <string>

#include "runtime/KDBuiltinTable.h"

class KDTextBuiltins {
public:
    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();
};
