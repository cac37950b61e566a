#include "app/KDInstanceLock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "foundation/KDFileUtils.h"
#include "platform/PlatformFunctions.h"

namespace {

const char SHOW_REQUEST = 'S';
const char SHOWN_ANSWER = 'K';

// The socket lives in the abstract namespace, so its name fits whatever the folder's path and no
// file is left behind when a copy ends without cleaning up.
socklen_t addressOf(const std::string& folder, sockaddr_un& address) {
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    const std::string name = "kodara-" + PlatformFunctions::sha256Hex(folder.data(), folder.size());
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

bool samePeerUser(int connection) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

}  // namespace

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
    // Without the socket the program runs as well; a second start then only says that it runs.
    _listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    const socklen_t length = addressOf(folder, address);
    if (_listener >= 0 &&
        (::bind(_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(_listener, 4) != 0)) {
        ::close(_listener);
        _listener = -1;
    }
    return true;
}

void KDInstanceLock::release() {
    if (_listener >= 0) ::close(_listener);
    _listener = -1;
    if (_fd < 0) return;
    ::close(_fd);
    _fd = -1;
    _folder.clear();
}

bool KDInstanceLock::askHolderToShow(const std::string& folder, int timeoutMilliseconds) {
    const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0) return false;
    sockaddr_un address;
    const socklen_t length = addressOf(folder, address);
    bool shown = false;
    if (::connect(connection, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::send(connection, &SHOW_REQUEST, 1, MSG_NOSIGNAL) == 1) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
        pollfd waiting{connection, POLLIN, 0};
        int ready;
        do {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            ready = left > 0 ? ::poll(&waiting, 1, int(left)) : 0;
        } while (ready < 0 && errno == EINTR);
        char answer = 0;
        shown = ready == 1 && ::recv(connection, &answer, 1, 0) == 1 && answer == SHOWN_ANSWER;
    }
    ::close(connection);
    return shown;
}

bool KDInstanceLock::takeShowRequest() {
    if (_listener < 0) return false;
    bool asked = false;
    while (true) {
        const int connection = ::accept4(_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // The request may still be on its way: it is read once it is there, or the connection is dropped.
        char request = 0;
        pollfd waiting{connection, POLLIN, 0};
        if (samePeerUser(connection) && ::poll(&waiting, 1, 100) == 1 && ::recv(connection, &request, 1, 0) == 1 &&
            request == SHOW_REQUEST) {
            asked = true;
            ::send(connection, &SHOWN_ANSWER, 1, MSG_NOSIGNAL);
        }
        ::close(connection);
    }
    return asked;
}
