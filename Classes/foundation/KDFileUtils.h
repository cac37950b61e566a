// KDFileUtils: the program's own file layer over std::filesystem and the engine's file utilities: tests
// for files and folders, whole-file reads, atomic writes (temporary file beside the target, flushed,
// renamed over it), sorted listings, copies and removal, and the paths of shipped resources.
// Static functions, safe on worker threads; a failure is a false or empty result, never an exception.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

class KDFileUtils {
public:
    // The name ("custom/settings.json", "text/...") below the engine's first search path.
    static std::string resourcePath(const std::string& name);

    static bool isFileExist(const std::string& path);        // a file that is not a folder
    static bool isDirectoryExist(const std::string& path);
    static bool createDirectory(const std::string& path);    // with its parents; true when it exists after
    static bool readFile(const std::string& path, std::string& contents);
    static std::string getStringFromFile(const std::string& path);  // "" when unreadable

    // Writes the bytes to a temporary file beside the path, flushes it to disk and renames it over the
    // path; on any failure the old file stays as it was. writeStringAtomically leaves errno saying why.
    static bool writeFileAtomically(const std::string& path, const void* data, size_t size);
    static bool writeStringAtomically(const std::string& path, const std::string& text);

    // Removes what an atomic write of the file left beside it when it was cut short between writing its
    // temporary file and the rename (".<name>.tmp-XXXXXX" and "<name>.tmp-XXXXXX"). Only for a file no
    // write is under way to.
    static void removeStaleTemporaryFiles(const std::string& path);

    // Names of the folder's files and folders, without "." and "..", in byte order; empty when the
    // folder cannot be read.
    static std::vector<std::string> listDirectory(const std::string& folder);
    // Copies an existing file over the destination (atomically); false when the source is no file.
    static bool copyFile(const std::string& source, const std::string& destination);
    // Removes a folder with its content, or a file; true when nothing is left at the path.
    static bool removePath(const std::string& path);
    // Copies the resource file or folder tree named relative to the first search path to the
    // destination; false when the resource does not exist.
    static bool copyResourceTree(const std::string& name, const std::string& destination);
};
