// The pose and sound records of a character record.
#include "model/KDMediaRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDJson.h"
#include "model/KDCharacter.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "model/RecordFixture.h"
#include "platform/PlatformFunctions.h"
#include "support/TestPaths.h"

using namespace model_test;
using nlohmann::json;

namespace {

// Gives each test a scratch project with a characters folder in it. Records go in as JSON text
// through readImages or readSounds and come back out through poseRecordJson or soundRecordJson, so
// a test sees both what the reader accepts and what the writer leaves out.
class KDMediaRecordsTest : public RecordFixture {
protected:
    void SetUp() override {
        RecordFixture::SetUp();
        useScratchFolders();
        folder = scratch + "/project/characters/";
        std::filesystem::create_directories(folder);
    }
    // The record of the character's only pose after reading the given record.
    json poseRoundTrip(KDCharacter* character, const std::string& record) {
        // Clearing first keeps the count below at one even when a test calls this repeatedly on
        // the same character with different ids.
        character->clearPoses();
        character->readImages(folder, parseJson("[" + record + "]"), character->isStage);
        EXPECT_EQ(character->poses.size(), 1u);
        // The expectation above does not end the function, so an empty list still reaches this
        // line and has to yield a null value instead of indexing poses[0].
        return character->poses.empty() ? json() : poseRecordJson(*character, *character->poses[0], false);
    }
    // An ofstream creates no folders, so the parents are made first. The content only has to
    // exist; it is no real picture or sound.
    static void touch(const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "x";
    }

    std::string folder;
};

TEST_F(KDMediaRecordsTest, PoseNamesFollowTheSpriteName) {
    KDCharacter* cat = fresh(10000001, "Cat");
    cat->readImages(folder, parseJson(R"([{"id":"10000007"},{"id":10000008,"name":""},{"id":"10000009","name":"Jump"}])"),
                    false);
    ASSERT_EQ(cat->poses.size(), 3u);
    // An absent or empty name falls back to the sprite name and the id's distance from 10000000:
    // 10000007 gives "Cat-7".
    EXPECT_EQ(cat->poses[0]->getName(), "Cat-7");
    EXPECT_EQ(cat->poses[1]->getName(), "Cat-8");
    EXPECT_EQ(cat->poses[2]->getName(), "Jump");
    EXPECT_EQ(cat->poses[0]->getFolder(), folder + "10000007");
    // A derived name is written as an empty string, so reading the record again derives it from
    // the sprite name instead of fixing "Cat-7" as a given name.
    EXPECT_EQ(poseRecordJson(*cat, *cat->poses[0], false)["name"], "");
    EXPECT_EQ(poseRecordJson(*cat, *cat->poses[2], false)["name"], "Jump");

    KDCharacter* unnamed = fresh(10000002, "");
    unnamed->readImages(folder, parseJson(R"([{"id":"10000007"}])"), false);
    // With no sprite name to build on, the pose uses the general default name.
    EXPECT_EQ(unnamed->poses[0]->getName(), KDPoseImage::defaultPoseName(10000007));
    // At distance 0 there is no number to append, so the sprite name stands alone.
    EXPECT_EQ(cat->getDefaultPoseName(10000000), "Cat");
}

TEST_F(KDMediaRecordsTest, PoseRecordRoundTrip) {
    KDCharacter* cat = fresh();
    // The comparison is on text, so the keys stand in alphabetical order and the values are in the
    // form the writer uses: flags and the hit shape as quoted digits, measures as plain numbers. A
    // field added to the writer belongs at its sorted place here.
    const std::string record =
        R"({"anchorX":0.25,"anchorY":1,"autoRotate":"1","brightness":1.5,"canFlipX":"1","duration":2,)"
        R"("editorRotation":90,"hitShape":"3","hitShapeScaleX":0.5,"hitShapeScaleY":2,"id":10000004,)"
        R"("isFlippedX":"1","isFlippedY":"1","name":"Run","protected":"1","quality":2,"rotation":-45,)"
        R"("scale":3,"scrollX":10,"scrollY":-20,"sizeX":64,"sizeY":48})";
    EXPECT_EQ(serializeJson(poseRoundTrip(cat, record)), record);
}

TEST_F(KDMediaRecordsTest, PoseFieldsKeepTheirDefaultsOnBadRecords) {
    KDCharacter* cat = fresh();
    struct Case {
        const char* record;
        const char* key;
        const char* written;   // the written value, or "" when the key is not written
    };
    // Each row spoils or varies one field. A quoted number is ignored for anchorX and sizeY, which
    // keep 0.5 and 0, while hitShape accepts a bare 5 and canFlipX a bare true. Flags and hit
    // shapes that were not accepted are absent from the output.
    const Case cases[] = {
        {R"({"id":"10000001","anchorX":"0.1"})", "anchorX", "0.5"},
        {R"({"id":"10000001","sizeY":"3"})", "sizeY", "0"},
        {R"({"id":"10000001","canFlipX":"0"})", "canFlipX", ""},
        {R"({"id":"10000001","canFlipX":"true"})", "canFlipX", ""},
        {R"({"id":"10000001","canFlipX":true})", "canFlipX", "\"1\""},
        {R"({"id":"10000001","hitShape":"7"})", "hitShape", ""},
        {R"({"id":"10000001","hitShape":"-1"})", "hitShape", ""},
        {R"({"id":"10000001","hitShape":5})", "hitShape", "\"5\""},
        {R"({"id":"10000001","duration":"0.5"})", "duration", ""},
        {R"({"id":"10000001","scale":"big"})", "scale", "0"},
    };
    for (const Case& each : cases) {
        json written = poseRoundTrip(cat, each.record);
        if (std::string(each.written).empty()) {
            // Absence has to be tested with contains, because operator[] on a non-const json
            // object would insert the missing key as null.
            EXPECT_FALSE(written.contains(each.key)) << each.record;
        } else {
            EXPECT_EQ(serializeJson(written[each.key]), each.written) << each.record;
        }
    }
    // The pose left by the last row is reused here. JSON has no form for NaN, so the writer puts 0
    // in its place.
    cat->poses[0]->hitShapeScaleX = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(serializeJson(poseRecordJson(*cat, *cat->poses[0], false)["hitShapeScaleX"]), "0");
    // An object without an id, a string and an array are all skipped, so the one pose already
    // there remains the only one.
    cat->readImages(folder, parseJson(R"([{"name":"no id"},"text",[1]])"), false);
    EXPECT_EQ(cat->poses.size(), 1u);
}

TEST_F(KDMediaRecordsTest, DurationIsWrittenOnlyWithoutManualPoses) {
    KDCharacter* cat = fresh();
    EXPECT_EQ(serializeJson(poseRoundTrip(cat, R"({"id":"10000001","duration":"1.5"})")["duration"]), "1.5");
    // The same record is read again, so the flag alone decides whether the duration is written.
    cat->manualPose = true;
    EXPECT_FALSE(poseRoundTrip(cat, R"({"id":"10000001","duration":"1.5"})").contains("duration"));
}

// The later entry replaces the earlier one in its slot instead of moving to the end: A, B, C with
// ids 1, 2, 1 ends as C, B.
TEST_F(KDMediaRecordsTest, ASecondPoseOfAnIdTakesThePlaceOfTheFirst) {
    KDCharacter* cat = fresh();
    cat->readImages(folder,
                    parseJson(R"([{"id":"10000001","name":"A"},{"id":"10000002","name":"B"},{"id":"10000001","name":"C"}])"),
                    false);
    ASSERT_EQ(cat->poses.size(), 2u);
    EXPECT_EQ(cat->poses[0]->getName(), "C");
    EXPECT_EQ(cat->poses[1]->getName(), "B");
}

TEST_F(KDMediaRecordsTest, ResourcesResolveOnlyBelowCustom) {
    touch(scratch + "/resources/custom/cat.png");
    KDCharacter* cat = fresh();
    EXPECT_EQ(poseRoundTrip(cat, R"({"id":"10000001","resource":"cat.png"})")["resource"], "cat.png");
    // These names are absolute, climb out with "..", or hold a backslash or a drive letter. The
    // literal with four backslashes is two characters in the JSON text and one backslash once
    // parsed. "sub/../../x.png" goes down one folder and up two, so it ends above the custom
    // folder.
    for (const char* name : {"../cat.png", "/etc/passwd", "a\\\\b.png", "C:/x.png", "sub/../../x.png"}) {
        std::string record = std::string(R"({"id":"10000002","resource":")") + name + R"("})";
        EXPECT_FALSE(poseRoundTrip(cat, record).contains("resource")) << name;
        // The same record is given to the sound reader too. Emptying the list each round keeps the
        // size check about this name alone.
        cat->clearSounds();
        cat->readSounds(scratch + "/project/sounds/", parseJson("[" + record + "]"));
        ASSERT_EQ(cat->sounds.size(), 1u);
        EXPECT_FALSE(soundRecordJson(*cat->sounds[0], false).contains("resource")) << name;
    }
}

TEST_F(KDMediaRecordsTest, BackdropsLieFlatInTheBackgroundsFolder) {
    KDCharacter* stage = fresh(KDCharacter::kStageId, "");
    stage->isStage = true;
    // With manual poses on, the duration of 3 in the record must not come back out below.
    stage->manualPose = true;
    std::string backgrounds = scratch + "/project/backgrounds/";
    // The last argument makes the entries backdrops, whose files are named by id directly in the
    // folder, with no folder of their own.
    stage->readImages(backgrounds, parseJson(R"([{"id":"10000002","duration":"3","brightness":"0.5"}])"), true);
    ASSERT_EQ(stage->poses.size(), 1u);
    EXPECT_TRUE(stage->poses[0]->isBackdrop());
    EXPECT_EQ(stage->poses[0]->getOwnImagePath(), backgrounds + "10000002.png");
    EXPECT_FLOAT_EQ(stage->poses[0]->brightness, 0.5f);
    json written = poseRecordJson(*stage, *stage->poses[0], false);
    EXPECT_FALSE(written.contains("duration"));
    EXPECT_EQ(written["name"], "");
}

TEST_F(KDMediaRecordsTest, SoundRecords) {
    KDCharacter* cat = fresh();
    std::string sounds = scratch + "/project/sounds/";
    // The first entry shows that a quoted "0" is false; the second that a bare 1 is true and that
    // "true" in quotes does not set the protected flag. The third has no id and is dropped.
    cat->readSounds(sounds, parseJson(R"([{"id":"10000003","bgm":"0","loop":"1","startTime":"0.5"},)"
                                      R"({"id":"10000004","name":"Meow","endTime":2.5,"bgm":1,"protected":"true"},)"
                                      R"({"name":"no id"}])"));
    ASSERT_EQ(cat->sounds.size(), 2u);
    KDSound* first = cat->sounds[0];
    EXPECT_EQ(first->getName(), first->getDefaultName());
    EXPECT_EQ(first->getFolder(), sounds + "10000003");
    // A sound whose record has no end time gets -1, which is also written back, as are the empty
    // name and the start time. False flags are left out.
    EXPECT_FLOAT_EQ(first->endTime, -1);
    EXPECT_FALSE(first->isBGM);
    EXPECT_EQ(serializeJson(soundRecordJson(*first, false)),
              R"({"endTime":-1,"id":10000003,"loop":"1","name":"","startTime":0.5})");
    EXPECT_EQ(serializeJson(soundRecordJson(*cat->sounds[1], false)),
              R"({"bgm":"1","endTime":2.5,"id":10000004,"name":"Meow","startTime":0})");
}

TEST_F(KDMediaRecordsTest, StudentsStampPosesAndSounds) {
    KDCharacter* cat = fresh();
    cat->readImages(folder, parseJson(R"([{"id":"10000001"},{"id":"10000002","updatedAt":"99"}])"), false);
    cat->readSounds(folder, parseJson(R"([{"id":"10000001"}])"));
    EXPECT_FALSE(poseRecordJson(*cat, *cat->poses[0], false).contains("updatedAt"));
    // Passing true asks for time stamps. A pose without one gets 1700000000, written as text,
    // while the second pose keeps the 99 it was read with.
    EXPECT_EQ(poseRecordJson(*cat, *cat->poses[0], true)["updatedAt"], "1700000000");
    EXPECT_EQ(poseRecordJson(*cat, *cat->poses[1], true)["updatedAt"], "99");
    EXPECT_EQ(soundRecordJson(*cat->sounds[0], true)["updatedAt"], "1700000000");
    // The stamp is stored in the sound as well as in the record that was written.
    EXPECT_EQ(cat->sounds[0]->updatedAt, 1700000000);
}

TEST_F(KDMediaRecordsTest, MissingAssetsCanBeLeftOut) {
    KDCharacter* cat = fresh();
    // Only id 10000001 gets files, one picture and one voice; 10000002 is present in the records
    // alone.
    touch(folder + "10000001/image.png");
    touch(scratch + "/project/sounds/10000001/voice.m4a");
    cat->readImages(folder, parseJson(R"([{"id":"10000001"},{"id":"10000002"}])"), false);
    cat->readSounds(scratch + "/project/sounds/", parseJson(R"([{"id":"10000001"},{"id":"10000002"}])"));
    json record = json::object();
    // With true, entries without their file are left out; the false call further down writes both.
    cat->toJson(record, true);
    EXPECT_EQ(record["images"].size(), 1u);
    EXPECT_EQ(record["sounds"].size(), 1u);
    EXPECT_EQ(record["sounds"][0]["id"], 10000001);
    // A new object keeps the lists of the first call from being mixed with those of the second.
    record = json::object();
    cat->toJson(record, false);
    EXPECT_EQ(record["images"].size(), 2u);
    EXPECT_EQ(record["sounds"].size(), 2u);
}

}  // namespace
