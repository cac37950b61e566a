/*
 * Follows a JSON array of keys and indexes through nested objects and arrays, either to find an
 * element or to store one. Each step checks its position in the path and then interprets the path
 * element by the kind of node reached: as a member name in an object, as an index in an array.
 * Reading shares its step with the single-key lookup; writing has its own loop because it may add
 * a missing last member or element.
 */
#include "foundation/KDKeyPath.h"

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "foundation/KDJson.h"
#include "foundation/KDValue.h"

namespace {

constexpr size_t kPathLimit = 0x100000;

// Because the index must lie inside the path, an empty path, a negative start or a start past the
// end fails at the first step.
bool stepAllowed(const nlohmann::json& path, int32_t index) {
    return path.is_array() && index >= 0 && static_cast<size_t>(index) < kPathLimit &&
           path.size() > static_cast<size_t>(index) && path.size() <= kPathLimit;
}

std::string memberKey(const nlohmann::json& element) {
    if (element.is_string()) return element.get<std::string>();
    if (element.is_number()) return KDValue::preciseNumberText(element.get<double>());
    // A null element names the member with the empty key; other non-text, non-number elements are
    // named by their JSON text, such as "true".
    if (element.is_null()) return std::string();
    return serializeJson(element);
}

// The array index named by a path element; false for an element that names none.
bool elementIndex(const nlohmann::json& element, size_t& index) {
    if (element.is_string()) {
        // Text without a leading number counts as index 0, and "2nd" as 2. A negative number wraps
        // to a huge unsigned value, which the final limit check refuses.
        index = static_cast<unsigned long>(std::strtol(element.get_ref<const std::string&>().c_str(), nullptr, 10));
    } else if (element.is_number()) {
        double number = std::trunc(element.get<double>());
        // The negated comparison also rejects NaN. Truncation comes first, so 2.9 selects 2 and
        // -0.5 selects 0.
        if (!(number >= 0) || number >= static_cast<double>(kPathLimit)) return false;
        index = static_cast<size_t>(number);
    } else if (element.is_null()) {
        index = 0;
    } else {
        return false;
    }
    return index < kPathLimit;
}

// The member or element of the node that one step of a path names, or null.
const nlohmann::json* stepInto(const nlohmann::json& node, const nlohmann::json& element) {
    if (node.is_object()) {
        auto member = node.find(memberKey(element));
        return member == node.end() ? nullptr : &*member;
    }
    if (node.is_array()) {
        size_t position = 0;
        if (!elementIndex(element, position) || position >= node.size()) return nullptr;
        return &node[position];
    }
    return nullptr;
}

}  // namespace

// For {"a": [10, 20]} and the path ["a", 1], the first step reaches the array and the second gives
// 20. The result points into the given document, so it lasts only until that part is changed or
// destroyed.
const nlohmann::json* findAtKeyPath(const nlohmann::json& json, const nlohmann::json& path, int32_t start) {
    const nlohmann::json* node = &json;
    for (int32_t index = start;; ++index) {
        if (!stepAllowed(path, index)) return nullptr;
        node = stepInto(*node, path[static_cast<size_t>(index)]);
        if (!node) return nullptr;
        if (static_cast<size_t>(index) + 1 == path.size()) return node;
    }
}

const nlohmann::json* findAtKey(const nlohmann::json& json, const nlohmann::json& key) { return stepInto(json, key); }

KDValue* getValueForKeyPath(const nlohmann::json& json, const nlohmann::json& path, int32_t start) {
    const nlohmann::json* element = findAtKeyPath(json, path, start);
    return element ? KDValue::create()->setJson(*element) : nullptr;
}

// Every false return comes before any change, so a failed call leaves the document as it was.
bool setValueForKeyPath(nlohmann::json& json, const nlohmann::json& path, int32_t start,
                        const nlohmann::json& newValue) {
    nlohmann::json* node = &json;
    for (int32_t index = start;; ++index) {
        if (!stepAllowed(path, index)) return false;
        const nlohmann::json& element = path[static_cast<size_t>(index)];
        bool last = static_cast<size_t>(index) + 1 == path.size();
        if (node->is_object()) {
            std::string key = memberKey(element);
            auto member = node->find(key);
            if (member == node->end()) {
                // Missing containers in the middle of a path are not created.
                if (!last) return false;
                (*node)[key] = newValue;
                return true;
            }
            if (last) {
                *member = newValue;
                return true;
            }
            node = &*member;
        } else if (node->is_array()) {
            size_t position = 0;
            if (!elementIndex(element, position)) return false;
            // Only the last step may grow the array: storing at index 3 of [1] pads to [1, null,
            // null] and then appends the new value.
            if (position >= node->size()) {
                if (!last) return false;
                nlohmann::json copy = newValue;   // the new value may lie inside the array that grows
                while (node->size() < position) node->push_back(nullptr);
                node->push_back(std::move(copy));
                return true;
            }
            if (last) {
                (*node)[position] = newValue;
                return true;
            }
            node = &(*node)[position];
        } else {
            // A scalar or null node has nothing to step into.
            return false;
        }
    }
}
