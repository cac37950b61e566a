// KDZip::unzipAsNewFolder: a whole archive becomes a new folder, claimed under a free name and renamed
// into place only when every entry was written.
#include "store/KDZip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"

namespace {

constexpr int kMaxAttempts = 100;

}  // namespace

uint64_t KDZip::unzipAsNewFolder(const std::string& archivePath, const std::string& parent,
                                 const std::function<std::string(int attempt)>& nameFor, std::string* placedName) {
    if (!nameFor) return 0;
    return unzipWhole(archivePath, parent, 0, [&](const std::string& staging) {
        for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
            const std::string name = nameFor(attempt);
            if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
            const std::string target = parent + "/" + name;
            // Making the folder claims the name, even against another install at the same moment; the
            // rename then replaces that empty folder with the unpacked one.
            if (::mkdir(target.c_str(), 0755) != 0) {
                if (errno == EEXIST) continue;
                KDLog("KDZip::unzipAsNewFolder: cannot make %s (%s)", target.c_str(), std::strerror(errno));
                return false;
            }
            if (std::rename(staging.c_str(), target.c_str()) != 0) {
                KDLog("KDZip::unzipAsNewFolder: cannot place %s (%s)", target.c_str(), std::strerror(errno));
                ::rmdir(target.c_str());
                return false;
            }
            if (placedName) *placedName = name;
            return true;
        }
        KDLog("KDZip::unzipAsNewFolder: no free name in %s", parent.c_str());
        return false;
    });
}
