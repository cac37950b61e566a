// FuzzStore: the project store of the reply harnesses' user: a content catalogue of the user's own
// works and the shared works, and the user's project manager. Header-only, for harnesses of the store
// layer and above; one per process.
#pragma once
#include <string>

#include "foundation/Settings.h"
#include "fuzz/FuzzReplies.h"
#include "store/KDProjectManager.h"

namespace fuzz_support {

inline KDProjectManager* projectManager() {
    static KDProjectManager* manager = [] {
        KDUser* user = replyContext().user;
        writeFile(scratchFolder() + "/documents/contents.json", R"([
{"name":"projects","type":"MINE","title":{"en":"Mine","ja":"Mine"},"unzip":[]},
{"name":"works","type":"SHARED","title":{"en":"Works","ja":"Works"},"unzip":[]}])");
        Settings::getInstance()->loadContents();
        KDProjectManager* made = KDProjectManager::forUser(user);
        require(made != nullptr, "the user has a project manager");
        return made;
    }();
    return manager;
}

}  // namespace fuzz_support
