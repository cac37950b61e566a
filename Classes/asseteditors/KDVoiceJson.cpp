/*
 * Reads waveform levels out of JSON text, working out their smallest and largest value on the way,
 * and builds JSON text from an object's levels. Parsing fills a local object and moves it to the
 * caller's only after the last sample is accepted, so a failed parse leaves the caller's object
 * untouched.
 */
#include "asseteditors/KDVoiceJson.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "foundation/KDJson.h"
#include "foundation/KDLog.h"

bool KDVoiceJson::parse(const std::string& text, KDVoiceJson& contents) {
    const nlohmann::json root = parseJson(text);
    if (!root.is_object()) {
        KDLog("%s", "json is null");
        return false;
    }
    const auto samples = root.find("samples");
    if (samples == root.end() || !samples->is_array()) {
        KDLog("%s", "no samples");
        return false;
    }
    KDVoiceJson read;
    // The extremes start reversed so that the first level replaces both: levels 3 and -2 end as -2
    // and 3.
    read.smallest = FLT_MAX;
    read.largest = -FLT_MAX;
    if (const std::string* decoded = jsonTextMember(root, "decoded")) {
        read.decoded = std::strtol(decoded->c_str(), nullptr, 10) != 0;
    }
    if (const std::string* resource = jsonTextMember(root, "resource")) read.resource = *resource;
    for (const nlohmann::json& sample : *samples) {
        if (!sample.is_string()) {
            KDLog("%s", "json is corrupted");
            return false;
        }
        float level = std::strtof(sample.get_ref<const std::string&>().c_str(), nullptr);
        // Text such as "nan" or "1e999" gives no finite number; as 0 it cannot spoil the extremes.
        if (!std::isfinite(level)) level = 0.0f;
        read.smallest = std::min(read.smallest, level);
        read.largest = std::max(read.largest, level);
        read.samples.push_back(level);
    }
    contents = std::move(read);
    return true;
}

std::string KDVoiceJson::serialize() const {
    nlohmann::json root = nlohmann::json::object();
    if (decoded) root["decoded"] = 1;
    if (!resource.empty()) root["resource"] = resource;
    nlohmann::json levels = nlohmann::json::array();
    for (float level : samples) {
        const double value = std::isfinite(level) ? static_cast<double>(level) : 0.0;
        // Whole levels are written as integers, 3.0 as 3, while 0.5 stays a fraction; the bound
        // keeps the cast within int64_t.
        if (value == std::floor(value) && std::fabs(value) < 1e15) {
            levels.push_back(static_cast<int64_t>(value));
        } else {
            levels.push_back(value);
        }
    }
    root["samples"] = std::move(levels);
    return serializeJsonWith17Digits(root);
}
