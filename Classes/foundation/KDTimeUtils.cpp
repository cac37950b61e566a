/*
 * Reads the clock and converts between local time and fixed-width date stamps. Only
 * currentTimeSeconds can be overridden by the settings; the milliseconds and the stamps come from
 * the system clock. parseDateStamp reads back the form that makeDateStamp writes.
 */
#include "foundation/KDTimeUtils.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "foundation/KDTextUtils.h"
#include "foundation/Settings.h"

namespace {

// strtol stops at the first character that is no digit, so "ab" gives 0, which the caller then
// clamps into range.
long field(const std::string& text, size_t at, size_t length) {
    return std::strtol(text.substr(at, length).c_str(), nullptr, 10);
}

}  // namespace

int64_t currentTimeMillis() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

int64_t currentTimeSeconds() {
    int64_t mock = Settings::getInstance()->mockTime;
    return mock != 0 ? mock : static_cast<int64_t>(std::time(nullptr));
}

std::string makeDateStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

int64_t parseDateStamp(const std::string& stamp) {
    std::vector<std::string> parts = split(stamp, '-', 2147483647);
    // Checking the lengths first keeps each fixed offset below inside its part.
    if (parts.size() != 2 || parts[0].size() != 8 || parts[1].size() != 6) return 0;
    std::tm local{};
    local.tm_year = static_cast<int>(std::clamp(field(parts[0], 0, 4), 1900L, 9999L)) - 1900;
    local.tm_mon = static_cast<int>(std::clamp(field(parts[0], 4, 2), 1L, 12L)) - 1;
    // Day 0 passes the clamp, and mktime turns it into the last day of the month before.
    local.tm_mday = static_cast<int>(std::clamp(field(parts[0], 6, 2), 0L, 31L));
    local.tm_hour = static_cast<int>(std::clamp(field(parts[1], 0, 2), 0L, 23L));
    local.tm_min = static_cast<int>(std::clamp(field(parts[1], 2, 2), 0L, 60L));
    local.tm_sec = static_cast<int>(std::clamp(field(parts[1], 4, 2), 0L, 60L));
    local.tm_isdst = 0;
    return static_cast<int64_t>(std::mktime(&local));
}
