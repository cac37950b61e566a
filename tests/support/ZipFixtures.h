// ZipFixtures: archives the store's and the editor's tests write entry by entry with minizip, so that they can hold
// what KDZip never writes itself: any entry name, links, stored data that a test then damages on purpose.
#pragma once
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/KDFileUtils.h"

namespace store_test {

struct ZipEntry {
    std::string name;
    std::string data;
    bool link = false;   // a symbolic link whose target is the data
};

// Writes the entries stored (not compressed), so their bytes can be found in the file; false on failure.
inline bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    zipFile archive = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (archive == nullptr) return false;
    bool written = true;
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2024;
        info.tmz_date.tm_mday = 1;
        info.external_fa = static_cast<uLong>((entry.link ? S_IFLNK | 0777 : S_IFREG | 0644)) << 16;
        written = written && zipOpenNewFileInZip4_64(archive, entry.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                                     nullptr, 0, 0, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                                     (3 << 8) | 20, 0, 0) == ZIP_OK;
        written = written && zipWriteInFileInZip(archive, entry.data.data(), static_cast<unsigned>(entry.data.size())) ==
                                 ZIP_OK;
        written = zipCloseFileInZip(archive) == ZIP_OK && written;
    }
    return zipClose(archive, nullptr) == ZIP_OK && written;
}

// Every entry of the archive: name → content (an empty map when it cannot be read).
inline std::map<std::string, std::string> readZip(const std::string& path) {
    std::map<std::string, std::string> entries;
    unzFile archive = unzOpen64(path.c_str());
    if (archive == nullptr) return entries;
    for (int status = unzGoToFirstFile(archive); status == UNZ_OK; status = unzGoToNextFile(archive)) {
        char name[4096];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        std::string data;
        if (unzOpenCurrentFile(archive) == UNZ_OK) {
            char buffer[4096];
            for (int got; (got = unzReadCurrentFile(archive, buffer, sizeof buffer)) > 0;) data.append(buffer, size_t(got));
            unzCloseCurrentFile(archive);
        }
        entries[name] = data;
    }
    unzClose(archive);
    return entries;
}

// Every file below the folder: path relative to it → content.
inline std::map<std::string, std::string> readTree(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file()) continue;
        files[std::filesystem::relative(it->path(), folder).string()] = KDFileUtils::getStringFromFile(it->path().string());
    }
    return files;
}

}  // namespace store_test
