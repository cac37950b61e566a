/*
 * Tests JSON helpers that parse scalars into text, write compact output with their own number
 * rules, merge values and pick a text by interface language. The error test collects log lines in
 * a local list through the engine's sink. The sink, the log switch and the interface language are
 * shared by the process, so a test sets what it needs before checking.
 */
#include "foundation/KDJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDLog.h"

using nlohmann::json;

namespace {

TEST(KDJson, ParseTurnsScalarsIntoText) {
    struct Case { const char* text; json expected; };
    // Numbers keep 12 significant digits: 12345678901234 becomes 1.23456789012e+13 and loses its
    // last two. Arrays and objects keep their shape while the scalars inside them are converted.
    const Case cases[] = {
        {"12345678901234", "1.23456789012e+13"},
        {"0.1", "0.1"},
        {"3", "3"},
        {"1e21", "1e+21"},
        {"true", "1"},
        {"false", "0"},
        {"null", ""},
        {"\"x\"", "x"},
        {"[1, [true, null], {\"k\": 0.5}]", json::array({"1", json::array({"1", ""}), {{"k", "0.5"}}})},
    };
    for (const Case& c : cases) EXPECT_EQ(parseJson(c.text), c.expected) << c.text;
}

TEST(KDJson, ParseErrorsLogAndGiveNull) {
    std::vector<std::string> lines;
    engine::setLogSink([&](const std::string& line) { lines.push_back(line); });
    KDLog_SetEnabled(true);
    // Switching the log on writes a line itself, so the list is emptied before failures are
    // counted.
    lines.clear();
    for (const char* bad : {"", "[1,", "{\"a\" 1}", "\"\xff\""}) {
        EXPECT_TRUE(parseJson(bad).is_null()) << bad;
    }
    EXPECT_TRUE(parseJson(std::string(100000, '[')).is_null());
    // The sink refers to the local list and must go before the list does.
    engine::setLogSink(nullptr);
    KDLog_SetEnabled(false);
    ASSERT_EQ(lines.size(), 5u);
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("parseJson failed: ", 0), 0u) << line;
}

TEST(KDJson, WritesCompactWithTheNumberRules) {
    // Infinity and NaN are written as 0, and -0.0 loses its sign. Keys come out sorted because
    // nlohmann's json keeps objects in a sorted map.
    json value = {{"b", json::array({1.0, 2.5, -0.0, 0.1, 1e21})},
                  {"a", std::numeric_limits<double>::infinity()},
                  {"c", std::nan("")},
                  {"d", {{"t", true}, {"n", nullptr}, {"s", "q\"\n"}}},
                  {"e", 42}};
    EXPECT_EQ(serializeJson(value),
              "{\"a\":0,\"b\":[1,2.5,0,0.1,1e+21],\"c\":0,\"d\":{\"n\":null,\"s\":\"q\\\"\\n\",\"t\":true},\"e\":42}");
    EXPECT_EQ(serializeJson(json("bad \xff byte")), "\"bad \xef\xbf\xbd byte\"");
    EXPECT_EQ(serializeJson(json()), "null");
}

TEST(KDJson, MergesObjectsKeyByKey) {
    json first = {{"a", 1}, {"l", {"x"}}, {"o", {{"p", 1}, {"q", 2}}}, {"s", {"kept?"}}};
    json second = {{"a", 2}, {"l", {"y"}}, {"o", {{"q", 3}}}, {"n", 4}, {"s", "string wins"}};
    // Arrays are joined and nested objects merged, so o keeps p while q becomes 3. Where the kinds
    // differ, as for s, the second value wins.
    json expected = {{"a", 2}, {"l", {"x", "y"}}, {"n", 4}, {"o", {{"p", 1}, {"q", 3}}}, {"s", "string wins"}};
    EXPECT_EQ(mergeJsonObjects(first, second), expected);
    EXPECT_EQ(concatJsonArrays(json::array({1}), json::array({2, 3})), json::array({1, 2, 3}));
    EXPECT_EQ(mergeJsonObjects(json::array(), second), second);
}

TEST(KDJson, LocalizedTextFollowsTheInterfaceLanguage) {
    // With Japanese set, only has no ja text and odd has a number there, so the lookup moves on to
    // another string; none holds no string and gives empty text.
    json entry = {{"title", {{"en", "Hello"}, {"ja", "こんにちは"}}},
                  {"plain", "same"},
                  {"only", {{"en", "E"}, {"fr", "F"}}},
                  {"odd", {{"ja", 5}, {"zz", "first string"}}},
                  {"none", {{"ja", 1}}},
                  {"number", 3}};
    setInterfaceLanguage(languageCodeJapanese);
    EXPECT_EQ(localizedJsonText(entry, "title"), "こんにちは");
    EXPECT_EQ(localizedJsonText(entry, "only"), "E");
    EXPECT_EQ(localizedJsonText(entry, "odd"), "first string");
    setInterfaceLanguage(languageCodeEnglish);
    EXPECT_EQ(localizedJsonText(entry, "title"), "Hello");
    EXPECT_EQ(localizedJsonText(entry, "plain"), "same");
    for (const char* key : {"none", "number", "missing"}) EXPECT_EQ(localizedJsonText(entry, key), "") << key;
    EXPECT_EQ(localizedJsonText(json::array(), "title"), "");
}

}  // namespace
