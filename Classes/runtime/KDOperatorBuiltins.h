// KDOperatorBuiltins: the built-in operations of joining texts, arithmetic, comparison, logic, bit operations, rounding and mathematical functions. KDBuiltinTable enters them at start-up.
// Main thread only.
#pragma once
#include <map>
#include <string>

#include "runtime/KDBuiltinTable.h"

class KDOperatorBuiltins {
public:
    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();
};
