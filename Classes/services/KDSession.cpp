/*
 * Holds the pointer to the session in use and builds the folder paths of the users. While nothing
 * is installed, get hands out a plain session without a user, so callers always receive a valid
 * reference.
 */
#include "services/KDSession.h"

#include "foundation/KDAppContext.h"
#include "foundation/KDPathUtils.h"

namespace {

KDSession& emptySession() {
    static KDSession session;
    return session;
}

KDSession* installed = nullptr;

}  // namespace

KDSession::~KDSession() { uninstall(); }

KDSession& KDSession::get() { return installed ? *installed : emptySession(); }

void KDSession::install(KDSession* session) { installed = session; }

void KDSession::uninstall() {
    // Another session may have been installed since, and that one must stay.
    if (installed == this) installed = nullptr;
}

// The check reads the forbidden texts from a resource file: its answers are kept.
bool KDSession::isSafeUserName(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(_safeNamesMutex);
        auto it = _safeNames.find(name);
        if (it != _safeNames.end()) return it->second;
    }
    // The check runs without the lock, so a slow file read holds up no other thread; two threads
    // may then check the same name, and the later result overwrites the earlier.
    const bool safe = isSafePathName(name);
    std::lock_guard<std::mutex> lock(_safeNamesMutex);
    _safeNames[name] = safe;
    return safe;
}

std::string KDSession::getUserRootDirectory(const std::string& name) {
    if (!isSafeUserName(name)) return "";
    return KDAppContext::get().usersDirectory + "/" + name;
}

std::string KDSession::getUserDirectory(const std::string& name) {
    std::string user = name.empty() ? getUsername() : name;
    if (user.empty()) return KDAppContext::get().userDataDirectory;
    std::string root = getUserRootDirectory(user);
    return root.empty() ? "" : root + "/userdata";
}
