// The instance record: KDInstance::createWithJson and KDInstance::toJson.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BlockBuilders.h"
#include "foundation/KDJson.h"
#include "foundation/KDVariable.h"
#include "support/InstanceTestSupport.h"

namespace instance_test {
namespace {

class KDInstanceRecordTest : public InstanceTest {
protected:
    void SetUp() override {
        InstanceTest::SetUp();
        // Three poses make index 2 the last valid one, which the records below rely on.
        cat = character(10000001, {engine::Size(100, 40), engine::Size(50, 50), engine::Size(20, 20)});
    }
    KDInstance* read(const std::string& text, KDCharacter* of = nullptr) {
        return KDInstance::createWithJson(of ? of : cat, stage, parseJson(text));
    }

    KDCharacter* cat = nullptr;
};

TEST_F(KDInstanceRecordTest, PositionAndZAreRequired) {
    // A missing z, a z that is not a number and a record that is not an object are each refused,
    // and none of them leaves an instance behind.
    EXPECT_EQ(read(R"({"x":1,"y":2})"), nullptr);
    EXPECT_EQ(read(R"({"x":1,"y":2,"z":[3]})"), nullptr);
    EXPECT_EQ(KDInstance::createWithJson(cat, stage, nlohmann::json::array()), nullptr);
    EXPECT_TRUE(liveInstances.empty());
    // Numbers may also come as text. The keys left out get their defaults: scale 1 and the first
    // pose.
    KDInstance* instance = read(R"({"x":"12.5","y":-3,"z":"4"})");
    ASSERT_NE(instance, nullptr);
    EXPECT_FLOAT_EQ(instance->m_x, 12.5f);
    EXPECT_FLOAT_EQ(instance->m_y, -3);
    EXPECT_EQ(instance->m_z, 4);
    EXPECT_FLOAT_EQ(instance->m_scaleX, 1);
    EXPECT_EQ(instance->m_poseIndex, 0);
}

TEST_F(KDInstanceRecordTest, ScaleKeys) {
    struct Case { const char* scales; float sx; float sy; };
    // The key scale sets both axes, but scaleY takes precedence. Alone it sets both, so 2 and 3
    // give 3, 3; together with scaleX each axis gets its own value. scaleX without scaleY is
    // ignored, so 4 leaves 1, 1.
    for (const Case& c : {Case{R"("scale":2,"scaleY":3)", 3, 3}, Case{R"("scale":2,"scaleX":1,"scaleY":3)", 1, 3},
                          Case{R"("scaleX":4)", 1, 1}, Case{R"("scale":2)", 2, 2}}) {
        KDInstance* instance = read(std::string(R"({"x":0,"y":0,"z":1,)") + c.scales + "}");
        ASSERT_NE(instance, nullptr);
        EXPECT_FLOAT_EQ(instance->m_scaleX, c.sx) << c.scales;
        EXPECT_FLOAT_EQ(instance->m_scaleY, c.sy) << c.scales;
    }
}

TEST_F(KDInstanceRecordTest, LabelTagAndPose) {
    // The index in a record counts from 0, unlike the poseIndex property: "2.9" is cut to 2 and
    // means the third pose. The colour needs its "@color:" prefix.
    KDInstance* instance =
        read(R"({"x":0,"y":0,"z":1,"label":"hi","labelColor":"@color:ff8000","labelFontSize":"30",)"
             R"("tag":"red","poseIndex":"2.9"})");
    EXPECT_EQ(instance->m_label, "hi");
    EXPECT_EQ(instance->m_labelColor, engine::Color3B(255, 128, 0));
    EXPECT_FLOAT_EQ(instance->m_labelFontSize, 30);
    ASSERT_NE(instance->m_labelNode, nullptr);
    EXPECT_EQ(instance->m_tag, "red");
    EXPECT_EQ(instance->m_poseIndex, 2);

    // Without the prefix the colour falls back to black, and index 7 is beyond the three poses and
    // falls back to 0. With no label there is no label node.
    KDInstance* plain = read(R"({"x":0,"y":0,"z":1,"labelColor":"ff8000","poseIndex":"7"})");
    EXPECT_EQ(plain->m_labelColor, engine::Color3B::BLACK);
    EXPECT_EQ(plain->m_poseIndex, 0);
    EXPECT_EQ(plain->m_labelNode, nullptr);
}

TEST_F(KDInstanceRecordTest, VariablesByDecoratedKey) {
    // The marks "$" and "$_" are removed from the key, and a key without a mark is kept. The
    // variables are applied after the position, so "$x" replaces the x of 0 with 30.
    KDInstance* instance = read(R"({"x":0,"y":0,"z":1,"variables":{"$score":5,"$_tmp":"a","plain":[1],"$x":"30"}})");
    EXPECT_EQ(instance->m_variables.at("score")->getText(), "5");
    EXPECT_EQ(instance->m_variables.at("tmp")->getText(), "a");
    EXPECT_TRUE(instance->m_variables.at("plain")->getJson().is_array());
    EXPECT_FLOAT_EQ(instance->m_x, 30);   // a property name sets the property
}

TEST_F(KDInstanceRecordTest, TheBackdropRecordKeepsOnlyLabelTagAndVariables) {
    KDCharacter* backdrop = character(KDCharacter::kStageId, {engine::Size(800, 431)});
    // The values for position, z and scale are valid here, so the defaults below show that they
    // were skipped and not refused.
    KDInstance* instance = read(R"({"x":"50","y":"60","z":"9","scale":"3","label":"title","tag":"sky"})", backdrop);
    ASSERT_NE(instance, nullptr);
    EXPECT_FLOAT_EQ(instance->m_x, 0);
    EXPECT_EQ(instance->m_z, 0);
    EXPECT_FLOAT_EQ(instance->m_scaleX, 1);
    EXPECT_EQ(instance->m_label, "title");
    EXPECT_EQ(instance->m_tag, "sky");
}

TEST_F(KDInstanceRecordTest, WritesWhatReadingNeeds) {
    KDBlock* score = model_test::variableBlock("score");
    score->setDefinitionId("$score");
    cat->addDefinition(score, true);
    KDInstance* instance = place(cat, 10.5f, 20);
    instance->setZ(3);
    instance->findOrCreateVariable("score")->setNumber(false, 8);
    instance->findOrCreateVariable("score")->setPersistent(true);
    // Being persistent is not enough: this variable has no definition on the character and is not
    // written. score has both, and transient has neither.
    instance->findOrCreateVariable("undefined")->setPersistent(true);
    instance->findOrCreateVariable("transient")->setString("x");

    // Equal scales are written as one key, and label, tag and the first pose are left out. The
    // text can be compared exactly because nlohmann::json keeps object keys sorted.
    EXPECT_EQ(serializeJson(instance->toJson()), R"({"scale":1,"variables":{"$score":8},"x":10.5,"y":20,"z":3})");

    // Different scales are written as two keys, since reading honours scaleX only beside scaleY.
    instance->setScale(2, 1);
    instance->m_label = "hi";
    instance->m_tag = "t";
    instance->setPoseIndex(1);
    nlohmann::json record = instance->toJson();
    EXPECT_EQ(record["scaleX"], 2);
    EXPECT_EQ(record["scaleY"], 1);
    // A label brings its colour and font size into the record, even when they still have their
    // defaults.
    EXPECT_EQ(record["labelColor"], "@color:000000");
    EXPECT_EQ(record["labelFontSize"], 24);
    EXPECT_EQ(record["tag"], "t");
    EXPECT_EQ(record["poseIndex"], 1);

    // The record goes through text and back, so the copy depends on nothing but what a saved file
    // would hold.
    KDInstance* copy = KDInstance::createWithJson(cat, stage, parseJson(serializeJson(record)));
    EXPECT_FLOAT_EQ(copy->m_scaleX, 2);
    EXPECT_FLOAT_EQ(copy->m_scaleY, 1);
    EXPECT_EQ(copy->m_poseIndex, 1);
    EXPECT_EQ(copy->m_variables.at("score")->getText(), "8");
}

}  // namespace
}  // namespace instance_test
