// KDCustomResource: the names by which poses and sounds stand for resources of the application's
// "custom/" folder, their copies in the caches folder, and the small JSON file beside a pose or sound
// ("image.json", "voice.json") that remembers the name. Free functions without state; main thread.
#pragma once
#include <initializer_list>
#include <string>

#include <nlohmann/json_fwd.hpp>

// A name that stays below "custom/": not empty, relative, without "..", "\", NUL or a drive prefix.
bool isCustomResourceName(const std::string& name);
// An empty name (no resource) or one that stays below "custom/"; a refused name is logged for `owner`.
bool acceptsResourceName(const char* owner, const std::string& name);
// Whether the name stays below "custom/" and the application has a file or folder there.
bool customResourceExists(const std::string& name);
// The caches folder + "custom/" + name; "" for an empty name.
std::string customResourceCachePath(const std::string& name);
// The object in the file; an empty object when the file is missing, unreadable or holds no object.
nlohmann::json readJsonObjectFile(const std::string& path);
// Adds "resource": name to the object when it holds no string there and writes it compactly and
// atomically to `path`, creating `folder`; nothing is written when a string is there already. False
// when the write fails (the old file stays).
bool recordResourceName(nlohmann::json object, const std::string& name, const std::string& folder,
                        const std::string& path);
// Deletes the files, then the folder when that left it empty; nothing for an empty folder name.
void removeFilesAndEmptiedFolder(const std::string& folder, std::initializer_list<std::string> files);
