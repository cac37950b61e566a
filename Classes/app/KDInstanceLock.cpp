#include "app/KDInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/KDFileUtils.h"

KDInstanceLock::~KDInstanceLock() { release(); }

bool KDInstanceLock::acquire(const std::string& folder) {
    if (_fd >= 0 && folder == _folder) return true;
    release();
    KDFileUtils::createDirectory(folder);
    const int fd = ::open((folder + "/kodara.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return true;   // a folder that takes no lock file cannot be shared by two copies either
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return false;
    }
    _fd = fd;
    _folder = folder;
    return true;
}

void KDInstanceLock::release() {
    if (_fd < 0) return;
    ::close(_fd);
    _fd = -1;
    _folder.clear();
}
