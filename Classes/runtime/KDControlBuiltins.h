// KDControlBuiltins: the built-in operations that steer scripts and the project rather than compute
// values: speech balloons and questions, messages with and without waiting, clones, counting
// instances, leaving the stage, stopping scripts, starting and stopping the project, opening another project,
// the script's own progress and the lesson's stars.
// KDBuiltinTable enters them at start-up.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "runtime/KDBuiltinTable.h"

class KDProcessor;

class KDControlBuiltins {
public:
    // Every control operation by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();

    // The open program editor installs this to open another project ("@openProject"): the project id of
    // the reference (never 0), the shared project id its third part names (0 without one) and the
    // calling script, which the editor may make wait for the user's answer. Unset: nothing opens.
    static std::function<void(int32_t id, int32_t sharedProjectId, KDProcessor* script)> openProjectHandler;
};
