/*
 * Turns message ids into display text and fills numbered placeholders with values. Catalogue bytes
 * go through a range-checked reader into a map keyed by context and message id, and the registry
 * keeps one such map per domain for lookups, which fall back to the id itself. Formatting is a
 * separate step on the looked-up text: it first records one placeholder per number, then formats
 * each value through the C library and replaces every placeholder carrying that number. Because
 * the printf format strings are rebuilt from the parsed parts and the value's own kind, a
 * translated text never reaches printf directly.
 */
#include "foundation/I18N.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <iterator>
#include <map>

namespace I18N {

namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr size_t kHeaderSize = 28;
constexpr size_t kMaxFormattedBytes = 102396;

// The catalogue's bytes with range-checked reads in the file's byte order.
class MoReader {
public:
    explicit MoReader(const std::string& bytes) : _bytes(bytes) {}

    // Decides the byte order for all later reads by assembling the first four bytes both ways, so
    // it must succeed before word() or string() is used. The result does not depend on the byte
    // order of the machine.
    bool readMagic() {
        if (_bytes.size() < 4) return false;
        const auto* b = reinterpret_cast<const unsigned char*>(_bytes.data());
        const uint32_t little = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        const uint32_t big = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
        if (little == kMagic || big == kMagic) {
            _bigEndian = little != kMagic;
            return true;
        }
        return false;
    }

    bool word(size_t offset, uint32_t& out) const {
        // Written as a subtraction after the first test so that a huge offset cannot wrap around:
        // with 30 bytes, offset 26 passes and 27 fails.
        if (offset > _bytes.size() || _bytes.size() - offset < 4) return false;
        const auto* b = reinterpret_cast<const unsigned char*>(_bytes.data()) + offset;
        out = _bigEndian ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3])
                         : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
        return true;
    }

    // The string of descriptor `index` in the table at `table`; false when it lies outside the data.
    bool string(uint32_t table, uint32_t index, std::string& out) const {
        // A descriptor is 8 bytes, the length and then the offset: table 28 and index 2 give 44,
        // with the offset word at 48. The sum is made in 64 bits because a damaged table or index
        // could overflow 32.
        uint64_t descriptor = uint64_t(table) + uint64_t(index) * 8;
        uint32_t length = 0;
        uint32_t offset = 0;
        // The SIZE_MAX test matters where size_t is 32 bits, since the 64-bit descriptor would be
        // cut when passed to word().
        if (descriptor > SIZE_MAX - 8 || !word(descriptor, length) || !word(descriptor + 4, offset)) return false;
        if (uint64_t(offset) + length > _bytes.size()) return false;
        out.assign(_bytes, offset, length);
        return true;
    }

private:
    const std::string& _bytes;
    bool _bigEndian = false;
};

std::string upToZero(const std::string& text, size_t start = 0) {
    size_t end = text.find('\0', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string describeLine(const char* label, const std::string& value) {
    return std::string("\n\t ") + label + ":\t\t " + value;
}

}  // namespace

// The reader and lookup both build keys here, so a stored message and a request for it agree on
// the form.
std::string makeEntryKey(const std::string& msgid, const std::string& context) {
    if (context.empty()) return msgid;
    return context + '\x04' + msgid;
}

std::string Entry::getKey() const {
    return makeEntryKey(_msgid, _context);
}

std::string Entry::toString() const {
    std::string text = "[" + _typeName + "]";
    if (!_msgid.empty()) text += describeLine("Singular", _msgid);
    if (_plural && !_msgidPlural.empty()) text += describeLine("Plural", _msgidPlural);
    if (!_context.empty()) text += describeLine("Context", _context);
    return text;
}

std::string TranslateEntry::toString() const {
    std::string text = Entry::toString();
    bool several = _translations.size() > 1;
    for (size_t i = 0; i < _translations.size(); ++i) {
        text += "\n\t Translation";
        if (several) text += "[" + std::to_string(i) + "]";
        text += several ? ": " : ":\t ";
        text += _translations[i];
    }
    return text;
}

MO::MO() = default;

// A null rule is replaced by the default one, so pluralFunction can be called without a check.
MO::MO(const std::string& path, PluralFunction rule) : pluralFunction(rule ? rule : &defaultPluralFunction) {
    if (path.empty()) return;
    std::ifstream file(path, std::ios::binary);
    if (!file) return;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    parse(bytes.str());
}

void MO::parse(const std::string& bytes) {
    if (bytes.empty() || _loaded) return;
    MoReader reader(bytes);
    if (!reader.readMagic()) return;
    uint32_t revision = 0;
    uint32_t count = 0;
    uint32_t idTable = 0;
    uint32_t translationTable = 0;
    // The size test guarantees that the three header reads below lie inside the data, which is why
    // their results are not checked. Revisions other than 0 are refused.
    if (bytes.size() < kHeaderSize || !reader.word(4, revision) || revision != 0) return;
    reader.word(8, count);
    reader.word(12, idTable);
    reader.word(16, translationTable);
    bool headerStored = false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string id;
        std::string translated;
        // Leaves before _loaded is set, so a catalogue cut short here keeps its earlier entries
        // while isLoaded() stays false.
        if (!reader.string(idTable, i, id) || !reader.string(translationTable, i, translated)) return;
        // The first message with an empty id carries the catalogue's header text, so it goes to
        // _header and does not become an entry.
        if (id.empty() && !headerStored) {
            _header = upToZero(translated);
            headerStored = true;
            continue;
        }
        TranslateEntry entry;
        size_t idStart = 0;
        // An id is laid out as context, \x04, message id, zero byte, plural id, where the context
        // and the plural are optional. For "menu\x04File\0Files" the context is "menu", idStart is
        // 5 and idEnd is 9, so the plural starts at 10.
        size_t separator = id.find('\x04');
        if (separator != std::string::npos) {
            entry.setContext(upToZero(id.substr(0, separator)));
            idStart = separator + 1;
        }
        size_t idEnd = id.find('\0', idStart);
        entry.setMsgid(id.substr(idStart, idEnd == std::string::npos ? std::string::npos : idEnd - idStart));
        if (idEnd != std::string::npos && idEnd + 1 < id.size()) entry.setMsgidPlural(upToZero(id, idEnd + 1));
        std::vector<std::string>& translations = entry.getTranslations();
        size_t start = 0;
        // Forms are separated by zero bytes: "a\0b" gives "a" and "b". The body runs at least
        // once, so each entry has at least one translation, and a closing zero byte adds no empty
        // form.
        do {
            size_t end = translated.find('\0', start);
            if (end == std::string::npos) end = translated.size();
            translations.push_back(translated.substr(start, end - start));
            start = end + 1;
        } while (start < translated.size());
        // The key is taken before the entry is moved from. A later message with the same key
        // replaces the earlier one.
        std::string key = entry.getKey();
        _entries[key] = std::move(entry);
    }
    _loaded = true;
}

const TranslateEntry* MO::findEntry(const std::string& key) const {
    auto found = _entries.find(key);
    return found == _entries.end() ? nullptr : &found->second;
}

I18nUtils* I18nUtils::getInstance() {
    // Created on first use and never deleted, so it stays valid for lookups made while other
    // static objects are destroyed.
    static I18nUtils* instance = new I18nUtils();
    return instance;
}

// Falls back to the id at each step: unknown domain, unknown message, or no translations. Plural
// forms are not chosen here; the first form is returned.
std::string I18nUtils::lookup(const std::string& msgid, const std::string& context,
                              const std::string& domain) const {
    auto catalogue = _catalogues.find(domain);
    if (catalogue == _catalogues.end()) return msgid;
    const TranslateEntry* entry = catalogue->second.findEntry(makeEntryKey(msgid, context));
    if (!entry || entry->translations().empty()) return msgid;
    return entry->translations().front();
}

namespace {

// One numbered placeholder found in a text.
struct Placeholder {
    size_t begin = 0;
    size_t end = 0;           // one past the number
    std::string flags;        // "-" flags, then "+# 0" flags
    std::string width;
    std::string precision;    // with its ".", or empty
    char conversion = 0;
    std::string number;       // the digits as written
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Matches a placeholder at `at` (which holds '%').
bool matchPlaceholder(const std::string& text, size_t at, Placeholder& out) {
    size_t i = at + 1;
    size_t n = text.size();
    // Consumes the longest run of accepted characters and moves the shared position i past it, so
    // the order of the calls below is the grammar. "%.2f1" gives no flags, no width, precision
    // ".2", conversion 'f' and number "1".
    auto take = [&](auto accept) {
        size_t start = i;
        while (i < n && accept(text[i])) ++i;
        return text.substr(start, i - start);
    };
    out.flags = take([](char c) { return c == '-'; });
    out.flags += take([](char c) { return c == '+' || c == '#' || c == ' ' || c == '0'; });
    out.width = take(isDigit);
    out.precision.clear();
    if (i < n && text[i] == '.') {
        ++i;
        out.precision = "." + take(isDigit);
    }
    // strchr also finds the terminating zero of its list, hence the separate test for '\0' here
    // and below. Length modifiers are skipped without being stored, because formatValue picks the
    // one that fits the value.
    if (i < n && text[i] != '\0' && std::strchr("jztL", text[i])) {
        ++i;
    } else {
        for (int k = 0; k < 2 && i < n && (text[i] == 'h' || text[i] == 'l'); ++k) ++i;
    }
    if (i >= n || text[i] == '\0' || !std::strchr("csdioxXufFeEaAgGp", text[i])) return false;
    out.conversion = text[i++];
    out.number = take(isDigit);
    // The number is what sets a placeholder apart from ordinary text: "50% discount" reads as flag
    // ' ' and conversion 'd' but has no digits after it, so it is left alone.
    if (out.number.empty()) return false;
    out.begin = at;
    out.end = i;
    return true;
}

bool findPlaceholder(const std::string& text, size_t from, Placeholder& out) {
    for (size_t at = text.find('%', from); at != std::string::npos; at = text.find('%', at + 1)) {
        if (matchPlaceholder(text, at, out)) return true;
    }
    return false;
}

// Gives the zero-based index: "1" becomes 0, and "0" becomes -1, which format() skips. Oversized
// numbers stop at INT_MAX before the sum can overflow.
int placeholderIndex(const std::string& number) {
    long long value = 0;
    for (char c : number) {
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value) - 1;
}

std::string printed(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // real pass.
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (length > 0) {
        // One extra byte for the terminator vsnprintf writes, cut off again afterwards. A length
        // of zero or an error gives an empty string.
        out.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&out[0], out.size(), format, args);
        out.resize(static_cast<size_t>(length));
    }
    va_end(args);
    if (out.size() > kMaxFormattedBytes) out.resize(kMaxFormattedBytes);
    return out;
}

// Converting a NaN or out-of-range double to an integer is undefined in C++, so those cases are
// settled before the cast.
long long saturatedInteger(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2233720368547758e18) return LLONG_MAX;
    if (value <= -9.2233720368547758e18) return LLONG_MIN;
    return static_cast<long long>(value);
}

// A width or precision no larger than twice the cap: the first capped bytes come out as with the
// number written, without the C library filling (or refusing, past INT_MAX) a text of that size.
std::string cappedDigits(const std::string& digits) {
    // The limit is 204792, so a width of "300000" becomes "204792". Empty digits count as 0 and
    // come back empty, which keeps an absent width absent.
    const size_t limit = 2 * kMaxFormattedBytes;
    if (digits.size() > 7 || std::strtoull(digits.c_str(), nullptr, 10) > limit) return std::to_string(limit);
    return digits;
}

// The value formatted by its own kind with the placeholder's flags, width and precision.
std::string formatValue(const Placeholder& placeholder, const Arg& value) {
    Placeholder p = placeholder;
    p.width = cappedDigits(p.width);
    // A lone "." is left as it is, since printf reads it as precision zero.
    if (p.precision.size() > 1) p.precision = "." + cappedDigits(p.precision.substr(1));
    const std::string head = "%" + p.flags + p.width;
    const char c = p.conversion;
    const bool integerConversion = std::strchr("dioxXuc", c) != nullptr;
    const bool floatingConversion = std::strchr("fFeEaAgG", c) != nullptr;
    switch (value.kind()) {
        case Arg::INTEGER:
            if (c == 'c') return printed((head + "c").c_str(), static_cast<int>(value.integer()));
            // "ll" must match the long long that is passed; a mismatch between conversion and
            // argument is undefined behaviour in printf. The same holds for the casts in the other
            // branches.
            if (integerConversion) return printed((head + p.precision + "ll" + c).c_str(), value.integer());
            if (floatingConversion) {
                return printed((head + p.precision + c).c_str(), static_cast<double>(value.integer()));
            }
            // Conversions that are neither integer nor floating, 's' and 'p', print the number as
            // text, and a precision then limits its characters: "%.2s1" with 12345 gives "12".
            return printed((head + p.precision + "s").c_str(), std::to_string(value.integer()).c_str());
        case Arg::FLOATING:
            if (floatingConversion) return printed((head + p.precision + c).c_str(), value.floating());
            if (c == 'c') return printed((head + "c").c_str(), static_cast<int>(saturatedInteger(value.floating())));
            if (integerConversion) {
                return printed((head + p.precision + "ll" + c).c_str(), saturatedInteger(value.floating()));
            }
            return printed((head + p.precision + "s").c_str(), printed("%.12g", value.floating()).c_str());
        case Arg::TEXT:
            if (c == 's') return printed((head + p.precision + "s").c_str(), value.text().c_str());
            // The precision is dropped because it was meant for a number and would cut the text:
            // "%.2f1" with "abcdef" gives "abcdef", not "ab".
            return printed((head + "s").c_str(), value.text().c_str());
    }
    return std::string();
}

}  // namespace

std::string format(const std::string& text, const std::vector<Arg>& args) {
    // Ordered by index and holding the first placeholder of each number, whose flags, width and
    // precision then apply to all its repeats. For "%d2 of %s1" the first value goes to "%s1",
    // whatever the word order of the translation.
    std::map<int, Placeholder> records;
    Placeholder found;
    for (size_t from = 0; findPlaceholder(text, from, found); from = found.end) {
        int index = placeholderIndex(found.number);
        if (index >= 0 && !records.count(index)) records.emplace(index, found);
    }
    std::string result = text;
    // A value repeated by many placeholders grows the text to the cap at most (a text longer than the cap
    // keeps its length): the first bytes up to there come out.
    const size_t limit = std::max(text.size(), kMaxFormattedBytes);
    size_t nextArg = 0;
    const int recordCount = static_cast<int>(records.size());
    for (int i = 0; i < recordCount; ++i) {
        auto record = records.find(i);
        if (record == records.end()) continue;
        if (nextArg >= args.size()) break;
        const std::string value = formatValue(record->second, args[nextArg++]);
        const std::string& number = record->second.number;
        for (size_t from = 0; findPlaceholder(result, from, found);) {
            // Other numbers are stepped over here; they have their own pass or stay as written.
            if (found.number != number) {
                from = found.end;
                continue;
            }
            result.replace(found.begin, found.end - found.begin, value);
            if (result.size() > limit) {
                result.resize(limit);
                return result;
            }
            // Continues behind the inserted value, so a value that itself contains this
            // placeholder cannot make the loop run forever.
            from = found.begin + value.size();
        }
    }
    return result;
}

std::string format(const std::string& text, std::initializer_list<Arg> args) {
    return format(text, std::vector<Arg>(args));
}

}  // namespace I18N

// Placeholders come back unfilled; a caller with values passes the result on to I18N::format.
std::string translate(const std::string& msgid, const std::string& domain) {
    return I18N::I18nUtils::getInstance()->lookup(msgid, "", domain);
}
