/*
 * Checks reading and writing inside a JSON tree along a path, which is an array of keys followed
 * from a start index. Reads hand back a KDValue, or null when a step finds nothing; writes change
 * the tree in place and report success as a bool. A key acts as an index in an array and as a name
 * in an object.
 */
#include "foundation/KDKeyPath.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/KDValue.h"

namespace {

using nlohmann::json;

class KDKeyPathTest : public ::testing::Test {
protected:
    // The tests do not release the values they read and leave that to this drain.
    void TearDown() override { KDObject::drainAutoreleasePool(); }
};

TEST_F(KDKeyPathTest, ReadsAlongThePath) {
    const json data = {{"a", {10, 20}}, {"2", "two"}, {"", "blank"}, {"1.5000000000000000", "half"}};
    struct Case { json path; int32_t start; const char* text; };   // text null: no element
    // In an array, "1" and 1.9 both mean index 1 and null means 0, while true and negatives find
    // nothing. In an object the key becomes text: 2 gives "2", null the empty name, and 1.5 a text
    // with sixteen decimals. Start 1 skips x.
    for (const Case& c : {Case{{"a", 1}, 0, "20"}, Case{{"a", "1"}, 0, "20"}, Case{{"a", 1.9}, 0, "20"},
                          Case{{"a", nullptr}, 0, "10"}, Case{{"a", 2}, 0, nullptr}, Case{{"a", -1}, 0, nullptr},
                          Case{{"a", "-1"}, 0, nullptr}, Case{{"a", true}, 0, nullptr}, Case{{"b"}, 0, nullptr},
                          Case{{2}, 0, "two"}, Case{{nullptr}, 0, "blank"}, Case{{1.5}, 0, "half"},
                          Case{{"x", "a", 0}, 1, "10"}, Case{{"a"}, 1, nullptr}, Case{{"a"}, -1, nullptr},
                          Case{json::array(), 0, nullptr}, Case{{"a", 0, 0}, 0, nullptr}}) {
        KDValue* value = getValueForKeyPath(data, c.path, c.start);
        if (!c.text) {
            EXPECT_EQ(value, nullptr) << c.path.dump();
        } else {
            ASSERT_NE(value, nullptr) << c.path.dump();
            EXPECT_EQ(value->getText(), c.text) << c.path.dump();
        }
    }
    KDValue* number = getValueForKeyPath(data, {"a", 1}, 0);
    EXPECT_EQ(number->getType(), KDValue::NUMBER);
    KDValue* whole = getValueForKeyPath(data, {"a"}, 0);
    EXPECT_EQ(whole->getJson(), json({10, 20}));
    EXPECT_EQ(getValueForKeyPath(json("text"), {0}, 0), nullptr);
    EXPECT_EQ(getValueForKeyPath(data, json("a"), 0), nullptr);
}

TEST_F(KDKeyPathTest, WritesAlongThePath) {
    json array = json::array();
    EXPECT_TRUE(setValueForKeyPath(array, {3}, 0, "x"));
    // Writing at index 3 of an empty array fills 0 to 2 with null.
    EXPECT_EQ(array, json({nullptr, nullptr, nullptr, "x"}));
    EXPECT_TRUE(setValueForKeyPath(array, {"1"}, 0, 5));
    EXPECT_EQ(array[1], json(5));

    json object = json::object();
    // The last step may create an entry, but a missing parent makes the write fail and leaves the
    // object unchanged.
    EXPECT_FALSE(setValueForKeyPath(object, {"a", "b"}, 0, 1));
    EXPECT_EQ(object, json::object());
    EXPECT_TRUE(setValueForKeyPath(object, {"a"}, 0, json::object()));
    EXPECT_TRUE(setValueForKeyPath(object, {"a", "b"}, 0, {1, 2}));
    EXPECT_TRUE(setValueForKeyPath(object, {"a", "b", 0}, 0, "first"));
    EXPECT_EQ(object, json({{"a", {{"b", {"first", 2}}}}}));

    EXPECT_FALSE(setValueForKeyPath(object, {"a", "b", 9, 0}, 0, 1));
    EXPECT_FALSE(setValueForKeyPath(object, {"a", "b", 0, 0}, 0, 1));   // a text is no container
    EXPECT_FALSE(setValueForKeyPath(array, {1048576}, 0, 1));
    EXPECT_FALSE(setValueForKeyPath(array, {"-1"}, 0, 1));
    EXPECT_FALSE(setValueForKeyPath(array, json::array({json::array({0})}), 0, 1));
    EXPECT_EQ(array.size(), 4u);
}

TEST_F(KDKeyPathTest, StoresAValueTakenFromTheSameArray) {
    json array = json::array({json::array({1, 2})});
    // Adding index 1 can move the array's storage, so a source inside that same array must survive
    // the growth.
    EXPECT_TRUE(setValueForKeyPath(array, {1}, 0, array[0]));
    EXPECT_EQ(array, json({{1, 2}, {1, 2}}));
}

}  // namespace
