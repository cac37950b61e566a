#include "store/KDZip.h"

#include <fcntl.h>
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

#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDPathUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t chunkBytes = 64 * 1024;
constexpr int compressionLevel = 9;
constexpr int zlibMemoryLevel = 8;
constexpr uLong unixHost = 3;
constexpr uLong macHost = 19;

long long millisecondsNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool endsWith(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

bool hasDrivePrefix(const std::string& name) {
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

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
    return position == 0 ? name : name.substr(position + 1);
}

bool isLinkEntry(const unz_file_info64& info) {
    const uLong host = info.version >> 8;
    const auto mode = static_cast<mode_t>((info.external_fa >> 16) & 0xFFFF);
    return (host == unixHost || host == macHost) && S_ISLNK(mode);
}

// Whether the path lies in the folder (both without links; the folder itself counts).
bool liesWithin(const fs::path& folder, const fs::path& path) {
    auto inside = path.begin();
    for (const fs::path& part : folder) {
        if (inside == path.end() || *inside != part) return false;
        ++inside;
    }
    return true;
}

// Whether the target's folder, with every link on the way resolved, lies in the root (canonical).
bool parentLiesWithin(const fs::path& root, const fs::path& target) {
    std::error_code error;
    fs::path existing = target.parent_path();
    while (!existing.empty() && !fs::exists(fs::symlink_status(existing, error))) existing = existing.parent_path();
    const fs::path resolved = fs::canonical(existing, error);
    return !error && liesWithin(root, resolved);
}

// Reads the current entry into a new file at the target; false (the partial file removed) on failure.
bool saveEntry(unzFile archive, const std::string& target, uint64_t& written) {
    int status = unzOpenCurrentFile(archive);
    if (status != UNZ_OK) {
        KDLog("Error %d saving to '%s'\n", status, target.c_str());
        return false;
    }
    const int file = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool saved = file >= 0;
    if (!saved) status = UNZ_ERRNO;
    std::vector<char> buffer(chunkBytes);
    uint64_t bytes = 0;
    while (saved) {
        const int got = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got <= 0) {
            status = got;
            saved = got == 0;
            break;
        }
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
    if (file >= 0 && ::close(file) != 0) saved = false;
    const int closed = unzCloseCurrentFile(archive);
    if (saved && closed != UNZ_OK) {
        status = closed;
        saved = false;
    }
    if (!saved) {
        KDLog("Error %d saving to '%s'\n", status, target.c_str());
        if (file >= 0) ::unlink(target.c_str());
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
    if (archive != nullptr) {
        fs::create_directories(destination, error);
        root = fs::canonical(destination, error);
    }
    if (archive == nullptr) {
        KDLog("Error %d opening archive %s\n", UNZ_ERRNO, archivePath.c_str());
        complete = false;
    } else if (error) {
        KDLog("Error %d opening destination %s\n", error.value(), destination.c_str());
        complete = false;
        unzClose(archive);
    } else {
        int status = unzGoToFirstFile(archive);
        if (status != UNZ_OK && status != UNZ_END_OF_LIST_OF_FILE) {
            KDLog("Error %d going to first entry in archive\n", status);
            complete = false;
        }
        std::vector<char> nameBuffer(0xFFFF + 2);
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
            const std::string relative = stripComponents(name, strip);
            const bool passedOver = name.find("__MACOSX") != std::string::npos || endsWith(name, ".zip") ||
                                    endsWith(name, ".time") || !passesPrefixes(name, prefixes) || relative.empty();
            const bool escapes = name.empty() || name.size() != info.size_filename || isLinkEntry(info) ||
                                 name.front() == '/' || (!relative.empty() && relative.front() == '/') ||
                                 relative.find('\\') != std::string::npos || hasDrivePrefix(relative) ||
                                 hasParentComponent(relative);
            const fs::path target = root / relative;
            const bool refused = passedOver || escapes || !parentLiesWithin(root, target) ||
                                 fs::is_symlink(fs::symlink_status(target, error));
            if (refused && wholeOrNothing && !passedOver) {
                KDLog("refused: %s would leave %s", name.c_str(), destination.c_str());
                complete = false;
                break;
            } else if (refused) {
                KDLog("skip: %s", name.c_str());
            } else if (relative.back() == '/') {
                fs::create_directories(target, error);
                if (!fs::is_directory(target, error)) {
                    KDLog("Error %d saving to '%s'\n", UNZ_ERRNO, target.c_str());
                    complete = false;
                    break;
                }
            } else {
                uint64_t written = 0;
                fs::create_directories(target.parent_path(), error);
                if (!saveEntry(archive, target.string(), written)) {
                    complete = false;
                    break;
                }
                total += written;
                KDLog("unzip: %s", target.c_str());
            }
            status = unzGoToNextFile(archive);
            if (status != UNZ_OK && status != UNZ_END_OF_LIST_OF_FILE) complete = false;
        }
        unzClose(archive);
    }
    KDLog("unzip(%s,%s,%d) took %lldms, %lubytes", archivePath.c_str(), destination.c_str(), strip,
          millisecondsNow() - start, static_cast<unsigned long>(total));
    return total;
}

// Adds the file under the entry name; false (logged) when it cannot be read or written.
bool addFile(zipFile archive, const std::string& entryName, const std::string& path) {
    struct stat facts {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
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
        info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    }
    info.external_fa = (static_cast<uLong>(facts.st_mode) & 0xFFFF) << 16;
    const int large = static_cast<uint64_t>(facts.st_size) >= 0xFFFFFFFFull ? 1 : 0;
    int status = zipOpenNewFileInZip4_64(archive, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                         compressionLevel, 0, -MAX_WBITS, zlibMemoryLevel, Z_DEFAULT_STRATEGY, nullptr,
                                         0, (unixHost << 8) | 20, 0, large);
    if (status == ZIP_OK) {
        std::vector<char> buffer(chunkBytes);
        size_t got = 0;
        while (status == ZIP_OK && (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
            status = zipWriteInFileInZip(archive, buffer.data(), static_cast<unsigned>(got));
        }
        if (status == ZIP_OK && std::ferror(file)) status = ZIP_ERRNO;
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

bool KDZip::zip(const std::string& archivePath, const std::string& baseFolder, const std::vector<std::string>& items) {
    const long long start = millisecondsNow();
    bool written = false;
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
        for (const std::string& item : items) {
            std::deque<std::string> queue{item};
            while (!queue.empty()) {
                const std::string relative = queue.front();
                queue.pop_front();
                const std::string full = baseFolder + "/" + relative;
                if (KDFileUtils::isDirectoryExist(full)) {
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
        const int status = zipClose(archive, nullptr);
        if (status != ZIP_OK) {
            KDLog("Error %d closing archive for writing %s\n", status, archivePath.c_str());
            written = false;
        }
    }
    KDLog("zip(%s,%s) took %lldms", archivePath.c_str(), baseFolder.c_str(), millisecondsNow() - start);
    return written;
}

uint64_t KDZip::unzip(const std::string& archivePath, const std::string& destination,
                      const std::vector<std::string>& prefixes, int strip) {
    bool complete = false;
    return unpack(archivePath, destination, prefixes, strip, complete);
}

uint64_t KDZip::unzipStaged(const std::string& archivePath, const std::string& destination,
                            const std::vector<std::string>& prefixes, int strip,
                            const std::function<bool(const std::string& staging)>& place, bool wholeOrNothing) {
    if (!KDFileUtils::createDirectory(destination)) return 0;
    std::string staging = destination + "/.unzip-XXXXXX";
    if (::mkdtemp(&staging[0]) == nullptr) {
        KDLog("KDZip::unzipStaged: no staging folder in %s", destination.c_str());
        return 0;
    }
    bool complete = false;
    const uint64_t total = unpack(archivePath, staging, prefixes, strip, complete, wholeOrNothing);
    const bool placed = complete && total > 0 && place && place(staging);
    KDFileUtils::removePath(staging);
    return placed ? total : 0;
}

uint64_t KDZip::unzipWhole(const std::string& archivePath, const std::string& destination, int strip,
                           const std::function<bool(const std::string& staging)>& place) {
    return unzipStaged(archivePath, destination, {}, strip, place, true);
}

bool KDZip::moveTree(const std::string& from, const std::string& to,
                     const std::function<bool(const std::string& relative, const std::string& file,
                                              const std::string& target)>& merge) {
    std::error_code error;
    fs::create_directories(to, error);
    const fs::path root = fs::canonical(to, error);
    if (error) return false;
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
            if (!parentLiesWithin(root, target)) {
                KDLog("KDZip::moveTree: %s would leave %s", child.c_str(), to.c_str());
                moved = false;
                continue;
            }
            if (merge && merge(child, file, target.string())) continue;
            fs::create_directories(target.parent_path(), error);
            fs::rename(file, target, error);
            if (error) {
                KDLog("KDZip::moveTree: cannot place %s (%s)", target.c_str(), error.message().c_str());
                moved = false;
            }
        }
    }
    return moved;
}

bool KDZip::isArchivableFile(const std::string& path) {
    std::string trimmed = path;
    if (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    const std::string name = fileNameOf(trimmed);
    if (name.empty() || name.front() == '.') return false;
    return !endsWith(path, ".zip") && !endsWith(path, ".time");
}
