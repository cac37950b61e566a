/*
 * Packs files and folders into zip archives and unpacks archives so that what is written stays
 * below the destination. Unpacking passes over the entries twice: a survey checks counts, sizes
 * and duplicate targets before anything is written, then the unpacking saves them, and both judge
 * an entry through the same plan. Files are created relative to folder descriptors that a
 * FolderWalk hands out, not by full path. The staged forms unpack into a temporary folder and let
 * the caller place the result only when it is complete; moveTree can then carry such a tree into
 * its final folder through the same walk.
 */
#include "store/KDZip.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDPathUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t chunkBytes = 64 * 1024;
constexpr int compressionLevel = 9;
constexpr int zlibMemoryLevel = 8;
// Host numbers in the upper byte of an entry's version field. For these two, the upper 16 bits of
// the external attributes hold the Unix file mode.
constexpr uLong unixHost = 3;
constexpr uLong macHost = 19;

long long millisecondsNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Case matters: "a.zip" ends with ".zip", "a.ZIP" does not.
bool endsWith(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

bool hasDrivePrefix(const std::string& name) {
    // The cast is needed because isalpha is undefined for negative char values, which bytes of
    // non-ASCII names can be.
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// Compares whole components, so "a/../b" and "a/.." match while "a/..b" does not.
bool hasParentComponent(const std::string& name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

// The entry passes a prefix that is its whole name or a folder above it.
bool passesPrefixes(const std::string& name, const std::vector<std::string>& prefixes) {
    if (prefixes.empty()) return true;
    for (const std::string& prefix : prefixes) {
        // An empty prefix in a non-empty list matches nothing. The test on the next character
        // keeps "a/b" from choosing "a/bc", while "a/b" itself and "a/b/c" pass.
        if (prefix.empty() || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.size() == prefix.size() || prefix.back() == '/' || name[prefix.size()] == '/') return true;
    }
    return false;
}

// The entry name less its first `strip` components; the whole name when it has fewer.
std::string stripComponents(const std::string& name, int strip) {
    if (strip <= 0) return name;
    size_t position = std::string::npos;
    for (int found = 0; found < strip; ++found) {
        position = name.find('/', position == std::string::npos ? 0 : position + 1);
        if (position == std::string::npos) return name;
    }
    // With strip 2, "a/b/c.txt" becomes "c.txt". With strip 1, "a/" becomes empty, which planEntry
    // passes over, and "/a" comes back whole so that its leading slash is still seen there.
    return position == 0 ? name : name.substr(position + 1);
}

bool isLinkEntry(const unz_file_info64& info) {
    // A version of 0x0314 gives host 3. The mode bits mean something only for the two Unix-like
    // hosts, so entries from other hosts are not taken for links.
    const uLong host = info.version >> 8;
    const auto mode = static_cast<mode_t>((info.external_fa >> 16) & 0xFFFF);
    return (host == unixHost || host == macHost) && S_ISLNK(mode);
}

// Whether the path lies in the folder (both without links; the folder itself counts).
bool liesWithin(const fs::path& folder, const fs::path& path) {
    // Compares component by component, not as text: "/data/app" contains "/data/app/x" but not
    // "/data/apple".
    auto inside = path.begin();
    for (const fs::path& part : folder) {
        if (inside == path.end() || *inside != part) return false;
        ++inside;
    }
    return true;
}

// Whether the name is a link in the folder.
bool isLinkIn(int folder, const std::string& name) {
    struct stat facts {};
    // Looks at the name itself rather than at what it points to; a missing name is not a link.
    return ::fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(facts.st_mode);
}

// The folders below a root (canonical), each opened by walking down from the root one component at a
// time, so that a target costs one pass over its name however deep it is. Missing folders are made; a
// link on the way is followed only when it resolves inside the root. The last folder opened stays open
// for the next target, which is usually its neighbour in the archive or the tree.
class FolderWalk {
public:
    explicit FolderWalk(fs::path root) : _root(std::move(root)) {
        // When the root cannot be opened the descriptor stays -1, and every later open gives -1 as
        // well.
        _rootFd = ::open(_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~FolderWalk() {
        if (_lastFd >= 0) ::close(_lastFd);
        if (_rootFd >= 0) ::close(_rootFd);
    }
    // The walk closes its descriptors when it ends, so a copy would close them a second time.
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    // A descriptor of the folder (relative to the root, "" for the root), owned by the walk and valid
    // until the next call; -1 when it cannot be made or would lie outside the root.
    int open(const std::string& relative) {
        // The root descriptor is never stored as the last folder, so moving on to another folder
        // does not close it.
        if (relative.empty()) return _rootFd;
        // Only a folder that opened is reused; after a failure the same name is walked again.
        if (_lastFd >= 0 && relative == _last) return _lastFd;
        if (_lastFd >= 0) ::close(_lastFd);
        _last = relative;
        _lastFd = walk(relative);
        return _lastFd;
    }

private:
    int walk(const std::string& relative) const {
        if (_rootFd < 0) return -1;
        // Works on a duplicate, since the loop closes each level as it goes down and the root must
        // stay open for later walks.
        int current = ::dup(_rootFd);
        size_t start = 0;
        while (current >= 0 && start < relative.size()) {
            size_t end = relative.find('/', start);
            if (end == std::string::npos) end = relative.size();
            const std::string part = relative.substr(start, end - start);
            start = end + 1;
            // "a//b" and "a/./b" therefore lead to the same folder as "a/b". For unpack, names
            // with a ".." component have been refused by planEntry before they get here.
            if (part.empty() || part == ".") continue;
            // With O_NOFOLLOW a link in this place fails to open instead of being followed, which
            // leaves the decision to openLink below.
            int next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // EEXIST means that something took the name between the two calls; it is opened under
            // the same conditions as a folder made here.
            if (next < 0 && errno == ENOENT && (::mkdirat(current, part.c_str(), 0755) == 0 || errno == EEXIST)) {
                next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            // ENOTDIR can also mean a plain file in the way, so the name is checked to be a link
            // before it is resolved.
            if (next < 0 && (errno == ENOTDIR || errno == ELOOP) && isLinkIn(current, part)) {
                // Passes the path from the root up to this component: "a/b" when the walk for
                // "a/b/c" stands at "b".
                next = openLink(relative.substr(0, end));
            }
            // Closing may overwrite errno, and callers read it to tell a refusal (EXDEV) from an
            // ordinary failure.
            const int reason = errno;
            ::close(current);
            current = next;
            errno = reason;
        }
        return current;
    }

    // The folder a link below the root points to, when that lies inside the root.
    int openLink(const std::string& link) const {
        std::error_code error;
        // Resolves all links first, so the comparison is between real paths. A link that cannot be
        // resolved is treated like one that leads outside.
        const fs::path resolved = fs::canonical(_root / link, error);
        if (error || !liesWithin(_root, resolved)) {
            // EXDEV is the mark for "outside the root" that unpack and moveTree look for after a
            // failed open.
            errno = EXDEV;
            return -1;
        }
        return ::open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }

    fs::path _root;
    int _rootFd = -1;
    std::string _last;
    int _lastFd = -1;
};

// The folder part of a relative path ("" for a name without "/") and its last component.
void splitLast(const std::string& relative, std::string& folder, std::string& leaf) {
    // "a/b/c" splits into "a/b" and "c".
    const size_t slash = relative.rfind('/');
    folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// What becomes of an entry: its target relative to the destination, whether it is passed over (not
// chosen, never written) and whether it is refused because it could leave the destination.
struct EntryPlan {
    // Keeps the trailing slash of a folder entry, by which the survey and the unpacking tell
    // folders from files.
    std::string relative;
    bool passedOver = false;
    bool escapes = false;
};

// Depends only on its arguments, so the survey and the unpacking reach the same verdict on the
// same entry. Both flags can be set at once; the entry is then passed over and does not stop a
// whole-or-nothing unpacking.
EntryPlan planEntry(const std::string& name, const unz_file_info64& info, const std::vector<std::string>& prefixes,
                    int strip) {
    EntryPlan plan;
    // A name the system could not open is refused before any work on it.
    if (info.size_filename > PATH_MAX) {
        plan.escapes = true;
        return plan;
    }
    plan.relative = stripComponents(name, strip);
    const std::string& relative = plan.relative;
    // Suffixes and prefixes are matched against the full name in the archive, before stripping. An
    // empty remainder means that the entry named only folders that were stripped away.
    plan.passedOver = name.find("__MACOSX") != std::string::npos || endsWith(name, ".zip") ||
                      endsWith(name, ".time") || !passesPrefixes(name, prefixes) || relative.empty();
    // The name was read as a C string, so a length different from the declared one reveals a zero
    // byte inside it. The leading slash is tested on both the full and the stripped name, as
    // stripping can expose a new one in "a//b".
    plan.escapes = name.empty() || name.size() != info.size_filename || isLinkEntry(info) || name.front() == '/' ||
                   (!relative.empty() && relative.front() == '/') || relative.find('\\') != std::string::npos ||
                   hasDrivePrefix(relative) || hasParentComponent(relative);
    return plan;
}

// Reads the central directory before anything is written: false (logged) when the archive holds more
// entries than KDZip::maxEntries, when the entries chosen for unpacking declare more than
// KDZip::maxUnpackedBytes together (the reader never gives more than an entry declares), or when two
// chosen files would land on one target.
bool surveyArchive(unzFile archive, const std::string& archivePath, const std::vector<std::string>& prefixes,
                   int strip, std::vector<char>& nameBuffer) {
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(archive, &global) != UNZ_OK) return true;   // the walk reports what it meets
    if (global.number_entry > KDZip::maxEntries) {
        KDLog("refused: %s holds %llu entries, more than %llu", archivePath.c_str(),
              static_cast<unsigned long long>(global.number_entry), static_cast<unsigned long long>(KDZip::maxEntries));
        return false;
    }
    uint64_t declared = 0;
    std::unordered_set<std::string> targets;
    for (int status = unzGoToFirstFile(archive); status == UNZ_OK; status = unzGoToNextFile(archive)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(archive, &info, nameBuffer.data(), nameBuffer.size() - 1, nullptr, 0, nullptr,
                                    0) != UNZ_OK) {
            // An entry that cannot be read ends the survey without refusing the archive; the
            // unpacking meets the same entry and reports it as incomplete.
            break;
        }
        const std::string name(nameBuffer.data());
        const EntryPlan plan = planEntry(name, info, prefixes, strip);
        // Entries that will not be written count neither towards the size nor as duplicates.
        if (plan.passedOver || plan.escapes) continue;
        declared += info.uncompressed_size;
        // The second test catches a 64-bit sum that wrapped round: after an overflow the total is
        // smaller than the size just added.
        if (declared > KDZip::maxUnpackedBytes || declared < info.uncompressed_size) {
            KDLog("refused: %s unpacks to more than %llu bytes", archivePath.c_str(),
                  static_cast<unsigned long long>(KDZip::maxUnpackedBytes));
            return false;
        }
        // Folder entries may repeat, files may not. Stripping can cause the clash: with strip 1,
        // "a/x" and "b/x" both become "x". The name is not empty here, since empty ones were
        // passed over.
        if (plan.relative.back() != '/' && !targets.insert(plan.relative).second) {
            KDLog("refused: %s holds %s twice", archivePath.c_str(), name.c_str());
            return false;
        }
    }
    return true;
}

// Reads the current entry into a new file of that name in the folder (the target names it in the log);
// false (the partial file removed) on failure.
bool saveEntry(unzFile archive, int folder, const std::string& leaf, const std::string& target, uint64_t& written) {
    int status = unzOpenCurrentFile(archive);
    if (status != UNZ_OK) {
        KDLog("Error %d saving to '%s'\n", status, target.c_str());
        return false;
    }
    // Created relative to the open folder, so the path is not resolved again. An existing file is
    // emptied and overwritten, while a link under this name makes the open fail.
    const int file = ::openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool saved = file >= 0;
    if (!saved) status = UNZ_ERRNO;
    std::vector<char> buffer(chunkBytes);
    uint64_t bytes = 0;
    while (saved) {
        const int got = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
        // 0 is the end of the entry and a negative value is an error, so only 0 leaves the file
        // counted as saved.
        if (got <= 0) {
            status = got;
            saved = got == 0;
            break;
        }
        // A write may accept fewer bytes than offered: if 40000 of 65536 are taken, the next round
        // offers the remaining 25536.
        for (int offset = 0; offset < got;) {
            const ssize_t put = ::write(file, buffer.data() + offset, static_cast<size_t>(got - offset));
            if (put <= 0) {
                status = UNZ_ERRNO;
                saved = false;
                break;
            }
            offset += static_cast<int>(put);
        }
        bytes += static_cast<uint64_t>(got);
    }
    // Write errors can surface as late as the close, so a failing close counts as a failed save.
    if (file >= 0 && ::close(file) != 0) saved = false;
    // Closed after a failure too, as the entry was opened. After a full read this is also where
    // minizip reports a checksum mismatch.
    const int closed = unzCloseCurrentFile(archive);
    if (saved && closed != UNZ_OK) {
        status = closed;
        saved = false;
    }
    if (!saved) {
        KDLog("Error %d saving to '%s'\n", status, target.c_str());
        // Removes the file only if it was opened here; when the open itself failed, whatever
        // stands under that name is left alone.
        if (file >= 0) ::unlinkat(folder, leaf.c_str(), 0);
        return false;
    }
    written = bytes;
    return true;
}

// The unpacking of unzip; `complete` tells whether every chosen entry was written. With `wholeOrNothing`
// an entry that would leave the destination stops the unpacking as incomplete instead of being skipped.
uint64_t unpack(const std::string& archivePath, const std::string& destination,
                const std::vector<std::string>& prefixes, int strip, bool& complete, bool wholeOrNothing = false) {
    const long long start = millisecondsNow();
    uint64_t total = 0;
    complete = true;
    unzFile archive = unzOpen64(archivePath.c_str());
    std::error_code error;
    fs::path root;
    // Entry names have a 16-bit length, so the longest is 65535 bytes. One byte more holds the
    // terminating zero, and another allows for the size being passed less one.
    std::vector<char> nameBuffer(0xFFFF + 2);
    if (archive != nullptr) {
        fs::create_directories(destination, error);
        // The root must be free of links for the comparison in openLink. This call also overwrites
        // the error of the line before, which loses nothing: if the folder could not be made,
        // resolving it fails too.
        root = fs::canonical(destination, error);
    }
    if (archive == nullptr) {
        KDLog("Error %d opening archive %s\n", UNZ_ERRNO, archivePath.c_str());
        complete = false;
    } else if (error) {
        KDLog("Error %d opening destination %s\n", error.value(), destination.c_str());
        complete = false;
    } else if (!surveyArchive(archive, archivePath, prefixes, strip, nameBuffer)) {
        complete = false;
    } else {
        FolderWalk folders(root);
        int status = unzGoToFirstFile(archive);
        // Reaching the end of the list is not an error: there is simply nothing to unpack.
        if (status != UNZ_OK && status != UNZ_END_OF_LIST_OF_FILE) {
            KDLog("Error %d going to first entry in archive\n", status);
            complete = false;
        }
        while (status == UNZ_OK) {
            unz_file_info64 info{};
            status = unzGetCurrentFileInfo64(archive, &info, nameBuffer.data(), nameBuffer.size() - 1, nullptr, 0,
                                             nullptr, 0);
            if (status != UNZ_OK) {
                KDLog("Error %d getting entry info in archive\n", status);
                complete = false;
                break;
            }
            const std::string name(nameBuffer.data());
            const EntryPlan plan = planEntry(name, info, prefixes, strip);
            const bool isFolder = !plan.relative.empty() && plan.relative.back() == '/';
            std::string folderName;
            std::string leaf;
            if (isFolder) {
                // A folder entry "a/b/" has no leaf; opening "a/b" through the walk is what
                // creates it.
                folderName = plan.relative.substr(0, plan.relative.size() - 1);
            } else {
                splitLast(plan.relative, folderName, leaf);
            }
            int folder = -1;
            bool refused = plan.passedOver || plan.escapes;
            if (!refused) {
                // Asked only for entries that are kept, so refused ones leave no folders behind.
                folder = folders.open(folderName);
                // errno has to be read straight after the open. A link already standing where the
                // file would go is refused as well, since the file would not land under its own
                // name.
                refused = (folder < 0 && errno == EXDEV) || (folder >= 0 && !isFolder && isLinkIn(folder, leaf));
            }
            const std::string target = (root / plan.relative).string();
            // Entries that were merely not chosen are skipped in both modes; only a chosen entry
            // that would leave the destination stops a whole-or-nothing unpacking.
            if (refused && wholeOrNothing && !plan.passedOver) {
                KDLog("refused: %s would leave %s", name.c_str(), destination.c_str());
                complete = false;
                break;
            } else if (refused) {
                KDLog("skip: %s", name.c_str());
            } else if (folder < 0) {
                // Any other failure to get the folder ends the unpacking, and what was written
                // before stays in place.
                KDLog("Error %d saving to '%s'\n", UNZ_ERRNO, target.c_str());
                complete = false;
                break;
            } else if (!isFolder) {
                uint64_t written = 0;
                if (!saveEntry(archive, folder, leaf, target, written)) {
                    complete = false;
                    break;
                }
                total += written;
                KDLog("unzip: %s", target.c_str());
            }
            status = unzGoToNextFile(archive);
            // A failure to advance ends the loop through its condition and must be marked here, or
            // the result would pass for complete.
            if (status != UNZ_OK && status != UNZ_END_OF_LIST_OF_FILE) complete = false;
        }
    }
    if (archive != nullptr) unzClose(archive);
    KDLog("unzip(%s,%s,%d) took %lldms, %lubytes", archivePath.c_str(), destination.c_str(), strip,
          millisecondsNow() - start, static_cast<unsigned long>(total));
    // Counts the bytes of the files saved so far, also when the unpacking stopped early, so
    // callers need `complete` to judge the result.
    return total;
}

// Adds the file under the entry name; false (logged) when it cannot be read or written.
bool addFile(zipFile archive, const std::string& entryName, const std::string& path) {
    struct stat facts {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // Takes the facts from the open file rather than the path, so they describe the very file that
    // is read below.
    if (file == nullptr || ::fstat(fileno(file), &facts) != 0) {
        if (file) std::fclose(file);
        KDLog("Error %d adding path to archive %s\n", ZIP_ERRNO, path.c_str());
        return false;
    }
    zip_fileinfo info{};
    std::tm local{};
    const std::time_t modified = facts.st_mtime;
    if (localtime_r(&modified, &local) != nullptr) {
        info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
        // tm_year counts from 1900, so 124 is stored as 2024. The month needs no shift, as both
        // structures count it from 0.
        info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    }
    // Places the mode where isLinkEntry reads it back: a plain file with mode 0100644 (0x81A4)
    // gives 0x81A40000.
    info.external_fa = (static_cast<uLong>(facts.st_mode) & 0xFFFF) << 16;
    // Sizes from 0xFFFFFFFF up do not fit the 32-bit fields, and minizip must be told before the
    // entry is begun.
    const int large = static_cast<uint64_t>(facts.st_size) >= 0xFFFFFFFFull ? 1 : 0;
    // The negative window size asks for raw deflate data without a zlib header, as zip entries
    // hold it. The version value is (3 << 8) | 20 = 788, whose upper byte names the host.
    int status = zipOpenNewFileInZip4_64(archive, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                         compressionLevel, 0, -MAX_WBITS, zlibMemoryLevel, Z_DEFAULT_STRATEGY, nullptr,
                                         0, (unixHost << 8) | 20, 0, large);
    if (status == ZIP_OK) {
        std::vector<char> buffer(chunkBytes);
        size_t got = 0;
        while (status == ZIP_OK && (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
            status = zipWriteInFileInZip(archive, buffer.data(), static_cast<unsigned>(got));
        }
        // fread returns 0 both at the end and on an error; only ferror tells them apart.
        if (status == ZIP_OK && std::ferror(file)) status = ZIP_ERRNO;
        // The entry is closed even after a failed write, but the first error is the one kept and
        // logged.
        const int closed = zipCloseFileInZip(archive);
        if (status == ZIP_OK) status = closed;
    }
    std::fclose(file);
    if (status != ZIP_OK) {
        KDLog("Error %d adding path to archive %s\n", status, path.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Each item is a path relative to the base folder, and entry names begin with it. One file that
// cannot be added makes the result false, yet the rest are still added.
bool KDZip::zip(const std::string& archivePath, const std::string& baseFolder, const std::vector<std::string>& items) {
    const long long start = millisecondsNow();
    bool written = false;
    // An earlier archive under this name is gone even if the new one then fails.
    KDFileUtils::removePath(archivePath);
    const std::string folder = directoryOf(archivePath);
    if (!folder.empty()) KDFileUtils::createDirectory(folder);
    zipFile archive = zipOpen64(archivePath.c_str(), APPEND_STATUS_CREATE);
    if (archive == nullptr) {
        KDLog("Error %d opening archive for writing\n", ZIP_ERRNO);
    } else {
        written = true;
        auto add = [archive, &written](const std::string& relative, const std::string& full) {
            KDLog("zip %s", relative.c_str());
            if (!addFile(archive, relative, full)) written = false;
        };
        // An item that does not exist, or a file that isArchivableFile turns down, is passed over
        // without making the result false.
        for (const std::string& item : items) {
            // The queue takes the place of recursion and goes level by level. Only folders are
            // added to it, so the file case at the end of the loop serves items that are
            // themselves files.
            std::deque<std::string> queue{item};
            while (!queue.empty()) {
                const std::string relative = queue.front();
                queue.pop_front();
                const std::string full = baseFolder + "/" + relative;
                if (KDFileUtils::isDirectoryExist(full)) {
                    // Folders get no entries of their own, so an empty one leaves no trace in the
                    // archive.
                    for (const std::string& name : KDFileUtils::listDirectory(full)) {
                        const std::string childRelative = relative + "/" + name;
                        const std::string childFull = full + "/" + name;
                        if (KDFileUtils::isDirectoryExist(childFull)) {
                            queue.push_back(childRelative);
                        } else if (KDFileUtils::isFileExist(childFull) && isArchivableFile(childRelative)) {
                            add(childRelative, childFull);
                        }
                    }
                } else if (KDFileUtils::isFileExist(full) && isArchivableFile(relative)) {
                    add(relative, full);
                }
            }
        }
        // Closing writes the central directory, without which the archive cannot be read, so a
        // failure here spoils the whole result.
        const int status = zipClose(archive, nullptr);
        if (status != ZIP_OK) {
            KDLog("Error %d closing archive for writing %s\n", status, archivePath.c_str());
            written = false;
        }
    }
    KDLog("zip(%s,%s) took %lldms", archivePath.c_str(), baseFolder.c_str(), millisecondsNow() - start);
    return written;
}

// Drops the completeness flag: a result above 0 can come from an unpacking that stopped halfway.
// Callers who need all or nothing use the staged forms.
uint64_t KDZip::unzip(const std::string& archivePath, const std::string& destination,
                      const std::vector<std::string>& prefixes, int strip) {
    bool complete = false;
    return unpack(archivePath, destination, prefixes, strip, complete);
}

uint64_t KDZip::unzipStaged(const std::string& archivePath, const std::string& destination,
                            const std::vector<std::string>& prefixes, int strip,
                            const std::function<bool(const std::string& staging)>& place, bool wholeOrNothing) {
    if (!KDFileUtils::createDirectory(destination)) return 0;
    // Lies inside the destination and therefore normally on the same file system, which lets
    // `place` move files by renaming them.
    std::string staging = destination + "/.unzip-XXXXXX";
    // mkdtemp replaces the X characters in the string itself, so it needs the writable buffer and
    // leaves the final name there.
    if (::mkdtemp(&staging[0]) == nullptr) {
        KDLog("KDZip::unzipStaged: no staging folder in %s", destination.c_str());
        return 0;
    }
    bool complete = false;
    const uint64_t total = unpack(archivePath, staging, prefixes, strip, complete, wholeOrNothing);
    // `place` runs only for a complete unpacking with at least one byte; an archive of nothing but
    // empty files or folders therefore counts as failed, and so does a missing `place`.
    const bool placed = complete && total > 0 && place && place(staging);
    // Removed whatever the outcome, so `place` must have moved or copied what is to be kept before
    // it returns.
    KDFileUtils::removePath(staging);
    return placed ? total : 0;
}

uint64_t KDZip::unzipWhole(const std::string& archivePath, const std::string& destination, int strip,
                           const std::function<bool(const std::string& staging)>& place) {
    // Without prefixes every entry is a candidate, and a single one that would leave the
    // destination makes the whole call return 0.
    return unzipStaged(archivePath, destination, {}, strip, place, true);
}

// Moves the files one by one, level by level. A file that cannot be placed stays where it was and
// makes the result false, but the others are still moved. The source folders themselves are not
// removed.
bool KDZip::moveTree(const std::string& from, const std::string& to,
                     const std::function<bool(const std::string& relative, const std::string& file,
                                              const std::string& target)>& merge) {
    std::error_code error;
    fs::create_directories(to, error);
    const fs::path root = fs::canonical(to, error);
    if (error) return false;
    FolderWalk folders(root);
    bool moved = true;
    std::deque<std::string> queue{""};
    while (!queue.empty()) {
        const std::string relative = queue.front();
        queue.pop_front();
        for (const std::string& name : KDFileUtils::listDirectory(from + "/" + relative)) {
            const std::string child = relative.empty() ? name : relative + "/" + name;
            const std::string file = from + "/" + child;
            if (KDFileUtils::isDirectoryExist(file)) {
                queue.push_back(child);
                continue;
            }
            const fs::path target = root / child;
            // Target folders are made only when a file needs them, so empty source folders are not
            // carried over. The walk keeps the last folder open, so neighbouring files cost no new
            // walk.
            const int folder = folders.open(relative);
            if (folder < 0) {
                if (errno == EXDEV) {
                    KDLog("KDZip::moveTree: %s would leave %s", child.c_str(), to.c_str());
                } else {
                    KDLog("KDZip::moveTree: cannot place %s (%s)", target.c_str(), std::strerror(errno));
                }
                moved = false;
                continue;
            }
            // A true answer means that the merge has dealt with this file, which is then not
            // moved; on false the usual rename follows.
            if (merge && merge(child, file, target.string())) continue;
            // The rename replaces an existing file of that name in one step; if a link stands
            // there, the link itself is replaced and not followed. It cannot cross file systems.
            if (::renameat(AT_FDCWD, file.c_str(), folder, name.c_str()) != 0) {
                KDLog("KDZip::moveTree: cannot place %s (%s)", target.c_str(), std::strerror(errno));
                moved = false;
            }
        }
    }
    return moved;
}

bool KDZip::isArchivableFile(const std::string& path) {
    std::string trimmed = path;
    // A trailing slash would leave an empty last component, so "a/.cache/" is judged by ".cache"
    // and turned down as a hidden name.
    if (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    const std::string name = fileNameOf(trimmed);
    if (name.empty() || name.front() == '.') return false;
    return !endsWith(path, ".zip") && !endsWith(path, ".time");
}
