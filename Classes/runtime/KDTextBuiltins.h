// KDTextBuiltins: the built-in operations on texts and encoders, the clock and frame rate, the simulated
// key press, and queries of the project, the user and the platform. KDBuiltinTable enters them at
// start-up. The open project's facts come from KDProgramHost, the user's name from KDSession and the
// device id from KDAppContext; without them the answers are empty. Main thread only.
#pragma once
#include <map>
#include <string>

#include "runtime/KDBuiltinTable.h"

class KDTextBuiltins {
public:
    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();
    // The answer on two numbers of the random number, as the operation gives it (KDBuiltinTable).
    static const std::map<std::string, KDBuiltinTable::NumberForms>& numberForms();
};
