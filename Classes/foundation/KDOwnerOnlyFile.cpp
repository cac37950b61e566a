/*
 * Makes sure a file is at a path, giving it owner-only access if it has to be created.
 */
#include "foundation/KDOwnerOnlyFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "foundation/KDFileUtils.h"

bool createOwnerOnlyFile(const std::string& path) {
    if (path.empty()) return false;
    // O_EXCL makes open fail on an existing file, so creation and the test for one are a single
    // step.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return KDFileUtils::isFileExist(path);
}
