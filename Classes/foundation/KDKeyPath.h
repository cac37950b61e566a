// KDKeyPath: reading and writing a JSON value along a path of keys and indexes, for the list and
// dictionary built-ins. Object members are named by texts (numbers in their unrounded form), array
// elements by numbers; paths and indexes are bounded by 1,048,576. No state; main thread only.
#pragma once
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

class KDValue;

// A new autoreleased value holding a copy of the element at the end of the path (from `start` on); null
// when the path does not lead to an element.
KDValue* getValueForKeyPath(const nlohmann::json& json, const nlohmann::json& path, int32_t start);
// The element itself at the end of the path, or at the one key (a path of one step); null as above.
const nlohmann::json* findAtKeyPath(const nlohmann::json& json, const nlohmann::json& path, int32_t start);
const nlohmann::json* findAtKey(const nlohmann::json& json, const nlohmann::json& key);
// Stores a copy of `newValue` at the end of the path: replaces a member or element, adds a missing last
// member, and pads an array with nulls up to a missing last index. False when the path cannot be followed.
bool setValueForKeyPath(nlohmann::json& json, const nlohmann::json& path, int32_t start,
                        const nlohmann::json& newValue);
