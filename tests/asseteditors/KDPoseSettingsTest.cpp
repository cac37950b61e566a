// The values of the "Pose Settings" dialogs: the auto-rotate choices and the pose flags, the collision shapes
// by name, and the quality typed as text.
#include <gtest/gtest.h>

#include <string>

#include "asseteditors/KDPoseSettings.h"

namespace {

// The mapping is not one to one: both flags set and canFlipX alone share the name "left-right", so
// reading that name back gives flip without turn.
TEST(KDPoseSettings, EachAutoRotateChoiceStandsForTwoFlagsAndBack) {
    struct Case {
        bool canFlipX;
        bool autoRotate;
        const char* shown;
        bool storedFlip;   // what the shown choice gives back
        bool storedTurn;
    };
    for (const Case& c : {Case{true, false, "left-right", true, false}, Case{false, true, "all around", false, true},
                          Case{false, false, "don't rotate", false, false},
                          // both flags (an older document): the sprite flips, it does not turn
                          Case{true, true, "left-right", true, false}}) {
        SCOPED_TRACE(c.shown);
        const std::string name = KDPoseSettings::autoRotateName(c.canFlipX, c.autoRotate);
        EXPECT_EQ(name, c.shown);
        // Both start as the opposite of the expected result, so the test fails if flagsOf leaves
        // either of them unwritten.
        bool flips = !c.storedFlip;
        bool turns = !c.storedTurn;
        KDPoseSettings::flagsOf(name, flips, turns);
        EXPECT_EQ(flips, c.storedFlip);
        EXPECT_EQ(turns, c.storedTurn);
    }
    // An unknown name clears both flags instead of keeping what the caller had, hence the start
    // from true.
    bool flips = true;
    bool turns = true;
    KDPoseSettings::flagsOf("sideways", flips, turns);
    EXPECT_FALSE(flips);
    EXPECT_FALSE(turns);
}

TEST(KDPoseSettings, TheSixCollisionShapesByName) {
    const char* names[] = {"Rectangle", "Circle", "Triangle 1", "Triangle 2", "Triangle 3", "Triangle 4"};
    ASSERT_EQ(KDPoseSettings::collisionShapeNames().size(), 6u);
    for (int shape = 0; shape < 6; ++shape) {
        EXPECT_EQ(KDPoseSettings::collisionShapeName(shape), names[shape]);
        // The second argument is the answer for an unknown name. -1 is no shape's index, so a
        // failed lookup cannot pass for a found one.
        EXPECT_EQ(KDPoseSettings::collisionShapeOf(names[shape], -1), shape);
    }
    // An index on either side of 0 to 5 falls back to the first name.
    EXPECT_EQ(KDPoseSettings::collisionShapeName(6), "Rectangle");
    EXPECT_EQ(KDPoseSettings::collisionShapeName(-1), "Rectangle");
    EXPECT_EQ(KDPoseSettings::collisionShapeOf("Triangle 5", 4), 4);
    EXPECT_EQ(KDPoseSettings::collisionShapeOf("", 2), 2);
}

TEST(KDPoseSettings, TheQualityIsKeptBetweenOneAndThree) {
    struct Case {
        const char* typed;
        float quality;
        const char* shown;
    };
    // Numbers outside the range go to the nearer end, 5 to 3 and 0.5 to 1. Text that is no number,
    // or empty, gives the lowest quality, 1. The shown text drops needless zeros: "2.50" becomes
    // "2.5".
    for (const Case& c : {Case{"5", 3.0f, "3"}, Case{"0.5", 1.0f, "1"}, Case{"2.50", 2.5f, "2.5"},
                          Case{"abc", 1.0f, "1"}, Case{"", 1.0f, "1"}, Case{"-2", 1.0f, "1"},
                          Case{"1.25", 1.25f, "1.25"}, Case{"3", 3.0f, "3"}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_FLOAT_EQ(KDPoseSettings::qualityOf(c.typed), c.quality);
        EXPECT_EQ(KDPoseSettings::clampQualityText(c.typed), c.shown);
    }
    EXPECT_EQ(KDPoseSettings::qualityText(1.0f), "1");
    EXPECT_EQ(KDPoseSettings::qualityText(1.5f), "1.5");
}

}  // namespace
