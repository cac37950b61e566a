// KDSoundBuiltins: the built-in operations of sounds and music: sounds by name and index, volumes, notes, drums, rests and the stopwatch. KDBuiltinTable enters them at start-up.
// Main thread only.
#pragma once
#include <map>
#include <string>

#include "runtime/KDBuiltinTable.h"

class KDSoundBuiltins {
public:
    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();
};
