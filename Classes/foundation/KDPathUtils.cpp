/*
 * Takes paths and names apart by their last "/" or ".", strips forbidden texts from names and
 * copies folder trees. The extension is read from the result of fileNameOf, and the check of a
 * name runs the same cleaning as makeSafeFileName, so both agree on what is forbidden.
 */
#include "foundation/KDPathUtils.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "foundation/KDTextUtils.h"
#include "foundation/KDUrl.h"

namespace {

std::vector<std::string> forbiddenFileNameTexts() {
    // NUL ends a path where the system reads it: "x\0y" would name the folder "x".
    std::vector<std::string> texts = {"<", ">", ":", "*", "?", "\"", "'", "/", "\\", "|", "\r", "\n",
                                      std::string(1, '\0')};
    // The resource is read anew on each call; when it does not parse to an array, the built-in
    // list stands alone.
    nlohmann::json extra = parseJson(KDFileUtils::getStringFromFile(KDFileUtils::resourcePath("text/invalids_windows.json")));
    if (extra.is_array()) {
        for (const nlohmann::json& element : extra) {
            if (element.is_string()) texts.push_back(element.get<std::string>());
        }
    }
    return texts;
}

}  // namespace

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // "/a" gives "" just as "a" does, so a caller cannot tell the root folder from no folder.
    if (slash == std::string::npos || slash == 0) return "";
    return path.substr(0, slash);
}

std::string fileNameOf(const std::string& pathOrUrl, const std::string& suffix) {
    KDUrl url(pathOrUrl);
    // For a valid URL only its path part is searched, so a "/" elsewhere in the URL does not
    // count.
    const std::string& working = url.valid ? url.path : pathOrUrl;
    size_t slash = working.rfind('/');
    std::string name = slash == std::string::npos ? working : working.substr(slash + 1);
    // The suffix is matched against the whole path but cut from the last component. For "a/b.txt"
    // and the suffix "a/b.txt" the size test fails and "b.txt" stays; without it the subtraction
    // would wrap below 0.
    if (!suffix.empty() && endsWith(working, suffix) && suffix.size() <= name.size()) {
        name.erase(name.size() - suffix.size());
    }
    return name;
}

std::string fileExtensionOf(const std::string& pathOrUrl) {
    std::string name = fileNameOf(pathOrUrl);
    size_t dot = name.rfind('.');
    // The dot stays in the result: "a.tar.gz" gives ".gz", and ".profile" is returned whole.
    return dot == std::string::npos ? "" : name.substr(dot);
}

std::string makeSafeFileName(const std::string& text) {
    std::string safe = text;
    for (const std::string& forbidden : forbiddenFileNameTexts()) {
        if (forbidden.empty()) continue;
        // After an erase the following text has moved to the same place, so the search goes on
        // from there without a step forward.
        for (size_t at = safe.find(forbidden); at != std::string::npos; at = safe.find(forbidden, at)) {
            safe.erase(at, forbidden.size());
        }
    }
    if (safe.empty() || safe == "." || safe == "..") return "_";
    return safe;
}

bool isSafePathName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > maxFileNameBytes) return false;
    // A name passes only if the cleaning leaves it byte for byte the same.
    return makeSafeFileName(name) == name;
}

void copyDirectory(const std::string& source, const std::string& destination) {
    KDFileUtils::createDirectory(destination);
    for (const std::string& name : KDFileUtils::listDirectory(source)) {
        std::string from = source + "/" + name;
        std::string to = destination + "/" + name;
        // Folders are copied by recursion, which creates each destination folder before its
        // entries are written.
        if (KDFileUtils::isDirectoryExist(from)) {
            copyDirectory(from, to);
        } else {
            KDFileUtils::copyFile(from, to);
        }
    }
}
