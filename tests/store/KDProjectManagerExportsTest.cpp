// Export archives of projects: their file names, the round trip to a fresh user (a new local id, the
// origin kept unless it was a local project, the flags carried in the document), the library items left
// out when saving, and archives that are missing, empty, cut short, no archive, hostile or without a
// document, which add no project.
#include "store/KDProjectManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "StoreFixture.h"
#include "platform/PlatformFunctions.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "support/ZipFixtures.h"

namespace {

using store_test::readTree;
using store_test::readZip;
using store_test::writeZip;
using Result = KDProjectManager::Result;

// The archives land under the scratch directory because set-up points the caches directory there.
// The second manager belongs to the importing user and is released by the fixture, not by the
// tests.
class ProjectExportsTest : public store_test::StoreTaskFixture {
protected:
    void SetUp() override {
        StoreTaskFixture::SetUp();
        PlatformFunctions::setCachesDirectory(scratch + "/caches");
    }
    // The second manager is made with new and owned here, so one release gives it back. It goes
    // before the base tear-down, while the fixture's application still exists, and the caches path
    // is cleared so that later tests do not inherit it.
    void TearDown() override {
        if (other) other->release();
        PlatformFunctions::setCachesDirectory("");
        StoreTaskFixture::TearDown();
    }

    // The record borrows a pointer to the content held in the manager's own contents, so it is
    // only usable while that manager lives. A content name the manager lacks makes at() throw.
    KDProjectRef* recordOf(int32_t id, const std::string& name) {
        KDProjectRef* record = KDProjectRef::create(id, name);
        record->setContent(&manager->contents.at("projects"));
        return record;
    }

    // Turns the export, which answers through a callback, into a plain return value. The starting
    // pair of Canceled and "unheard" comes back only when no answer arrived, so a lost callback
    // looks different from a failed export.
    std::pair<Result, std::string> exportWith(KDProjectRef* record, const std::string& mode) {
        std::pair<Result, std::string> heard{Result::Canceled, "unheard"};
        bool done = false;
        // The callback writes to locals by reference, so frames must run until it has been called
        // before this function returns.
        manager->exportProject(record, mode, [&](Result result, const std::string& path) {
            heard = {result, path};
            done = true;
        });
        EXPECT_TRUE(runFramesUntil([&] { return done; }));
        return heard;
    }

    // The current user becomes a fresh one with a manager of its own.
    KDProjectManager* switchToFreshUser(const std::string& name) {
        // The user name changes before the manager is made, since path look-ups such as
        // getProjectDirectory take no user and have to resolve to the new user's folders. Call
        // this once per test: tear-down releases only the last manager stored.
        app->setUsername(name);
        other = new KDProjectManager(app->getUserDirectory(name));
        return other;
    }

    // The values are copied out of the record inside the callback, so the tests do not rely on the
    // record living longer than that. Its pointer is kept only for comparison with null.
    struct Imported {
        Result result = Result::Canceled;
        KDProjectRef* record = nullptr;
        int32_t id = 0;
        // Starts at -1 and not 0, because 0 is what a project without an origin reports. A test
        // that expects 0 therefore also proves that a record arrived.
        int32_t originalProjectId = -1;
        bool disableShare = false;
        bool disableAllowRemix = false;
        int64_t startAt = 0;
        std::string name;
    };
    Imported importInto(KDProjectManager* target, const std::string& archive) {
        Imported heard;
        bool done = false;
        target->importProject(archive, [&](Result result, const std::string&, KDProjectRef* record) {
            heard.result = result;
            heard.record = record;
            // A failed import hands over a null record. The copied fields then keep their defaults
            // and only the result tells what happened.
            if (record) {
                heard.id = record->id;
                heard.originalProjectId = record->originalProjectId;
                heard.disableShare = record->disableShare;
                heard.disableAllowRemix = record->disableAllowRemix;
                heard.startAt = record->startAt;
                heard.name = record->getName();
            }
            done = true;
        });
        EXPECT_TRUE(runFramesUntil([&] { return done; }));
        return heard;
    }

    KDProjectManager* other = nullptr;
};

// Each part is cut to 20 characters, spaces turn into underscores and dots vanish. An empty first
// part takes the joining underscore with it, giving "Game", while an empty second part leaves it,
// giving "Blue_".
TEST(KDProjectManagerExportNames, AreCutBetweenCharactersAndJoinedByAnUnderscore) {
    struct Case {
        std::string first;
        std::string second;
        std::string expected;
    };
    const std::string kana = "\xE3\x81\x82";   // one character of three bytes
    std::string twentyFive;
    // 25 characters take 75 bytes, and the expected 20 characters take 60. A limit counted in
    // bytes would cut far earlier and could split a character.
    for (int i = 0; i < 25; ++i) twentyFive += kana;
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += kana;
    // In the last row the three-byte character is the twentieth, after 19 letters, so it is kept
    // whole and the "b" behind it is dropped. Characters of four bytes and broken byte sequences
    // are left out while their neighbours stay.
    for (const Case& c : std::vector<Case>{
             {"Blue Team", "My First.Game", "Blue_Team_My_FirstGame"},
             {"", "Game", "Game"},
             {"Blue", "", "Blue_"},
             {"abcdefghijklmnopqrstuvwxyz", "x", "abcdefghijklmnopqrst_x"},
             {twentyFive, "a", twenty + "_a"},
             {"a\xF0\x9F\x98\x80" "b", "c", "ab_c"},                     // outside the Basic Multilingual Plane
             {"abc\xE3\x81", "d", "abc_d"},                             // a character cut off at the end
             {"x\x81y", "z", "xy_z"},                                   // a byte that starts no character
             {std::string(19, 'a') + kana + "b", "z", std::string(19, 'a') + kana + "_z"},
         }) {
        EXPECT_EQ(KDProjectManager::makeExportArchiveName(c.first, c.second), c.expected) << c.first;
    }
}

TEST_F(ProjectExportsTest, AnExportImportedByAFreshUserIsTheSameProjectUnderANewId) {
    // The document starts without an origin or flags, so whatever is found there after the export
    // was put there by the export.
    const std::string folder = makeProject(
        20000005, "projects", R"({"attributes":{"name":"My Game"},"characters":[],"background":{"images":[]}})");
    write(folder + "/thumbnail.png", "thumb");
    write(folder + "/characters/5/image.png", "pose");
    write(folder + "/sounds/7/voice.m4a", "sound");
    write(folder + "/savedata/photo.png", "photo");
    // Of the savedata folder the picture travels and this text file does not, which is why the
    // file is taken out of the expected tree below.
    write(folder + "/savedata/notes.txt", "not exported");
    KDProjectRef* record = recordOf(20000005, "My Game");
    // The values are set on the record alone. They reach the other user only if the export first
    // writes them into project.json.
    record->originalProjectId = 30000123;
    record->disableShare = true;
    record->startAt = 1700000000;

    const auto exported = exportWith(record, "export_project");
    ASSERT_EQ(exported.first, Result::Success);
    EXPECT_EQ(exported.second, scratch + "/caches/alice_My_Game.makuvoproj");
    // The export has updated the document in the project's own folder, not just the copy in the
    // archive. Numbers and flags are stored as text, and a flag that is off leaves no key at all.
    const nlohmann::json attributes = readJson(folder + "/project.json")["attributes"];
    EXPECT_EQ(attributes["originalProjectId"], "30000123");
    EXPECT_EQ(attributes["disableShare"], "1");
    EXPECT_EQ(attributes["start_at"], "1700000000");
    EXPECT_FALSE(attributes.contains("disableAllowRemix"));
    // The tree is read after the export because the export changed project.json. A tree read
    // earlier would differ from what the archive holds.
    std::map<std::string, std::string> exportedFiles = readTree(folder);
    exportedFiles.erase("savedata/notes.txt");

    KDProjectManager* bob = switchToFreshUser("bob");
    const Imported imported = importInto(bob, exported.second);
    ASSERT_EQ(imported.result, Result::Success);
    // Ids are given out per user, so the 20000005 of the exporting user does not carry over.
    EXPECT_EQ(imported.id, 20000001);   // bob's first local id
    EXPECT_EQ(imported.originalProjectId, 30000123);
    EXPECT_TRUE(imported.disableShare);
    EXPECT_FALSE(imported.disableAllowRemix);
    EXPECT_EQ(imported.startAt, 1700000000);
    EXPECT_EQ(imported.name, "My Game");

    // The path resolves to the current user's folder, which is bob's since the switch.
    const std::string copy = KDProjectPaths::getProjectDirectory(20000001, "projects");
    std::map<std::string, std::string> files = readTree(copy);
    // The import adds a backup equal to the document. It has no counterpart in the exported
    // folder, so it is checked here and removed before the trees are compared file by file.
    EXPECT_EQ(files["project_backup.json"], files["project.json"]);
    files.erase("project_backup.json");
    EXPECT_EQ(files, exportedFiles);
    EXPECT_EQ(readJson(KDProjectPaths::getProjectListPath("projects"))[0]["id"], "20000001");

    // The same file again gives another project, first in the list.
    EXPECT_EQ(importInto(bob, exported.second).id, 20000002);
    EXPECT_EQ(readJson(KDProjectPaths::getProjectListPath("projects"))[0]["id"], "20000002");
}

TEST_F(ProjectExportsTest, AnOriginOnTheExportingComputerIsDropped) {
    makeProject(20000005, "projects", R"({"attributes":{"name":"Copy"},"characters":[]})");
    KDProjectRef* record = recordOf(20000005, "Copy");
    // An id in the local range means something only to the user who made that project. For another
    // user 20000003 could be a different project or none.
    record->originalProjectId = 20000003;
    const auto exported = exportWith(record, "export_project");
    EXPECT_FALSE(readJson(KDProjectPaths::getProjectDirectory(20000005, "projects") + "/project.json")["attributes"].contains(
        "originalProjectId"));

    // Even when the document names one.
    const std::string archive = scratch + "/named.makuvoproj";
    // This archive is written by hand and so bypasses the export. It shows that the import drops a
    // local origin by itself and does not count on the exporting side having done so.
    ASSERT_TRUE(writeZip(archive, {{"./project.json", R"({"attributes":{"name":"N","originalProjectId":"20000003"}})"}}));
    KDProjectManager* bob = switchToFreshUser("bob");
    EXPECT_EQ(importInto(bob, exported.second).originalProjectId, 0);
    EXPECT_EQ(importInto(bob, archive).originalProjectId, 0);
}

TEST_F(ProjectExportsTest, SavingLeavesTheLibraryOutWhileTheSizeMeasureHoldsIt) {
    write(scratch + "/resources/custom/kuvo.png", "library picture");
    // Image 5 refers to a library picture and image 6 has a file of its own, so one project covers
    // both kinds.
    const std::string folder = makeProject(
        20000005, "projects",
        R"({"attributes":{"name":"Lib"},"characters":[{"images":[{"id":"5","resource":"kuvo.png"},{"id":"6"}]}]})");
    write(folder + "/characters/5/image.json", R"({"resource":"kuvo.png"})");
    write(folder + "/characters/6/image.png", "own picture");

    // A saved archive carries only the reference for image 5, whereas image 6 must travel with its
    // pixels.
    const auto saved = readZip(exportWith(recordOf(20000005, "Lib"), "export_project").second);
    EXPECT_EQ(saved.count("characters/5/image.png"), 0u);
    EXPECT_EQ(saved.count("characters/6/image.png"), 1u);
    const auto measured = readZip(exportWith(recordOf(20000005, "Lib"), "show_size").second);
    // When only the size is measured, the library picture is put in under the name of the image
    // that uses it. The text proves that it is the library's file; at() throws if the entry is
    // missing.
    EXPECT_EQ(measured.at("characters/5/image.png"), "library picture");
    EXPECT_EQ(measured.count("characters/6/image.png"), 1u);
}

TEST_F(ProjectExportsTest, TheDocumentOfTheLanguageBecomesTheProjectDocument) {
    const std::string english = scratch + "/english.makuvoproj";
    // Neither entry has the plain name, so the import has to recognise the language suffix and
    // rename both the document and its backup.
    ASSERT_TRUE(writeZip(english, {{"./project-en.json", R"({"attributes":{"name":"English"}})"},
                                   {"./project_backup-en.json", "{}"}}));
    const Imported imported = importInto(manager, english);
    ASSERT_EQ(imported.result, Result::Success);
    const std::string folder = KDProjectPaths::getProjectDirectory(imported.id, "projects");
    // The full listing is compared, so a leftover project-en.json would fail the test as well.
    EXPECT_EQ(KDFileUtils::listDirectory(folder), (std::vector<std::string>{"project.json", "project_backup.json"}));
    EXPECT_EQ(imported.name, "English");
}

TEST_F(ProjectExportsTest, ABadArchiveAddsNoProject) {
    const std::string archive = scratch + "/bad.makuvoproj";
    const std::string projects = KDProjectPaths::getProjectsDirectory("projects");
    // A path with no file behind it has its own result, NotFound. Files that exist but cannot be
    // used give Error in the cases below.
    EXPECT_EQ(importInto(manager, scratch + "/missing.makuvoproj").result, Result::NotFound);

    makeProject(20000005, "projects", R"({"attributes":{"name":"Good"},"characters":[]})");
    write(KDProjectPaths::getProjectDirectory(20000005, "projects") + "/thumbnail.png", std::string(4000, 't'));
    const std::string good = read(exportWith(recordOf(20000005, "Good"), "export_project").second);
    // Taken once the good project exists, so from here on only an import could change the listing.
    const std::vector<std::string> before = KDFileUtils::listDirectory(projects);

    struct Case {
        const char* name;
        std::vector<store_test::ZipEntry> entries;   // written as the archive unless `bytes` is set
        std::string bytes;
    };
    // A ZIP file keeps its directory and end record at the back, so half an archive has lost them.
    // In the link case "way" points to the parent folder and the next entry tries to write through
    // it. Two entries of the same document name are refused, not settled in favour of one.
    const std::vector<Case> cases = {
        {"empty file", {}, ""},
        {"cut short", {}, good.substr(0, good.size() / 2)},
        {"no archive", {}, "plain text"},
        {"parent component", {{"project.json", "{}"}, {"../escaped.txt", "x"}}, ""},
        {"absolute", {{"project.json", "{}"}, {"/tmp/escaped.txt", "x"}}, ""},
        {"drive", {{"project.json", "{}"}, {"C:escaped.txt", "x"}}, ""},
        {"link", {{"project.json", "{}"}, {"way", "..", true}, {"way/escaped.txt", "x"}}, ""},
        {"no document", {{"thumbnail.png", "picture"}}, ""},
        {"a document twice", {{"project.json", "{}"}, {"project.json", R"({"attributes":{"name":"Other"}})"}}, ""},
        {"only Japanese in English", {{"project-ja.json", "{}"}}, ""},
    };
    for (const Case& c : cases) {
        // Clears the file of the case before, so that each case reads only its own archive.
        KDFileUtils::removePath(archive);
        // No entries means that the bytes are the whole file, which includes the empty file, where
        // both are empty.
        if (c.entries.empty()) {
            write(archive, c.bytes);
        } else {
            ASSERT_TRUE(writeZip(archive, c.entries)) << c.name;
        }
        const Imported imported = importInto(manager, archive);
        EXPECT_EQ(imported.result, Result::Error) << c.name;
        EXPECT_EQ(imported.record, nullptr) << c.name;
        // An equal listing shows that a failed import leaves no half-unpacked folder behind and
        // does not touch the existing project.
        EXPECT_EQ(KDFileUtils::listDirectory(projects), before) << c.name;
        // A file that climbed just out of a project folder would show up in the listing above;
        // this looks one level further up.
        EXPECT_FALSE(KDFileUtils::isFileExist(projects + "/../escaped.txt")) << c.name;
    }
    // Making a project folder writes no list file, so its presence here would mean that a failed
    // import had registered a project.
    EXPECT_FALSE(KDFileUtils::isFileExist(KDProjectPaths::getProjectListPath("projects")));
}

}  // namespace
