/*
 * Recognises reference texts by their prefix, reads the id or handle behind it and builds such
 * texts from ids, colours and keys. Bar codes take two steps: barcodeDigits completes the 13
 * digits, then ean13Modules turns them into bars. expandReferences scans longer texts on its own
 * and finds the names of instances through the installed lookup. That lookup is the only state
 * changed here; the other functions work from their arguments, the key tables and the
 * translations.
 */
#include "foundation/KDReferenceText.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/I18N.h"
#include "foundation/KDColorUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDKeyTables.h"
#include "foundation/KDTextUtils.h"
#include "foundation/KDObject.h"

namespace {

// referenceKindOf turns a place in this array into a KDValue::RefKind, so the order must match
// that enum; a new prefix needs its enum value at the same place.
constexpr const char* kPrefixes[] = {kInstanceRefPrefix, kCharacterRefPrefix, kPoseRefPrefix, kSoundRefPrefix,
                                     kProjectRefPrefix,  kColorRefPrefix,     kQrcodeRefPrefix, kBarcodeRefPrefix,
                                     kKeycodeRefPrefix,  kTagRefPrefix};
constexpr const char* kAnyKey = "Any";

// Null until setReferenceLookup is called; expandReferences tests it before each use.
KDReferenceLookup referenceLookup = nullptr;

bool hasPrefix(const std::string& text, const char* prefix) {
    size_t length = std::strlen(prefix);
    return text.size() >= length && text.compare(0, length, prefix) == 0;
}

std::string afterPrefix(const std::string& text, const char* prefix) { return text.substr(std::strlen(prefix)); }

// strtol of the text, kept within the 32-bit range.
int32_t readDecimal(const std::string& text) {
    // Text without a leading number gives 0, and "99999999999" ends at 2147483647 whether long has
    // 32 or 64 bits.
    long number = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(number, INT32_MIN, INT32_MAX));
}

// 0 stands for both a missing prefix and a missing number, so an id of 0 cannot be told from no
// reference.
int32_t parseIdRef(const std::string& text, const char* prefix) {
    return hasPrefix(text, prefix) ? readDecimal(afterPrefix(text, prefix)) : 0;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// L, G and R codes of the digits, seven modules each (most significant bit first).
constexpr uint8_t kLeftOddCodes[10] = {0x0D, 0x19, 0x13, 0x3D, 0x23, 0x31, 0x2F, 0x3B, 0x37, 0x0B};
constexpr uint8_t kLeftEvenCodes[10] = {0x27, 0x33, 0x1B, 0x21, 0x1D, 0x39, 0x05, 0x11, 0x09, 0x17};
constexpr uint8_t kRightCodes[10] = {0x72, 0x66, 0x6C, 0x42, 0x5C, 0x4E, 0x50, 0x44, 0x48, 0x74};
// Which of digits 2 to 7 use G codes, by the first digit (bit 5 is digit 2).
constexpr uint8_t kParityPatterns[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};
constexpr int kQuietModules = 9;
// The sum of what ean13Modules appends: 9 blank, 3 start, 6 * 7 left, 5 centre, 6 * 7 right, 3 end
// and 9 blank modules.
constexpr int kBarcodeModules = 113;

void appendModules(std::vector<bool>& modules, uint32_t bits, int count) {
    // The highest of the count bits goes first: 0x5 with a count of 3 gives bar, blank, bar.
    for (int bit = count - 1; bit >= 0; --bit) modules.push_back(((bits >> bit) & 1) != 0);
}

}  // namespace

KDValue::RefKind referenceKindOf(const std::string& text) {
    if (text.empty() || text[0] != '@') return KDValue::REF_NONE;
    for (size_t i = 0; i < sizeof kPrefixes / sizeof kPrefixes[0]; ++i) {
        // Kinds start at 1 because REF_NONE means no match: "@color:" is at index 5 and gives kind
        // 6.
        if (hasPrefix(text, kPrefixes[i])) return static_cast<KDValue::RefKind>(i + 1);
    }
    return KDValue::REF_NONE;
}

bool isInstanceRef(const std::string& text) { return hasPrefix(text, kInstanceRefPrefix); }
bool isCharacterRef(const std::string& text) { return hasPrefix(text, kCharacterRefPrefix); }
bool isPoseRef(const std::string& text) { return hasPrefix(text, kPoseRefPrefix); }
bool isSoundRef(const std::string& text) { return hasPrefix(text, kSoundRefPrefix); }
bool isProjectRef(const std::string& text) { return hasPrefix(text, kProjectRefPrefix); }
bool isColorRef(const std::string& text) { return hasPrefix(text, kColorRefPrefix); }
bool isQrcodeRef(const std::string& text) { return hasPrefix(text, kQrcodeRefPrefix); }
bool isBarcodeRef(const std::string& text) { return hasPrefix(text, kBarcodeRefPrefix); }
bool isKeycodeRef(const std::string& text) { return hasPrefix(text, kKeycodeRefPrefix); }
bool isTagRef(const std::string& text) { return hasPrefix(text, kTagRefPrefix); }

uint64_t instanceRefHandle(const std::string& text) {
    if (!isInstanceRef(text)) return 0;
    // No digits after the prefix give 0, which expandReferences also treats as naming nothing.
    return std::strtoull(text.c_str() + std::strlen(kInstanceRefPrefix), nullptr, 10);
}

void setReferenceLookup(KDReferenceLookup lookup) { referenceLookup = lookup; }

std::string makeInstanceRef(uint64_t handle) { return kInstanceRefPrefix + std::to_string(handle); }

int32_t parseCharacterRef(const std::string& text) { return parseIdRef(text, kCharacterRefPrefix); }
int32_t parsePoseRef(const std::string& text) { return parseIdRef(text, kPoseRefPrefix); }
int32_t parseSoundRef(const std::string& text) { return parseIdRef(text, kSoundRefPrefix); }

int32_t parseProjectRef(const std::string& text) {
    if (!isProjectRef(text)) return 0;
    std::string rest = afterPrefix(text, kProjectRefPrefix);
    // Only the part before a second ":" is the local id: "@project:12:34" gives 12. Without that
    // ":" find returns npos and substr keeps the whole rest.
    return readDecimal(rest.substr(0, rest.find(':')));
}

std::string makeProjectRef(int32_t projectId, int32_t sharedProjectId) {
    std::string text = kProjectRefPrefix + std::to_string(projectId);
    // A shared id of 0 is left out, so the text then ends with the local id.
    if (sharedProjectId != 0) text += ":" + std::to_string(sharedProjectId);
    return text;
}

std::string projectRefLabel(int32_t projectId, const std::string& name) {
    int64_t number = projectId;
    std::string format;
    // The id's range picks the wording and the offset taken off the number. An id equal to
    // kSharedProjectIdBase fits neither of the first two branches and keeps its whole number.
    if (projectId > kSharedProjectIdBase) {
        number -= kSharedProjectIdBase;
        format = translate("Shared \"%s1\"");
    } else if (projectId > 20000000 && projectId < kSharedProjectIdBase) {
        number -= 20000000;
        format = translate("My \"%s1\"");
    } else {
        format = translate("My \"%s1\"");
    }
    // The reduced number shows only when the project has no name.
    std::string label = name.empty() ? translate("project") + std::to_string(number) : name;
    trimRight(label);
    trimLeft(label);
    // The name is shortened before it is put into the format, so the words and quotes around it
    // stay whole.
    return I18N::format(format, {shortenText(label)});
}

std::string makeColorRef(const engine::Color3B& color) { return kColorRefPrefix + colorToHex(color); }

std::string qrcodeRefText(const std::string& text) {
    return isQrcodeRef(text) ? afterPrefix(text, kQrcodeRefPrefix) : std::string();
}

std::string barcodeDigits(const std::string& text) {
    if (!isBarcodeRef(text)) return std::string();
    std::string digits = afterPrefix(text, kBarcodeRefPrefix);
    // Exactly 12 digits are kept: a 13th, the check digit, is cut off together with anything after
    // it, and a shorter code gets zeros in front.
    if (digits.size() >= 12) {
        digits.resize(12);
    } else {
        digits.insert(0, 12 - digits.size(), '0');
    }
    int odd = 0;
    int even = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        // One character that is not a digit makes the whole text no code. Counting from 0, the
        // digits at odd places go into the sum that is weighted by 3.
        if (digits[i] < '0' || digits[i] > '9') return std::string();
        (i % 2 == 0 ? odd : even) += digits[i] - '0';
    }
    // The check digit brings the weighted sum up to a multiple of 10. "@barcode:7" is padded to
    // 000000000007, so even is 7, 3 * 7 + 0 is 21 and the digit is 9. The outer % 10 turns a 10
    // into 0.
    digits += static_cast<char>('0' + (10 - (3 * even + odd) % 10) % 10);
    return digits;
}

std::vector<bool> ean13Modules(const std::string& digits) {
    std::vector<bool> modules;
    // Only the length is tested. The characters must be '0' to '9', as barcodeDigits delivers
    // them, because they index the code tables below.
    if (digits.size() != 13) return modules;
    modules.reserve(kBarcodeModules);
    appendModules(modules, 0, kQuietModules);
    appendModules(modules, 0x5, 3);
    // The first digit gets no modules of its own; it shows only in the choice between L and G
    // codes for the next six. With a first digit of 0 the pattern is 0 and all six use L codes.
    uint8_t parity = kParityPatterns[digits[0] - '0'];
    for (int i = 1; i <= 6; ++i) {
        int digit = digits[static_cast<size_t>(i)] - '0';
        // i = 1 reads bit 5 and i = 6 reads bit 0, the bit order that kParityPatterns is written
        // in.
        bool even = ((parity >> (6 - i)) & 1) != 0;
        appendModules(modules, even ? kLeftEvenCodes[digit] : kLeftOddCodes[digit], 7);
    }
    appendModules(modules, 0x0A, 5);
    for (int i = 7; i <= 12; ++i) appendModules(modules, kRightCodes[digits[static_cast<size_t>(i)] - '0'], 7);
    appendModules(modules, 0x5, 3);
    appendModules(modules, 0, kQuietModules);
    return modules;
}

std::string keyDisplayName(const std::string& keyName) {
    // One-byte names such as "a" or "7" show as they are; longer ones such as "Space" go through
    // the translation.
    return keyName.size() == 1 ? keyName : translate(keyName);
}

std::string keycodeRefLabel(const std::string& text) {
    if (isKeycodeRef(text)) {
        std::string name = afterPrefix(text, kKeycodeRefPrefix);
        // A name missing from the key table falls through to the label for "Any", as does a text
        // without the prefix.
        if (keyNameCodes().count(name)) return keyDisplayName(name);
    }
    return translate(kAnyKey);
}

std::string keyCodeLabel(int32_t keyCode) {
    auto found = keyNamesByCode().find(keyCode);
    return found == keyNamesByCode().end() ? translate(kAnyKey) : keyDisplayName(found->second);
}

std::string makeKeycodeRef(int32_t keyCode) {
    auto found = keyNamesByCode().find(keyCode);
    // A code without a name is written as "@keycode:Any", so the number itself is lost.
    return kKeycodeRefPrefix + (found == keyNamesByCode().end() ? std::string(kAnyKey) : found->second);
}

std::vector<std::string> keyChoiceNames() {
    std::vector<std::string> names = {"Space", "LeftArrow", "RightArrow", "UpArrow", "DownArrow"};
    for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
    for (char c = 'a'; c <= 'z'; ++c) names.emplace_back(1, c);
    for (const char* name : {".", ",", "-", kAnyKey}) names.emplace_back(name);
    return names;
}

// Copies plain text up to the next "@", then reads a run of "@", letters and a ":" as a prefix.
// With handle 5 described as "Cat", "Hi @instance:5!" becomes "Hi Cat!".
std::string expandReferences(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    size_t position = 0;
    const size_t length = text.size();
    while (position < length) {
        size_t at = text.find('@', position);
        if (at == std::string::npos) {
            result.append(text, position, std::string::npos);
            break;
        }
        result.append(text, position, at - position);
        // A run of several "@" counts as one start, so "@@qrcode:x" becomes "@qrcode:x".
        size_t kindStart = at;
        while (kindStart < length && text[kindStart] == '@') ++kindStart;
        size_t kindEnd = kindStart;
        while (kindEnd < length && isAsciiLetter(text[kindEnd])) ++kindEnd;
        // Without a ":" right after the letters this is ordinary text, such as "a@b c", and is
        // copied with every "@" it had. kindEnd is past at least one "@", so the scan moves
        // forward.
        if (kindEnd >= length || text[kindEnd] != ':') {
            result.append(text, at, kindEnd - at);
            position = kindEnd;
            continue;
        }
        std::string kind = text.substr(kindStart, kindEnd - kindStart);
        // Only the prefix is skipped here; what follows is copied by the next pass, so "@color:ff"
        // becomes "ff".
        position = kindEnd + 1;
        if (kind == "instance") {
            uint64_t handle = 0;
            bool overflow = false;
            while (position < length && text[position] >= '0' && text[position] <= '9') {
                uint64_t digit = static_cast<uint64_t>(text[position] - '0');
                // Tested before multiplying, since the unsigned product would wrap unnoticed and
                // could name another instance. The loop still runs over the remaining digits so
                // that none of them ends up in the result.
                if (handle > (UINT64_MAX - digit) / 10) overflow = true;
                handle = handle * 10 + digit;
                ++position;
            }
            // A handle that is 0, too large or unknown to the lookup adds nothing, so the
            // reference vanishes from the text.
            KDObject* named = overflow || handle == 0 || !referenceLookup ? nullptr : referenceLookup(handle);
            if (named) result += named->describe();
        } else if (kind == "qrcode" || kind == "barcode") {
            result += "@" + kind + ":";
        }
    }
    return result;
}
