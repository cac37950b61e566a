// KDOperatorBuiltins: the value operations of the block language: joining texts, arithmetic,
// comparison, logic, 32-bit bit operations, rounding and the mathematical functions. They are pure
// functions of their arguments; the arithmetic hands over to KDValue and returns its answer unchanged
// (nothing where the language has none). KDBuiltinTable enters them at start-up. Main thread only.
#pragma once
#include <map>
#include <string>

#include "runtime/KDBuiltinTable.h"

class KDOperatorBuiltins {
public:
    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();
    // The answers on two numbers of the operations that have them (adding, subtracting, multiplying,
    // the four comparisons of order, the smaller and the larger number and the bit operations on two
    // numbers), as those operations give them.
    static const std::map<std::string, KDBuiltinTable::NumberForms>& numberForms();
};
