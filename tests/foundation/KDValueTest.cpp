/*
 * Exercises KDValue, which holds nothing, a text, a number, JSON or a reference to another value,
 * and the arithmetic between such values. Setters decide the kind and return the value, getters
 * convert on request, and reads through a reference end at the final value. Arithmetic gives a new
 * value or null, or fills a result passed in and returns a bool. Values are counted and pooled,
 * and message names are counted in a shared singleton, so each test ends by draining the
 * autorelease pool and then clearing those names.
 */
#include "foundation/KDValue.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/KDMessageNames.h"

namespace {

using nlohmann::json;

// Every value made here is autoreleased; the drain at the end of each test gives it back to the pool.
class KDValueTest : public ::testing::Test {
protected:
    // Draining comes first, while the values that may still hold message names are given back; the
    // clear then removes what stays counted. The singleton outlives a test, so leftover names
    // would otherwise show up in the next one.
    void TearDown() override {
        KDObject::drainAutoreleasePool();
        KDMessageNames::getInstance().clear();
    }

    static KDValue* text(const std::string& s) { return KDValue::create()->setString(s); }
    static KDValue* number(double x) { return KDValue::create()->setNumber(false, x); }
    static KDValue* list(const json& j) { return KDValue::create()->setJson(j); }
    static KDValue* empty() { return KDValue::create(); }
    // setReference() can refuse, so the helper checks its answer. The EXPECT marks the test as
    // failed but still returns the value, which keeps calls nested inside expressions valid.
    static KDValue* referenceTo(KDValue* target) {
        KDValue* value = KDValue::create();
        EXPECT_TRUE(value->setReference(target));
        return value;
    }
};

// An empty value isn't the same as an empty text. Both show "" and read as 0, but this one is not
// numeric and its JSON form is null.
TEST_F(KDValueTest, CreatedValueIsEmpty) {
    KDValue* value = KDValue::create();
    EXPECT_EQ(value->getType(), KDValue::EMPTY);
    EXPECT_EQ(value->getText(), "");
    EXPECT_EQ(value->getNumber(), 0);
    EXPECT_FALSE(value->isNumeric());
    EXPECT_TRUE(value->getJson().is_null());
    EXPECT_EQ(value->getInputType(), KDInputType::TEXT);
    EXPECT_FALSE(value->truthValue());
    EXPECT_STREQ(value->getClassName(), "KDValue");
}

TEST_F(KDValueTest, TextFormsReadTheWholeTextAsANumber) {
    struct Case { const char* text; double number; bool numeric; };
    // Leading blanks are accepted and trailing ones are not: "5 " still reads as 5 but isn't
    // numeric. An empty text counts as numeric with the value 0, yet its truth value is false.
    for (const Case& c : {Case{"", 0, true}, Case{"5 ", 5, false}, Case{" 5", 5, true}, Case{"abc", 0, false},
                          Case{"-2.5", -2.5, true}, Case{"1e3", 1000, true}}) {
        KDValue* value = text(c.text);
        EXPECT_EQ(value->getType(), KDValue::TEXT) << c.text;
        EXPECT_EQ(value->getNumber(), c.number) << c.text;
        EXPECT_EQ(value->isNumeric(), c.numeric) << c.text;
        EXPECT_EQ(value->getJson(), json(c.text)) << c.text;
    }
    EXPECT_FALSE(text("")->truthValue());
}

TEST_F(KDValueTest, NumberTexts) {
    struct Case { bool precise; double number; const char* text; };
    // Without the precise flag a number is written with six decimals and loses its trailing zeros:
    // 1e-7 becomes "0.000000" and then "0", and -1e-7 keeps its sign as "-0". With the flag a
    // fraction gets up to sixteen decimals.
    for (const Case& c : {Case{false, 5, "5"}, Case{false, 2.5, "2.5"}, Case{false, 1.0 / 3, "0.333333"},
                          Case{false, 1e-7, "0"}, Case{false, -1e-7, "-0"},
                          Case{false, 1e20, "100000000000000000000"}, Case{false, 0.1, "0.1"},
                          Case{false, 100, "100"}, Case{true, 1.0 / 3, "0.3333333333333333"}, Case{true, 2, "2"},
                          Case{true, 0.1, "0.1"}}) {
        KDValue* value = KDValue::create()->setNumber(c.precise, c.number);
        EXPECT_EQ(value->getText(), c.text) << c.number;
        EXPECT_EQ(value->getType(), KDValue::NUMBER);
        EXPECT_TRUE(value->isNumeric());
        // The JSON form keeps the full number, even where the text is shortened: 1.0 / 3 shows as
        // "0.333333" but isn't rounded to it.
        EXPECT_EQ(value->getJson(), json(c.number));
    }
}

// The text of a number is made on first asking; it must read exactly as printf writes it.
TEST_F(KDValueTest, NumberTextsMatchThePrintedForms) {
    std::vector<double> numbers = {0.0, -0.0, 5e-7, -5e-7, 4.9999995e-7, 2.5e-6, 0.1 + 0.2, 123456789.123456789,
                                   1e15 + 0.3, 9007199254740991.0, 9007199254740993.0, 1e21, -1e22, 1e300, DBL_MAX,
                                   5e-324, 0.125, 1.0 / 7, 2.0 / 3, -1234.5678};
    // Adds 399 numbers of alternating sign, with factors from 1 to 1000 and powers of two from -70
    // to 69. For i = 1 the factor is 7919 % 1000 + 1 = 920 and the power is -69, so the number is
    // 920 x 2^-69.
    for (int i = 1; i < 400; ++i) numbers.push_back(std::ldexp(double(i * 7919 % 1000 + 1), i % 140 - 70) * (i % 2 ? 1 : -1));
    auto printed = [](const char* format, double number) {
        // DBL_MAX printed with "%f" has 309 digits, a point and six decimals, 316 characters in
        // all, so 512 leaves room.
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, format, number);
        std::string text = buffer;
        size_t point = text.find('.');
        if (point != std::string::npos) {
            // The search stops at the last character that isn't a zero. In "2.500000" that is the
            // 5, giving "2.5"; in "5.000000" it is the point itself, which is cut too. A text
            // without a point is left alone, or "100" would shrink to "1".
            size_t end = text.find_last_not_of('0');
            text.resize(end == point ? point : end + 1);
        }
        return text;
    };
    for (double number : numbers) {
        // 9007199254740992 is 2^53, below which a double holds whole numbers exactly. The precise
        // form prints those without decimals, and the rest with sixteen.
        const bool whole = std::fabs(number) < 9007199254740992.0 && number == std::trunc(number);
        EXPECT_EQ(KDValue::create()->setNumber(false, number)->getText(), printed("%f", number)) << number;
        EXPECT_EQ(KDValue::create()->setNumber(true, number)->getText(), printed(whole ? "%.f" : "%.16f", number))
            << number;
        KDValue* copied = KDValue::create();
        // Asking the source for its text first would hide a copy that forgets the number or how to
        // print it.
        copied->copyFrom(KDValue::create()->setNumber(false, number));   // copied before its text was made
        EXPECT_EQ(copied->getText(), printed("%f", number)) << number;
    }
}

TEST_F(KDValueTest, HugeNumbersGetTheirWholeText) {
    // 1e300 has 301 digits before the point, so this catches a text cut short by a buffer of fixed
    // size.
    EXPECT_EQ(KDValue::create()->setNumber(false, 1e300)->getText().size(), 301u);
    KDValue* precise = KDValue::create()->setNumber(true, 1e300);
    EXPECT_EQ(precise->getText().size(), 301u);
    EXPECT_EQ(precise->getText().substr(0, 3), "100");
}

TEST_F(KDValueTest, NonFiniteNumbersLeaveTheValueAlone) {
    KDValue* value = text("abc");
    // NaN and infinity are refused without clearing anything: the kind and the text from before
    // the call both stay.
    value->setNumber(false, std::nan(""));
    value->setNumber(true, INFINITY);
    EXPECT_EQ(value->getType(), KDValue::TEXT);
    EXPECT_EQ(value->getText(), "abc");
}

TEST_F(KDValueTest, JsonTextTurnsScalarsIntoTexts) {
    KDValue* array = KDValue::create()->setJsonText("[1, true, null]");
    EXPECT_EQ(array->getType(), KDValue::JSON);
    // Scalars inside the list become texts as well: 1 and true both turn into "1", and null into
    // "". setJson() differs here, since it keeps the numbers in a list as numbers.
    EXPECT_EQ(array->getJson(), json::array({"1", "1", ""}));
    EXPECT_EQ(array->getText(), R"(["1","1",""])");
    EXPECT_TRUE(array->isComplex());

    KDValue* seven = KDValue::create()->setJsonText("7");
    EXPECT_EQ(seven->getType(), KDValue::TEXT);
    EXPECT_TRUE(seven->isNumeric());
    EXPECT_EQ(seven->getNumber(), 7);

    // JSON null, broken JSON and an empty string all end as an empty text, not as an EMPTY value.
    // A caller can't tell a parse error from null by the result.
    for (const char* nothing : {"null", "[1,", ""}) {
        KDValue* value = KDValue::create()->setJsonText(nothing);
        EXPECT_EQ(value->getType(), KDValue::TEXT) << nothing;
        EXPECT_EQ(value->getText(), "") << nothing;
    }
}

TEST_F(KDValueTest, JsonScalarsBecomeNumbersAndTexts) {
    EXPECT_EQ(list(json(4.5))->getType(), KDValue::NUMBER);
    EXPECT_EQ(list(json(4.5))->getText(), "4.5");
    EXPECT_EQ(list(json("x"))->getType(), KDValue::TEXT);
    // A boolean has no kind of its own and stays JSON. It counts as true even though it holds
    // false, just as an empty list or "{}" does in the TruthValues test.
    KDValue* flag = list(json(false));
    EXPECT_EQ(flag->getType(), KDValue::JSON);
    EXPECT_EQ(flag->getText(), "false");
    EXPECT_TRUE(flag->truthValue());
}

TEST_F(KDValueTest, SelectValuesShowTheLabelAndKeepTheKey) {
    KDValue* value = KDValue::create();
    // For a SELECT value the text and the JSON form differ: the text is the label found in the
    // choices, and the JSON form is the key that was set. A key without a label, such as
    // "02-kick", serves as both.
    value->setInputType(KDInputType::SELECT);
    value->setChoices(json{{"01-snare", " 1. Snare Drum"}, {"odd", 5}});
    value->setString("01-snare");
    EXPECT_EQ(value->getText(), " 1. Snare Drum");
    EXPECT_EQ(value->getJson(), json("01-snare"));
    value->setString("02-kick");
    EXPECT_EQ(value->getText(), "02-kick");
    EXPECT_EQ(value->getJson(), json("02-kick"));
    value->setString("odd");   // a label that is no text cannot be shown: the key stands
    EXPECT_EQ(value->getText(), "odd");

    // The clone must carry the choices too, because the key set on it below can only become a
    // label through them.
    KDValue* copy = value->clone();
    EXPECT_EQ(copy->getInputType(), KDInputType::SELECT);
    copy->setString("01-snare");
    EXPECT_EQ(copy->getText(), " 1. Snare Drum");
}

TEST_F(KDValueTest, TruthValues) {
    struct Case { KDValue* value; bool truth; };
    // Numbers very close to zero count as false, whether stored as a number or as text: 1e-17 and
    // "1e-20". Text that isn't a number is true, so "false" and a single blank are both true.
    const Case cases[] = {
        {text("0"), false},        {text("0.0"), false},       {text("abc"), true},
        {text(" "), true},         {text("false"), true},      {text("1e-20"), false},
        {number(0), false},        {number(1e-17), false},     {number(-3), true},
        {list(json::array()), true}, {empty(), false},         {KDValue::create()->setJsonText("{}"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value->truthValue(), c.truth) << c.value->getText();
}

TEST_F(KDValueTest, IntegersSaturate) {
    struct Case { KDValue* value; int32_t integer; };
    // The fraction is cut toward zero, so -2.7 gives -2, and values beyond 32 bits stop at the
    // nearest limit. The text "nan" gives 0. A plain cast from double would be undefined for NaN
    // and for numbers that don't fit.
    for (const Case& c : {Case{number(-2.7), -2}, Case{number(1e10), INT32_MAX}, Case{number(-1e10), INT32_MIN},
                          Case{text("nan"), 0}, Case{text("2147483647.9"), INT32_MAX}}) {
        EXPECT_EQ(c.value->getInt(), c.integer) << c.value->getText();
    }
}

TEST_F(KDValueTest, Colors) {
    KDValue* value = KDValue::create()->setColor(engine::Color3B(255, 0, 16));
    // A colour is kept as text: the prefix and two hex digits per channel, here 255 as ff, 0 as 00
    // and 16 as 10. Without the prefix, as in "ff0010" below, getColor() gives black.
    EXPECT_EQ(value->getText(), "@color:ff0010");
    EXPECT_EQ(value->getRefKind(), KDValue::REF_COLOR);
    EXPECT_EQ(value->getColor(), engine::Color3B(255, 0, 16));
    EXPECT_EQ(referenceTo(value)->getColor(), engine::Color3B(255, 0, 16));
    EXPECT_EQ(text("ff0010")->getColor(), engine::Color3B::BLACK);
}

TEST_F(KDValueTest, ReferencesAreFollowedToTheFinalValue) {
    EXPECT_TRUE(referenceTo(text("2"))->truthValue());
    EXPECT_FALSE(referenceTo(text("0"))->truthValue());
    KDValue* last = text("end");
    // Two references in a row: the outer one still reports its own kind, REFERENCE, while its text
    // and JSON come from the last value in the chain.
    KDValue* chain = referenceTo(referenceTo(last));
    EXPECT_EQ(chain->getType(), KDValue::REFERENCE);
    EXPECT_EQ(chain->getText(), "end");
    EXPECT_EQ(chain->getJson(), json("end"));
    EXPECT_TRUE(chain->isComplex());
    EXPECT_EQ(chain->finalValue(), last);
}

TEST_F(KDValueTest, ReferencesNeverCloseACircle) {
    KDValue* a = text("a");
    KDValue* b = referenceTo(a);
    EXPECT_FALSE(a->setReference(a));
    // b already points to a, so letting a point to b would make following the references endless.
    // The refusal has to come before a gives up its content, which is why its text is still "a" at
    // the end.
    EXPECT_FALSE(a->setReference(b));
    EXPECT_FALSE(a->setReference(nullptr));
    EXPECT_EQ(a->getText(), "a");
}

TEST_F(KDValueTest, ReferenceHoldsItsTarget) {
    KDValue* target = text("kept");
    KDValue* reference = referenceTo(target);
    // One count belongs to the autorelease pool and the other to the reference. releaseContent()
    // gives the second back at once, without waiting for the pool to drain.
    EXPECT_EQ(target->getReferenceCount(), 2u);
    reference->releaseContent();
    EXPECT_EQ(target->getReferenceCount(), 1u);
    EXPECT_EQ(reference->getTarget(), nullptr);
}

TEST_F(KDValueTest, CopyingOntoTheSourcesTargetChangesNothing) {
    KDValue* target = text("t");
    KDValue* reference = referenceTo(target);
    // Following the source leads back to the value being written. Taking over the reference would
    // make a circle, and releasing the old content first could lose what is to be copied, so the
    // call succeeds and leaves everything as it was.
    EXPECT_TRUE(target->copyFrom(reference));
    EXPECT_EQ(target->getType(), KDValue::TEXT);
    EXPECT_EQ(target->getText(), "t");
    EXPECT_EQ(target->getReferenceCount(), 2u);
}

TEST_F(KDValueTest, CopyingAValueOntoItselfKeepsOneHoldOnTheTarget) {
    KDValue* target = text("t");
    KDValue* reference = referenceTo(target);
    // The content must not be released and taken again carelessly: one hold too few would free the
    // target early, and one too many would keep it alive for good. The count stays at 2.
    EXPECT_TRUE(reference->copyFrom(reference));
    EXPECT_EQ(target->getReferenceCount(), 2u);
    EXPECT_EQ(reference->getText(), "t");
}

TEST_F(KDValueTest, CopyFromTakesContentInputTypeAndPlaceholder) {
    KDValue* source = text("hello");
    source->setPlaceholder("type here");
    source->setInputType(KDInputType::TEXTAREA);
    KDValue* copy = KDValue::create();
    EXPECT_TRUE(copy->copyFrom(source));
    EXPECT_EQ(copy->getText(), "hello");
    EXPECT_EQ(copy->getPlaceholder(), "type here");
    EXPECT_EQ(copy->getInputType(), KDInputType::TEXTAREA);
    EXPECT_FALSE(copy->copyFrom(nullptr));
}

TEST_F(KDValueTest, ACopyOfATextKeepsItsJsonFormWhetherOrNotItWasMade) {
    KDValue* plain = text("12");
    plain->getJson();   // made
    KDValue* select = KDValue::create();
    select->setInputType(KDInputType::SELECT);
    select->setChoices(json{{"01-snare", " 1. Snare Drum"}});
    select->setString("01-snare");   // the label shows, the key is the JSON form
    for (KDValue* source : {plain, text("abc"), select}) {
        // Starting from a list shows that nothing of the old JSON form survives the copy. The
        // sources cover a text whose JSON was already asked for, one where it wasn't, and a label
        // that differs from its key.
        KDValue* copy = KDValue::create()->setJsonText("[1,2]");   // held a list before
        ASSERT_TRUE(copy->copyContent(source));
        EXPECT_EQ(copy->getText(), source->getText());
        EXPECT_EQ(copy->getJson(), source->getJson());
        EXPECT_EQ(copy->isNumeric(), source->isNumeric());
    }
}

TEST_F(KDValueTest, CloneOfAListIsIndependent) {
    KDValue* original = list(json::array({1, 2}));
    KDValue* copy = original->clone();
    copy->setJson(json::array({3}));
    EXPECT_EQ(original->getJson(), json::array({1, 2}));
}

TEST_F(KDValueTest, ListsAndDictionariesChangeInPlace) {
    KDValue* value = list(json::array({1}));
    EXPECT_EQ(value->getText(), "[1]");
    KDValue* reference = referenceTo(value);
    // The change goes through the reference to the list itself. The list's text was already read
    // as "[1]" above, so a remembered text would be out of date and has to be made again.
    EXPECT_TRUE(reference->changeContainer([](json& array) { array.push_back("two"); }));   // the final value
    EXPECT_EQ(value->getJson(), json::array({1, "two"}));
    EXPECT_EQ(value->getText(), R"([1,"two"])");
    EXPECT_TRUE(value->isComplex());

    KDValue* dictionary = list(json::object({{"b", 1}}));
    EXPECT_TRUE(dictionary->changeContainer([](json& object) { object["a"] = 2; }));
    // The keys come out in alphabetical order, not in the order they were added, because
    // nlohmann::json keeps an object's keys sorted by default.
    EXPECT_EQ(dictionary->getText(), R"({"a":2,"b":1})");

    // A change that leaves no list behind makes the value what setJson would.
    EXPECT_TRUE(value->changeContainer([](json& array) { array = 7; }));
    EXPECT_EQ(value->getType(), KDValue::NUMBER);
    EXPECT_EQ(value->getText(), "7");

    // Values that hold no JSON container refuse the change. A text that looks like a list, "[1]",
    // isn't parsed for it and stays a text.
    for (KDValue* other : {number(3), text("[1]"), empty()}) {
        EXPECT_FALSE(other->changeContainer([](json& j) { j.push_back(1); }));
    }
    EXPECT_EQ(text("[1]")->getJson(), json("[1]"));
}

TEST_F(KDValueTest, OperationsIntoAResultLeaveItEmptyWithoutAnAnswer) {
    KDValue* result = empty();
    // In this form the return value tells whether there is an answer, since result exists either
    // way. It is still EMPTY after the failed division.
    EXPECT_FALSE(KDValue::divide(result, number(1), number(0)));
    EXPECT_EQ(result->getType(), KDValue::EMPTY);
    EXPECT_TRUE(KDValue::add(result, number(1), text("2")));
    EXPECT_EQ(result->getText(), "3");
    // Empties the "3" before result is used again, so the next check starts from a clean value.
    result->releaseContent();
    EXPECT_TRUE(KDValue::multiply(result, text("ab"), number(2)));
    EXPECT_EQ(result->getText(), "abab");
}

TEST_F(KDValueTest, MessageNamesAreCounted) {
    // A reference to the live map, not a copy, so the checks below see each change as it happens.
    const auto& counts = KDMessageNames::getInstance().getCounts();
    KDValue* message = KDValue::create();
    // The input type has to be set before the text: names are counted for MESSAGE values, and the
    // ordinary text at the end of this test leaves the counts alone.
    message->setInputType(KDInputType::MESSAGE);
    message->setString("hello");
    message->setString("@go");
    EXPECT_EQ(counts.count("hello"), 1u);   // names without "@" stay counted until the bus is cleared
    EXPECT_EQ(counts.at("@go"), 1u);

    KDValue* copy = KDValue::create();
    copy->copyFrom(message);
    // Copying a message value counts its name once more. Emptying the copy and then giving the
    // original another text takes both counts away, and at zero the entry itself disappears from
    // the map.
    EXPECT_EQ(counts.at("@go"), 2u);
    copy->releaseContent();
    message->setString("");
    EXPECT_EQ(counts.count("@go"), 0u);
    EXPECT_EQ(counts.count(""), 0u);

    text("plain");
    EXPECT_EQ(counts.count("plain"), 0u);
}

TEST_F(KDValueTest, Rounding) {
    struct Case { double number; int32_t places; int mode; double result; const char* text; };
    enum { ROUND, FLOOR, CEIL };
    // Halves go away from zero, and negative places work left of the point: 150 with -2 is 1.5,
    // then 2, then 200. The text keeps the decimals asked for, so 3 with two places shows "3.00".
    // With nine places the text stops at six decimals while the number keeps its value.
    for (const Case& c : {Case{3.14159, 2, ROUND, 3.14, "3.14"}, Case{2.5, 0, ROUND, 3, "3"},
                          Case{-2.5, 0, ROUND, -3, "-3"}, Case{-0.5, 0, FLOOR, -1, "-1"},
                          Case{0.21, 1, CEIL, 0.3, "0.3"}, Case{150, -2, ROUND, 200, "200"},
                          Case{3, 2, ROUND, 3, "3.00"}, Case{1234, -1, FLOOR, 1230, "1230"},
                          Case{1.23456789, 9, ROUND, 1.234567890, "1.234568"}}) {
        KDValue* value = number(c.number);
        KDValue* rounded = c.mode == ROUND ? value->roundTo(c.places)
                           : c.mode == FLOOR ? value->floorTo(c.places)
                                             : value->ceilTo(c.places);
        // Rounding changes the value in place and returns the same pointer, so a caller that still
        // needs the old number must clone first.
        EXPECT_EQ(rounded, value);
        EXPECT_NEAR(value->getNumber(), c.result, 1e-12) << c.number;
        EXPECT_EQ(value->getText(), c.text) << c.number;
    }
    KDValue* textValue = text("2.75");
    // Rounding through the reference reaches the text behind it. That value remains a TEXT showing
    // "2.8", but its JSON form is now a number.
    referenceTo(textValue)->roundTo(1);
    EXPECT_EQ(textValue->getType(), KDValue::TEXT);
    EXPECT_EQ(textValue->getText(), "2.8");
    EXPECT_TRUE(textValue->getJson().is_number());
    EXPECT_NEAR(textValue->getNumber(), 2.8, 1e-12);

    KDValue* huge = number(1e308);
    // A scale of 10^400 doesn't fit in a double, so the number is left as it was instead of
    // becoming NaN or zero.
    huge->roundTo(-400);
    EXPECT_EQ(huge->getNumber(), 1e308);
}

TEST_F(KDValueTest, AFullPoolDeletesWhatComesBack) {
    std::vector<KDValue*> values;
    // All 1100 values have to be out at the same time. Releasing each one inside this loop would
    // hand the same object out again and again, and the limit of 1000 would not be reached.
    for (int i = 0; i < 1100; ++i) values.push_back(KDValue::getPooled());
    for (KDValue* value : values) value->release();
    EXPECT_EQ(KDValue::pooledCount(), 1000u);
}

TEST_F(KDValueTest, PooledValuesKeepTheirKindUntilReset) {
    KDValue* value = KDValue::getPooled();
    // A value from the pool can still carry the input type of its last use, so it is reset before
    // this test gives it one.
    value->reset();
    value->setInputType(KDInputType::NOTE);
    value->setString("60");
    value->release();
    KDValue* again = KDValue::getPooled();
    // The value released last is the next one handed out. Its text has been cleared on the way,
    // but the input type is still NOTE.
    EXPECT_EQ(again, value);
    EXPECT_EQ(again->getInputType(), KDInputType::NOTE);
    EXPECT_EQ(again->getText(), "");
    again->release();
}

// Arithmetic: each case gives the expected result text, or null for no result.
struct Operation {
    const char* name;
    // Worked out while the list of cases is being built, so all operations in a list have run
    // before the first one is checked.
    KDValue* result;
    const char* expected;   // null: no result
};

// Reports a missing result by name and carries on, so one failing case neither reads through a
// null pointer nor hides the cases after it.
void expectResults(const std::vector<Operation>& operations) {
    for (const Operation& operation : operations) {
        if (!operation.expected) {
            EXPECT_EQ(operation.result, nullptr) << operation.name;
        } else if (!operation.result) {
            ADD_FAILURE() << operation.name << " gave no result";
        } else {
            EXPECT_EQ(operation.result->getText(), operation.expected) << operation.name;
        }
    }
}

TEST_F(KDValueTest, Addition) {
    // Two operands that read as numbers are added; otherwise their texts are joined, so "a" and
    // "1" give "a1". Two lists are chained and two dictionaries merged, but a list with a
    // dictionary has no answer, nor has a sum that is infinite or NaN. In these braces {1, 2}
    // makes a list, while {{"a", 1}}, a pair starting with a string, makes a dictionary.
    expectResults({
        {"1 + 2", KDValue::add(number(1), number(2)), "3"},
        {"text 1 + 2", KDValue::add(text("1"), number(2)), "3"},
        {"a + 1", KDValue::add(text("a"), text("1")), "a1"},
        {"empty + 5", KDValue::add(empty(), number(5)), "5"},
        {"empty + empty", KDValue::add(empty(), empty()), ""},
        {"lists", KDValue::add(list({1, 2}), list({3})), "[1,2,3]"},
        {"list + dictionary", KDValue::add(list({1, 2}), list({{"a", 1}})), nullptr},
        {"list + text", KDValue::add(list({1, 2}), text("x")), "[1,2]x"},
        {"dictionaries", KDValue::add(list({{"a", 1}}), list({{"b", 2}})), R"({"a":1,"b":2})"},
        {"overflow", KDValue::add(number(1e308), number(1e308)), nullptr},
        {"nan", KDValue::add(text("nan"), number(1)), nullptr},
        {"through references", KDValue::add(referenceTo(number(1)), referenceTo(text("2"))), "3"},
    });
    EXPECT_EQ(KDValue::add(empty(), empty())->getType(), KDValue::TEXT);
    EXPECT_EQ(KDValue::add(list({1, 2}), list({3}))->getType(), KDValue::JSON);
}

TEST_F(KDValueTest, SubtractionAndSetDifference) {
    // Lists are subtracted as sets: [3,1,2,2] without 2 leaves [1,3], sorted and with duplicates
    // gone. The mixed case fits an order by JSON text, where a quote comes before a digit and a
    // digit before a bracket, hence "x", 2, [1].
    expectResults({
        {"5 - 7", KDValue::subtract(number(5), number(7)), "-2"},
        {"set difference", KDValue::subtract(list({3, 1, 2, 2}), list({2})), "[1,3]"},
        {"texts", KDValue::subtract(text("a"), text("b")), nullptr},
        {"parsed lists", KDValue::subtract(KDValue::create()->setJsonText(R"(["b","a","c","a"])"),
                                           KDValue::create()->setJsonText(R"(["c"])")),
         R"(["a","b"])"},
        {"mixed kinds", KDValue::subtract(list({json::array({1}), "x", 2, true, "x"}), list({true})),
         R"(["x",2,[1]])"},
        {"list - dictionary", KDValue::subtract(list({1}), list({{"a", 1}})), nullptr},
    });
}

TEST_F(KDValueTest, MultiplicationAndRepetition) {
    // A text can be repeated when it stands on the left and the count on the right; the other way
    // round has no answer. Zero copies give an EMPTY value, a negative count gives null. An empty
    // operand counts as 0, so empty x 4 is "0", and a list repeats as its text.
    expectResults({
        {"2 x 3", KDValue::multiply(number(2), number(3)), "6"},
        {"ab x 3", KDValue::multiply(text("ab"), number(3)), "ababab"},
        {"3 x ab", KDValue::multiply(number(3), text("ab")), nullptr},
        {"ab x 0", KDValue::multiply(text("ab"), number(0)), ""},
        {"ab x -1", KDValue::multiply(text("ab"), number(-1)), nullptr},
        {"ab x cd", KDValue::multiply(text("ab"), text("cd")), nullptr},
        {"empty x 4", KDValue::multiply(empty(), number(4)), "0"},
        {"list x 2", KDValue::multiply(list({1}), number(2)), "[1][1]"},
    });
    EXPECT_EQ(KDValue::multiply(text("ab"), number(0))->getType(), KDValue::EMPTY);
    EXPECT_EQ(KDValue::multiply(text("x"), number(2000000))->getText().size(), 1048576u);
}

TEST_F(KDValueTest, RepetitionStaysWithinOneMebibyte) {
    // count x length would overflow 32 bits here; the cap still holds whole copies
    KDValue* repeated = KDValue::multiply(text("abc"), number(2147483647));
    ASSERT_NE(repeated, nullptr);
    // The integer division gives 349525 whole copies, so the text has 1048575 bytes, one less than
    // the cap, and doesn't end in the middle of "abc".
    EXPECT_EQ(repeated->getText().size(), 1048576u / 3 * 3);
    EXPECT_EQ(repeated->getText().substr(repeated->getText().size() - 3), "abc");
    // a text longer than the cap gives no copy at all
    KDValue* tooLong = KDValue::multiply(text(std::string(1048577, 'z')), number(2));
    ASSERT_NE(tooLong, nullptr);
    // No whole copy fits, since 1048576 / 1048577 is 0 in integers. The answer is an empty text
    // and not null, unlike a negative count.
    EXPECT_EQ(tooLong->getText(), "");
}

TEST_F(KDValueTest, DivisionModuloAndPowers) {
    KDValue* third = KDValue::divide(number(1), number(3));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->getText(), "0.333333");
    // The text is shortened to six decimals, but the stored number keeps full precision for
    // further calculation.
    EXPECT_EQ(third->getNumber(), 1.0 / 3);
    // Modulo works on whole numbers and takes the sign of the left side. Its operands are cut to
    // 32 bits, so 0.5 becomes 0 and has no answer, and -3e9 becomes the smallest integer, whose
    // division by -1 would overflow; the answer there is 0. Angles are in degrees, as sin 90 and
    // atan2 1 0 show. Results that aren't finite or aren't defined, including 0 ^ 0, give null.
    expectResults({
        {"1 / 0", KDValue::divide(number(1), number(0)), nullptr},
        {"empty / 2", KDValue::divide(empty(), number(2)), nullptr},
        {"7 mod 3", KDValue::modulo(number(7), number(3)), "1"},
        {"-7 mod 3", KDValue::modulo(number(-7), number(3)), "-1"},
        {"7 mod -1", KDValue::modulo(number(7), number(-1)), "0"},
        {"min mod -1", KDValue::modulo(number(-3e9), number(-1)), "0"},
        {"7 mod 0.5", KDValue::modulo(number(7), number(0.5)), nullptr},
        {"sqrt -1", KDValue::sqrt(number(-1)), nullptr},
        {"sqrt 2", KDValue::sqrt(number(2)), "1.4142135623730951"},
        {"abs", KDValue::abs(text("-4.5")), "4.5"},
        {"log e", KDValue::log(number(std::exp(1.0))), "1"},
        {"log 0", KDValue::log(number(0)), nullptr},
        {"log -1", KDValue::log10(number(-1)), nullptr},
        {"log10 1000", KDValue::log10(number(1000)), "3"},
        {"-8 ^ 1/3", KDValue::pow(number(-8), number(1.0 / 3)), nullptr},
        {"-2 ^ 3", KDValue::pow(number(-2), number(3)), "-8"},
        {"0 ^ 0", KDValue::pow(number(0), number(0)), nullptr},
        {"4 ^ 0.5", KDValue::pow(number(4), number(0.5)), "2"},
        {"2 ^ 0.5", KDValue::pow(number(2), number(0.5)), "1.4142135623730951"},
        {"10 ^ 400", KDValue::pow(number(10), number(400)), nullptr},
        {"sin 90", KDValue::sin(number(90)), "1"},
        {"cos 60", KDValue::cos(number(60)), "0.5000000000000001"},
        {"tan text", KDValue::tan(text("x")), nullptr},
        {"atan2 0 0", KDValue::atan2(number(0), number(0)), nullptr},
        {"atan2 1 0", KDValue::atan2(number(1), number(0)), "90"},
        {"atan2 -1 -1", KDValue::atan2(number(-1), number(-1)), "-135"},
    });
}

TEST_F(KDValueTest, Equality) {
    struct Case { KDValue* a; KDValue* b; bool equal; const char* name; };
    // Once a number is involved, both sides are compared as numbers with a tolerance: "1.0000001"
    // is 1e-7 away from 1 and equal, "1.00001" is 1e-5 away and not. "abc" reads as 0 and so
    // equals 0. Two texts are compared exactly, and an empty value differs from an empty text
    // although both show "".
    const Case cases[] = {
        {number(0.1 + 0.2), number(0.3), true, "0.1 + 0.2 = 0.3"},
        {text("1.0000001"), number(1), true, "text within 1e-6 of a number"},
        {number(1), text("1.00001"), false, "text beyond 1e-6"},
        {text("abc"), number(0), true, "a text that is no number reads as 0"},
        {empty(), text(""), false, "empty and empty text"},
        {empty(), empty(), true, "two empty values"},
        {text("a"), text("a"), true, "same texts"},
        {text("a"), text("A"), false, "case differs"},
        {list({1, 2}), list({1, 2}), true, "same lists"},
        {list({1}), text("[1]"), false, "list and text"},
        {referenceTo(text("x")), text("x"), true, "through a reference"},
    };
    for (const Case& c : cases) EXPECT_EQ(KDValue::equals(c.a, c.b), c.equal) << c.name;
    EXPECT_FALSE(KDValue::equals(nullptr, text("")));
}

}  // namespace
