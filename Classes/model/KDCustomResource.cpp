/*
 * Checks relative resource names before they are joined to a folder, and keeps the small JSON
 * object that stores such a name. customResourceExists runs the name check itself, while
 * customResourceCachePath joins the name as given, so a name is accepted before it gets there. An
 * object from readJsonObjectFile can go straight to recordResourceName, since that reader returns
 * an object even for a missing file.
 */
#include "model/KDCustomResource.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "platform/PlatformFunctions.h"

bool isCustomResourceName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) return false;
    // The cast matters because isalpha is undefined for negative char values, such as bytes of
    // UTF-8 names.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        // Only whole segments are compared: "a/../b" is refused, "a..b" passes. With a trailing
        // slash the last segment is empty and passes too.
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

bool acceptsResourceName(const char* owner, const std::string& name) {
    if (name.empty() || isCustomResourceName(name)) return true;
    KDLog("%s: refused resource name %s", owner, name.c_str());
    return false;
}

bool customResourceExists(const std::string& name) {
    if (!isCustomResourceName(name)) return false;
    const std::string path = KDFileUtils::resourcePath(customFolder + name);
    return KDFileUtils::isFileExist(path) || KDFileUtils::isDirectoryExist(path);
}

std::string customResourceCachePath(const std::string& name) {
    if (name.empty()) return std::string();
    return PlatformFunctions::cachesDirectory() + customFolder + name;
}

nlohmann::json readJsonObjectFile(const std::string& path) {
    std::string text;
    if (!KDFileUtils::readFile(path, text)) return nlohmann::json::object();
    nlohmann::json value = parseJson(text);
    return value.is_object() ? value : nlohmann::json::object();
}

// Works on its own copy, so the caller's object doesn't gain the new key.
bool recordResourceName(nlohmann::json object, const std::string& name, const std::string& folder,
                        const std::string& path) {
    auto found = object.find("resource");
    // A value of another type, such as null or a number, counts as missing and is overwritten.
    if (found != object.end() && found->is_string()) return true;
    object["resource"] = name;
    KDFileUtils::createDirectory(folder);
    if (KDFileUtils::writeStringAtomically(path, serializeJson(object))) return true;
    KDLog("recordResourceName: cannot write %s", path.c_str());
    return false;
}

void removeFilesAndEmptiedFolder(const std::string& folder, std::initializer_list<std::string> files) {
    if (folder.empty()) return;
    for (const std::string& file : files) KDFileUtils::removePath(file);
    // Checked after the deletions, so a folder that still holds other files stays.
    if (KDFileUtils::isDirectoryExist(folder) && KDFileUtils::listDirectory(folder).empty()) {
        KDFileUtils::removePath(folder);
    }
}
