/*
 * Turns the texts of project records into numbers and numbers into JSON, and checks written
 * argument orders before they are used.
 */
#include "model/KDRecordRules.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

const std::string* recordText(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return nullptr;
    // Points into the object itself, so it is valid only while that entry is neither changed nor
    // removed.
    return found->get_ptr<const std::string*>();
}

int64_t recordLong(const std::string& text) {
    long long number = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int64_t>(number);
}

int32_t recordInteger(const std::string& text) {
    // Parsing in 64 bits first lets the clamp see the excess: "3000000000" becomes 2147483647
    // instead of wrapping.
    int64_t number = recordLong(text);
    return static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
}

float recordReal(const std::string& text) { return static_cast<float>(std::strtod(text.c_str(), nullptr)); }

std::vector<size_t> argumentPlaces(const std::vector<int32_t>& order, size_t count) {
    std::vector<size_t> places(count);
    for (size_t i = 0; i < count; ++i) places[i] = i;
    if (order.empty() || count < 2) return places;
    std::vector<size_t> mapped = places;
    std::vector<bool> taken(count, false);
    for (size_t i = 0; i < count; ++i) {
        // For three arguments, {1, 0} gives 1, 0, 2. {2, 0} leaves position 2 claiming place 2
        // again, so the unchanged order is returned.
        int64_t place = i < order.size() ? order[i] : static_cast<int64_t>(i);
        if (place < 0 || place >= static_cast<int64_t>(count) || taken[static_cast<size_t>(place)]) return places;
        taken[static_cast<size_t>(place)] = true;
        mapped[i] = static_cast<size_t>(place);
    }
    return mapped;
}


nlohmann::json recordNumber(float number) {
    if (!std::isfinite(number)) return 0;
    char text[32];
    // Widening 0.1f directly would store 0.10000000149011612. to_chars writes no terminating zero,
    // hence the bounded string.
    auto written = std::to_chars(text, text + sizeof text, number);
    return std::strtod(std::string(text, written.ptr).c_str(), nullptr);
}
