// FileUtils: files and folders for the engine and the program. Relative names are looked up in the
// search paths (relative search paths lie below the resource root, which is always searched last);
// absolute paths are used as they are. Whole-file writes are atomic: a temporary file beside the
// target is written, flushed and renamed over it, so a failed write leaves the old file intact.
// The writable path defaults to $XDG_DATA_HOME/kodara/ (else ~/.local/share/kodara/).
// Singleton; destroyInstance() resets it for tests. Failures are return values.
#pragma once
#include <string>
#include <vector>

#include "engine/base/Data.h"

namespace engine {

class FileUtils {
public:
    static FileUtils* getInstance();
    static void destroyInstance();

    // Defaults to the "resources/" folder beside the executable, or the executable's folder without one.
    void setDefaultResourceRootPath(const std::string& path);
    const std::string& getDefaultResourceRootPath() const { return _defaultResourceRootPath; }
    void setSearchPaths(const std::vector<std::string>& searchPaths);
    void addSearchPath(const std::string& path, bool front = false);
    // Full paths ending in "/"; the resource root is the last entry unless listed earlier.
    const std::vector<std::string>& getSearchPaths() const { return _fullSearchPaths; }

    bool isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }
    // The first search path that holds the name (a file or a folder); "" when none does.
    std::string fullPathForFilename(const std::string& filename) const;

    bool isFileExist(const std::string& filename) const;
    bool isDirectoryExist(const std::string& dirPath) const;
    bool createDirectory(const std::string& dirPath);  // with missing parents; true when it exists
    bool removeDirectory(const std::string& dirPath);  // with everything in it
    bool removeFile(const std::string& filepath);
    bool renameFile(const std::string& oldFullPath, const std::string& newFullPath);  // replaces the target
    long getFileSize(const std::string& filepath) const;                              // -1 when missing

    std::string getStringFromFile(const std::string& filename) const;  // "" when unreadable
    Data getDataFromFile(const std::string& filename) const;          // empty when unreadable
    bool writeStringToFile(const std::string& dataStr, const std::string& fullPath);
    bool writeDataToFile(const Data& data, const std::string& fullPath);

    // Always ends in "/". The default folder is created on first use.
    std::string getWritablePath() const;
    void setWritablePath(const std::string& writablePath);

private:
    FileUtils();
    std::string resolve(const std::string& filename) const;  // full path, or the name when not found
    bool writeAtomically(const void* bytes, size_t size, const std::string& fullPath);
    void rebuildSearchPaths();

    std::string _defaultResourceRootPath;
    std::vector<std::string> _searchPaths;      // as given
    std::vector<std::string> _fullSearchPaths;  // resolved against the resource root
    mutable std::string _writablePath;
};

}  // namespace engine
