/*
 * Sorts a launch URL into one kind of request while it is constructed. The checks run from the
 * scheme to the first path segment to the argument, and each early return before a kind is set
 * leaves `kind` at Refused. Some of those returns come after `list` or `argument` has been filled,
 * so readers must go by `kind` first.
 */
#include "home/HomeLaunchUrl.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "foundation/KDUrl.h"

namespace {

constexpr int32_t lastListProjectId = 30000000;
constexpr int32_t firstLessonId = 10000300;
constexpr int32_t lastLessonId = 10000399;

bool isAppScheme(const std::string& scheme) {
    return scheme == "makuvo" || scheme == "makuvo-inhouse" || scheme == "makuvo-debug";
}

// Digits only, with an optional sign; "" is none.
bool isDecimal(const std::string& text) {
    size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // Refuses an empty text and a sign with no digits after it.
    if (start == text.size()) return false;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

}  // namespace

HomeLaunchUrl::HomeLaunchUrl(const std::string& text, const std::function<bool(const std::string&)>& isList)
    : _text(text) {
    const KDUrl url(text);
    if (!url.valid || url.pathSegments.size() < 2) return;
    if (url.scheme == "file") {
        // The URL keeps the path absolute: only a host names another place.
        path = url.path;
        if (url.host.empty() && (path.empty() || path[0] != '/')) path = "/" + path;
        kind = Kind::Archive;
        return;
    }
    if (!isAppScheme(url.scheme)) return;
    const std::string& first = url.pathSegments[0];
    argument = url.pathSegments[1];
    if (argument.empty()) return;
    if (first == "device_registration_code") {
        kind = Kind::DeviceRegistration;
        return;
    }
    if (first == "space_app") {
        kind = Kind::AppSpace;
        return;
    }
    if (!isList || !isList(first)) return;
    list = first;
    // An argument that is not a number is taken as the token of a shared work, and `projectId`
    // stays 0.
    if (!isDecimal(argument)) {
        kind = Kind::SharedWork;
        return;
    }
    // `strtoll` sets `errno` on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const long long value = std::strtoll(argument.c_str(), nullptr, 10);
    if (errno == ERANGE || value <= 0 || value > INT32_MAX) return;
    projectId = static_cast<int32_t>(value);
    // For example 10000350 is a lesson project, 10000400 a list project and 30000001 a shared
    // work.
    if (projectId > lastListProjectId) {
        kind = Kind::SharedWork;
    } else if (projectId >= firstLessonId && projectId <= lastLessonId) {
        kind = Kind::LessonProject;
    } else {
        kind = Kind::ListProject;
    }
}

std::string HomeLaunchUrl::logText() const {
    if (kind != Kind::DeviceRegistration && kind != Kind::AppSpace) return _text;
    std::string masked = _text;
    const std::string stars(argument.size(), '*');
    // The search goes on behind the inserted stars, so a code that itself consists of stars cannot
    // loop forever. The constructor guarantees that `argument` is not empty for these two kinds.
    for (size_t at = masked.find(argument); at != std::string::npos; at = masked.find(argument, at + stars.size())) {
        masked.replace(at, argument.size(), stars);
    }
    return masked;
}
