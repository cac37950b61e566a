/*
 * Keeps settings as strings in a sorted map, loaded once from a JSON file when the instance is
 * first asked for. Floats are stored as text on top of the string functions, so each changed value
 * takes the same path through setStringForKey() to flush(), which rewrites the whole file.
 */
#include "engine/platform/UserDefault.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace engine {
namespace {

// The single owner of the instance, created on the first call and shared by getInstance() and
// destroyInstance().
std::unique_ptr<UserDefault>& instanceSlot() {
    static std::unique_ptr<UserDefault> instance;
    return instance;
}

}  // namespace

UserDefault* UserDefault::getInstance() {
    auto& slot = instanceSlot();
    if (!slot) {
        // The path is fixed here; a writable path changed later takes effect only after
        // destroyInstance().
        slot.reset(new UserDefault(FileUtils::getInstance()->getWritablePath() + "UserDefault.json"));
        slot->load();
    }
    return slot.get();
}

// Pointers obtained from getInstance() dangle after this.
void UserDefault::destroyInstance() { instanceSlot().reset(); }

UserDefault::UserDefault(const std::string& filePath) : _filePath(filePath) {}

void UserDefault::load() {
    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(_filePath)) return;
    // With exceptions turned off, malformed text yields a discarded value, which the object check
    // below catches.
    nlohmann::json document = nlohmann::json::parse(files->getStringFromFile(_filePath), nullptr, false);
    if (!document.is_object()) {
        log("UserDefault: %s is not a JSON object; starting empty", _filePath.c_str());
        return;
    }
    for (const auto& [key, value] : document.items()) {
        // Numbers are kept as their JSON text, so 1.5 becomes "1.5" and is written back as a
        // string. Values of other kinds are not taken over.
        if (value.is_string()) _values[key] = value.get<std::string>();
        else if (value.is_number()) _values[key] = value.dump();
    }
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& defaultValue) const {
    auto it = _values.find(key);
    return it == _values.end() ? defaultValue : it->second;
}

void UserDefault::setStringForKey(const std::string& key, const std::string& value) {
    auto it = _values.find(key);
    // An unchanged value costs no write of the file.
    if (it != _values.end() && it->second == value) return;
    _values[key] = value;
    flush();
}

float UserDefault::getFloatForKey(const std::string& key, float defaultValue) const {
    auto it = _values.find(key);
    if (it == _values.end() || it->second.empty()) return defaultValue;
    const char* text = it->second.c_str();
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it, so an old ERANGE would spoil a
    // good value.
    errno = 0;
    float value = std::strtof(text, &end);
    // The whole text must be a number in float range: "abc", "1.5x" and "1e99" all give the
    // default.
    if (end == text || *end != '\0' || errno == ERANGE) return defaultValue;
    return value;
}

void UserDefault::setFloatForKey(const std::string& key, float value) {
    char text[32];
    // Nine significant digits bring back the same float: 0.1f is stored as "0.100000001".
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    setStringForKey(key, text);
}

bool UserDefault::flush() {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, value] : _values) document[key] = value;
    // Bytes that are not UTF-8 become U+FFFD rather than costing every other value its place in the file.
    std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!FileUtils::getInstance()->writeStringToFile(text, _filePath)) {
        log("UserDefault: cannot write %s", _filePath.c_str());
        return false;
    }
    return true;
}

}  // namespace engine
