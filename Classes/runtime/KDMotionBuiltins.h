// KDMotionBuiltins: the built-in operations that move, turn, scale, fade and pose instances, measure the
// stage and the sprite, and test which instances a sprite touches. KDBuiltinTable enters them at start-up.
// The fades and scales over time make their script wait until the engine action tagged with its id ends.
// Main thread only.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "runtime/KDBuiltinTable.h"

class KDValue;

class KDMotionBuiltins {
public:
    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();

    // The argument's number as a stage coordinate: finite numbers beyond the float range saturate, NaN
    // reads as 0.
    static float floatAt(const std::vector<KDValue*>& arguments, size_t position);
};
