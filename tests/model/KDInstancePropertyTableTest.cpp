/*
 * Assigns instance properties by name with setVariable() and reads them back as text with
 * getVariable(). Many checks also look at the member, the sprite or the stored variable behind the
 * name, because these can hold different forms of one value. The cases cover limits, wrapping,
 * truncation, refused assignments and names that are plain variables. Tempo goes to synthesizer
 * settings shared by the whole process, so that test has to undo its callback.
 */
#include "model/KDInstancePropertyTable.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BlockBuilders.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "support/InstanceTestSupport.h"

namespace instance_test {
namespace {

class KDInstancePropertyTableTest : public InstanceTest {
protected:
    void SetUp() override {
        InstanceTest::SetUp();
        // Two poses, so that a pose index has a valid second value and a first invalid one, 3.
        cat = character(10000001, {engine::Size(100, 40), engine::Size(60, 60)});
        instance = place(cat, 100, 100);
    }

    // Assigns the number and reads the property back as text.
    std::string assign(const std::string& name, double number, KDInstance* target = nullptr) {
        // The tests of the backdrop pass their own target; without one the fixture's instance is
        // used.
        KDInstance* on = target ? target : instance;
        on->setVariable(name, KDValue::create()->setNumber(false, number));
        return on->getVariable(name)->getText();
    }
    std::string assign(const std::string& name, const std::string& text) {
        instance->setVariable(name, KDValue::create()->setString(text));
        return instance->getVariable(name)->getText();
    }

    KDCharacter* cat = nullptr;
    KDInstance* instance = nullptr;
};

TEST_F(KDInstancePropertyTableTest, SettersClampAndWriteBack) {
    struct Case { const char* name; double value; const char* read; };
    // Angles wrap around while the other values stop at their limits. -90 becomes 270, 720 becomes
    // 0 and a rotation of 450 becomes 90; alpha stays within 0 to 255 and speed within 1 to 320.
    // For z, 3e9 would not fit a 32-bit integer and stops at 2000000000.
    for (const Case& c : {Case{"x", 20000, "10000"}, Case{"y", -20000, "-10000"}, Case{"angle", -90, "270"},
                          Case{"angle", 720, "0"}, Case{"angle", 359.5, "359.5"}, Case{"rotation", 450, "90"},
                          Case{"alpha", 300, "255"}, Case{"alpha", -4, "0"}, Case{"speed", 0, "1"},
                          Case{"speed", 999, "320"}, Case{"z", 3e9, "2000000000"}, Case{"labelFontSize", 0, "1"},
                          Case{"scale", 40, "10"}}) {
        EXPECT_EQ(assign(c.name, c.value), c.read) << c.name << " " << c.value;
    }
    // The limited value must reach the member and the sprite as well as the text that is read
    // back.
    EXPECT_FLOAT_EQ(instance->m_x, 10000);
    EXPECT_FLOAT_EQ(instance->m_sprite->getPositionX(), 10000);
    EXPECT_FLOAT_EQ(instance->m_rotation, 90);
    EXPECT_FLOAT_EQ(instance->m_scaleY, 10);
}

TEST_F(KDInstancePropertyTableTest, AlphaShowsTheTruncatedOpacityAndKeepsTheValue) {
    instance->setVariable("alpha", KDValue::create()->setNumber(false, 127.5));
    EXPECT_EQ(instance->m_alpha, 127);
    EXPECT_EQ(instance->m_sprite->getOpacity(), 127);
    // The stored variable keeps the fraction that the member and the sprite cut off, so a script's
    // own value is not lost.
    EXPECT_EQ(instance->m_variables["alpha"]->getText(), "127.5");
}

TEST_F(KDInstancePropertyTableTest, TheBackdropKeepsItsPlace) {
    KDInstance* backdrop = KDInstance::create(character(KDCharacter::kStageId, {engine::Size(800, 431)}), stage);
    float x = backdrop->m_x;
    backdrop->setVariable("x", KDValue::create()->setNumber(false, 20000));
    EXPECT_FLOAT_EQ(backdrop->m_x, x);
    // The refused number is not stored either: the entry for x exists, but its text stays empty.
    EXPECT_EQ(backdrop->m_variables["x"]->getText(), "");
    EXPECT_EQ(assign("alpha", 100, backdrop), "100");   // not a sprite-only property
}

TEST_F(KDInstancePropertyTableTest, PoseIndexCountsFromOne) {
    // The property starts at 1, so 2 selects poses[1]. 0 and 3 are outside the two poses and leave
    // the selection alone, while 1.9 is cut to 1.
    EXPECT_EQ(assign("poseIndex", 2), "2");
    EXPECT_EQ(instance->m_pose, cat->poses[1]);
    EXPECT_EQ(assign("poseIndex", 0), "2");
    EXPECT_EQ(assign("poseIndex", 3), "2");
    EXPECT_EQ(assign("poseIndex", 1.9), "1");
    // The pose property follows the index and reads as a reference to the first pose.
    EXPECT_EQ(instance->getVariable("pose")->getText(), "@pose:100000010");
}

TEST_F(KDInstancePropertyTableTest, TextPropertiesAndTruncatedReads) {
    EXPECT_EQ(assign("fontSize", 30.5), "30");
    // The text is cut to 30, but the member keeps the half point.
    EXPECT_FLOAT_EQ(instance->m_fontSize, 30.5f);
    // The "@tag:" prefix is removed; a text without it is taken as it is.
    EXPECT_EQ(assign("tag", "@tag:red"), "red");
    EXPECT_EQ(instance->m_tag, "red");
    EXPECT_EQ(assign("tag", "blue"), "blue");
    EXPECT_EQ(assign("label", "hello"), "hello");
    ASSERT_NE(instance->m_labelNode, nullptr);
    EXPECT_EQ(instance->m_labelNode->getString(), "hello");
    EXPECT_EQ(assign("manualPose", "1"), "1");
    EXPECT_TRUE(instance->m_manualPose);
    // A number other than 0 counts as on and reads back as 1.
    EXPECT_EQ(assign("stealth", 2), "1");
}

TEST_F(KDInstancePropertyTableTest, TempoSetsTheSynthesizerTick) {
    KDSynthesizerSettings& synthesizer = KDSynthesizerSettings::shared();
    // The tick is a 32nd of a beat: 60000 / 120 / 32 = 15.625 ms at the initial tempo. The tempo
    // is held between 20 and 500, so 10 gives 93.75 ms and 600 gives 3.75 ms.
    EXPECT_DOUBLE_EQ(synthesizer.tickMs, 15.625);
    EXPECT_EQ(assign("tempo", 10), "20");
    EXPECT_DOUBLE_EQ(synthesizer.tickMs, 93.75);
    EXPECT_EQ(assign("tempo", 600), "500");
    EXPECT_DOUBLE_EQ(synthesizer.tickMs, 3.75);
    int started = 0;
    synthesizer.startScheduler = [&] { ++started; };
    assign("useMusicThread", 1);
    EXPECT_EQ(started, 1);
    assign("useMusicThread", 0);
    // Switching the music thread off puts the tempo back to 120, whatever was set before.
    EXPECT_FLOAT_EQ(synthesizer.tempo, 120);
    // The settings outlive this test, and the callback refers to the local counter, so it must be
    // cleared before the function returns.
    synthesizer.startScheduler = nullptr;
}

TEST_F(KDInstancePropertyTableTest, ReadOnlyPropertiesIgnoreAssignments) {
    EXPECT_EQ(assign("characterName", "Dog"), "Sprite10000001");
    EXPECT_EQ(assign("poseName", "other"), cat->poses[0]->getName());
    EXPECT_EQ(assign("poseQuality", 5), "1");
}

TEST_F(KDInstancePropertyTableTest, ListsAreHandedOutInPlaceAndNumbersAsCopies) {
    instance->setVariable("items", KDValue::create()->setJsonText("[1,2]"));
    KDVariable* items = instance->getVariable("items");
    // The same object is handed out, so a change made through it reaches the instance without
    // another assignment.
    EXPECT_EQ(items, instance->m_variables["items"]);
    items->setJsonText("[1,2,3]");
    EXPECT_EQ(instance->getVariable("items")->getJson().size(), 3u);

    instance->setVariable("count", KDValue::create()->setNumber(false, 5));
    KDVariable* count = instance->getVariable("count");
    // A number comes as a separate object: setting the copy to 6 leaves the instance at 5.
    EXPECT_NE(count, instance->m_variables["count"]);
    count->setNumber(false, 6);
    EXPECT_EQ(instance->getVariable("count")->getText(), "5");
    EXPECT_EQ(instance->m_variables["count"]->getKind(), KDVariable::INSTANCE);
}

TEST_F(KDInstancePropertyTableTest, DefinedVariablesStartFromTheirDefinition) {
    KDBlock* score = model_test::variableBlock("score");
    score->setDefinitionId("$score");
    score->variable->setString("7");
    cat->addDefinition(score, true);
    KDBlock* lives = model_test::variableBlock("lives");
    lives->setDefinitionId("$lives");
    cat->addDefinition(lives, true);

    // A definition alone creates nothing on the instance. The first read of score makes the
    // variable with the defined value 7, and lives, which is not read, stays out of the list.
    EXPECT_TRUE(instance->getDefinedVariables().empty());
    EXPECT_EQ(instance->getVariable("score")->getText(), "7");
    std::vector<KDVariable*> defined = instance->getDefinedVariables();
    ASSERT_EQ(defined.size(), 1u);
    EXPECT_EQ(defined[0]->getName(), "score");
}

}  // namespace
}  // namespace instance_test
