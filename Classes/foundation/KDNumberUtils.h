// KDNumberUtils: decimal texts to integers (strict test and lenient, saturating conversion) and the
// short display form of large counts ("1.2K", "3.4M"). No state; any thread.
#pragma once
#include <cstdint>
#include <string>

// Whether base-10 strtol consumes the whole text: "" and " 7" count, "7 " and "1.5" do not.
bool isIntegerText(const std::string& text);
// Leading decimal digits (after blanks and a sign), saturated to the type's range; no number gives 0.
int32_t toInt(const std::string& text);
int64_t toInt64(const std::string& text);
// -999..999 as they are; then tenths of thousands cut off ("1.9K"), then of millions ("1.2M").
std::string formatCount(int32_t count);
