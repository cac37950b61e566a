// A work made from a lesson brought to a lesson level: every palette list of its document takes the
// level's blocks, the chosen level is recorded, opening leaves a work with its own level as it is, and a
// missing or broken document is rebuilt from the folder.
#include "store/KDProjectManager.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "StoreFixture.h"
#include "services/KDUser.h"
#include "store/KDProjectRef.h"

namespace {

constexpr int32_t kWork = 20000001;

// The expected blocks are asked of Settings and not spelled out, so the tests follow the level
// tables when those change.
nlohmann::json idsOf(int level) { return nlohmann::json(Settings::availableBlockIds(level, 0)); }

class LessonUpgradeTest : public store_test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        folder = makeProject(kWork, "projects");
        work = KDProjectRef::create(kWork, "Lesson work");
        work->setContent(&manager->getContent("projects"));
        // This origin is what makes the project a lesson work. With the origins tried in the
        // opening test, such as 10000300 or 10000400, the document is left alone.
        work->originalProjectId = 10000302;
    }
    std::string path() const { return folder + "/project.json"; }
    // A document whose attributes, backdrop and first sprite show the level's blocks; a second sprite
    // shows none and a third element is no sprite at all.
    void writeLessonDocument(int level, bool recordLevel) {
        nlohmann::json attributes{{"name", "Lesson work"}, {"showblocks", idsOf(level)}};
        if (recordLevel) attributes["lesson"] = std::to_string(level);
        // In these nested braces a list of pairs that each start with a string becomes a JSON
        // object, and anything else an array. The plain "x" makes sure that an element which is no
        // object is passed over and kept.
        const nlohmann::json document{
            {"attributes", attributes},
            {"background", {{"showblocks", idsOf(level)}}},
            {"characters", {{{"attributes", {{"id", "1"}}}, {"showblocks", idsOf(level)}}, {{"attributes", {{"id", "2"}}}}, "x"}}};
        write(path(), serializeJson(document));
    }

    std::string folder;
    KDProjectRef* work = nullptr;
};

TEST_F(LessonUpgradeTest, AdjustingTheLevelRewritesEveryPaletteListAndRecordsTheLevel) {
    // Every ordered pair is tried, including a level with itself, so the loops cover going up,
    // going down and staying.
    const int levels[] = {0, 3, 5, 10, 999};
    for (int from : levels) {
        for (int to : levels) {
            // Level 0 stands for no level, so a document written for it records none.
            writeLessonDocument(from, from >= 1);
            const std::string before = read(path());
            bool written = false;
            ASSERT_TRUE(manager->upgradeLessonProject(work, to, &written)) << from << " > " << to;
            // The flag is true even for pairs that leave the file untouched. It reports that the
            // document is in order, not that bytes changed.
            EXPECT_TRUE(written);
            const nlohmann::json document = readJson(path());
            const nlohmann::json& attributes = document["attributes"];
            // Different levels can offer the same blocks. What decides about writing is the blocks
            // and not the level numbers.
            const bool sameBlocks = idsOf(from) == idsOf(to);
            for (const nlohmann::json* list : {&attributes["showblocks"], &document["background"]["showblocks"],
                                               &document["characters"][0]["showblocks"]}) {
                EXPECT_EQ(*list, idsOf(to)) << from << " > " << to;
            }
            EXPECT_FALSE(document["characters"][1].contains("showblocks"));
            EXPECT_EQ(document["characters"][2], "x");
            // Going to level 0 removes the recorded level instead of storing a zero.
            if (to == 0) {
                EXPECT_FALSE(attributes.contains("lesson")) << from << " > " << to;
            } else if (!sameBlocks) {
                // The level compares equal to text when read through readJson, so the raw file is
                // searched too: for level 5 it must hold "lesson":5 without quotes.
                EXPECT_EQ(attributes["lesson"], std::to_string(to)) << from << " > " << to;
                EXPECT_NE(read(path()).find("\"lesson\":" + std::to_string(to)), std::string::npos);   // a number
            } else {
                // Nothing to change: not a byte is written, whatever the level.
                EXPECT_EQ(read(path()), before) << from << " > " << to;
            }
        }
    }
}

TEST_F(LessonUpgradeTest, OpeningUpgradesOnlyALessonWorkWithoutALevelOfItsOwn) {
    // A level argument of -1 means opening the work. The level then comes from the settings or the
    // user, here 10, and replaces the blocks of level 5.
    app->getCurrentUser()->lessonNo = 10;
    writeLessonDocument(5, false);
    ASSERT_TRUE(manager->upgradeLessonProject(work, -1));
    EXPECT_EQ(readJson(path())["attributes"]["showblocks"], idsOf(10));
    EXPECT_FALSE(readJson(path())["attributes"].contains("lesson"));   // the level that applies, not chosen

    Settings::getInstance()->parentalControl.level = 5;   // the parental control's level comes first
    ASSERT_TRUE(manager->upgradeLessonProject(work, -1));
    EXPECT_EQ(readJson(path())["characters"][0]["showblocks"], idsOf(5));

    // The document now records level 3 while level 5 applies. Its own level wins and the file
    // stays as it is, byte for byte.
    writeLessonDocument(3, true);
    const std::string own = read(path());
    ASSERT_TRUE(manager->upgradeLessonProject(work, -1));
    EXPECT_EQ(read(path()), own);

    struct Case {
        int32_t original;
        bool lock;
        bool mine;
    };
    writeLessonDocument(3, false);
    const std::string notLesson = read(path());
    // The document has no level of its own, so only the tried condition can hold the upgrade back:
    // an origin that does not count as a lesson, a lock, or a content other than the user's
    // projects. The call still returns true, since such a work may be opened.
    for (const Case& c : {Case{10000300, false, true}, Case{10000301, false, true}, Case{10000400, false, true},
                          Case{10000299, false, true},
                          Case{10000302, true, true}, Case{10000302, false, false}}) {
        work->originalProjectId = c.original;
        work->lock = c.lock;
        work->setContent(c.mine ? &manager->getContent("projects") : &manager->getContent("course1"));
        EXPECT_TRUE(manager->upgradeLessonProject(work, -1)) << c.original;
        EXPECT_EQ(read(path()), notLesson) << c.original;
    }
}

TEST_F(LessonUpgradeTest, APaletteListIsReplacedWholeOnlyWhenItsBlocksDiffer) {
    const nlohmann::json level = idsOf(5);
    nlohmann::json reversed = level;
    std::reverse(reversed.begin(), reversed.end());
    nlohmann::json oneReplaced = level;
    // The length stays the same and one id differs, so a comparison by count alone would miss it.
    oneReplaced[0] = "@notABlock";
    struct Case {
        nlohmann::json list;
        bool replaced;
    };
    // Order does not matter, so the reversed list stays reversed. An empty list and a value that
    // is no list are left alone, but a list holding one empty string counts as different and is
    // replaced.
    for (const Case& c : {Case{reversed, false}, Case{oneReplaced, true}, Case{nlohmann::json::array(), false},
                          Case{nlohmann::json::array({""}), true}, Case{idsOf(3), true}, Case{"text", false}}) {
        nlohmann::json object{{"showblocks", c.list}};
        EXPECT_EQ(KDProjectManager::updateShowBlocks(object, 5), c.replaced) << c.list;
        EXPECT_EQ(object["showblocks"], c.replaced ? level : c.list) << c.list;
    }
    nlohmann::json none = nlohmann::json::object();
    // An object without a palette list reports no change and is not given one.
    EXPECT_FALSE(KDProjectManager::updateShowBlocks(none, 5));
    EXPECT_FALSE(none.contains("showblocks"));
}

TEST_F(LessonUpgradeTest, AMissingOrBrokenDocumentIsRebuiltFromTheFolder) {
    // Only names that are numbers become ids: 1.png gives background 1 and the folders 2 and 3
    // give a sound and a sprite. The text file, the picture without a name and the folder "pose"
    // are skipped.
    for (const char* entry : {"/backgrounds/1.png", "/backgrounds/readme.txt", "/backgrounds/.png", "/sounds/2/voice.m4a",
                              "/characters/3/image.png", "/characters/pose/image.png"}) {
        write(folder + entry, "x");
    }
    // The blocks are those of level 5, yet no lesson key is expected although that level was
    // passed in.
    const nlohmann::json expected{
        {"attributes", {{"cameraEnabled", "1"}, {"recorderEnabled", "1"}, {"showblocks", idsOf(5)}}},
        {"background", {{"images", {{{"id", "1"}}}}, {"sounds", {{{"id", "2"}}}}}},
        {"characters", {{{"attributes", {{"id", "3"}}}, {"images", {{{"id", "3"}}}}}}}};
    ASSERT_TRUE(manager->upgradeLessonProject(work, 5));
    EXPECT_EQ(readJson(path()), expected);

    write(path(), "{not json");
    ASSERT_TRUE(manager->upgradeLessonProject(work, 5));
    EXPECT_EQ(readJson(path()), expected);
    EXPECT_EQ(read(path()), serializeJson(expected));   // compact, keys in order
}

TEST_F(LessonUpgradeTest, ARebuildThatCannotBeWrittenKeepsTheWorkFromOpening) {
    KDFileUtils::createDirectory(path());   // a folder where the document belongs
    // Starts as true, so the false expected below has to come from the call.
    bool written = true;
    EXPECT_FALSE(manager->upgradeLessonProject(work, -1, &written));
    EXPECT_FALSE(written);
    // The failed rebuild must not clear away what stands in its place.
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(path()));
}

}  // namespace
