// The constant tables: key names, on-screen keyboard keys, block vocabulary, allowed blocks by level,
// instruments and drums, nine-slice insets and colour names.
#include <gtest/gtest.h>

#include <set>

#include "foundation/I18N.h"
#include "foundation/KDAllowedBlocks.h"
#include "foundation/KDBlockTables.h"
#include "foundation/KDInstrumentTables.h"
#include "foundation/KDInterfaceTables.h"
#include "foundation/KDKeyTables.h"

namespace {

// The two maps must be exact inverses, so each sample is looked up in both directions. Both sizes
// being 45 also shows that no two names share a code, because a shared code would leave the
// reverse map shorter. Names are case-sensitive: "a" is a key and "A" is not.
TEST(KDKeyTables, NamesAndCodesBothWays) {
    struct Case { const char* name; int32_t code; };
    for (const Case& c : {Case{"Any", 0}, {"Space", 59}, {"LeftArrow", 26}, {"DownArrow", 29}, {"0", 76},
                          {"9", 85}, {"a", 124}, {"z", 149}, {".", 74}, {",", 72}, {"-", 73}}) {
        EXPECT_EQ(keyNameCodes().at(c.name), c.code) << c.name;
        EXPECT_EQ(keyNamesByCode().at(c.code), c.name) << c.name;
    }
    EXPECT_EQ(keyNameCodes().size(), 45u);
    EXPECT_EQ(keyNamesByCode().size(), 45u);
    EXPECT_EQ(keyNameCodes().count("A"), 0u);
    // Events carry other numbers than the table does. Event 159 finds the name stored under 26 and
    // event 162 the one under 29, a shift of 133 in both cases.
    EXPECT_EQ(keyNameForEvent(159), "LeftArrow");
    EXPECT_EQ(keyNameForEvent(162), "DownArrow");
    EXPECT_EQ(keyNameForEvent(47), "");   // a function key has no name
}

TEST(KDKeyTables, OnScreenKeyboardKeys) {
    EXPECT_EQ(keyboardKeySizes().size(), 16u);
    EXPECT_EQ(keyboardKeySizes().at(0).width, 0);
    EXPECT_EQ(keyboardKeySizes().at(4).width, 78);
    EXPECT_EQ(keyboardKeyColors().at(4).r, 250);
    EXPECT_EQ(keyboardKeyImages().at(11), "Aa");
    EXPECT_EQ(keyboardKeyImages().at(12), "Aa");
    EXPECT_EQ(keyboardKeyImages().at(0), "");
    EXPECT_EQ(keyboardKeyImages().at(1), "");
    EXPECT_EQ(keyboardKeyImages().at(15), "OK");
}

class KDBlockTablesTest : public ::testing::Test {
protected:
    // Looking up an unknown id or name writes a new entry into tables that these tests share, so
    // they are put back after each test. Without this the size checks would depend on the order in
    // which the tests run.
    void TearDown() override { resetBlockTables(); }
};

TEST_F(KDBlockTablesTest, CategoriesWithNamesAndColours) {
    EXPECT_EQ(blockCategoryIds().size(), 12u);
    EXPECT_EQ(blockGroupName(11), "Music");
    EXPECT_EQ(blockGroupByName("Sensing"), 7);
    EXPECT_EQ(blockGroupByName("music"), 0);
    engine::Color3B variable = blockGroupColor(8);
    engine::Color3B fresh = blockGroupColor(9);
    EXPECT_TRUE(variable.r == fresh.r && variable.g == fresh.g && variable.b == fresh.b);
    EXPECT_EQ(blockGroupColor(2).b, 22);
    EXPECT_EQ(static_cast<int32_t>(KDBlockGroup::Pen), 10);
}

TEST_F(KDBlockTablesTest, MissesAddADefaultEntry) {
    // The question itself changes the table: asking for id 40 returns an empty name and leaves 40
    // behind as a key. That is why the count is checked against 12 after resetBlockTables().
    EXPECT_EQ(blockGroupName(40), "");
    EXPECT_EQ(blockCategoryNames().count(40), 1u);
    EXPECT_EQ(blockGroupColor(40).r, 0);
    EXPECT_EQ(inputTypeByName("wheel"), 0);
    EXPECT_EQ(inputTypeIds().count("wheel"), 1u);
    EXPECT_EQ(inputTypeName(15), "");
    EXPECT_EQ(blockGroupName(3), "Motion");
    resetBlockTables();
    EXPECT_EQ(blockCategoryNames().size(), 12u);
}

TEST_F(KDBlockTablesTest, InputTypesKindsAndHideLevels) {
    const char* names[] = {"number", "text", "textarea", "message", "character", "pose", "variable", "sound",
                           "project", "select", "color", "angle", "key", "note", "block"};
    for (int32_t id = 0; id < 15; ++id) {
        EXPECT_EQ(inputTypeName(id), names[id]);
        EXPECT_EQ(inputTypeByName(names[id]), id);
    }
    EXPECT_EQ(static_cast<int32_t>(KDInputType::BLOCK), 14);
    EXPECT_EQ(static_cast<int32_t>(KDBlockType::ACTION), 1);
    EXPECT_EQ(static_cast<int32_t>(KDBlockType::NEW), 14);
    EXPECT_EQ(hideLevelLabel(0), translate("Student"));
    EXPECT_EQ(hideLevelLabel(2), translate("Developer"));
    EXPECT_EQ(hideLevelLabel(3), translate("Hide"));
    EXPECT_EQ(hideLevelLabel(-1), translate("Hide"));
}

TEST(KDAllowedBlocks, CountsAndOrderByLevel) {
    std::vector<std::string> lowest = availableBlockIds(3, 0);
    std::vector<std::string> expected{"~onStart", "~onTap", "~onClone", "forwardN", "sleep0", "@sleep", "showN",
                                      "hideN", "scaleUpN", "scaleDownN", "angleUp", "angleDown", "angleLeft",
                                      "angleRight", "@leave", "@clone2", "@playSoundAndWait", "@playSound",
                                      "@stopSound", "@stopAllSounds"};
    EXPECT_EQ(lowest, expected);
    // Level 3 acts as a floor: the lower levels tried, even -5, give the same twenty ids in the
    // same order.
    for (int level : {0, 1, 2, -5}) EXPECT_EQ(availableBlockIds(level, 0), expected) << level;
    struct Case { int level; size_t count; };
    for (const Case& c : {Case{4, 41}, {5, 65}, {6, 66}, {7, 71}, {8, 71}, {9, 79}, {10, 91}, {13, 95},
                          {19, 113}, {27, 132}, {29, 143}, {998, 143}, {999, 229}}) {
        EXPECT_EQ(availableBlockIds(c.level, 0).size(), c.count) << c.level;
    }
    // A second argument of 1 raises level 999 from 229 ids to 250, and 2 gives the same list.
    // Putting the ids in a set shows that none is listed twice.
    std::vector<std::string> all = availableBlockIds(999, 1);
    EXPECT_EQ(all.size(), 250u);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 250u);
    EXPECT_EQ(availableBlockIds(999, 2), all);
    EXPECT_EQ(availableBlockIds(3, -1).size(), 20u);
    std::vector<std::string> five = availableBlockIds(5, 0);
    // A higher level can insert ids in the middle: "~onClone" is at index 2 for level 3 but at
    // index 4 here, so a position can't be carried from one level to another.
    EXPECT_EQ(five[2], "~onTapStage");
    EXPECT_EQ(five[4], "~onClone");
}

TEST(KDInstrumentTables, SamplesAndDrums) {
    EXPECT_EQ(instrumentSampleNotes().size(), 14u);
    EXPECT_EQ(instrumentSampleNotes().at("01-piano").basePitches.size(), 9u);
    EXPECT_FLOAT_EQ(envelopeTimeFor("06-cello"), 0.1f);
    EXPECT_FLOAT_EQ(envelopeTimeFor("99-kazoo"), 0.01f);
    // The result can lie below or above the pitch asked for: 50 gives 36 on the saxophone, while
    // 30 goes up to 36 on the bass. An unknown instrument gives 60.
    EXPECT_EQ(samplePitchFor("09-saxophone", 50), 36);
    EXPECT_EQ(samplePitchFor("05-bass", 30), 36);
    EXPECT_EQ(samplePitchFor("01-piano", 200), 108);
    EXPECT_EQ(samplePitchFor("99-kazoo", 70), 60);
    EXPECT_EQ(drumTable().size(), 20u);
    struct Case { const char* text; const char* drum; };
    // The number at the start of the text picks the drum, so "20 beats" and "20" agree and "3"
    // finds "03-side-stick". Text without a number, and numbers outside the table such as 0, -4
    // and 500, fall back to "01-snare".
    for (const Case& c : {Case{"20", "20-taiko-ka"}, {"20 beats", "20-taiko-ka"}, {"07-tambourine", "07-tambourine"},
                          {"3", "03-side-stick"}, {"0", "01-snare"}, {"-4", "01-snare"}, {"drum", "01-snare"},
                          {"", "01-snare"}, {"500", "01-snare"}}) {
        EXPECT_EQ(resolveDrumName(c.text), c.drum) << c.text;
    }
}

TEST(KDInterfaceTables, InsetsAndColourNames) {
    EXPECT_EQ(nineSliceInsets().size(), 30u);
    engine::Rect insets;
    // The call fills insets, so ASSERT stops the test on a miss before stale numbers are read.
    ASSERT_TRUE(nineSliceInsetsFor("kuvo_rect_radius16_top.png", 1.0f, insets));
    EXPECT_EQ(insets.size.height, 4);
    ASSERT_TRUE(nineSliceInsetsFor("frame_thin.png", 2.0f, insets));
    EXPECT_EQ(insets.origin.x, 6);
    EXPECT_EQ(insets.size.width, 6);
    EXPECT_FALSE(nineSliceInsetsFor("missing.png", 1.0f, insets));
    EXPECT_EQ(namedColors().count("Green"), 0u);
    EXPECT_EQ(namedColors().at("green").g, 225);
}

}  // namespace
