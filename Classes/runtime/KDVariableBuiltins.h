// KDVariableBuiltins: the built-in operations on variables, lists and dictionaries: setting, adding to
// and parsing into variables, building lists and dictionaries, reading and writing along key paths,
// counting, appending, removing, shuffling, joining and sorting, and reading another sprite's variables.
// Operations that change a list or dictionary change the argument's final value (an instance variable
// holding one reaches them as the variable itself). KDBuiltinTable enters them at start-up.
// Main thread only.
#pragma once
#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "runtime/KDBuiltinTable.h"

class KDVariableBuiltins {
public:
    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();
    // Setting a variable and adding to it on their two arguments as they stand (KDBuiltinTable).
    static const std::map<std::string, KDBuiltinTable::OnTwoValues>& twoValueForms();

    // The orders "asc" and "desc" of list elements: numbers by value before strings by their bytes,
    // any other elements after both by their compact serialisations. Descending is the exact reverse.
    static bool compareValuesAscending(const nlohmann::json& a, const nlohmann::json& b);
    static bool compareValuesDescending(const nlohmann::json& a, const nlohmann::json& b);
};
