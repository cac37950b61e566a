/*
 * Each operation has the same four parameters, so that it can stand in the table returned by
 * all(). A call reads its arguments through KDBuiltinArguments or at(), computes, and puts its
 * answer on the frame; nullptr means there is no answer. The templates turn plain functions and
 * KDValue operations into such table entries. The small number functions behind most of them are
 * listed again in numberForms(), so both tables work with the same arithmetic. Nothing is kept
 * between calls apart from the two tables.
 */
#include "runtime/KDOperatorBuiltins.h"

#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "foundation/KDReferenceText.h"
#include "foundation/KDValue.h"
#include "runtime/KDBuiltinArguments.h"

namespace {

using Arguments = std::vector<KDValue*>;
using Frame = KDProcessorStackState;
using Args = KDBuiltinArguments;

// The length is tested before each piece is added and never cut afterwards, so the result can pass
// this limit by the length of its last piece.
constexpr size_t kJoinedTextLimit = 1000000;

// Gives the argument as it was passed, unlike Args::valueAt, and nullptr when the call has too few
// arguments. The KDValue operations therefore receive a null pointer for a missing operand.
KDValue* at(const Arguments& arguments, size_t position) {
    return position < arguments.size() ? arguments[position] : nullptr;
}

// Truncated toward zero and held at the ends of the 32-bit range; not a number gives 0.
int32_t integerAt(const Arguments& arguments, size_t position) {
    // An argument without a value counts as 0, so a missing digit count or bit operand needs no
    // test in the callers.
    const KDValue* value = Args::valueAt(arguments, position);
    return value ? value->getInt() : 0;
}

// A choice input shows a translated label as its text and keeps the choice key as its JSON string:
// the text counts when it is one of the words, else the key.
std::string choiceAt(const Arguments& arguments, size_t position, std::initializer_list<const char*> words) {
    const std::string& text = Args::textAt(arguments, position);
    for (const char* word : words) {
        if (text == word) return text;
    }
    // With a translated label as text and "ceil" as JSON, this returns "ceil". The key is not
    // compared with the words, so a caller must expect other strings too; roundValue then leaves
    // its copy unchanged.
    const KDValue* value = Args::valueAt(arguments, position);
    if (value && value->getJson().is_string()) return value->getJson().get<std::string>();
    return text;
}

// References are expanded in each piece separately, before joining, so a reference cannot form
// across the border of two arguments. Without arguments the answer is an empty text.
KDValue* cat(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    std::string joined;
    for (size_t i = 0; i < arguments.size() && joined.size() <= kJoinedTextLimit; ++i) {
        joined += expandReferences(Args::textAt(arguments, i));
    }
    return Args::text(frame, joined);
}

using Binary = bool (*)(KDValue*, const KDValue*, const KDValue*);
using Unary = bool (*)(KDValue*, const KDValue*);

// The operation writes into a result made beforehand on the frame and reports success. On false
// the caller gets nullptr and not the empty result, which keeps "no answer" apart from an empty
// value.
template <Binary operation>
KDValue* binary(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    KDValue* result = Args::empty(frame);
    return operation(result, at(arguments, 0), at(arguments, 1)) ? result : nullptr;
}

double plus(double a, double b) { return a + b; }
double minus(double a, double b) { return a - b; }
double times(double a, double b) { return a * b; }

// Adding, subtracting and multiplying: two values that take part as numbers give the number straight
// into the result, as the value's own operation would; any others go to that operation.
template <Binary operation, double (*numeric)(double, double)>
KDValue* arithmetic(KDProcessor* script, const std::string& name, Arguments& arguments, Frame* frame) {
    double x = 0;
    double y = 0;
    // x and y are used only when numbersOf returns true; otherwise the untouched arguments go
    // through binary.
    if (!KDValue::numbersOf(at(arguments, 0), at(arguments, 1), x, y)) {
        return binary<operation>(script, name, arguments, frame);
    }
    const double number = numeric(x, y);
    // A result outside the range of double is no answer: 1e308 times 10 gives infinity, so nullptr
    // is returned.
    return std::isfinite(number) ? Args::number(frame, number) : nullptr;
}

template <Unary operation>
KDValue* unary(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    KDValue* result = Args::empty(frame);
    return operation(result, at(arguments, 0)) ? result : nullptr;
}

// With not a number on either side all four comparisons are false, so less is not simply the
// opposite of greaterOrEqual.
bool greater(double a, double b) { return a > b; }
bool less(double a, double b) { return a < b; }
bool greaterOrEqual(double a, double b) { return a >= b; }
bool lessOrEqual(double a, double b) { return a <= b; }
// The second number is taken only when it is strictly smaller, so equal numbers and not a number
// give the first: smaller(3, NaN) is 3, while smaller(NaN, 3) is NaN. The same holds for larger.
double smaller(double a, double b) { return b < a ? b : a; }
double larger(double a, double b) { return b > a ? b : a; }
int32_t bitsAnd(int32_t a, int32_t b) { return a & b; }
int32_t bitsOr(int32_t a, int32_t b) { return a | b; }
int32_t bitsXor(int32_t a, int32_t b) { return a ^ b; }

// A comparison, minimum or maximum of the two numbers, read without a test of the numeric flag.
template <bool (*test)(double, double)>
KDValue* comparison(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    return Args::boolean(frame, test(Args::numberAt(arguments, 0), Args::numberAt(arguments, 1)));
}

template <double (*pick)(double, double)>
KDValue* either(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    return Args::number(frame, pick(Args::numberAt(arguments, 0), Args::numberAt(arguments, 1)));
}

// Both operands are cut to 32-bit integers first: 6.9 and 3 become 6 and 3, and bitsAnd gives 2.
// The answer is signed, so a set top bit makes it negative.
template <int32_t (*operation)(int32_t, int32_t)>
KDValue* bits(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    return Args::number(frame, operation(integerAt(arguments, 0), integerAt(arguments, 1)));
}

// Serves both "@eq" and "@ne" and tells them apart by name; any name but "@eq" gets the negated
// answer.
KDValue* equal(KDProcessor*, const std::string& name, Arguments& arguments, Frame* frame) {
    bool same = KDValue::equals(at(arguments, 0), at(arguments, 1));
    return Args::boolean(frame, name == "@eq" ? same : !same);
}

KDValue* logicAnd(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    // The arguments arrive as finished values, so the short circuit only saves the second truth
    // test and never skips work of the program.
    return Args::boolean(frame, Args::truthAt(arguments, 0) && Args::truthAt(arguments, 1));
}

KDValue* logicOr(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    return Args::boolean(frame, Args::truthAt(arguments, 0) || Args::truthAt(arguments, 1));
}

KDValue* logicNot(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    return Args::boolean(frame, !Args::truthAt(arguments, 0));
}

KDValue* floorOf(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    // Rounds toward minus infinity: -2.5 gives -3, where integerAt would give -2.
    return Args::number(frame, std::floor(Args::numberAt(arguments, 0)));
}

KDValue* ceilOf(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    return Args::number(frame, std::ceil(Args::numberAt(arguments, 0)));
}

KDValue* bitwiseNot(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    // Flips all 32 bits of the truncated number: 5 gives -6 and 0 gives -1.
    return Args::number(frame, ~integerAt(arguments, 0));
}

// The value rounded, ceiled or floored to the digits; a copy of it unchanged for any other mode.
KDValue* roundValue(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    const std::string mode = choiceAt(arguments, 0, {"round", "ceil", "floor"});
    const KDValue* value = Args::valueAt(arguments, 1);
    if (!value || !value->isNumeric()) return nullptr;
    // Rounding changes a value in place, so it is done on a copy on the frame; done on the
    // argument itself, it would alter the value the program passed in.
    KDValue* copy = Args::value(frame, value);
    int32_t digits = integerAt(arguments, 2);
    if (mode == "round") copy->roundTo(digits);
    else if (mode == "ceil") copy->ceilTo(digits);
    else if (mode == "floor") copy->floorTo(digits);
    return copy;
}

}  // namespace

const std::map<std::string, KDBuiltinTable::Builtin>& KDOperatorBuiltins::all() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The keys matter to the code as well: equal compares the name it receives with "@eq".
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {
        {"@cat", cat},
        {"@add", arithmetic<KDValue::add, plus>},
        {"@sub", arithmetic<KDValue::subtract, minus>},
        {"@mult", arithmetic<KDValue::multiply, times>},
        {"@div", binary<KDValue::divide>},
        {"@mod", binary<KDValue::modulo>},
        {"@and", logicAnd},
        {"@or", logicOr},
        {"@eq", equal},
        {"@ne", equal},
        {"@gt", comparison<greater>},
        {"@lt", comparison<less>},
        {"@gte", comparison<greaterOrEqual>},
        {"@lte", comparison<lessOrEqual>},
        {"@min", either<smaller>},
        {"@max", either<larger>},
        {"@floor", floorOf},
        {"@ceil", ceilOf},
        {"@round", roundValue},
        {"@not", logicNot},
        {"@bitwiseAnd", bits<bitsAnd>},
        {"@bitwiseNot", bitwiseNot},
        {"@bitwiseOr", bits<bitsOr>},
        {"@bitwiseXor", bits<bitsXor>},
        {"@sqrt", unary<KDValue::sqrt>},
        {"@abs", unary<KDValue::abs>},
        {"@log", unary<KDValue::log>},
        {"@log10", unary<KDValue::log10>},
        {"@pow", binary<KDValue::pow>},
        {"@sin", unary<KDValue::sin>},
        {"@cos", unary<KDValue::cos>},
        {"@tan", unary<KDValue::tan>},
        {"@atan2", binary<KDValue::atan2>},
    };
    return operations;
}

const std::map<std::string, KDBuiltinTable::NumberForms>& KDOperatorBuiltins::numberForms() {
    // Each row fills exactly one of the four slots, by the kind of function: arithmetic, the pick
    // of one number, a comparison, or a bit operation. These are the bare functions: the test for
    // a finite result belongs to arithmetic and is not part of plus, minus or times.
    static const std::map<std::string, KDBuiltinTable::NumberForms> forms = {
        {"@add", {plus, nullptr, nullptr, nullptr}},
        {"@sub", {minus, nullptr, nullptr, nullptr}},
        {"@mult", {times, nullptr, nullptr, nullptr}},
        {"@gt", {nullptr, nullptr, greater, nullptr}},
        {"@lt", {nullptr, nullptr, less, nullptr}},
        {"@gte", {nullptr, nullptr, greaterOrEqual, nullptr}},
        {"@lte", {nullptr, nullptr, lessOrEqual, nullptr}},
        {"@min", {nullptr, smaller, nullptr, nullptr}},
        {"@max", {nullptr, larger, nullptr, nullptr}},
        {"@bitwiseAnd", {nullptr, nullptr, nullptr, bitsAnd}},
        {"@bitwiseOr", {nullptr, nullptr, nullptr, bitsOr}},
        {"@bitwiseXor", {nullptr, nullptr, nullptr, bitsXor}},
    };
    return forms;
}
