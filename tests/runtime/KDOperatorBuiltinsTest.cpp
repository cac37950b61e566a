// Operator built-ins: joining, arithmetic through KDValue, comparison on number views, logic on truth
// values, saturating 32-bit bit operations, rounding to decimals and the precise mathematical results,
// through the table and through a running script.
#include "runtime/KDOperatorBuiltins.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include <nlohmann/json.hpp>

#include "foundation/KDReferenceText.h"
#include "support/ScriptFixture.h"

using namespace runtime_test;

namespace {

// An operand as a test writes it: a number value, a text value, a JSON value or the empty value.
struct Operand {
    // The number counts for Number alone, and the text for Text and Json, where it is parsed.
    enum Kind { Number, Text, Json, Empty } kind;
    double number = 0;
    std::string text;

    // Builds a new value with each call, so an operation that changed its operand could not affect
    // another case. Empty needs no branch: a value left as created is the empty value.
    KDValue* make() const {
        KDValue* value = KDValue::create();
        if (kind == Number) value->setNumber(false, number);
        if (kind == Text) value->setString(text);
        if (kind == Json) value->setJson(nlohmann::json::parse(text));
        return value;
    }
};
Operand num(double n) { return {Operand::Number, n, ""}; }
Operand txt(const std::string& t) { return {Operand::Text, 0, t}; }
Operand json(const std::string& t) { return {Operand::Json, 0, t}; }
Operand empty() { return {Operand::Empty, 0, ""}; }

// The result's text, or nothing when the operation returned no value.
std::optional<std::string> run(const std::string& name, const std::vector<Operand>& operands,
                               const KDValue** result = nullptr) {
    const KDBuiltinTable::Builtin* builtin = KDBuiltinTable::find(name);
    // ASSERT_NE cannot be used in a function that returns a value, so the check is an EXPECT
    // followed by an early return.
    EXPECT_NE(builtin, nullptr) << name;
    if (!builtin) return std::nullopt;
    std::vector<KDValue*> arguments;
    for (const Operand& operand : operands) arguments.push_back(operand.make());
    // The first and last arguments are null, so an operation tested this way must get along with
    // its name and operands.
    KDValue* value = (*builtin)(nullptr, name, arguments, nullptr);
    // Stored before the null check, so the caller also sees a null result. For an unknown name it
    // is left untouched, which is why callers start with nullptr.
    if (result) *result = value;
    if (!value) return std::nullopt;
    return value->getText();
}

struct Case {
    const char* name;
    std::vector<Operand> operands;
    std::optional<std::string> expected;
};

// The index goes into the message because the same name appears in several rows. A failing row
// does not keep the later ones from running.
void expectCases(const std::vector<Case>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(run(cases[i].name, cases[i].operands), cases[i].expected) << cases[i].name << " case #" << i;
    }
}

class KDOperatorBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override { KDBuiltinTable::registerBuiltins(); }
    // Values made during a test are released here, so result pointers must not be kept beyond it.
    void TearDown() override { KDObject::drainAutoreleasePool(); }
};

const std::optional<std::string> nothing = std::nullopt;

// The remainder takes the sign of the first operand: -7 mod 3 is -1 and 7 mod -3 is 1. The lowest
// 32-bit integer with -1 has its own row because that division overflows in int arithmetic. 7 mod
// 0.5 has no value, where a floating-point remainder would give 0.
TEST_F(KDOperatorBuiltinsTest, ArithmeticFollowsTheValueRules) {
    // Texts that read as numbers are added, others joined: "1" and "2" give 3, "a" and 1 give
    // "a1". Subtracting lists removes each match and sorts the rest, so [3,1,2,2] without [2] is
    // [1,3]. Multiplying repeats a text just when it comes first and the count is not negative.
    expectCases({
        {"@add", {txt("1"), txt("2")}, "3"},
        {"@add", {txt("a"), num(1)}, "a1"},
        {"@add", {empty(), num(5)}, "5"},
        {"@add", {json("[1,2]"), json("[3]")}, "[1,2,3]"},
        {"@add", {json("[1]"), json(R"({"a":1})")}, nothing},
        {"@sub", {num(5), num(7)}, "-2"},
        {"@sub", {json("[3,1,2,2]"), json("[2]")}, "[1,3]"},
        {"@sub", {txt("a"), txt("b")}, nothing},
        {"@mult", {txt("ab"), num(3)}, "ababab"},
        {"@mult", {num(3), txt("ab")}, nothing},
        {"@mult", {txt("ab"), num(-1)}, nothing},
        {"@div", {num(1), num(3)}, "0.333333"},
        {"@div", {num(1), num(0)}, nothing},
        {"@mod", {num(7), num(3)}, "1"},
        {"@mod", {num(-7), num(3)}, "-1"},
        {"@mod", {num(7), num(-3)}, "1"},
        {"@mod", {num(-2147483648.0), num(-1)}, "0"},
        {"@mod", {num(-1e300), num(-1)}, "0"},
        {"@mod", {num(7), num(0.5)}, nothing},
        {"@abs", {txt("-2.5")}, "2.5"},
        {"@abs", {txt("x")}, nothing},
    });
}

TEST_F(KDOperatorBuiltinsTest, MathematicalFunctionsGiveThePreciseFormOrNothing) {
    // Angles are in degrees, and results carry up to 16 decimals, so binary rounding stays
    // visible: the sine of 30 is 0.4999999999999999. Results that are not finite, such as the root
    // of -1 or 10 to the 400th, give no value. Neither do 0 to the power 0 and atan2 of two zeros,
    // although the C library returns 1 and 0 for them.
    expectCases({
        {"@sqrt", {num(2)}, "1.4142135623730951"},
        {"@sqrt", {num(-1)}, nothing},
        {"@sqrt", {txt("abc")}, nothing},
        {"@sin", {num(30)}, "0.4999999999999999"},
        {"@cos", {num(0)}, "1"},
        {"@tan", {num(45)}, "0.9999999999999999"},
        {"@log", {num(1)}, "0"},
        {"@log10", {num(1000)}, "3"},
        {"@log", {num(0)}, nothing},
        {"@pow", {num(0), num(0)}, nothing},
        {"@pow", {num(4), num(0.5)}, "2"},
        {"@pow", {num(-2), num(3)}, "-8"},
        {"@pow", {num(-8), num(1.0 / 3)}, nothing},
        {"@pow", {num(10), num(400)}, nothing},
        {"@atan2", {num(1), num(0)}, "90"},
        {"@atan2", {num(0), num(0)}, nothing},
    });
}

TEST_F(KDOperatorBuiltinsTest, CatJoinsExpandedTextsAndCountsAsANumber) {
    const KDValue* result = nullptr;
    EXPECT_EQ(run("@cat", {txt("1"), txt("2")}, &result), "12");
    ASSERT_NE(result, nullptr);
    // The joined "12" also has to work as a number in later arithmetic.
    EXPECT_TRUE(result->isNumeric());
    EXPECT_DOUBLE_EQ(result->getNumber(), 12);
    EXPECT_EQ(run("@cat", {}), "");
    // "@tag:x" is expanded to its text x before joining, while "@qrcode:q" is taken over as it
    // stands.
    EXPECT_EQ(run("@cat", {num(0.5), num(2), txt("@tag:x"), txt("@qrcode:q")}), "0.52x@qrcode:q");
}

TEST_F(KDOperatorBuiltinsTest, CatStopsAfterTheArgumentThatPassesTheLimit) {
    // Two halves make 1200000 characters, which passes the limit, so "tail" is dropped. A length
    // of exactly 1000000 has not passed it yet, so the "c" in the last check is still added.
    const std::string half(600000, 'a');
    std::optional<std::string> joined = run("@cat", {txt(half), txt(half), txt("tail")});
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->size(), 1200000u);   // the crossing argument whole, the third left out
    EXPECT_EQ(run("@cat", {txt(std::string(1000000, 'b')), txt("c")})->size(), 1000001u);
}

TEST_F(KDOperatorBuiltinsTest, ComparisonsAndLogicAnswerOneOrZero) {
    // Ordering uses the number view: "abc" counts as 0 and so exceeds -1, and "12abc" counts as
    // 12. Equality forgives a difference of 0.0000001 but tells the empty value from an empty
    // text. For logic, "0", "0.0" and an empty text are false, as is 1e-17, while "false" and an
    // empty JSON list are true.
    expectCases({
        {"@eq", {num(3), txt("3")}, "1"},
        {"@ne", {num(3), txt("3")}, "0"},
        {"@eq", {txt("1.0000001"), num(1)}, "1"},
        {"@eq", {empty(), txt("")}, "0"},
        {"@eq", {txt("a"), txt("A")}, "0"},
        {"@gt", {txt("abc"), num(-1)}, "1"},
        {"@lt", {txt("12abc"), num(13)}, "1"},
        {"@gte", {num(2), num(2)}, "1"},
        {"@lte", {num(3), num(2)}, "0"},
        {"@min", {num(2), num(2)}, "2"},
        {"@max", {txt("5"), num(3)}, "5"},
        {"@min", {txt("x"), num(-4.25)}, "-4.25"},
        {"@and", {txt("0"), txt("yes")}, "0"},
        {"@and", {txt("a"), num(2)}, "1"},
        {"@or", {empty(), json("[]")}, "1"},
        {"@or", {txt("0.0"), empty()}, "0"},
        {"@not", {txt("0.0")}, "1"},
        {"@not", {txt("")}, "1"},
        {"@not", {txt("false")}, "0"},
        {"@not", {num(1e-17)}, "1"},
    });
}

TEST_F(KDOperatorBuiltinsTest, BitOperationsWorkOnSaturated32BitIntegers) {
    // Operands are cut toward zero, so 5.9 and 3 become 5 and 3, whose common bit gives 1, and
    // -7.9 becomes -7. Numbers out of range stop at the nearest 32-bit limit, as 3e10 does at
    // 2147483647. Texts without a number, "nan" included, count as 0.
    expectCases({
        {"@bitwiseAnd", {num(5.9), num(3)}, "1"},
        {"@bitwiseNot", {num(0)}, "-1"},
        {"@bitwiseOr", {num(3e10), num(0)}, "2147483647"},
        {"@bitwiseOr", {num(-3e10), num(0)}, "-2147483648"},
        {"@bitwiseXor", {num(-1), num(1)}, "-2"},
        {"@bitwiseAnd", {txt("nan"), num(-1)}, "0"},
        {"@bitwiseOr", {txt("-7.9"), txt("abc")}, "-7"},
        {"@bitwiseNot", {num(2147483647.0)}, "-2147483648"},
    });
}

TEST_F(KDOperatorBuiltinsTest, RoundingKeepsAsManyDecimalsAsAsked) {
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The text is padded to the
    // decimals asked for, but 9 decimals show just six. Negative decimals work on tens: 1234 with
    // -2 is floored to 1200. An unknown mode returns the value as it was. Text without a number
    // has no result in @round, whereas @floor takes it as 0.
    expectCases({
        {"@round", {txt("round"), num(2.5), num(2)}, "2.50"},
        {"@round", {txt("round"), num(2.5), num(0)}, "3"},
        {"@round", {txt("round"), num(-2.5), num(0)}, "-3"},
        {"@round", {txt("ceil"), num(1.21), num(1)}, "1.3"},
        {"@round", {txt("floor"), num(1234), num(-2)}, "1200"},
        {"@round", {txt("round"), txt("3"), num(9)}, "3.000000"},
        {"@round", {txt("round"), txt("abc"), num(0)}, nothing},
        {"@round", {txt("truncate"), num(2.567), num(1)}, "2.567"},
        {"@round", {txt("round"), num(2.5), num(3e10)}, "2.5"},   // a factor that overflows leaves the value
        {"@floor", {txt("abc")}, "0"},
        {"@floor", {num(-0.5)}, "-1"},
        {"@ceil", {num(0.2)}, "1"},
    });
    const KDValue* result = nullptr;
    run("@round", {txt("round"), num(2.5), num(2)}, &result);
    ASSERT_NE(result, nullptr);
    // The padding exists in the text alone; the number behind "2.50" is still 2.5.
    EXPECT_DOUBLE_EQ(result->getNumber(), 2.5);
}

TEST_F(KDOperatorBuiltinsTest, RoundingReadsTheChoiceKeyBehindATranslatedLabel) {
    KDValue* mode = KDValue::create();
    mode->setInputType(KDInputType::SELECT);
    mode->setChoices(nlohmann::json{{"floor", "Abrunden"}});
    mode->setString("floor");
    // Makes sure the visible text really is the label. If it were still "floor", the test would
    // pass without the key being read.
    ASSERT_EQ(mode->getText(), "Abrunden");
    // 2.99 tells the modes apart: floored to one decimal it is 2.9, while rounding would give 3.0.
    std::vector<KDValue*> arguments{mode, num(2.99).make(), num(1).make()};
    KDValue* result = (*KDBuiltinTable::find("@round"))(nullptr, "@round", arguments, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->getText(), "2.9");
    EXPECT_EQ(arguments[1]->getText(), "2.99");   // the operand itself is not rounded
}

// Reporter blocks of the operations a script calls, merged into the fixture's library.
class KDOperatorScriptTest : public ScriptFixture {
protected:
    // The base class has to run first, since the folder and the library used here come from it.
    void SetUp() override {
        ScriptFixture::SetUp();
        // The stream is a temporary that closes at the end of this statement, so the definitions
        // are completely on disk before they are loaded below.
        std::ofstream(folder + "/include/operators.json", std::ios::binary) << R"([
{"attributes":{"blockType":"defineFunction","definitionId":"@add"},"input":[{"type":"inValue","value":"a"},{"type":"inLabel","value":"+"},{"type":"inValue","value":"b"}]},
{"attributes":{"blockType":"defineFunction","definitionId":"@cat"},"input":[{"type":"inValue","value":"a"},{"type":"inValue","value":"b"}]},
{"attributes":{"blockType":"defineFunction","definitionId":"@div"},"input":[{"type":"inValue","value":"a"},{"type":"inLabel","value":"/"},{"type":"inValue","value":"b"}]},
{"attributes":{"blockType":"defineFunction","definitionId":"@round"},"input":[{"type":"inValue","value":"m"},{"type":"inValue","value":"v"},{"type":"inValue","value":"d"}]}
])";
        library->addIncludedBlocks(KDCharacter::createFromIncludes({"operators"}, folder + "/include/"));
    }
};

TEST_F(KDOperatorScriptTest, AScriptGetsTheResultsOfNestedOperations) {
    const std::string sum = call("@add", R"("1","2")");
    // The inner sum 1 + 2 is evaluated before the join, giving "3!". The division by zero has no
    // value and is recorded as an empty text, and the script still goes on to the third call.
    sprite("[" + program("~onStart", call("@record", call("@cat", sum + R"(,"!")")) + "," +
                                         call("@record", call("@div", R"("1","0")")) + "," +
                                         call("@record", call("@round", R"("round","2.5","2")"))) + "]");
    post("~onStart");
    // One frame is enough to run the three calls, because these operations do not make the script
    // wait.
    runFrame();
    EXPECT_EQ(recorded, (std::vector<std::string>{"3!", "", "2.50"}));
}

}  // namespace
