// The user archive of the user list: the entries a backup packs, writing the archive, and installing a
// downloaded one as a new local user.
#include <deque>
#include <string>
#include <vector>

#include "foundation/KDAppContext.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDPathUtils.h"
#include "foundation/KDTimeUtils.h"
#include "platform/PlatformFunctions.h"
#include "scenes/WelcomeExistingPlayerScene.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDZip.h"

namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void WelcomeExistingPlayerScene::collectBackupFiles(const std::string& root, std::vector<std::string>& paths,
                                                    bool metadataOnly) {
    if (!metadataOnly) {
        paths.push_back(".");
        return;
    }
    std::deque<std::string> queue{"."};
    while (!queue.empty()) {
        const std::string relative = queue.front();
        queue.pop_front();
        const std::string full = root + "/" + relative;
        if (!KDFileUtils::isDirectoryExist(full)) {
            paths.push_back(relative);
            continue;
        }
        for (const std::string& name : PlatformFunctions::listDirectory(full)) {
            if (name == "voice.json") continue;
            const std::string child = full + "/" + name;
            if (KDFileUtils::isDirectoryExist(child)) {
                queue.push_back(relative + "/" + name);
            } else if ((endsWith(name, ".json") || endsWith(name, ".db")) && KDFileUtils::isFileExist(child)) {
                paths.push_back(relative + "/" + name);
            }
        }
    }
}

std::string WelcomeExistingPlayerScene::writeUserArchive(const std::string& name, bool metadataOnly) {
    const std::string root = KDSession::get().getUserRootDirectory(name);
    const std::string caches = PlatformFunctions::cachesDirectory();
    if (root.empty() || caches.empty() || !KDFileUtils::isDirectoryExist(root)) return "";
    const std::string archive = caches + makeDateStamp() + ".makuvouser";
    std::vector<std::string> paths;
    collectBackupFiles(root, paths, metadataOnly);
    // A file that cannot be added is logged and left out; the archive still travels.
    KDZip::zip(archive, root, paths);
    return KDFileUtils::isFileExist(archive) ? archive : "";
}

bool WelcomeExistingPlayerScene::installUserArchive(const std::string& nickname, const std::string& archivePath,
                                                    std::string* installedName) {
    const std::string folderName = makeSafeFileName(nickname);
    if (nickname.empty() || nickname == "." || nickname == ".." || !KDUser::isUsableName(folderName)) {
        KDLog("installUserArchive: refused the nickname as a folder name");
        return false;
    }
    const std::string parent = KDAppContext::get().usersDirectory;
    if (parent.empty()) return false;
    // A user of the name lives here already: the download becomes a second user, named by the time, and
    // a second install within the same second gets "-2", "-3", ...
    std::string stamp;
    const uint64_t written = KDZip::unzipAsNewFolder(
        archivePath, parent,
        [&](int attempt) {
            if (attempt == 0) return folderName;
            if (stamp.empty()) stamp = makeDateStamp();
            return attempt == 1 ? folderName + stamp : folderName + stamp + "-" + std::to_string(attempt);
        },
        installedName);
    KDLog("installUserArchive: %llu bytes", static_cast<unsigned long long>(written));
    return written > 0;
}
