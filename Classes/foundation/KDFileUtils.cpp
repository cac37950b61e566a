/*
 * Wraps file and folder operations so that failures come back as false or an empty result, using
 * error codes for the filesystem calls. Whole-file writes go through the engine, while copies are
 * built in a temporary file beside the destination and renamed over it. Resource trees are copied
 * by recursion on top of these helpers.
 */
#include "foundation/KDFileUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/platform/FileUtils.h"

namespace fs = std::filesystem;

namespace {

// A fresh temporary file beside the path, opened for writing; fills temporaryPath.
int openTemporaryBeside(const std::string& path, std::string& temporaryPath) {
    // The temporary file shares the destination's folder because rename replaces a file in one
    // step only within a single filesystem. mkstemp overwrites the X characters with the name it
    // chose and creates the file; the caller must close the descriptor and rename or delete the
    // file.
    std::string pattern = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(&pattern[0]);
    if (fd >= 0) temporaryPath = pattern;
    return fd;
}

}  // namespace

std::string KDFileUtils::resourcePath(const std::string& name) {
    return engine::FileUtils::getInstance()->getSearchPaths().front() + name;
}

bool KDFileUtils::isFileExist(const std::string& path) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

bool KDFileUtils::isDirectoryExist(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

bool KDFileUtils::createDirectory(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    fs::create_directories(path, error);
    // The answer comes from looking at the path afterwards, so a folder that already existed
    // counts as success.
    return isDirectoryExist(path);
}

bool KDFileUtils::readFile(const std::string& path, std::string& contents) {
    if (!isFileExist(path)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return false;
    // Assigned only after a complete read, so a failed call leaves the caller's string as it was.
    contents = bytes.str();
    return true;
}

std::string KDFileUtils::getStringFromFile(const std::string& path) {
    std::string contents;
    // The result is ignored, so an unreadable file and an empty one both give an empty string; use
    // readFile to tell them apart.
    readFile(path, contents);
    return contents;
}

bool KDFileUtils::writeFileAtomically(const std::string& path, const void* data, size_t size) {
    if (path.empty() || isDirectoryExist(path)) return false;
    engine::Data bytes(static_cast<const unsigned char*>(data), size);
    return engine::FileUtils::getInstance()->writeDataToFile(bytes, path);
}

bool KDFileUtils::writeStringAtomically(const std::string& path, const std::string& text) {
    if (path.empty() || isDirectoryExist(path)) {
        // Sets errno for refusals made before any system call, so a caller can report a reason.
        errno = path.empty() ? ENOENT : EISDIR;
        return false;
    }
    return engine::FileUtils::getInstance()->writeStringToFile(text, path);
}

void KDFileUtils::removeStaleTemporaryFiles(const std::string& path) {
    fs::path target(path);
    const std::string name = target.filename().string();
    if (name.empty()) return;
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    const std::string suffix = ".tmp-XXXXXX";
    for (const std::string& entry : listDirectory(folder)) {
        for (const std::string& prefix : {"." + name, name}) {
            // Matches by exact length, name and ".tmp-": for "a.json", both "a.json.tmp-Ab12Cd"
            // and ".a.json.tmp-Ab12Cd" qualify. The six last characters may be anything, so this
            // must not run while a write or copy to the same path is under way.
            if (entry.size() != prefix.size() + suffix.size() || entry.compare(0, prefix.size(), prefix) != 0 ||
                entry.compare(prefix.size(), 5, ".tmp-") != 0) {
                continue;
            }
            std::error_code error;
            if (fs::is_regular_file(folder + "/" + entry, error)) fs::remove(folder + "/" + entry, error);
        }
    }
}

std::vector<std::string> KDFileUtils::listDirectory(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    // Directory iteration has no defined order; sorting makes the result repeatable. A folder that
    // cannot be opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

bool KDFileUtils::copyFile(const std::string& source, const std::string& destination) {
    if (!isFileExist(source) || isDirectoryExist(destination)) return false;
    std::string temporaryPath;
    int fd = openTemporaryBeside(destination, temporaryPath);
    if (fd < 0) return false;
    ::close(fd);
    std::error_code error;
    // Overwriting has to be allowed because mkstemp has already created the temporary file, empty.
    bool copied = fs::copy_file(source, temporaryPath, fs::copy_options::overwrite_existing, error);
    if (copied) {
        int sync = ::open(temporaryPath.c_str(), O_RDONLY);
        // The data is flushed before the rename, so that a crash does not leave the destination
        // name pointing at incomplete contents.
        copied = sync >= 0 && ::fsync(sync) == 0;
        if (sync >= 0) ::close(sync);
    }
    if (!copied || ::rename(temporaryPath.c_str(), destination.c_str()) != 0) {
        ::unlink(temporaryPath.c_str());
        return false;
    }
    return true;
}

bool KDFileUtils::removePath(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    fs::remove_all(path, error);
    // A path that was already missing counts as removed. symlink_status looks at a link itself, so
    // a dangling link still counts as present.
    return !error && !fs::exists(fs::symlink_status(path, error));
}

bool KDFileUtils::copyResourceTree(const std::string& name, const std::string& destination) {
    std::string source = resourcePath(name);
    if (!isDirectoryExist(source)) {
        if (!isFileExist(source)) return false;
        copyFile(source, destination);
        return isFileExist(destination);
    }
    createDirectory(destination);
    for (const std::string& entry : listDirectory(source)) {
        // Passes the name relative to the resource root, since each level calls resourcePath
        // again.
        copyResourceTree(name + "/" + entry, destination + "/" + entry);
    }
    return true;
}
