/*
 * Converts decimal texts through strtoll and shortens counts with integer division, so a shown
 * figure is cut and not rounded up.
 */
#include "foundation/KDNumberUtils.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

bool isIntegerText(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    std::strtoll(begin, &end, 10);
    // Comparing with size() also refuses a text with a NUL inside, where strtoll stops early.
    return static_cast<size_t>(end - begin) == text.size();
}

int32_t toInt(const std::string& text) {
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    // strtoll itself stops at the 64-bit limits, so testing against the 32-bit ones covers longer
    // numbers too.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int64_t toInt64(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::string formatCount(int32_t count) {
    char text[32];
    if (count >= -999 && count <= 999) {
        std::snprintf(text, sizeof text, "%d", count);
    } else if (count >= -999999 && count <= 999999) {
        // The integer division drops the hundredths first: 1999 / 100 is 19, shown as "1.9K",
        // where formatting 1.999 directly would give "2.0K".
        std::snprintf(text, sizeof text, "%.1fK", (count / 100) / 10.0);
    } else {
        std::snprintf(text, sizeof text, "%.1fM", (count / 100000) / 10.0);
    }
    return text;
}
