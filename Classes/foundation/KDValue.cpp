/*
 * Implements a value that holds nothing, a number, a text, JSON or a reference to another value.
 * Setters first let go of the old content, then store one form and mark the others in _due;
 * ownText and ownJson make a marked form when it is first read. Getters and operations work on
 * finalValue(), so a reference acts like the value it leads to. Each arithmetic operation has a
 * version that writes into a given result and reports success, and one that returns a new
 * autoreleased value or null. Objects come from and return to one shared pool.
 */
#include "foundation/KDValue.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/KDColorUtils.h"
#include "foundation/KDJson.h"
#include "foundation/KDMessageNames.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDTextUtils.h"

// `json` is the value's JSON form and is out of date while JSON_DUE is set. `choices` maps the
// texts a select value can be given to the labels it shows.
struct KDValue::Forms {
    nlohmann::json json;
    nlohmann::json choices = nlohmann::json::object();
};

namespace {

// Makes the JSON form null. A list or a dictionary lets go of its items first, one by one: the JSON
// library's own teardown of a container would move every item onto a stack that it allocates.
[[gnu::noinline]] void dropItems(nlohmann::json& json) {
    if (json.is_array()) json.get_ref<nlohmann::json::array_t&>().clear();
    else json.get_ref<nlohmann::json::object_t&>().clear();
}

// Null is the usual state of a number or text whose JSON form was never asked for, so the early
// return keeps recycling cheap.
void dropJson(nlohmann::json& json) {
    if (json.is_null()) return;
    if (json.is_structured()) dropItems(json);
    json = nullptr;
}

constexpr double kPi = 3.141592653589793;
// Below this limit a double holds every whole number exactly, so such a number can be printed
// without decimals and lose nothing.
constexpr double kWholeLimit = 9007199254740992.0;   // 2^53
constexpr double kTextNumberTolerance = static_cast<double>(1e-6f);
// In bytes, the upper bound for a text made by multiplying a text with a number.
constexpr size_t kRepeatLimit = 0x100000;             // 1 MiB

// Built on first use, so it does not depend on the order in which static objects are set up.
KDObjectPool<KDValue>& valuePool() {
    static KDObjectPool<KDValue> pool;
    return pool;
}

// printf of one double into a buffer that grows to whatever the format needs.
std::string formatDouble(const char* format, double number) {
    char small[64];
    int length = std::snprintf(small, sizeof small, format, number);
    if (length < 0) return std::string();
    // snprintf returns the length without the closing zero: 63 characters still fit in the small
    // buffer, 64 do not and take the second, exactly sized call.
    if (static_cast<size_t>(length) < sizeof small) return std::string(small, static_cast<size_t>(length));
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, number);
    text.resize(static_cast<size_t>(length));
    return text;
}

// The fixed form with `decimals` decimals, as "%.<decimals>f" prints it; the largest doubles need
// 309 digits before the point.
void writeFixed(double number, int decimals, bool trimZeros, std::string& out) {
    // The longest case is a sign, 309 digits, the point and 16 decimals, 327 characters in all.
    char buffer[400];
    std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, decimals);
    if (written.ec != std::errc()) {
        // The fallback knows only the decimal counts that callers pass: 0, 6 and 16. A new count
        // needs its own format here.
        const char* format = decimals == 0 ? "%.0f" : decimals == 6 ? "%f" : "%.16f";
        out = trimZeros ? trimDecimalZeros(formatDouble(format, number)) : formatDouble(format, number);
        return;
    }
    char* end = written.ptr;
    if (trimZeros) {
        char* point = std::find(buffer, end, '.');
        // Without a point there is nothing to trim, so "100" keeps its zeros. "2.500000" becomes
        // "2.5", and "3.000000" loses its point too and becomes "3".
        if (point != end) {
            while (end > point + 1 && end[-1] == '0') --end;
            if (end == point + 1) end = point;
        }
    }
    out.assign(buffer, static_cast<size_t>(end - buffer));
}

// The text form of a number: "%f" (or the precise form) without its trailing zeros.
void writeNumberText(bool precise, double number, std::string& out) {
    // The square root of 2 reads "1.414214" in the plain form and "1.4142135623730951" in the
    // precise one.
    if (!precise) {
        writeFixed(number, 6, true, out);
    } else if (std::fabs(number) < kWholeLimit && number == std::trunc(number)) {
        writeFixed(number, 0, true, out);
    } else {
        writeFixed(number, 16, true, out);
    }
}

// Casting a double outside the int32_t range is undefined, so the ends are clamped first and NaN
// gives 0. Values in between are cut towards zero: 2.9 gives 2 and -2.9 gives -2.
int32_t saturatingInt(double number) {
    if (std::isnan(number)) return 0;
    if (number >= 2147483647.0) return INT32_MAX;
    if (number <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(number);
}

bool numberResult(KDValue* result, bool precise, double number) {
    // Infinity and NaN count as failure and leave the result untouched. This is where an
    // overflowing sum or the logarithm of 0 is turned down.
    if (!std::isfinite(number)) return false;
    result->setNumber(precise, number);
    return true;
}

// A new autoreleased value filled by one of the operations that write into a result, or null.
template <typename Operation>
KDValue* newResult(Operation operation) {
    // The value starts with one reference. On failure it is released here; on success autorelease
    // takes charge of it, so the caller must retain what it wants to keep.
    KDValue* result = KDValue::takeEmpty();
    if (!operation(result)) {
        result->release();
        return nullptr;
    }
    result->autorelease();
    return result;
}

const KDValue* finalOf(const KDValue* value) { return value ? value->finalValue() : nullptr; }

// The final values take part as numbers: a numeric and b numeric or empty, or a empty and b numeric.
bool numericPair(const KDValue* a, const KDValue* b) {
    // An empty value takes part as 0. Two empty values are no pair, so adding them goes on to the
    // joining of texts.
    const bool aNumeric = a->isNumeric(), bNumeric = b->isNumeric();
    return (aNumeric && (bNumeric || b->getType() == KDValue::EMPTY)) || (a->getType() == KDValue::EMPTY && bNumeric);
}

// Strings first (by bytes), then numbers (by value), then everything else by compact serialisation.
int jsonRank(const nlohmann::json& value) {
    if (value.is_string()) return 0;
    if (value.is_number()) return 1;
    return 2;
}

bool jsonLess(const nlohmann::json& a, const nlohmann::json& b) {
    int rankA = jsonRank(a);
    int rankB = jsonRank(b);
    if (rankA != rankB) return rankA < rankB;
    if (rankA == 0) return a.get_ref<const std::string&>() < b.get_ref<const std::string&>();
    if (rankA == 1) {
        double x = a.get<double>();
        double y = b.get<double>();
        // NaN sorts after all other numbers and equal to itself. A plain `<` would break the
        // strict ordering that std::sort requires.
        if (std::isnan(x) || std::isnan(y)) return !std::isnan(x) && std::isnan(y);
        return x < y;
    }
    return serializeJson(a) < serializeJson(b);
}

// Both lists of a set difference must pass through here, since std::set_difference needs them
// sorted by the same jsonLess. The original order and duplicates are lost.
std::vector<nlohmann::json> sortedUnique(const nlohmann::json& array) {
    std::vector<nlohmann::json> elements(array.begin(), array.end());
    std::sort(elements.begin(), elements.end(), jsonLess);
    elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
    return elements;
}

bool repeatText(KDValue* result, const KDValue* a, const KDValue* b) {
    // The count is cut to a whole number, so 2.9 repeats twice. A negative count fails; a count of
    // 0 or an empty text succeeds without writing, which leaves the new value of newResult empty.
    int32_t count = saturatingInt(b->getNumber());
    if (count < 0) return false;
    if (count == 0) return true;
    std::string unit = expandReferences(a->getText());
    if (unit.empty()) return true;
    uint64_t copies = static_cast<uint64_t>(count);
    // Too long a result is shortened to whole copies: 500000 copies of 3 bytes exceed 1048576, so
    // 349525 copies, 1048575 bytes, are made. A unit longer than the limit gives 0 copies and an
    // empty text.
    if (copies * unit.size() >= kRepeatLimit) copies = kRepeatLimit / unit.size();
    if (copies == 0) {
        result->setString(std::string());
        return true;
    }
    size_t wanted = static_cast<size_t>(copies) * unit.size();
    std::string text;
    text.reserve(wanted);
    // The text doubles while it fits, then its own beginning fills the rest. For five times "ab",
    // 10 bytes, it grows 2, 4, 8 and then takes 2 more. Both lengths are multiples of the unit, so
    // no copy is cut.
    text = unit;
    while (text.size() * 2 <= wanted) text += text;
    text.append(text, 0, wanted - text.size());
    result->setString(text);
    return true;
}

}  // namespace

KDValue::KDValue() : _forms(std::make_unique<Forms>()) {}

// Defined here because unique_ptr needs the complete Forms type to delete it.
KDValue::~KDValue() = default;

// The object comes with one reference but may still have the input type and choices of its earlier
// use; takeEmpty clears those.
KDValue* KDValue::getPooled() { return valuePool().take(); }

// For callers that do not want to own the value; takeEmpty gives the same value with a reference
// they must release.
KDValue* KDValue::create() {
    KDValue* value = takeEmpty();
    value->autorelease();
    return value;
}

// The pool holds plain values only, each emptied as it went back (recycle) or made empty; what is left
// of the reset is their kind.
KDValue* KDValue::takeEmpty() {
    KDValue* value = getPooled();
    value->_inputType = KDInputType::TEXT;
    nlohmann::json& choices = value->_forms->choices;
    if (!choices.is_object() || !choices.empty()) choices = nlohmann::json::object();
    return value;
}

// Expects content that was already let go: it touches neither the target, the reference kind nor
// the stored forms, and only marks both forms as due.
void KDValue::holdNumber(bool precise, double number) {
    _type = NUMBER;
    _number = number;
    _numeric = true;
    _precise = precise;
    _due = TEXT_DUE | JSON_DUE;
}

// The caller owns the returned reference. Infinity or NaN gives an empty value, not a null
// pointer.
KDValue* KDValue::takeNumber(bool precise, double number) {
    KDValue* value = takeEmpty();
    // A value just reset holds nothing to let go of.
    if (std::isfinite(number)) value->holdNumber(precise, number);
    return value;
}

size_t KDValue::pooledCount() { return valuePool().idleCount(); }

const char* KDValue::getClassName() const { return "KDValue"; }

bool KDValue::recycle() {
    // Must run while _type is still set, because it may read the message name through getText,
    // which depends on the type.
    releaseContent();
    // An idle value in the pool is empty, of the kind it had (its input type and choices) until a reset.
    _type = EMPTY;
    _refKind = REF_NONE;
    _placeholder.clear();
    // False means that the pool is full and the object is to be deleted; its target was already
    // released above.
    return valuePool().put(this);
}

KDValue* KDValue::clone() const {
    KDValue* copy = duplicate();
    copy->autorelease();
    return copy;
}

// The copy carries one reference owned by the caller, whereas clone hands out an autoreleased one.
KDValue* KDValue::duplicate() const {
    KDValue* copy = takeEmpty();
    copy->copyFrom(this);
    return copy;
}

bool KDValue::isComplex() const {
    if (_type == REFERENCE) return true;
    if (_due & JSON_DUE) return false;   // a number or a text
    return _forms->json.is_array() || _forms->json.is_object();
}

bool KDValue::reset() {
    _type = EMPTY;
    _refKind = REF_NONE;
    _text.clear();
    _placeholder.clear();
    _number = 0;
    _numeric = false;
    _precise = false;
    _due = 0;
    dropJson(_forms->json);
    _inputType = KDInputType::TEXT;
    _target = nullptr;
    if (!_forms->choices.is_object() || !_forms->choices.empty()) _forms->choices = nlohmann::json::object();
    return true;
}

// Tells whether the argument lives inside this value. setString clears its content before reading
// the argument, so such a text has to be copied first.
bool KDValue::aliasesContent(const std::string& text) const {
    if (&text == &_text) return true;
    const nlohmann::json& json = _forms->json;
    return json.is_string() && &text == &json.get_ref<const std::string&>();
}

// Makes the text only when it is due, so a number used just for arithmetic is never printed. The
// returned reference is good until the value changes.
const std::string& KDValue::ownText() const {
    if (_due & TEXT_DUE) {
        if (_type == NUMBER) writeNumberText(_precise, _number, _text);
        else _text = serializeJson(_forms->json);
        _due &= ~TEXT_DUE;
    }
    return _text;
}

// A number becomes a JSON number and a text a JSON string; containers are stored as JSON from the
// start and are not due here.
const nlohmann::json& KDValue::ownJson() const {
    if (_due & JSON_DUE) {
        if (_type == NUMBER) _forms->json = _number;
        else _forms->json = _text;
        _due &= ~JSON_DUE;
    }
    return _forms->json;
}

// Start of an edit in place: take the container here, change it through mutableJson, then call
// containerChanged on the same value. Null means that the final value is no list or dictionary.
KDValue* KDValue::containerValue() {
    KDValue* value = const_cast<KDValue*>(finalValue());
    if (value->_type != JSON) return nullptr;
    const nlohmann::json& json = value->_forms->json;
    return json.is_array() || json.is_object() ? value : nullptr;
}

nlohmann::json& KDValue::mutableJson() { return _forms->json; }

// Needed after each edit through mutableJson; without it getText could go on returning the text
// from before the edit.
void KDValue::containerChanged() {
    const nlohmann::json& json = _forms->json;
    if (json.is_array() || json.is_object()) {
        _due |= TEXT_DUE;
        return;
    }
    // The edit replaced the container by a single value. setJson sorts it in again, so that a 5,
    // for example, makes this a NUMBER.
    nlohmann::json changed = std::move(_forms->json);
    setJson(changed);
}

KDValue* KDValue::setString(const std::string& text) {
    if (aliasesContent(text)) {
        const std::string copy = text;
        return setString(copy);
    }
    // Lets go of the old content, and with it the count of an old message name, before the new
    // name is counted below.
    releaseContent();
    if (_inputType == KDInputType::MESSAGE && !text.empty()) KDMessageNames::getInstance().count(text);
    _text = text;
    bool mapped = false;
    if (_inputType == KDInputType::SELECT) {
        auto choice = _forms->choices.find(text);
        if (choice != _forms->choices.end() && choice->is_string()) {
            // With choices {"a": "Apple"}, setting "a" makes the text "Apple" while the JSON form
            // keeps "a".
            _text = choice->get<std::string>();
            mapped = true;
        }
    }
    _type = TEXT;
    _refKind = referenceKindOf(text);
    char* end = nullptr;
    _number = std::strtod(_text.c_str(), &end);
    // Numeric means that strtod used up the whole text: "12" is, "12abc" is not although its
    // number is 12. An empty text passes as numeric with the number 0.
    _numeric = end == _text.c_str() + _text.size();
    // The JSON form is the given text; a select value's label differs from it, so it is kept at once.
    if (mapped) _forms->json = text;
    else _due = JSON_DUE;
    return this;
}

KDValue* KDValue::setNumber(bool precise, double number) {
    // Infinity and NaN are ignored and the old content stays.
    if (!std::isfinite(number)) return this;
    releaseContent();
    _refKind = REF_NONE;
    holdNumber(precise, number);
    return this;
}

KDValue* KDValue::setJsonText(const std::string& jsonText) {
    // Parsed before the old content goes, since jsonText may be this value's own text.
    nlohmann::json parsed = parseJson(jsonText);
    releaseContent();
    _type = JSON;
    _forms->json = std::move(parsed);
    syncTextFromJson();
    return this;
}

KDValue* KDValue::setJson(const nlohmann::json& json) {
    nlohmann::json copy = json;   // the argument may be this value's own JSON form
    releaseContent();
    _type = JSON;
    _forms->json = std::move(copy);
    syncTextFromJson();
    return this;
}

// Takes over what the source's JSON form says, so a select value hands on its key and not its
// label. Numbers and plain texts go directly, without having that form made. `value` must not be
// null.
KDValue* KDValue::setJsonOf(const KDValue* value) {
    const KDValue* source = value->finalValue();
    if (source->_type == NUMBER) return setNumber(false, source->_number);
    if (source->_type == TEXT && (source->_due & JSON_DUE)) return setString(source->_text);
    return setJson(source->ownJson());
}

// Gives plain JSON values their own type: a number becomes NUMBER, a string TEXT and null an empty
// TEXT. Lists, dictionaries and booleans stay JSON, and their text is made when asked for.
void KDValue::syncTextFromJson() {
    nlohmann::json& json = _forms->json;
    if (json.is_number()) {
        double number = json.get<double>();
        if (std::isfinite(number)) {
            setNumber(false, number);
        } else {
            setString("");
        }
    } else if (json.is_string()) {
        // Moved out first, because setString drops the JSON form that holds this string.
        const std::string text = std::move(json.get_ref<std::string&>());
        setString(text);
    } else if (json.is_null()) {
        setString("");
    } else {
        _due |= TEXT_DUE;
    }
}

KDValue* KDValue::setColor(const engine::Color3B& color) { return setString(makeColorRef(color)); }

bool KDValue::setReference(KDValue* target) {
    // Refuses a chain that leads back here, which would have no final value. If a refers to b,
    // then b.setReference(a) walks from a to b and stops. A value cannot refer to itself either.
    for (const KDValue* link = target; link; link = link->_target) {
        if (link == this) return false;
    }
    if (!target) return false;
    // Retained before the old content goes: the old target may be the same object or the last one
    // holding this one.
    target->retain();
    releaseContent();
    _type = REFERENCE;
    _refKind = REF_NONE;
    _target = target;
    return true;
}

// Applies to texts set from now on; a text already held is not looked up again. Anything but an
// object clears the choices.
void KDValue::setChoices(const nlohmann::json& choices) {
    _forms->choices = choices.is_object() ? choices : nlohmann::json::object();
}

void KDValue::setPlaceholder(const std::string& placeholder) { _placeholder = placeholder; }

const std::string& KDValue::getText() const { return finalValue()->ownText(); }

const nlohmann::json& KDValue::getJson() const { return finalValue()->ownJson(); }

int32_t KDValue::getInt() const { return saturatingInt(getNumber()); }

engine::Color3B KDValue::getColor() const {
    const std::string& text = getText();
    // A text that is no colour reference gives black, so callers cannot tell it from a real black.
    if (!isColorRef(text)) return engine::Color3B::BLACK;
    return hexToColor(text.substr(std::char_traits<char>::length(kColorRefPrefix)));
}

bool KDValue::truthValue() const {
    const KDValue* value = finalValue();
    switch (value->_type) {
    case TEXT:
        // An empty text has to be tested first, as it also counts as numeric. "0" and "0.0" are
        // false, "abc" is true.
        if (value->_text.empty()) return false;
        return !value->_numeric || std::fabs(value->_number) > DBL_EPSILON;
    case NUMBER:
        return std::fabs(value->_number) >= DBL_EPSILON;
    case JSON:
        // An empty list or dictionary is true, since only null counts as false here.
        return !value->ownJson().is_null();
    default:
        return false;
    }
}

const nlohmann::json& KDValue::getChoices() const { return _forms->choices; }

// Copies content and placeholder but not the input type or choices, which copyFrom adds.
bool KDValue::copyContent(const KDValue* other) {
    if (!other) return false;
    // `other` refers to this value already; taking over its target would make this value refer to
    // itself.
    if (other->_target == this) return true;
    _type = other->_type;
    _refKind = other->_refKind;
    if (other == this) return true;   // the target stays as it is: copying it onto itself would count it twice
    _due = other->_due;
    // Only forms that are made get copied. The due marks come along, so the copy makes the rest
    // itself when needed.
    if (!(_due & TEXT_DUE)) _text = other->_text;
    _number = other->_number;
    _numeric = other->_numeric;
    _precise = other->_precise;
    // A text's JSON form that is the text itself is made again when it is asked for: copying that string
    // would take memory for it.
    const nlohmann::json& json = other->_forms->json;
    // The comparison keeps a select value apart: its JSON form is the key, which could not be made
    // again from the label.
    if (_type == TEXT && _due == 0 && json.is_string() && json.get_ref<const std::string&>() == _text) {
        _due |= JSON_DUE;
    }
    if (!(_due & JSON_DUE)) _forms->json = json;
    else dropJson(_forms->json);
    // Each value that refers to a target holds one reference on it, which releaseContent gives
    // back.
    if (other->_target) other->_target->retain();
    _target = other->_target;
    if (!_placeholder.empty() || !other->_placeholder.empty()) _placeholder = other->_placeholder;
    return true;
}

bool KDValue::copyFrom(const KDValue* other) {
    if (!copyContent(other)) return false;
    if (other->_target == this) return true;
    _inputType = other->_inputType;
    if (_inputType == KDInputType::SELECT && other != this) _forms->choices = other->_forms->choices;
    if (_inputType == KDInputType::MESSAGE) {
        const std::string& name = getText();
        // The copy counts the name once more, because releaseContent will uncount it for each
        // value that holds it.
        if (!name.empty() && name[0] == '@') KDMessageNames::getInstance().count(name);
    }
    return true;
}

// Leaves _type, the reference kind, input type, choices and placeholder as they are. A caller must
// set a fitting _type before the value is read again.
void KDValue::releaseContent() {
    if (_inputType == KDInputType::MESSAGE) {
        // Has to come before the target is released and the text cleared, because getText may need
        // either one to find the name.
        const std::string& name = getText();
        if (!name.empty() && name[0] == '@') KDMessageNames::getInstance().uncount(name);
    }
    if (_target) _target->release();
    _target = nullptr;
    _text.clear();
    _number = 0;
    _numeric = false;
    _precise = false;
    _due = 0;
    dropJson(_forms->json);
}

KDValue* KDValue::roundTo(int32_t places) {
    return roundWith(places, [](double x) { return std::round(x); });
}

KDValue* KDValue::floorTo(int32_t places) {
    return roundWith(places, [](double x) { return std::floor(x); });
}

KDValue* KDValue::ceilTo(int32_t places) {
    return roundWith(places, [](double x) { return std::ceil(x); });
}

// Works in place on the final value and returns that one, so rounding through a reference changes
// the value it leads to.
KDValue* KDValue::roundWith(int32_t places, double (*rounding)(double)) {
    KDValue* value = const_cast<KDValue*>(finalValue());
    double x = value->_number;
    double y;
    if (places == 0) {
        y = rounding(x);
    } else {
        double factor = places == 2 ? 100.0 : std::pow(10.0, places);
        double inverse = places == -2 ? 100.0 : std::pow(10.0, -places);
        // For places 2, 3.14159 becomes 314.159, then 314, then 3.14. For places -2, 1234 becomes
        // 12.34, then 12, then 1200.
        y = rounding(factor * x) * inverse;
    }
    if (!std::isfinite(y)) return value;
    value->_numeric = true;
    value->_number = y;
    value->_forms->json = y;
    std::string& text = value->_text;
    // The zeros are kept here and cut to the wanted places below, so 2.5 rounded to 2 places reads
    // "2.50". The text never has more than six decimals.
    writeFixed(y, 6, false, text);
    size_t point = text.find('.');
    if (point != std::string::npos) {
        if (places > 0) {
            text.resize(point + 1 + static_cast<size_t>(std::min(places, 6)));
        } else {
            text.resize(point);
        }
    }
    // Both forms were written above. A text still marked as due would be made again without the
    // kept zeros.
    value->_due = 0;
    return value;
}

std::string KDValue::numberText(bool precise, double number) {
    std::string text;
    writeNumberText(precise, number, text);
    return text;
}

// Unlike numberText it keeps trailing zeros: 0.5 comes out with all 16 decimals, while a whole
// number such as 3 stays "3".
std::string KDValue::preciseNumberText(double number) {
    std::string text;
    if (std::fabs(number) < kWholeLimit && number == std::trunc(number)) writeFixed(number, 0, false, text);
    else writeFixed(number, 16, false, text);
    return text;
}

// x and y are written only on success. An empty value beside a numeric one gives 0.
bool KDValue::numbersOf(const KDValue* first, const KDValue* second, double& x, double& y) {
    const KDValue* a = finalOf(first);
    const KDValue* b = finalOf(second);
    if (!a || !b || !numericPair(a, b)) return false;
    x = a->_number;
    y = b->_number;
    return true;
}

// Uses the same test as add but creates no value. The sum is not checked for overflow here;
// takeNumber and setNumber do not store an infinite one.
bool KDValue::addsAsNumbers(const KDValue* first, const KDValue* second, double& sum) {
    double x = 0;
    double y = 0;
    if (!numbersOf(first, second, x, y)) return false;
    sum = x + y;
    return true;
}

bool KDValue::add(KDValue* result, const KDValue* first, const KDValue* second) {
    const KDValue* a = finalOf(first);
    const KDValue* b = finalOf(second);
    if (!a || !b) return false;
    // Comes before the joining of texts, so "2" and "3" give 5, while "2" and "a" give "2a".
    if (numericPair(a, b)) return numberResult(result, false, a->_number + b->_number);
    if (a->_type == JSON && b->_type == JSON) {
        const nlohmann::json& x = a->_forms->json;
        const nlohmann::json& y = b->_forms->json;
        if (x.is_array() && y.is_array()) {
            result->setJson(concatJsonArrays(x, y));
            return true;
        }
        if (x.is_object() && y.is_object()) {
            result->setJson(mergeJsonObjects(x, y));
            return true;
        }
        // Two JSON values of different kinds, such as a list and a dictionary, cannot be added.
        // JSON beside a text or number is joined as text below.
        return false;
    }
    result->setString(expandReferences(a->ownText()) + expandReferences(b->ownText()));
    return true;
}

bool KDValue::subtract(KDValue* result, const KDValue* first, const KDValue* second) {
    const KDValue* a = finalOf(first);
    const KDValue* b = finalOf(second);
    if (!a || !b) return false;
    if (numericPair(a, b)) return numberResult(result, false, a->_number - b->_number);
    if (a->_type != JSON || b->_type != JSON || !a->_forms->json.is_array() || !b->_forms->json.is_array()) {
        return false;
    }
    std::vector<nlohmann::json> left = sortedUnique(a->_forms->json);
    std::vector<nlohmann::json> right = sortedUnique(b->_forms->json);
    nlohmann::json kept = nlohmann::json::array();
    // Works as a set difference: ["b", 2, "a", 2] minus ["a"] gives ["b", 2], without duplicates
    // and with strings before numbers.
    std::set_difference(left.begin(), left.end(), right.begin(), right.end(), std::back_inserter(kept), jsonLess);
    result->setJson(kept);
    return true;
}

// The order of operands matters: "ab" times 3 repeats the text, 3 times "ab" fails. An empty value
// beside a numeric one counts as 0.
bool KDValue::multiply(KDValue* result, const KDValue* first, const KDValue* second) {
    const KDValue* a = finalOf(first);
    const KDValue* b = finalOf(second);
    if (!a || !b) return false;
    if (a->_numeric) {
        if (b->_numeric || b->_type == EMPTY) return numberResult(result, false, a->_number * b->_number);
        return false;
    }
    if (!b->_numeric) return false;
    if (a->_type == EMPTY) return numberResult(result, false, a->_number * b->_number);
    return repeatText(result, a, b);
}

bool KDValue::divide(KDValue* result, const KDValue* first, const KDValue* second) {
    const KDValue* a = finalOf(first);
    const KDValue* b = finalOf(second);
    // An empty value is not numeric and is refused here, although add and multiply take it as 0.
    if (!a || !b || !a->_numeric || !b->_numeric || b->_number == 0) return false;
    return numberResult(result, false, a->_number / b->_number);
}

bool KDValue::modulo(KDValue* result, const KDValue* first, const KDValue* second) {
    const KDValue* a = finalOf(first);
    const KDValue* b = finalOf(second);
    if (!a || !b || !a->_numeric || !b->_numeric) return false;
    // Both operands are cut to whole numbers first, so 7.9 and 3.9 give 7 % 3 = 1, and a divisor
    // of 0.5 becomes 0 and fails. The sign follows the dividend: -7 and 3 give -1.
    int32_t i = saturatingInt(a->_number);
    int32_t j = saturatingInt(b->_number);
    if (j == 0) return false;
    // INT32_MIN % -1 overflows and is undefined, while the remainder for -1 is 0 for every number.
    if (j == -1) return numberResult(result, false, 0);
    return numberResult(result, false, i % j);
}

bool KDValue::sqrt(KDValue* result, const KDValue* operand) {
    const KDValue* a = finalOf(operand);
    // Written as a negated >= so that NaN, which strtod accepts as a text, is refused as well.
    if (!a || !a->_numeric || !(a->_number >= 0)) return false;
    return numberResult(result, true, std::sqrt(a->_number));
}

bool KDValue::abs(KDValue* result, const KDValue* operand) {
    const KDValue* a = finalOf(operand);
    if (!a || !a->_numeric) return false;
    return numberResult(result, false, std::fabs(a->_number));
}

bool KDValue::log(KDValue* result, const KDValue* operand) {
    const KDValue* a = finalOf(operand);
    if (!a || !a->_numeric) return false;
    // Needs no range check: 0 gives minus infinity and a negative number NaN, and numberResult
    // refuses both.
    return numberResult(result, true, std::log(a->_number));
}

bool KDValue::log10(KDValue* result, const KDValue* operand) {
    const KDValue* a = finalOf(operand);
    if (!a || !a->_numeric) return false;
    return numberResult(result, true, std::log10(a->_number));
}

bool KDValue::pow(KDValue* result, const KDValue* first, const KDValue* second) {
    const KDValue* a = finalOf(first);
    const KDValue* b = finalOf(second);
    if (!a || !b || !a->_numeric || !b->_numeric) return false;
    double base = a->_number;
    double exponent = b->_number;
    // A negative base needs a whole exponent, and 0 needs a positive one, so 0 to the power 0
    // fails. Results that are too large are refused by numberResult.
    bool allowed = base > 0 || (base == 0 && exponent > 0) || (base < 0 && exponent == std::trunc(exponent));
    if (!allowed) return false;
    // Exponents between 0 and 1 are roots and get the precise text form, like sqrt.
    return numberResult(result, exponent > 0 && exponent < 1, std::pow(base, exponent));
}

bool KDValue::sin(KDValue* result, const KDValue* operand) {
    const KDValue* a = finalOf(operand);
    if (!a || !a->_numeric) return false;
    // Scripts' angles are in degrees and are turned into radians here, as in cos and tan: 180
    // becomes kPi.
    return numberResult(result, true, std::sin(a->_number * kPi / 180));
}

bool KDValue::cos(KDValue* result, const KDValue* operand) {
    const KDValue* a = finalOf(operand);
    if (!a || !a->_numeric) return false;
    return numberResult(result, true, std::cos(a->_number * kPi / 180));
}

bool KDValue::tan(KDValue* result, const KDValue* operand) {
    const KDValue* a = finalOf(operand);
    if (!a || !a->_numeric) return false;
    return numberResult(result, true, std::tan(a->_number * kPi / 180));
}

bool KDValue::atan2(KDValue* result, const KDValue* first, const KDValue* second) {
    const KDValue* a = finalOf(first);
    const KDValue* b = finalOf(second);
    if (!a || !b || !a->_numeric || !b->_numeric) return false;
    // The origin has no direction, so it fails. Otherwise the first operand is y and the second x,
    // and the angle is in degrees: 1 and 1 give 45.
    if (a->_number == 0 && b->_number == 0) return false;
    return numberResult(result, false, std::atan2(a->_number, b->_number) * 180 / kPi);
}

// This and the overloads below wrap the operation of the same name in newResult: an autoreleased
// value on success, null when it fails.
KDValue* KDValue::add(const KDValue* a, const KDValue* b) {
    return newResult([&](KDValue* result) { return add(result, a, b); });
}

KDValue* KDValue::subtract(const KDValue* a, const KDValue* b) {
    return newResult([&](KDValue* result) { return subtract(result, a, b); });
}

KDValue* KDValue::multiply(const KDValue* a, const KDValue* b) {
    return newResult([&](KDValue* result) { return multiply(result, a, b); });
}

KDValue* KDValue::divide(const KDValue* a, const KDValue* b) {
    return newResult([&](KDValue* result) { return divide(result, a, b); });
}

KDValue* KDValue::modulo(const KDValue* a, const KDValue* b) {
    return newResult([&](KDValue* result) { return modulo(result, a, b); });
}

KDValue* KDValue::sqrt(const KDValue* a) {
    return newResult([&](KDValue* result) { return sqrt(result, a); });
}

KDValue* KDValue::abs(const KDValue* a) {
    return newResult([&](KDValue* result) { return abs(result, a); });
}

KDValue* KDValue::log(const KDValue* a) {
    return newResult([&](KDValue* result) { return log(result, a); });
}

KDValue* KDValue::log10(const KDValue* a) {
    return newResult([&](KDValue* result) { return log10(result, a); });
}

KDValue* KDValue::pow(const KDValue* a, const KDValue* b) {
    return newResult([&](KDValue* result) { return pow(result, a, b); });
}

KDValue* KDValue::sin(const KDValue* a) {
    return newResult([&](KDValue* result) { return sin(result, a); });
}

KDValue* KDValue::cos(const KDValue* a) {
    return newResult([&](KDValue* result) { return cos(result, a); });
}

KDValue* KDValue::tan(const KDValue* a) {
    return newResult([&](KDValue* result) { return tan(result, a); });
}

KDValue* KDValue::atan2(const KDValue* y, const KDValue* x) {
    return newResult([&](KDValue* result) { return atan2(result, y, x); });
}

bool KDValue::equals(const KDValue* first, const KDValue* second) {
    const KDValue* a = finalOf(first);
    const KDValue* b = finalOf(second);
    if (!a || !b) return false;
    if (a->_type == b->_type) {
        switch (a->_type) {
        case TEXT:
        case JSON:
            // Texts are compared as written, so the texts "1" and "1.0" differ, although the
            // number 1 equals either of them.
            return a->ownText() == b->ownText();
        case NUMBER:
            // Absorbs tiny rounding differences: 0.1 + 0.2 and 0.3 are about 5.6e-17 apart and
            // count as equal.
            return a->_number == b->_number || std::fabs(a->_number - b->_number) < DBL_EPSILON;
        case EMPTY:
            return true;
        default:
            return false;
        }
    }
    bool numberAndText = (a->_type == NUMBER && b->_type == TEXT) || (a->_type == TEXT && b->_type == NUMBER);
    // The wider tolerance covers the six decimals of a printed number: one third reads "0.333333",
    // about 3.3e-7 off, and still equals the number it came from.
    return numberAndText && std::fabs(a->_number - b->_number) < kTextNumberTolerance;
}
