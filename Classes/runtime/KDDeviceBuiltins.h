// KDDeviceBuiltins: the built-in operations of the device and media: camera, pickers, images, movies, tilt, battery and brightness. KDBuiltinTable enters them at start-up.
// Main thread only.
#pragma once
#include <map>
#include <string>

#include "runtime/KDBuiltinTable.h"

class KDDeviceBuiltins {
public:
    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();
};
