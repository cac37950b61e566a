/*
 * Works on UTF-8 text as raw bytes, with no decoding to code points. The counting and cutting
 * functions share one walk, forEachChar, which finds each character's end with charEnd and hands
 * the byte range to a visitor that may stop it. That walk ends at the first zero byte, while
 * searching, splitting, trimming and hashing use the whole std::string. Functions taking a
 * non-const std::string& change it in place and return the same object, so calls can be chained.
 */
#include "foundation/KDTextUtils.h"

#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "foundation/KDBuildSettings.h"

namespace {

// Bytes of the character that starts with this byte.
size_t charBytes(unsigned char first) {
    // Only the first byte is looked at, and the bytes after it are not checked: 0xE3 is below
    // 0xF0, so it announces three bytes.
    if (first < 0x80) return 1;
    if (first < 0xE0) return 2;
    if (first < 0xF0) return 3;
    return 4;
}

// The end of the character at `at`, cut at the end of the text and at a zero byte.
size_t charEnd(const std::string& text, size_t at) {
    // Callers pass an `at` inside the text. The result is then at least at + 1 and at most
    // text.size(), so forEachChar moves on with each step and never reads past the end, even when
    // the last character is incomplete.
    size_t end = at + charBytes(static_cast<unsigned char>(text[at]));
    if (end > text.size()) end = text.size();
    for (size_t i = at + 1; i < end; ++i) {
        if (text[i] == '\0') return i;
    }
    return end;
}

// The characters of the text up to its first zero byte, as [begin, end) pairs walked in order.
template <typename Visit>
void forEachChar(const std::string& text, Visit visit) {
    // The visitor returns false to end the walk early, as utf8Substring does once it has enough.
    size_t at = 0;
    while (at < text.size() && text[at] != '\0') {
        size_t end = charEnd(text, at);
        if (!visit(at, end)) return;
        at = end;
    }
}

// The space is U+3000, three bytes long. compare() shortens its range at the end of the text, so
// fewer than three remaining bytes simply do not match.
bool isIdeographicSpace(const std::string& text, size_t at) {
    return text.compare(at, 3, "\xE3\x80\x80") == 0;
}

}  // namespace

size_t utf8Length(const std::string& text) {
    size_t count = 0;
    forEachChar(text, [&](size_t, size_t) { return ++count, true; });
    return count;
}

std::string utf8Substring(const std::string& text, int start, int count) {
    size_t skip = start < 0 ? 0 : static_cast<size_t>(start);
    // A negative count turns into a huge unsigned number (-1 becomes 4294967295), which in effect
    // means no limit.
    size_t take = static_cast<unsigned>(count);
    std::string out;
    size_t index = 0;
    forEachChar(text, [&](size_t begin, size_t end) {
        // With start 2 and count 3, "abcdef" skips indexes 0 and 1, copies "cde" and stops at "f".
        if (index++ < skip) return true;
        if (take == 0) return false;
        out.append(text, begin, end - begin);
        --take;
        return true;
    });
    return out;
}

std::string stripFourByteChars(const std::string& text) {
    std::string out;
    forEachChar(text, [&](size_t begin, size_t end) {
        // Characters above U+FFFF, such as most emoji, are the ones that take four bytes in UTF-8.
        if (charBytes(static_cast<unsigned char>(text[begin])) != 4) out.append(text, begin, end - begin);
        return true;
    });
    return out;
}

size_t appendUtf8Chars(const std::string& text, nlohmann::json& array) {
    // Anything that is not an array is replaced by an empty one. Elements of an existing array
    // stay, and the returned count covers just the characters added here.
    if (!array.is_array()) array = nlohmann::json::array();
    size_t count = 0;
    forEachChar(text, [&](size_t begin, size_t end) {
        array.push_back(text.substr(begin, end - begin));
        return ++count, true;
    });
    return count;
}

nlohmann::json splitUtf8Chars(const std::string& text) {
    nlohmann::json array = nlohmann::json::array();
    appendUtf8Chars(text, array);
    return array;
}

std::string shortenText(const std::string& text) {
    // The limit counts characters, not bytes, and excludes the dots: 21 characters come back as 20
    // plus "..", 22 in all.
    if (utf8Length(text) <= 20) return text;
    return utf8Substring(text, 0, 20) + "..";
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength) {
    // Must come before the subtraction below, which would wrap around for a suffix longer than the
    // text.
    if (textLength < suffixLength) return false;
    return std::char_traits<char>::compare(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return endsWith(text.data(), text.size(), suffix.data(), suffix.size());
}

std::string replaceAll(const std::string& text, const std::string& search, const std::string& replacement) {
    // An empty search text is found at every position without moving `from` forward, so the loop
    // below would not end.
    if (search.empty()) return text;
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(search); at != std::string::npos; at = text.find(search, from)) {
        out.append(text, from, at - from);
        out += replacement;
        from = at + search.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::vector<std::string> split(const std::string& text, char separator, int maxParts) {
    std::vector<std::string> parts;
    size_t from = 0;
    // With maxParts 2, "a,b,c" gives "a" and "b,c". A maxParts of 1 or less skips the loop and
    // returns the whole text as one part.
    while (maxParts > 1 && static_cast<int>(parts.size()) < maxParts - 1) {
        size_t at = text.find(separator, from);
        if (at == std::string::npos) break;
        parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    // `from` is at most text.size(), where substr gives an empty string, so a text ending in the
    // separator gets an empty last part.
    parts.push_back(text.substr(from));
    return parts;
}

std::string& stripLeadingNewline(std::string& text) {
    // The pair is tested first; otherwise only its "\r" would go and the "\n" would stay.
    if (startsWith(text, "\r\n")) {
        text.erase(0, 2);
    } else if (!text.empty() && (text[0] == '\r' || text[0] == '\n')) {
        text.erase(0, 1);
    }
    return text;
}

std::string& stripTrailingNewline(std::string& text) {
    if (endsWith(text, "\r\n")) {
        text.resize(text.size() - 2);
    } else if (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

std::string& toLowerInPlace(std::string& text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes from 0x80 up have where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string& trimLeft(std::string& text) {
    size_t at = 0;
    // Both kinds of blank may alternate in any order; the bytes are erased once, after the loop.
    while (at < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
        } else if (isIdeographicSpace(text, at)) {
            at += 3;
        } else {
            break;
        }
    }
    text.erase(0, at);
    return text;
}

std::string& trimRight(std::string& text) {
    size_t end = text.size();
    while (end > 0) {
        if (std::isspace(static_cast<unsigned char>(text[end - 1]))) {
            // Walks backwards by bytes, and takes three at a time only when they form a whole
            // U+3000, so no other character is cut apart.
            --end;
        } else if (end >= 3 && isIdeographicSpace(text, end - 3)) {
            end -= 3;
        } else {
            break;
        }
    }
    text.resize(end);
    return text;
}

std::string trimDecimalZeros(const std::string& text) {
    size_t point = text.find('.');
    // The search for '0' starts at the point, so zeros of the whole part, as in "100.5", do not
    // count.
    if (point == std::string::npos || text.find('0', point) == std::string::npos) return text;
    size_t end = text.find_last_not_of('0');
    if (end < point) end = point;
    // Only zeros followed the point, so the point goes too. Otherwise the cut is after the last
    // other digit: "0.050" becomes "0.05".
    if (end == point) return text.substr(0, point);
    return text.substr(0, end + 1);
}

double roundToDecimals(int n, double value) {
    if (n == 0) return std::round(value);
    // A negative n rounds before the point: n = -2 turns 1234 into 12.34, then 12, then 1200.
    return std::round(value * std::pow(10.0, n)) * std::pow(10.0, -n);
}

std::string sha256Hex(const void* data, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) return "";
    static const char hexDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so the byte 0xAF becomes "af".
        hex += hexDigits[digest[i] >> 4];
        hex += hexDigits[digest[i] & 0x0f];
    }
    return hex;
}

std::string sha256HexOfText(const std::string& text) {
    std::string masked = text;
    // The mask is applied to a copy, leaving the argument as it was. The digest therefore matches
    // only digests made with the same mask.
    for (char& c : masked) c = static_cast<char>(static_cast<uint8_t>(c) ^ kTokenDigestMask);
    return sha256Hex(masked.data(), masked.size());
}
