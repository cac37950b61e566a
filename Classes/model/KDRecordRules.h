// KDRecordRules: the small rules that the readers and writers of the project document's records share:
// how a text becomes a number and where call arguments go.
// Owned by the block and character records; free functions without state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The text under the key of an object, or null when the value is no object or the entry is no text.
const std::string* recordText(const nlohmann::json& object, const char* key);

// Base-10 conversions that stop at the first character that does not fit; no digits give 0.
int32_t recordInteger(const std::string& text);   // saturated to 32 bits
int64_t recordLong(const std::string& text);
float recordReal(const std::string& text);

// For each written argument position, the argument place it belongs in. The order applies to at least
// two arguments and to its first min(order, count) positions (later positions keep their own place);
// an order that names no place, or names one twice, is ignored and every argument keeps its place.
std::vector<size_t> argumentPlaces(const std::vector<int32_t>& order, size_t count);

// A number as written: the shortest decimal that reads back as the same float (0.1f as 0.1); one that
// is not finite is written as 0.
nlohmann::json recordNumber(float number);
