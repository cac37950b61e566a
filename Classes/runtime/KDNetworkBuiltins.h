// KDNetworkBuiltins: the built-in operations that exchange files with the server and keep files with the
// project: attachments ("@downloadFile", "@uploadFile"), saved data ("@saveData", "@savedData",
// "@removeData") and the board build ("@runStuduinoMini"). They reach the network through the current
// KDProgramHelper (its slots, reply routing and completions); without a signed-in user downloads and
// uploads use the local attachment store. The open project's ids, document and saving come from
// KDProgramHost. Paths a program names are confined to the project folder, the caches and the
// resources. KDBuiltinTable enters them at start-up. Main thread only.
#pragma once
#include <map>
#include <string>

#include "runtime/KDBuiltinTable.h"

class KDNetworkBuiltins {
public:
    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();
};
