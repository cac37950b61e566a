// KDTextUtils: free functions on UTF-8 byte strings used across the program: character counts and cuts,
// splitting, trimming, replacing, the decimal display of numbers and the digest that verifies tokens.
// A character's length is told by its first byte; a character cut off by the end of the text ends there.
// No state; any thread.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

size_t utf8Length(const std::string& text);
// Skips `start` characters (negative counts as 0), then copies up to `count` (negative: the rest).
std::string utf8Substring(const std::string& text, int start, int count);
std::string stripFourByteChars(const std::string& text);
// One string element per character.
nlohmann::json splitUtf8Chars(const std::string& text);
size_t appendUtf8Chars(const std::string& text, nlohmann::json& array);
// At most 20 characters, else the first 20 followed by "..".
std::string shortenText(const std::string& text);

bool startsWith(const std::string& text, const std::string& prefix);
bool endsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool endsWith(const std::string& text, const std::string& suffix);
// Every occurrence, left to right; the search resumes after the inserted replacement.
std::string replaceAll(const std::string& text, const std::string& search, const std::string& replacement);
// Cuts at each separator until maxParts - 1 parts are made; the rest (also when empty) is the last part.
std::vector<std::string> split(const std::string& text, char separator, int maxParts);

std::string& stripLeadingNewline(std::string& text);   // one "\r\n", "\r" or "\n"
std::string& stripTrailingNewline(std::string& text);
std::string& toLowerInPlace(std::string& text);        // ASCII letters only
std::string& trimLeft(std::string& text);              // isspace and U+3000
std::string& trimRight(std::string& text);

// "2.500" gives "2.5", "3.000" gives "3"; a text without a decimal point is returned as it is.
std::string trimDecimalZeros(const std::string& text);
// Rounded half away from zero at n decimals (n may be negative).
double roundToDecimals(int n, double value);
// SHA-256 of the bytes as 64 lower-case hexadecimal digits; "" when hashing fails.
std::string sha256Hex(const void* data, size_t size);
// SHA-256 (hex) of the text's bytes each combined by exclusive or with KDBuildSettings' digest mask.
std::string sha256HexOfText(const std::string& text);
