// KDJson: the program's one way to read and write JSON text. Values are nlohmann::json (objects keep their
// keys in sorted order). Reading turns every scalar into text; writing is compact. Nothing the JSON library
// throws leaves these functions. This header only declares: include <nlohmann/json.hpp> where values are
// taken apart. Free functions without state; any thread.
#pragma once
#include <string>

#include <nlohmann/json_fwd.hpp>

// Parses the text and turns its scalars into texts (stringifyJsonScalars). A syntax error (or nesting deeper
// than KDJsonMaxDepth) logs "parseJson failed: %s" and gives null.
nlohmann::json parseJson(const std::string& text);
constexpr int KDJsonMaxDepth = 512;

// Every scalar at any depth becomes a string: numbers as "%.12g", true "1", false "0", null "".
void stringifyJsonScalars(nlohmann::json& value);

// Compact text: no white space, keys sorted, integral numbers without a fraction, other numbers in their
// shortest exact form, a non-finite number as 0, invalid UTF-8 in strings replaced by U+FFFD.
std::string serializeJson(const nlohmann::json& value);
// serializeJson with non-integral numbers as printf's "%.17g" writes them (the form of the settings file).
std::string serializeJsonWith17Digits(const nlohmann::json& value);

// A copy of the first object with the second merged in key by key: objects merge recursively, arrays are
// joined (the first's elements first), anything else takes the second's value. A first value that is no
// object counts as an empty object; a second that is no object leaves the copy of the first.
nlohmann::json mergeJsonObjects(const nlohmann::json& first, const nlohmann::json& second);
// The elements of the first array followed by those of the second; a value that is no array adds nothing.
nlohmann::json concatJsonArrays(const nlohmann::json& first, const nlohmann::json& second);

// The entry under the key: a string as it is; of an object, its "ja" entry for a Japanese interface
// (KDGlobals' interface language) and its "en" entry otherwise, else its first string entry in key order;
// anything else gives "".
std::string localizedJsonText(const nlohmann::json& object, const std::string& key);
// The member under the key when the value is an object holding it as a string (or as an object); else null.
const std::string* jsonTextMember(const nlohmann::json& object, const char* key);
const nlohmann::json* jsonObjectMember(const nlohmann::json& object, const char* key);
std::string localizedJsonText(const nlohmann::json& object, const std::string& key, bool japanese);
