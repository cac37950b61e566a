// KDNetworkBuiltins: the built-in operations that talk to the server: attachments, saved data and builds. KDBuiltinTable enters them at start-up.
// Main thread only.
#pragma once
#include <map>
#include <string>

#include "runtime/KDBuiltinTable.h"

class KDNetworkBuiltins {
public:
    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();
};
