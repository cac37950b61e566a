// Snapshots of a project: saved and restored to the same bytes, refused whole when the snapshot is
// missing, empty, cut short, no archive or holds entries that would leave the folder (the project then
// stays as it was), downloaded works emptied for a new download, and the palette flags reset.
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

constexpr int32_t kProject = 20000004;

// Fixture that turns the manager's callbacks into plain return values: save() and restore() start
// a task, step frames until it is heard and hand back the result. Tests build a folder with
// makeFullProject(), damage or change something, and compare the whole tree of files before and
// after.
class ProjectSnapshotsTest : public store_test::StoreTaskFixture {
protected:
    void SetUp() override {
        StoreTaskFixture::SetUp();
        // Restoring clears cached pictures, so the caches folder is placed inside the scratch
        // folder, where a test can fill it and look at it.
        PlatformFunctions::setCachesDirectory(scratch + "/caches");
    }
    void TearDown() override {
        // The setting does not belong to the fixture object and would outlive it, still naming
        // this test's scratch folder, so it is taken back before the base class tears down.
        PlatformFunctions::setCachesDirectory("");
        StoreTaskFixture::TearDown();
    }

    // A kind that the manager does not know leaves the record without content. Otherwise the
    // record points into manager->contents, so that entry must stay in place while the record is
    // used.
    KDProjectRef* recordOf(int32_t id, const std::string& kind) {
        KDProjectRef* record = KDProjectRef::create(id, "r");
        auto content = manager->contents.find(kind);
        if (content != manager->contents.end()) record->setContent(&content->second);
        return record;
    }

    // A project with a document, a thumbnail, a pose, a sound and a saved picture.
    std::string makeFullProject(int32_t id, const std::string& kind = "projects") {
        const std::string folder = makeProject(id, kind, R"({"attributes":{"name":"Mine"},"characters":[]})");
        write(folder + "/thumbnail.png", "thumb");
        // The length is given because of the zero byte in the middle: 4 + 1 + 5 = 10 bytes.
        // Without it the string would end after "pose", and the test would not show that binary
        // data survives.
        write(folder + "/characters/5/image.png", std::string("pose\0bytes", 10));
        write(folder + "/characters/5/image.json", "{}");
        write(folder + "/sounds/7/voice.m4a", "sound");
        write(folder + "/savedata/photo.png", "photo");
        return folder;
    }

    // The starting pair of Canceled and "unheard" matches no result the tests expect, so a
    // callback that never came cannot pass for a success or for an error with an empty path.
    std::pair<Result, std::string> save(int32_t id, const std::string& kind = "projects") {
        std::pair<Result, std::string> heard{Result::Canceled, "unheard"};
        bool done = false;
        manager->saveSnapshot(recordOf(id, kind), [&](Result result, const std::string& path) {
            heard = {result, path};
            done = true;
        });
        // EXPECT and not ASSERT, since a gtest ASSERT returns without a value and so cannot be
        // used in a function that returns one.
        EXPECT_TRUE(runFramesUntil([&] { return done; }));
        return heard;
    }

    Result restore(int32_t id, const std::string& kind = "projects") {
        Result heard = Result::Canceled;
        bool done = false;
        manager->restoreSnapshot(recordOf(id, kind), [&](Result result) {
            heard = result;
            done = true;
        });
        EXPECT_TRUE(runFramesUntil([&] { return done; }));
        return heard;
    }
};

TEST_F(ProjectSnapshotsTest, RestoringASavedSnapshotGivesTheSameFolderBytes) {
    const std::string folder = makeFullProject(kProject);
    // These three files are left out of a snapshot. As a restore replaces the folder as a whole,
    // they are also gone afterwards, which is why they are taken out of the expected tree below.
    write(folder + "/list.time", "stamp");
    write(folder + "/.hidden", "h");
    write(folder + "/old.zip", "z");

    const auto saved = save(kProject);
    EXPECT_EQ(saved, std::make_pair(Result::Success, KDProjectPaths::getSnapshotPath(kProject)));
    EXPECT_TRUE(manager->hasSnapshot(kProject));
    // Saving also writes project_backup.json as a copy of the document. The expected tree is read
    // only after the save, so it holds that backup too.
    EXPECT_EQ(read(folder + "/project_backup.json"), read(folder + "/project.json"));
    std::map<std::string, std::string> expected = readTree(folder);
    for (const char* left : {"list.time", ".hidden", "old.zip"}) expected.erase(left);

    std::vector<std::string> entries;
    for (const auto& [name, data] : readZip(saved.second)) entries.push_back(name);
    // The complete list of names, each with a leading "./". A file added to makeFullProject() has
    // to be added here as well.
    EXPECT_EQ(entries, (std::vector<std::string>{"./characters/5/image.json", "./characters/5/image.png",
                                                 "./project.json", "./project_backup.json", "./savedata/photo.png",
                                                 "./sounds/7/voice.m4a", "./thumbnail.png"}));

    // Later edits, additions and removals all go.
    write(folder + "/project.json", R"({"attributes":{"name":"Changed"},"characters":[]})");
    // One change of each sort: an edited document, an added file and a removed folder. Unpacking
    // over the old folder would leave characters/9 behind, so the comparison of trees below tells
    // a replacement from a merge.
    write(folder + "/characters/9/image.png", "added later");
    KDFileUtils::removePath(folder + "/sounds");
    write(scratch + "/caches/custom/kuvo.png", "cached");

    EXPECT_EQ(restore(kProject), Result::Success);
    EXPECT_EQ(readTree(folder), expected);
    EXPECT_TRUE(manager->hasSnapshot(kProject));   // a restore leaves the snapshot in place
    // The cached pictures belong to the state before the restore, so the custom cache folder has
    // to go with it.
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(scratch + "/caches/custom"));
    EXPECT_EQ(KDFileUtils::listDirectory(KDProjectPaths::getProjectsDirectory("projects")),
              std::vector<std::string>{"project20000004"});   // nothing staged or set aside is left
}

TEST_F(ProjectSnapshotsTest, ASecondSaveReplacesTheFirstAndRefreshesTheBackup) {
    const std::string folder = makeFullProject(kProject);
    save(kProject);
    write(folder + "/project.json", R"({"attributes":{"name":"Second"},"characters":[]})");
    // Removed between the two saves, so that the second archive shows whether it was written
    // afresh or added to the first.
    KDFileUtils::removePath(folder + "/savedata");
    EXPECT_EQ(save(kProject).first, Result::Success);
    // The backup follows the document at every save; it does not stay at the state of the first
    // one.
    EXPECT_EQ(read(folder + "/project_backup.json"), read(folder + "/project.json"));
    const auto entries = readZip(KDProjectPaths::getSnapshotPath(kProject));
    EXPECT_EQ(entries.count("./savedata/photo.png"), 0u);
    EXPECT_EQ(entries.at("./project.json"), read(folder + "/project.json"));
}

TEST_F(ProjectSnapshotsTest, ASaveWithoutADocumentFailsAndKeepsTheOlderSnapshot) {
    const std::string folder = makeFullProject(kProject);
    save(kProject);
    // The bytes are kept, and not just the fact that a file exists, so that a save which fails
    // after starting to write over the old archive would be noticed.
    const std::string older = read(KDProjectPaths::getSnapshotPath(kProject));
    KDFileUtils::removePath(folder + "/project.json");
    EXPECT_EQ(save(kProject), std::make_pair(Result::Error, std::string()));
    EXPECT_EQ(read(KDProjectPaths::getSnapshotPath(kProject)), older);

    // This id was never given a folder. The failure must look the same as for a missing document
    // and must not leave a snapshot file behind.
    EXPECT_EQ(save(20000099), std::make_pair(Result::Error, std::string()));   // no folder at all
    EXPECT_FALSE(manager->hasSnapshot(20000099));
}

TEST_F(ProjectSnapshotsTest, ABadSnapshotLeavesTheProjectAsItWas) {
    const std::string folder = makeFullProject(kProject);
    save(kProject);
    const std::string good = read(KDProjectPaths::getSnapshotPath(kProject));
    // Edited after the save, so the folder differs from every snapshot tried below. If a refused
    // restore had put even the document in place, the tree would no longer equal "before".
    write(folder + "/project.json", R"({"attributes":{"name":"Edited since"},"characters":[]})");
    const std::map<std::string, std::string> before = readTree(folder);
    const std::string snapshot = KDProjectPaths::getSnapshotPath(kProject);
    const std::string projects = KDProjectPaths::getProjectsDirectory("projects");
    // A well-formed archive is written first and then spoiled by one byte. The search for 100
    // letters t in a row can only hit the picture's data, as no entry name has such a run, and it
    // relies on the data being stored uncompressed.
    ASSERT_TRUE(writeZip(snapshot, {{"./project.json", "{}"}, {"./thumbnail.png", std::string(500, 't')}}));
    std::string damaged = read(snapshot);
    damaged[damaged.find(std::string(100, 't')) + 50] = 'X';   // the stored data no longer meets its CRC

    // How the snapshot file is made for one case: missing wins over everything, then entries are
    // zipped if there are any, and otherwise bytes is written as it stands, which for "empty file"
    // gives a file of length zero.
    struct Case {
        const char* name;
        std::vector<store_test::ZipEntry> entries;   // written as the snapshot unless `bytes` is set
        std::string bytes;
        bool missing;
    };
    // The "no entries" bytes are a zip end record alone, 4 + 18 = 22 bytes, which is a valid
    // archive without files. Among the paths, "./../escaped.txt" climbs one level, while
    // "./a/../../../escaped.txt" enters one folder and climbs three, ending two levels up. The
    // link case first makes "way" point to the root and then writes through it.
    const std::vector<Case> cases = {
        {"missing", {}, "", true},
        {"empty file", {}, "", false},
        {"cut short", {}, good.substr(0, good.size() / 2), false},
        {"no archive", {}, "this is not a zip archive at all", false},
        {"damaged entry", {}, damaged, false},
        {"no entries", {}, std::string("PK\x05\x06", 4) + std::string(18, '\0'), false},
        {"parent component", {{"./project.json", "{}"}, {"./../escaped.txt", "x"}}, "", false},
        {"deeper parent", {{"./project.json", "{}"}, {"./a/../../../escaped.txt", "x"}}, "", false},
        {"absolute", {{"./project.json", "{}"}, {"/tmp/escaped.txt", "x"}}, "", false},
        {"backslash", {{"./project.json", "{}"}, {"./..\\escaped.txt", "x"}}, "", false},
        {"link", {{"./project.json", "{}"}, {"./way", "/", true}, {"./way/tmp/escaped.txt", "x"}}, "", false},
        {"no document", {{"./thumbnail.png", "only a picture"}}, "", false},
    };
    for (const Case& c : cases) {
        // The file of the case before must go first, or the case "missing" would find one.
        KDFileUtils::removePath(snapshot);
        if (!c.missing) {
            if (c.entries.empty()) {
                write(snapshot, c.bytes);
            } else {
                ASSERT_TRUE(writeZip(snapshot, c.entries)) << c.name;
            }
        }
        EXPECT_EQ(restore(kProject), Result::Error) << c.name;
        EXPECT_EQ(readTree(folder), before) << c.name;
        // The project's folder must be the only thing in the projects folder: a staging folder
        // left after a refusal would show up here.
        EXPECT_EQ(KDFileUtils::listDirectory(projects), std::vector<std::string>{"project20000004"}) << c.name;
        EXPECT_FALSE(KDFileUtils::isFileExist(projects + "/escaped.txt")) << c.name;
        // One level above the projects folder, where the deeper parent path would land when
        // counted from the project's own folder.
        EXPECT_FALSE(KDFileUtils::isFileExist(KDProjectPaths::getProjectsDirectory("projects") + "/../escaped.txt")) << c.name;
    }
}

TEST_F(ProjectSnapshotsTest, WithoutASnapshotTheProjectComesBackFromItsPackageOrStaysAsItWas) {
    Settings::ContentPackage package;
    package.id = 12;
    package.zip = "custom/course.zip";
    // The package is tied to the content, and the record made by recordOf() points to that
    // content; this is how a restore without a snapshot can find the archive.
    manager->contents.at("course1").packages = {package};
    const std::string lesson = R"({"attributes":{"name":"Lesson"},"characters":[]})";
    KDFileUtils::createDirectory(scratch + "/resources/custom");
    ASSERT_TRUE(writeZip(scratch + "/resources/custom/course.zip",
                         {{"userdata/projects/project12/project.json", lesson},
                          {"userdata/projects/project12/thumbnail.png", "lesson picture"}}));
    // The folder starts with a pose, a sound and a saved picture that the package lacks. Only the
    // package's two files may remain, so this too is a replacement and not a merge.
    const std::string twelve = makeFullProject(12, "course1");
    EXPECT_EQ(restore(12, "course1"), Result::Success);
    EXPECT_EQ(readTree(twelve),
              (std::map<std::string, std::string>{{"project.json", lesson}, {"thumbnail.png", "lesson picture"}}));

    // A project the package does not hold keeps its folder.
    const std::string fourteen = makeFullProject(14, "course1");
    const std::map<std::string, std::string> before = readTree(fourteen);
    // The archive holds a folder for project 12 only, so there is nothing to put in place of
    // project 14.
    EXPECT_EQ(restore(14, "course1"), Result::Error);
    EXPECT_EQ(readTree(fourteen), before);
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(fourteen + ".tmp"));
}

TEST_F(ProjectSnapshotsTest, ADownloadedWorkKeepsOnlyItsThumbnail) {
    const std::string folder = makeFullProject(30000123, "works");
    // No snapshot was saved, yet this is a success: for the kind "works" even project.json goes,
    // and just the picture stays.
    EXPECT_EQ(restore(30000123, "works"), Result::Success);
    EXPECT_EQ(KDFileUtils::listDirectory(folder), std::vector<std::string>{"thumbnail.png"});
}

TEST_F(ProjectSnapshotsTest, ResettingHideFlagsShowsEveryBlockAtAnyDepth) {
    // The flags sit at the top, in a list, in a list inside a list's object, and under a nested
    // object. The list also holds a text and a number, which the walk has to pass over unchanged.
    nlohmann::json document = nlohmann::json::parse(R"({
        "hideLevel":"2",
        "characters":[{"invisibleOnPalet":"1","showblocks":["a","b"],
                       "programs":[{"hideLevel":"1","inputs":[{"hideLevel":"3"}]}, "text", 4]}],
        "background":{"nested":{"hideLevel":"5"}},
        "name":"kept"})");
    KDProjectManager::resetHideFlags(document);
    // Flags become the string "0", not a number, and showblocks becomes an empty list; keys that
    // are not flags keep their values.
    EXPECT_EQ(document, nlohmann::json::parse(R"({
        "hideLevel":"0",
        "characters":[{"invisibleOnPalet":"0","showblocks":[],
                       "programs":[{"hideLevel":"0","inputs":[{"hideLevel":"0"}]}, "text", 4]}],
        "background":{"nested":{"hideLevel":"0"}},
        "name":"kept"})"));
}

}  // namespace
