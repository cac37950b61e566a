// KDNetworkBuiltins: the built-in operations that exchange files with the server and keep files with the
// project: attachments ("@downloadFile", "@uploadFile"), saved data ("@saveData", "@savedData",
// "@removeData") and the board build ("@runStuduinoMini"). They reach the network through the current
// KDProgramHelper (its slots, reply routing and completions); without a signed-in user downloads and
// uploads use the local attachment store. Paths a program names are confined to the project folder, the
// caches and the resources. KDBuiltinTable enters them at start-up. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "runtime/KDBuiltinTable.h"

class KDNetworkBuiltins {
public:
    // What the operations need of the open project; the program editor installs it.
    struct ProjectHooks {
        // The open project's id, shared project id and original project id (0 when none).
        std::function<void(int32_t& id, int32_t& sharedId, int32_t& originalId)> projectIds;
        // The project document that a save writes ("project.json").
        std::function<std::string()> documentPath;
        std::function<void()> saveProject;
        // The root folder of a local user; null: the application object's.
        std::function<std::string(const std::string& userName)> userRootDirectory;
    };

    // Every operation of the group by name.
    static const std::map<std::string, KDBuiltinTable::Builtin>& all();
    static ProjectHooks& projectHooks();
};
