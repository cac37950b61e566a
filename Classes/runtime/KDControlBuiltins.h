// KDControlBuiltins: the built-in operations that steer scripts and the project rather than compute
// values: speech balloons and questions, messages with and without waiting, clones, counting
// instances, leaving the stage, stopping scripts, starting and stopping the project, opening another project,
// the script's own progress and the lesson's stars.
// KDBuiltinTable enters them at start-up.
// Main thread only.
#pragma once
#include <map>
#include <string>

#include "runtime/KDBuiltinTable.h"

class KDControlBuiltins {
public:
    // Every control operation by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();
};
