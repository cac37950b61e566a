/*
 * Finds files by trying a list of folders in order, and reads, replaces and removes files and
 * folders. The search list is rebuilt whenever the resource root or the given paths change, and
 * lookups only read it. Reading goes through resolve() and so accepts relative names, while
 * creating, writing, renaming and deleting take the path exactly as given. Both write functions
 * end in writeAtomically().
 */
#include "engine/platform/FileUtils.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <memory>

#include "engine/base/Log.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

std::unique_ptr<FileUtils>& instanceSlot() {
    static std::unique_ptr<FileUtils> instance;
    return instance;
}

// Leaves an empty path empty, so "" does not turn into the file system root "/".
std::string withTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// Follows the kernel's link to the running binary, so the result does not depend on the working
// directory: /opt/app/bin/game gives /opt/app/bin/. Only when the link cannot be read is the
// working directory used.
std::string executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    return withTrailingSlash(exe.parent_path().string());
}

// Takes only absolute folders: a relative XDG_DATA_HOME counts as unset, then HOME and the user's
// password entry are tried, with /tmp as the last resort.
std::string defaultWritablePath() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') return withTrailingSlash(dataHome) + "kodara/";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return "/tmp/kodara/";
    return withTrailingSlash(home) + ".local/share/kodara/";
}

// write() may take fewer bytes than asked, so the loop goes on where it stopped: 10 bytes with 4
// taken leaves 6 from offset 4. A call interrupted by a signal is repeated.
bool writeAll(int fd, const void* bytes, size_t size) {
    const char* cursor = static_cast<const char*>(bytes);
    while (size > 0) {
        ssize_t written = ::write(fd, cursor, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        cursor += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Flushes the folder entry so that a rename survives a power loss. Errors are ignored, since the
// target has already been replaced by then.
void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

FileUtils* FileUtils::getInstance() {
    auto& slot = instanceSlot();
    if (!slot) slot.reset(new FileUtils());
    return slot.get();
}

void FileUtils::destroyInstance() { instanceSlot().reset(); }

FileUtils::FileUtils() {
    std::string folder = executableFolder();
    std::error_code ec;
    _defaultResourceRootPath = fs::is_directory(folder + "resources", ec) ? folder + "resources/" : folder;
    rebuildSearchPaths();
}

void FileUtils::setDefaultResourceRootPath(const std::string& path) {
    _defaultResourceRootPath = withTrailingSlash(path);
    rebuildSearchPaths();
}

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths) {
    _searchPaths = searchPaths;
    rebuildSearchPaths();
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    if (front) _searchPaths.insert(_searchPaths.begin(), path);
    else _searchPaths.push_back(path);
    rebuildSearchPaths();
}

// Must run after each change of the root or _searchPaths. With the root /app/res/, "hd" gives
// /app/res/hd/ followed by /app/res/. An empty search path resolves to the root itself and counts
// as listing it.
void FileUtils::rebuildSearchPaths() {
    _fullSearchPaths.clear();
    bool hasRoot = false;
    for (const std::string& path : _searchPaths) {
        std::string full = withTrailingSlash(isAbsolutePath(path) ? path : _defaultResourceRootPath + path);
        if (full == _defaultResourceRootPath) hasRoot = true;
        _fullSearchPaths.push_back(full);
    }
    if (!hasRoot) _fullSearchPaths.push_back(_defaultResourceRootPath);
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return "";
    // An absolute name is returned without checking that it exists, unlike a relative one.
    if (isAbsolutePath(filename)) return filename;
    std::error_code ec;
    for (const std::string& searchPath : _fullSearchPaths) {
        std::string candidate = searchPath + filename;
        if (fs::exists(candidate, ec)) return candidate;
    }
    return "";
}

// Falling back to the bare name means it is then tried against the working directory.
std::string FileUtils::resolve(const std::string& filename) const {
    std::string full = fullPathForFilename(filename);
    return full.empty() ? filename : full;
}

bool FileUtils::isFileExist(const std::string& filename) const {
    if (filename.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(resolve(filename), ec);
}

bool FileUtils::isDirectoryExist(const std::string& dirPath) const {
    if (dirPath.empty()) return false;
    std::error_code ec;
    return fs::is_directory(resolve(dirPath), ec);
}

bool FileUtils::createDirectory(const std::string& dirPath) {
    if (dirPath.empty()) return false;
    std::error_code ec;
    fs::create_directories(dirPath, ec);
    // This check decides the result, because create_directories also reports false for a folder
    // that already exists.
    return fs::is_directory(dirPath, ec);
}

bool FileUtils::removeDirectory(const std::string& dirPath) {
    std::error_code ec;
    if (dirPath.empty() || !fs::is_directory(dirPath, ec)) return false;
    fs::remove_all(dirPath, ec);
    return !ec && !fs::exists(dirPath, ec);
}

bool FileUtils::removeFile(const std::string& filepath) {
    std::error_code ec;
    // fs::remove would also delete an empty folder, so folders are turned away first.
    if (filepath.empty() || fs::is_directory(filepath, ec)) return false;
    return fs::remove(filepath, ec) && !ec;
}

bool FileUtils::renameFile(const std::string& oldFullPath, const std::string& newFullPath) {
    if (oldFullPath.empty() || newFullPath.empty()) return false;
    if (std::rename(oldFullPath.c_str(), newFullPath.c_str()) != 0) {
        log("FileUtils: cannot rename %s to %s: %s", oldFullPath.c_str(), newFullPath.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

long FileUtils::getFileSize(const std::string& filepath) const {
    if (filepath.empty()) return -1;
    std::error_code ec;
    std::string full = resolve(filepath);
    if (!fs::is_regular_file(full, ec)) return -1;
    auto size = fs::file_size(full, ec);
    return ec ? -1 : static_cast<long>(size);
}

// The length is passed on, so zero bytes inside the file are kept. An empty file and an unreadable
// one both give "".
std::string FileUtils::getStringFromFile(const std::string& filename) const {
    Data data = getDataFromFile(filename);
    if (data.isNull()) return "";
    return std::string(reinterpret_cast<const char*>(data.getBytes()), data.getSize());
}

Data FileUtils::getDataFromFile(const std::string& filename) const {
    Data data;
    if (!isFileExist(filename)) return data;
    std::ifstream in(resolve(filename), std::ios::binary);
    if (!in) return data;
    // Whole buffers at a time: a character iterator costs a call per byte in unoptimised builds.
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return data;
    const std::string text = bytes.str();
    data.copy(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return data;
}

bool FileUtils::writeStringToFile(const std::string& dataStr, const std::string& fullPath) {
    return writeAtomically(dataStr.data(), dataStr.size(), fullPath);
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath) {
    return writeAtomically(data.getBytes(), data.getSize(), fullPath);
}

// Creates no folders, so a missing one makes the write fail. On failure errno holds the reason,
// saved before later calls can change it.
bool FileUtils::writeAtomically(const void* bytes, size_t size, const std::string& fullPath) {
    if (fullPath.empty() || fullPath.back() == '/') return false;
    fs::path target(fullPath);
    std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    // rename() works only within one file system, so the temporary file sits beside its target:
    // /data/a.txt is first written as /data/.a.txt.tmp- plus six characters from mkstemp.
    std::string pattern = folder + "/." + target.filename().string() + ".tmp-XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const int reason = errno;
        log("FileUtils: cannot write %s: %s", fullPath.c_str(), std::strerror(reason));
        errno = reason;
        return false;
    }
    struct stat existing {};
    // mkstemp gives access to the owner only, so the replaced file's permission bits are copied,
    // or 0644 is set for a new file.
    mode_t mode = ::stat(fullPath.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    // The content must reach the disk before the rename, or a crash could leave the target name on
    // a partial file.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes, size) && ::fsync(fd) == 0;
    int reason = ok ? 0 : errno;
    // close() can still report a write error; an earlier reason is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    if (ok && std::rename(temporary.data(), fullPath.c_str()) == 0) {
        syncFolder(folder);
        return true;
    }
    if (ok) reason = errno;
    log("FileUtils: cannot write %s: %s", fullPath.c_str(), std::strerror(reason));
    ::unlink(temporary.data());
    errno = reason;
    return false;
}

// The default is worked out once and cached. Setting an empty path clears the cache, so the next
// call returns to the default.
std::string FileUtils::getWritablePath() const {
    if (_writablePath.empty()) {
        _writablePath = defaultWritablePath();
        std::error_code ec;
        fs::create_directories(_writablePath, ec);
    }
    return _writablePath;
}

void FileUtils::setWritablePath(const std::string& writablePath) { _writablePath = withTrailingSlash(writablePath); }

}  // namespace engine
