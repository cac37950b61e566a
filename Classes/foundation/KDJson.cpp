/*
 * Turns JSON text into values whose scalars are all strings, and values back into compact text.
 * Reading runs in three steps: a nesting check on the raw text, the library's parse, then the
 * conversion of scalars in place. Writing walks the value recursively and appends to one output
 * string, with a flag that selects the form of fractional numbers. The merge, join and lookup
 * helpers leave their arguments unchanged; merging and joining return new values, while the member
 * lookups return pointers into the caller's object.
 */
#include "foundation/KDJson.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/KDGlobals.h"
#include "foundation/KDLog.h"

using nlohmann::json;

namespace {

// Deepest nesting of arrays and objects in the text, strings skipped; stops counting past the limit.
bool nestingWithinLimit(const std::string& text) {
    // Runs on the raw text before parsing. The limit also bounds the recursion of writeValue and
    // mergeJsonObjects for values that come from parseJson, since both go one call deeper per
    // level.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so that \" does not end the string and brackets
                // after it stay uncounted.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // 512 open brackets pass; the 513th ends the scan.
            if (++depth > KDJsonMaxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::string numberText(double number) {
    char buffer[40];
    // Twelve significant digits hide binary rounding: 0.1 + 0.2 gives "0.3". Longer integers are
    // shortened too: 1234567890123 becomes "1.23456789012e+12".
    std::snprintf(buffer, sizeof buffer, "%.12g", number);
    return buffer;
}

void writeNumber(double number, std::string& out, bool seventeenDigits) {
    // JSON has no spelling for NaN or infinity.
    if (!std::isfinite(number)) {
        out += '0';
        return;
    }
    constexpr double exactIntegerLimit = 9007199254740992.0;  // 2^53
    // Below 2^53 an integral double converts to int64_t exactly, so 3.0 is written as "3" and -0.0
    // as "0". Larger magnitudes take the floating-point forms below.
    if (std::trunc(number) == number && std::fabs(number) < exactIntegerLimit) {
        out += std::to_string(static_cast<int64_t>(number));
        return;
    }
    if (seventeenDigits) {
        char buffer[40];
        // 0.1 comes out here as 0.10000000000000001, while the dump below writes 0.1.
        std::snprintf(buffer, sizeof buffer, "%.17g", number);
        out += buffer;
        return;
    }
    out += json(number).dump();
}

void writeString(const std::string& text, std::string& out) {
    // The library adds the quotes and escapes. Its default error handler would throw on invalid
    // UTF-8; the replace handler keeps that exception from reaching callers.
    out += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

void writeValue(const json& value, std::string& out, bool seventeenDigits) {
    switch (value.type()) {
        case json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& item : value.items()) {
                if (!first) out += ',';
                first = false;
                writeString(item.key(), out);
                out += ':';
                writeValue(item.value(), out, seventeenDigits);
            }
            out += '}';
            break;
        }
        case json::value_t::array: {
            out += '[';
            bool first = true;
            for (const json& element : value) {
                if (!first) out += ',';
                first = false;
                writeValue(element, out, seventeenDigits);
            }
            out += ']';
            break;
        }
        case json::value_t::string:
            writeString(value.get_ref<const json::string_t&>(), out);
            break;
        case json::value_t::number_float:
            writeNumber(value.get<double>(), out, seventeenDigits);
            break;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::boolean:
            // Integers bypass writeNumber, because a conversion to double could alter values
            // beyond 2^53.
            out += value.dump();
            break;
        case json::value_t::binary:
        case json::value_t::null:
        case json::value_t::discarded:
            // Binary and discarded values have no JSON text of their own, so they share the
            // spelling of null.
            out += "null";
            break;
    }
}

}  // namespace

// A null result means failure and nothing else: the valid text "null" comes back as an empty
// string, because the scalar conversion also applies to the root.
json parseJson(const std::string& text) {
    if (!nestingWithinLimit(text)) {
        KDLog("parseJson failed: %s", "nesting too deep");
        return json();
    }
    json value;
    try {
        value = json::parse(text);
    } catch (const json::exception& error) {
        KDLog("parseJson failed: %s", error.what());
        return json();
    }
    stringifyJsonScalars(value);
    return value;
}

void stringifyJsonScalars(json& root) {
    // Uses an explicit stack instead of recursion. The stored pointers stay valid because
    // containers are never resized here; only scalars are replaced in place. [1.5, true, null]
    // becomes ["1.5", "1", ""].
    std::vector<json*> pending{&root};
    while (!pending.empty()) {
        json* value = pending.back();
        pending.pop_back();
        switch (value->type()) {
            case json::value_t::object:
            case json::value_t::array:
                for (json& element : *value) pending.push_back(&element);
                break;
            case json::value_t::number_float:
            case json::value_t::number_integer:
            case json::value_t::number_unsigned:
                *value = numberText(value->get<double>());
                break;
            case json::value_t::boolean:
                *value = value->get<bool>() ? "1" : "0";
                break;
            case json::value_t::null:
                *value = "";
                break;
            case json::value_t::string:
            case json::value_t::binary:
            case json::value_t::discarded:
                break;
        }
    }
}

std::string serializeJson(const json& value) {
    std::string out;
    writeValue(value, out, false);
    return out;
}

std::string serializeJsonWith17Digits(const json& value) {
    std::string out;
    writeValue(value, out, true);
    return out;
}

json concatJsonArrays(const json& first, const json& second) {
    // Works on a copy, so passing the same array twice is fine and doubles its elements.
    json result = first.is_array() ? first : json::array();
    if (second.is_array()) {
        for (const json& element : second) result.push_back(element);
    }
    return result;
}

json mergeJsonObjects(const json& first, const json& second) {
    json result = first.is_object() ? first : json::object();
    if (!second.is_object()) return result;
    for (const auto& item : second.items()) {
        auto mine = result.find(item.key());
        // Only two containers of the same kind are combined. Merging {"b": [2], "c": 3} into {"a":
        // 1, "b": [1]} gives {"a": 1, "b": [1, 2], "c": 3}.
        if (mine != result.end() && mine->is_object() && item.value().is_object()) {
            *mine = mergeJsonObjects(*mine, item.value());
        } else if (mine != result.end() && mine->is_array() && item.value().is_array()) {
            *mine = concatJsonArrays(*mine, item.value());
        } else {
            // Covers new keys and mismatched kinds alike; a null in the second object therefore
            // overwrites the first's value.
            result[item.key()] = item.value();
        }
    }
    return result;
}

std::string localizedJsonText(const json& object, const std::string& key, bool japanese) {
    if (!object.is_object()) return "";
    auto entry = object.find(key);
    if (entry == object.end()) return "";
    if (entry->is_string()) return entry->get<std::string>();
    if (!entry->is_object()) return "";
    auto chosen = entry->find(japanese ? "ja" : "en");
    if (chosen != entry->end() && chosen->is_string()) return chosen->get<std::string>();
    // Reached when the wanted language is absent or not a string: a Japanese interface given
    // {"en": "Cat", "fr": "Chat"} gets "Cat".
    for (const json& text : *entry) {
        if (text.is_string()) return text.get<std::string>();
    }
    return "";
}

std::string localizedJsonText(const json& object, const std::string& key) {
    return localizedJsonText(object, key, interfaceIsJapanese());
}

// The pointer refers into the object and holds only while that member exists unchanged.
const std::string* jsonTextMember(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

const nlohmann::json* jsonObjectMember(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    // Points into the object as well, so the caller must not keep it past the object's life or the
    // member's removal.
    return it != object.end() && it->is_object() ? &*it : nullptr;
}
