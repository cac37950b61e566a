// Variable, list and dictionary built-ins: key paths into lists and dictionaries, building and
// changing lists in place, the sort orders, joining, the size limits, variables of every kind set by a
// running script, and the variables of another sprite.
#include "runtime/KDVariableBuiltins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "foundation/KDJson.h"
#include "foundation/KDRandom.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDVariable.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "support/ScriptFixture.h"

using namespace runtime_test;
using nlohmann::json;

namespace {

// Takes any JSON, so dictionaries and plain strings are built with it too. Malformed text makes
// the parser throw, which stops a mistyped case at once.
KDValue* list(const std::string& text) { return KDValue::create()->setJson(json::parse(text)); }
KDValue* text(const std::string& value) { return KDValue::create()->setString(value); }
KDValue* number(double value) { return KDValue::create()->setNumber(false, value); }

// Most built-ins here run without a script; the ones that look up another sprite are given one as
// the third argument.
KDValue* invoke(const std::string& name, std::vector<KDValue*> arguments, KDProcessor* script = nullptr) {
    const KDBuiltinTable::Builtin* builtin = KDBuiltinTable::find(name);
    EXPECT_NE(builtin, nullptr) << name;
    return builtin ? (*builtin)(script, name, arguments, nullptr) : nullptr;
}

// Keeps a null result apart from an empty text. The key-path cases depend on it: the element null
// reads as an empty text, an element that does not exist gives no result.
std::optional<std::string> textOf(const KDValue* value) {
    return value ? std::optional<std::string>(value->getText()) : std::nullopt;
}

class KDVariableBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override { KDBuiltinTable::registerBuiltins(); }
    // Values made by create belong to the pool, so the pointers used in a test, those in its case
    // tables included, stay valid until this point.
    void TearDown() override { KDObject::drainAutoreleasePool(); }
};

TEST_F(KDVariableBuiltinsTest, KeyPathsReadCopiesOfElements) {
    struct Case {
        const char* container;
        KDValue* key;
        std::optional<std::string> expected;
    };
    const char* tens = "[10,20,30]";
    const char* nested = R"({"a":[1,{"b":2}]})";
    for (const Case& c : {
             // In a list, 1.9 is cut to 1, an empty key reads position 0, and positions outside
             // the list, negative ones and booleans find nothing. A list as key is a path: a leads
             // to [1,{"b":2}], 1 to {"b":2}, b to 2, and one more step into that number finds
             // nothing. In a dictionary 2 finds the key "2", but 2.5 finds neither "2" nor "2.5",
             // and null stands for the empty key.
             Case{tens, number(0), "10"},
             Case{tens, text("1"), "20"},
             Case{tens, number(1.9), "20"},
             Case{tens, number(3), std::nullopt},
             Case{tens, number(-1), std::nullopt},
             Case{tens, text("-1"), std::nullopt},
             Case{tens, list("[true]"), std::nullopt},
             Case{"[null]", KDValue::create(), ""},
             Case{nested, list(R"(["a",1,"b"])"), "2"},
             Case{nested, list(R"(["a",5])"), std::nullopt},
             Case{nested, list(R"(["a",1,"b","c"])"), std::nullopt},
             Case{nested, text("a"), R"([1,{"b":2}])"},
             Case{R"({"2":"two","2.5":"half"})", number(2), "two"},
             Case{R"({"2":"two","2.5":"half"})", number(2.5), std::nullopt},
             Case{R"({"":"blank"})", list("[null]"), "blank"},
             Case{"\"plain\"", text("0"), std::nullopt},
         }) {
        EXPECT_EQ(textOf(invoke("@getValueForKey", {list(c.container), c.key})), c.expected)
            << c.container << " " << c.key->getText();
    }
    KDValue* dictionary = list(R"({"a":[1,{"b":2}]})");
    KDValue* inner = invoke("@getValueForKey", {dictionary, text("a")});
    ASSERT_NE(inner, nullptr);
    // The value read is a copy, so appending to it must leave the dictionary as it was.
    invoke("@pushBackArray", {number(9), inner});
    EXPECT_EQ(dictionary->getText(), R"({"a":[1,{"b":2}]})");
}

TEST_F(KDVariableBuiltinsTest, SetValueForKeyWritesInPlaceAlongAnExistingPath) {
    KDValue* items = list("[1]");
    // Writing at position 3 of a list with one element fills positions 1 and 2 with null.
    EXPECT_EQ(invoke("@setValueForKey", {items, number(3), text("x")}), nullptr);
    EXPECT_EQ(items->getText(), R"([1,null,null,"x"])");

    KDValue* dictionary = list("{}");
    // The path needs a value under a, which does not exist yet. Missing steps are not created, so
    // nothing is written.
    invoke("@setValueForKey", {dictionary, list(R"(["a","b"])"), number(1)});
    EXPECT_EQ(dictionary->getText(), "{}");
    invoke("@setValueForKey", {dictionary, text("a"), list("[5]")});
    // Now a holds a list, so the path can be followed and element 0 is replaced in place.
    invoke("@setValueForKey", {dictionary, list(R"(["a",0])"), text("five")});
    EXPECT_EQ(dictionary->getText(), R"({"a":["five"]})");

    // Through a reference the value at the end of the chain changes.
    KDValue* reference = KDValue::create();
    ASSERT_TRUE(reference->setReference(dictionary));
    // An empty value is stored as null; the key is still created.
    invoke("@setValueForKey", {reference, text("b"), KDValue::create()});
    EXPECT_EQ(dictionary->getText(), R"({"a":["five"],"b":null})");

    KDValue* word = text("abc");
    // A text is not turned into a list, so both its content and its type must survive.
    invoke("@setValueForKey", {word, number(0), text("z")});
    EXPECT_EQ(word->getText(), "abc");
    EXPECT_EQ(word->getType(), KDValue::TEXT);
}

TEST_F(KDVariableBuiltinsTest, ListsAndDictionariesAreBuiltFromArguments) {
    EXPECT_EQ(textOf(invoke("@array", {number(1), text("a"), KDValue::create(), list("[2]")})), R"([1,"a",null,[2]])");
    EXPECT_EQ(textOf(invoke("@array", {})), "[]");
    // Arguments are taken in pairs: a gets 2 and then 3, and the later one stays; the last text
    // has no partner and is dropped. The keys come out sorted because the JSON object keeps them
    // in order.
    KDValue* made = invoke("@dictionary", {text("b"), number(1), text("a"), number(2), text("a"), number(3), text("odd")});
    EXPECT_EQ(textOf(made), R"({"a":3,"b":1})");
    EXPECT_EQ(textOf(invoke("@keyArrayOfDictionary", {made})), R"(["a","b"])");
    // The values follow the order of the keys, 3 for a and 1 for b, so the two lists line up by
    // position.
    EXPECT_EQ(textOf(invoke("@valueArrayOfDictionary", {made})), "[3,1]");
    EXPECT_EQ(textOf(invoke("@keyArrayOfDictionary", {list("[1]")})), "[]");
    EXPECT_EQ(textOf(invoke("@valueArrayOfDictionary", {text("x")})), "[]");

    struct Case {
        const char* elements;
        const char* expected;
    };
    for (const Case& c : {
             // Loose elements pair up, two-element lists are pairs of their own, and dictionaries
             // are merged in. A null uses up the element after it as its value, leaving "v"
             // without a partner. A boolean key and a list of three give no entry, and neither
             // does "k" when a dictionary follows it. Lists under the same key are joined, so m
             // becomes [1,2], while a repeated plain value is replaced.
             Case{R"(["x",1,["y",2],{"z":3},4.5,true])", R"({"4.5":true,"x":1,"y":2,"z":3})"},
             Case{R"([null,"k","v"])", "{}"},
             Case{R"([[1,"one"],[true,"no"],[1,2,3],"k",{"m":[1]},{"m":[2]}])", R"({"1":"one","m":[1,2]})"},
             Case{R"(["a",1,"a",2])", R"({"a":2})"},
         }) {
        EXPECT_EQ(textOf(invoke("@array2dictionary", {list(c.elements)})), c.expected) << c.elements;
    }
    EXPECT_EQ(textOf(invoke("@array2dictionary", {text("abc")})), "{}");
}

TEST_F(KDVariableBuiltinsTest, QueriesAnswerNumbers) {
    struct Case {
        const char* name;
        KDValue* value;
        const char* expected;
    };
    for (const Case& c : {
             // Only the top level is counted, so [1,[2,3]] has two items. A text that looks like a
             // dictionary is still a text, and values that are not containers count as 0.
             Case{"@isArray", list("[]"), "1"},
             Case{"@isArray", list("{}"), "0"},
             Case{"@isDictionary", list("{}"), "1"},
             Case{"@isDictionary", text("{}"), "0"},
             Case{"@countItems", list(R"({"a":1,"b":2})"), "2"},
             Case{"@countItems", list("[1,[2,3]]"), "2"},
             Case{"@countItems", text("abc"), "0"},
             Case{"@countItems", number(7), "0"},
             Case{"@countItems", KDValue::create(), "0"},
         }) {
        EXPECT_EQ(textOf(invoke(c.name, {c.value})), c.expected) << c.name;
    }
}

TEST_F(KDVariableBuiltinsTest, SortingPutsNumbersBeforeTextsAndTurnsIntegerTextsIntoNumbers) {
    struct Case {
        const char* order;
        const char* expected;
    };
    for (const Case& c : {
             // The texts "10" and "9" become numbers and sort by value; "1.5" is no integer, so it
             // stays a text and comes after the numbers. An unknown order leaves the sequence
             // alone, yet the integer texts are converted all the same.
             Case{"asc", R"([2,9,10,"1.5","a","b"])"},
             Case{"desc", R"(["b","a","1.5",10,9,2])"},
             Case{"sideways", R"([10,9,"b",2,"a","1.5"])"},
         }) {
        // Sorting works in place, so each order starts from a fresh list.
        KDValue* items = list(R"(["10","9","b",2,"a","1.5"])");
        EXPECT_EQ(invoke("@sortArray", {items, text(c.order)}), nullptr);
        EXPECT_EQ(items->getText(), c.expected) << c.order;
    }
    KDValue* mixed = list(R"([[1],null,"s",true," 7","",{"k":1},-3.5])");
    invoke("@sortArray", {mixed, text("asc")});
    // The text " 7" becomes 7 and the empty text becomes 0. After the numbers and the text, the
    // remaining kinds keep the order in which they stood: list, null, boolean, dictionary.
    EXPECT_EQ(mixed->getText(), R"([-3.5,0,7,"s",[1],null,true,{"k":1}])");

    // A choice input keeps its key as the JSON string behind the translated label.
    KDValue* order = KDValue::create();
    order->setInputType(KDInputType::SELECT);
    order->setChoices(json{{"desc", "absteigend"}});
    order->setString("desc");
    KDValue* items = list("[1,3,2]");
    invoke("@sortArray", {items, order});
    // The shown label absteigend matches no order and would leave 1,3,2; the result proves that
    // the key desc was used.
    EXPECT_EQ(items->getText(), "[3,2,1]");
}

TEST_F(KDVariableBuiltinsTest, AListOfNumbersComesOutAsTheGeneralOrderPutsIt) {
    // Equal numbers written as integers and as decimals show the order of the equal ones: a list of
    // numbers only must come out exactly as the general comparison sorts it, in both directions.
    json numbers = json::array();
    for (int i = 0; i < 300; ++i) {
        // Spreads the values over -5 to 5. As 3 and 11 share no factor, the form chosen below
        // meets each of these values, so the same number occurs as 3 and as 3.0.
        const int n = (i * 37) % 11 - 5;
        if (i % 3 == 0) numbers.push_back(double(n));
        else if (i % 3 == 1) numbers.push_back(n);
        else numbers.push_back(n + 0.5);
    }
    for (const char* order : {"asc", "desc"}) {
        json expected = numbers;
        auto& items = expected.get_ref<json::array_t&>();
        // The sort is not stable, so where equal elements end up depends on the input and on the
        // comparisons made. Running the same algorithm with the public comparison gives the exact
        // sequence to expect.
        if (std::string(order) == "asc") std::sort(items.begin(), items.end(), KDVariableBuiltins::compareValuesAscending);
        else std::sort(items.begin(), items.end(), KDVariableBuiltins::compareValuesDescending);
        KDValue* list = KDValue::create()->setJson(numbers);
        invoke("@sortArray", {list, text(order)});
        // The written forms are compared because JSON equality treats 3 and 3.0 as the same and
        // would hide a different order among equal numbers.
        EXPECT_EQ(list->getJson().dump(), expected.dump()) << order;
    }
}

// Pairs of an element with itself are included. Swapping the arguments keeps equal elements
// unordered in both directions; negating the ascending result would put each before the other,
// which std::sort does not allow.
TEST_F(KDVariableBuiltinsTest, TheDescendingOrderIsTheReverseOfTheAscending) {
    const json elements = json::parse(R"([1,2.5,"a","b",null,[1],{"a":1},true])");
    for (const json& a : elements) {
        for (const json& b : elements) {
            EXPECT_EQ(KDVariableBuiltins::compareValuesDescending(a, b),
                      KDVariableBuiltins::compareValuesAscending(b, a))
                << a.dump() << " " << b.dump();
        }
    }
}

TEST_F(KDVariableBuiltinsTest, JoiningWritesElementsInTheirPlainForms) {
    KDValue* items = list(R"([1,2.5,"a",null])");
    // Here null is written out as a word, although a null element read by key gives an empty text.
    EXPECT_EQ(textOf(invoke("@joinArray", {items, text("-")})), "1-2.5-a-null");
    EXPECT_EQ(textOf(invoke("@joinArray", {items, text("")})), "12.5anull");
    // A reference loses its prefix, so @tag:x is written as x, and a nested list appears as its
    // JSON text.
    EXPECT_EQ(textOf(invoke("@joinArray", {list(R"(["@tag:x",[1,2],true])"), text(",")})), "x,[1,2],true");
    EXPECT_EQ(textOf(invoke("@joinArray", {text("abc"), text("-")})), "");
    KDValue* digits = invoke("@joinArray", {list("[1,2]"), text("")});
    ASSERT_NE(digits, nullptr);
    // Joining 1 and 2 without a separator gives 12, which must be usable as a number.
    EXPECT_TRUE(digits->isNumeric());
}

TEST_F(KDVariableBuiltinsTest, PushPopAndShuffleChangeTheListInPlace) {
    KDValue* items = list("[1]");
    // The element comes first and the list second, the other way round from @setValueForKey.
    invoke("@pushBackArray", {number(5), items});
    invoke("@pushBackArray", {list(R"({"k":"v"})"), items});
    EXPECT_EQ(items->getText(), R"([1,5,{"k":"v"}])");
    invoke("@popBackArray", {items});
    invoke("@popBackArray", {items});
    EXPECT_EQ(items->getText(), "[1]");
    KDValue* none = list("[]");
    invoke("@popBackArray", {none});
    EXPECT_EQ(none->getText(), "[]");
    KDValue* word = text("abc");
    invoke("@pushBackArray", {number(5), word});
    invoke("@popBackArray", {word});
    EXPECT_EQ(word->getText(), "abc");

    // A single element draws no random number.
    resetRandomEngine();
    // Resetting the engine makes its sequence repeat. If the shuffle of one element had drawn a
    // number, the draw after it would be the second of the sequence and differ from this one.
    int32_t firstDraw = randomInt(0, 1000000);
    resetRandomEngine();
    KDValue* single = list("[7]");
    invoke("@shuffleArray", {single});
    EXPECT_EQ(single->getText(), "[7]");
    EXPECT_EQ(randomInt(0, 1000000), firstDraw);

    KDValue* many = list("[1,2,3,4,5,6,7,8]");
    invoke("@shuffleArray", {many});
    json shuffled = many->getJson();
    // The text form has to follow the change made in place, not show the list as it was before the
    // shuffle.
    EXPECT_EQ(serializeJson(shuffled), many->getText());
    // Sorting a copy shows that no element was lost or doubled. The shuffled order itself is not
    // checked, since a shuffle may return the original one.
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(serializeJson(shuffled), "[1,2,3,4,5,6,7,8]");
}

TEST_F(KDVariableBuiltinsTest, ListsStopGrowingAtTheLimit) {
    constexpr size_t kLimit = 1048576;
    KDValue* items = list("[]");
    // Position kLimit would need one element more than allowed. The write is refused as a whole,
    // without filling the list part of the way with nulls.
    invoke("@setValueForKey", {items, number(kLimit), number(1)});
    EXPECT_EQ(items->getText(), "[]");
    // The last permitted position: the list is filled with nulls up to exactly the limit.
    invoke("@setValueForKey", {items, number(kLimit - 1), number(1)});
    ASSERT_EQ(items->getJson().size(), kLimit);
    // The list is full, so the new element is dropped and the last one stays 1, as the reading
    // below confirms.
    invoke("@pushBackArray", {number(2), items});
    EXPECT_EQ(items->getJson().size(), kLimit);
    EXPECT_EQ(textOf(invoke("@getValueForKey", {items, number(kLimit - 1)})), "1");
    // Taking one element off makes room for exactly one more, so the limit depends on the current
    // size and does not lock the list.
    invoke("@popBackArray", {items});
    invoke("@pushBackArray", {number(2), items});
    ASSERT_EQ(items->getJson().size(), kLimit);
    EXPECT_EQ(items->getJson().back(), 2);
}

// A running script: variables of every kind, and another sprite's variables.
class KDVariableScriptTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // Defines the blocks that the scripts below call, with their input slots. The stream is a
        // temporary that closes at the end of the statement, so the contents are on disk before
        // the file is loaded.
        std::ofstream(folder + "/include/variables.json", std::ios::binary) << R"([
{"attributes":{"blockType":"defineAction","definitionId":"@setVariable"},"input":[{"type":"inLabel","value":"set"},{"type":"inValue","value":"v"},{"type":"inValue","value":"x"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@addToVariable"},"input":[{"type":"inLabel","value":"add"},{"type":"inValue","value":"v"},{"type":"inValue","value":"x"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@evalVariable"},"input":[{"type":"inLabel","value":"eval"},{"type":"inValue","value":"v"},{"type":"inValue","value":"x"}]},
{"attributes":{"blockType":"defineAction","definitionId":"@pushBackArray"},"input":[{"type":"inLabel","value":"push"},{"type":"inValue","value":"x"},{"type":"inValue","value":"l"}]},
{"attributes":{"blockType":"defineFunction","definitionId":"@array"},"input":[{"type":"inLabel","value":"list"},{"type":"addValue","value":""}]},
{"attributes":{"blockType":"defineFunction","definitionId":"@getInstanceVariable"},"input":[{"type":"inValue","value":"t"},{"type":"inValue","value":"n"}]}
])";
        library->addIncludedBlocks(KDCharacter::createFromIncludes({"variables"}, folder + "/include/"));
    }

    // The arguments are a piece of JSON without the surrounding brackets, separated by commas;
    // another step can stand among them as a nested call.
    static std::string step(const std::string& name, const std::string& arguments) {
        return ScriptFixture::call(name, arguments);
    }
};

TEST_F(KDVariableScriptTest, VariablesOfEveryKindTakeWhatTheScriptStores) {
    // Adding depends on what the variable holds: "ab" and "c" join to abc, "2" and "3" add up to
    // 5, and a list takes over the elements of the other list. Evaluating "[1, 2]" gives a list
    // whose elements are the texts "1" and "2".
    KDCharacter* cat = sprite("[" + program("~onStart", step("@setVariable", R"("$_word","ab")") + "," +
                                                            step("@addToVariable", R"("$_word","c")") + "," +
                                                            step("@setVariable", R"("$score","2")") + "," +
                                                            step("@addToVariable", R"("$score","3")") + "," +
                                                            step("@setVariable", R"("$items",)" + step("@array", R"("1")")) + "," +
                                                            step("@addToVariable", R"("$items",)" + step("@array", R"("2")")) + "," +
                                                            step("@pushBackArray", R"("3","$items")") + "," +
                                                            step("@evalVariable", R"("$_parsed","[1, 2]")") + "," +
                                                            step("@evalVariable", R"("$twelve","12")") + "," +
                                                            step("@setVariable", R"("$x","30")") + "," +
                                                            step("@record", R"("$_word")") + "," +
                                                            step("@record", R"("$_parsed")")) +
                              "]");
    post("~onStart");
    runFrame();
    // The two names starting with $_ are recorded while the script runs; the others are read from
    // the instance afterwards.
    EXPECT_EQ(recorded, (std::vector<std::string>{"abc", R"(["1","2"])"}));
    KDInstance* instance = first(cat);
    EXPECT_EQ(instance->getVariable("score")->getText(), "5");
    EXPECT_EQ(instance->getVariable("items")->getText(), R"(["1","2","3"])");   // typed values are texts
    KDVariable* twelve = instance->getVariable("twelve");
    // Evaluating "12" leaves a text that can still be used as a number.
    EXPECT_EQ(twelve->getType(), KDValue::TEXT);
    EXPECT_TRUE(twelve->isNumeric());
    EXPECT_FLOAT_EQ(instance->m_x, 30);   // a property runs its setter
}

TEST_F(KDVariableScriptTest, AnotherSpritesVariablesAreReadByTarget) {
    KDCharacter* dog = sprite(
        R"([{"attributes":{"blockType":"defineVariable","definitionId":"$bones","group":"Variable","label":"Bones"}}])",
        1, 10000002);
    KDInstance* other = first(dog);
    // Bones has a definition with a display name, toys has none; that difference shows when the
    // variables are listed.
    other->setVariable("bones", text("4"));
    other->setVariable("toys", list("[1]"));
    KDCharacter* cat = sprite("[]");
    // The script belongs to the other sprite, so a right answer can only come from resolving the
    // target.
    KDProcessor* script = KDProcessor::create(first(cat), nullptr, {});

    for (const char* name : {"bones", "Bones", "$bones"}) {   // its name, display name and definition id
        EXPECT_EQ(textOf(invoke("@getInstanceVariable", {text("@character:10000002"), text(name)}, script)), "4")
            << name;
    }
    // The listing uses the display name as the key and leaves out toys, which has no definition.
    EXPECT_EQ(textOf(invoke("@getInstanceVariables", {text("@character:10000002")}, script)), R"({"Bones":"4"})");
    KDValue* byHandle =
        invoke("@getInstanceVariable", {text(makeInstanceRef(other->getHandle())), text("toys")}, script);
    ASSERT_NE(byHandle, nullptr);
    // Unlike the copies from @getValueForKey, this result leads to the variable itself, so the
    // appended 2 must show up in the other sprite.
    invoke("@pushBackArray", {number(2), byHandle}, script);   // lists come by reference
    EXPECT_EQ(other->getVariable("toys")->getText(), "[1,2]");

    // A target that cannot be found gives an empty value and not null, for a single variable as
    // well as for the listing.
    for (const char* nobody : {"@character:77", "@instance:999999", "Dog"}) {
        KDValue* none = invoke("@getInstanceVariable", {text(nobody), text("bones")}, script);
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->getType(), KDValue::EMPTY) << nobody;
        KDValue* all = invoke("@getInstanceVariables", {text(nobody)}, script);
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(all->getType(), KDValue::EMPTY) << nobody;
    }
    // Once the instance has left, its sprite id no longer leads to its variables, although the
    // same target worked above.
    other->leave();
    EXPECT_EQ(invoke("@getInstanceVariable", {text("@character:10000002"), text("bones")}, script)->getType(),
              KDValue::EMPTY);
}

}  // namespace
