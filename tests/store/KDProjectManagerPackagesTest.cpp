// The project manager's content packages: installing and removing them in a list load's task, the stars
// that survive a reinstall, hostile or broken package archives, and one project or list entry installed
// from an archive.
#include "store/KDProjectManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "StoreFixture.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "support/TestPaths.h"
#include "support/ZipFixtures.h"

namespace {

using store_test::readTree;
using store_test::writeZip;
using store_test::ZipEntry;

// The "custom/" prefix matches the folder writePackage fills, so both take the bare archive name.
// The version decides what a load does: "remove" takes the package out, and any other value is
// compared with the one in the version file, named after the archive, as base.version is for
// base.zip.
Settings::ContentPackage packageOf(int32_t id, const std::string& zip, const std::string& json, const std::string& version) {
    Settings::ContentPackage package;
    package.id = id;
    package.zip = "custom/" + zip;
    package.json = json;
    package.version = version;
    return package;
}

// The tests use this both to write documents and to state the expected content, so the comparisons
// are exact to the byte. The name and star go in unescaped and must therefore hold no quotes or
// backslashes.
std::string documentNamed(const std::string& name, const std::string& star = "0") {
    return R"({"attributes":{"name":")" + name + R"(","star":")" + star + R"("},"characters":[]})";
}

// A package is installed or removed while a list loads, and that load runs as a task over several
// frames. The tests therefore lay out archives, folders and lists first, call loadCourse, which
// runs frames until the callback has come, and only then look at the disk and the database.
class ProjectPackagesTest : public store_test::StoreTaskFixture {
protected:
    void SetUp() override {
        StoreTaskFixture::SetUp();
        // The packages' "custom/" paths lead here, so the folder has to exist before a test writes
        // an archive.
        KDFileUtils::createDirectory(scratch + "/resources/custom");
    }

    std::string listPath(const std::string& kind) { return KDProjectPaths::getProjectListPath(kind); }
    void writePackage(const std::string& zip, const std::vector<ZipEntry>& entries) {
        ASSERT_TRUE(writeZip(scratch + "/resources/custom/" + zip, entries));
    }

    // Loads the course's list with these packages; the records' ids (-1 when the load did not finish).
    std::vector<int32_t> loadCourse(const std::vector<Settings::ContentPackage>& packages) {
        // Replaces the course's packages as a whole, so each load sees just those given and
        // nothing from an earlier call.
        manager->contents.at("course1").packages = packages;
        manager->setSelector("course1");
        bool done = false;
        std::vector<int32_t> ids;
        manager->loadProjects(
            [&](KDProjectManager::Result, const std::vector<KDProjectRef*>& records) {
                // Only the ids are copied out; the record pointers are not kept beyond the
                // callback.
                for (KDProjectRef* record : records) ids.push_back(record->id);
                done = true;
            },
            false);
        // The callback comes from a later frame, so without running frames here the list would
        // still be empty. The -1 cannot be mistaken for a project id.
        if (!runFramesUntil([&done] { return done; })) return {-1};
        return ids;
    }

    // Every file and link below the documents folder's parent that lies outside the user's folder and the
    // resources.
    std::vector<std::string> strayFiles() const {
        // The resources and the user's folder are left out because the tests put files there
        // themselves; changes inside the user's folder need a check of their own, such as
        // readTree.
        std::vector<std::string> stray;
        std::error_code error;
        namespace fs = std::filesystem;
        // With the error_code forms a file system error ends the walk instead of throwing.
        for (auto it = fs::recursive_directory_iterator(scratch, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            const std::string path = it->path().string();
            // rfind with position 0 matches only at the very start, which makes it a prefix test.
            if (path.rfind(userDirectory, 0) == 0 || path.rfind(scratch + "/resources", 0) == 0 ||
                path.rfind(scratch + "/writable", 0) == 0 || path.rfind(documents + "contents.json", 0) == 0) {
                continue;
            }
            // is_directory follows links, so a link to a folder would pass for a plain folder; the
            // second test makes it count as stray. Real folders are not reported, only what lies
            // in them.
            if (!it->is_directory(error) || it->is_symlink(error)) stray.push_back(path);
        }
        return stray;
    }
};

// The merge goes by id. The package's 1001 replaces the old entry in its place, its 1002 is added
// at the end, and its 20000007 is ignored because that id is a local project, so "Mine" stays
// instead of "Taken".
TEST_F(ProjectPackagesTest, AnInstallMergesThePackagesListIntoTheOneThereAndKeepsTheUsersEntries) {
    makeProject(20000007, "course1", documentNamed("Mine"));
    makeProject(1001, "course1", documentNamed("Old"));
    write(KDProjectPaths::getProjectDirectory(1001, "course1") + "/old.txt", "stays");
    write(listPath("course1"), R"([{"id":"1001","name":"Old"},{"id":"20000007","name":"Mine"}])");
    // Paths in the archive start with "userdata/", which stands for the user's folder on
    // installation.
    writePackage("base.zip", {{"userdata/course1.json",
                               R"([{"id":"1001","name":"New"},{"id":"20000007","name":"Taken"},{"id":"1002","name":"Two"}])"},
                              {"userdata/projects/project1001/project.json", documentNamed("New")},
                              {"userdata/projects/project1002/project.json", documentNamed("Two")}});

    EXPECT_EQ(loadCourse({packageOf(1002, "base.zip", "", "2")}), (std::vector<int32_t>{1001, 20000007, 1002}));
    EXPECT_EQ(readJson(listPath("course1")),
              nlohmann::json::parse(
                  R"([{"id":"1001","name":"New"},{"id":"20000007","name":"Mine"},{"id":"1002","name":"Two"}])"));
    EXPECT_EQ(read(KDProjectPaths::getProjectDirectory(1001, "course1") + "/project.json"), documentNamed("New"));
    EXPECT_EQ(read(KDProjectPaths::getProjectDirectory(1001, "course1") + "/old.txt"), "stays");   // installed over, not wiped
    EXPECT_EQ(read(userDirectory + "/base.version"), "2");
    EXPECT_EQ(manager->projectDatabase->findProjectById(1002).name, "Two");
    // The three are 1001, 1002 and 20000007.
    EXPECT_EQ(KDFileUtils::listDirectory(userDirectory + "/projects").size(), 3u);   // no staging folder left

    // Installed and of its version: the next load leaves it alone.
    write(KDProjectPaths::getProjectDirectory(1002, "course1") + "/project.json", documentNamed("Edited"));
    loadCourse({packageOf(1002, "base.zip", "", "2")});
    EXPECT_EQ(read(KDProjectPaths::getProjectDirectory(1002, "course1") + "/project.json"), documentNamed("Edited"));
}

// The second package's version equals its version file, so by itself it would be left as it is. It
// goes only because the base package before it is removed, and with more.zip never written it
// cannot come back in the same load.
TEST_F(ProjectPackagesTest, RemovingABasePackageRemovesItsProjectsAndTheLaterPackagesButNoLocalProject) {
    for (int32_t id : {1001, 1002, 1003}) makeProject(id, "course1", documentNamed("P" + std::to_string(id)));
    makeProject(20000007, "course1", documentNamed("Mine"));
    write(KDProjectPaths::getSnapshotPath(1001), "snapshot");
    write(listPath("course1"),
          R"([{"id":"1001","name":"P1001"},{"id":"1002","name":"P1002"},{"id":"20000007","name":"Mine"}])");
    write(userDirectory + "/more.json", R"([{"id":"1003","name":"P1003"}])");
    write(userDirectory + "/base.version", "1");
    write(userDirectory + "/more.version", "1");
    // Puts the list's projects into the database first; otherwise the later check that their rows
    // are gone would prove nothing.
    manager->syncListToDatabases("course1");

    loadCourse({packageOf(1001, "base.zip", "", "remove"), packageOf(1003, "more.zip", "more.json", "1")});
    for (int32_t id : {1001, 1002}) {
        EXPECT_FALSE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(id, "course1"))) << id;
        EXPECT_NE(manager->projectDatabase->findProjectById(id).id, id) << id;
    }
    // The snapshot is stored apart from the project's folder, so deleting the folder alone would
    // leave it behind.
    EXPECT_FALSE(KDFileUtils::isFileExist(KDProjectPaths::getSnapshotPath(1001)));
    EXPECT_FALSE(KDFileUtils::isFileExist(userDirectory + "/base.version"));
    EXPECT_FALSE(KDFileUtils::isFileExist(userDirectory + "/more.version"));   // the later package went too
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(1003, "course1")));
    // The user's own project keeps its folder and its entry.
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(20000007, "course1")));
    EXPECT_EQ(readJson(listPath("course1")), nlohmann::json::parse(R"([{"id":"20000007","name":"Mine"}])"));
}

// What is removed comes from the package's own list, more.json. Project 1001 is not in it and
// stays, though it is in the same course list.
TEST_F(ProjectPackagesTest, RemovingAPackageWithAListRemovesExactlyItsProjects) {
    for (int32_t id : {1001, 1002, 1003}) makeProject(id, "course1", documentNamed("P"));
    makeProject(20000007, "course1", documentNamed("Mine"));
    write(listPath("course1"),
          R"([{"id":"1001","name":"A"},{"id":"1002","name":"B"},{"id":"1003","name":"C"},{"id":"20000007","name":"M"}])");
    // The package's list names 20000007 too, yet the project must stay: a local id is never
    // removed with a package, even when listed.
    write(userDirectory + "/more.json", R"([{"id":"1002","name":"B"},{"id":"1003","name":"C"},{"id":"20000007","name":"M"}])");
    write(userDirectory + "/more.version", "1");
    manager->contents.at("course1").packages = {packageOf(1002, "more.zip", "more.json", "remove")};

    loadCourse({packageOf(1002, "more.zip", "more.json", "remove")});
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(1001, "course1")));
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(1002, "course1")));
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(1003, "course1")));
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(20000007, "course1")));
    EXPECT_EQ(readJson(listPath("course1")),
              nlohmann::json::parse(R"([{"id":"1001","name":"A"},{"id":"20000007","name":"M"}])"));
    EXPECT_FALSE(KDFileUtils::isFileExist(userDirectory + "/more.json"));
    EXPECT_FALSE(KDFileUtils::isFileExist(userDirectory + "/more.version"));

    // A removed package whose folder is gone only loses its version file.
    write(userDirectory + "/more.version", "1");
    loadCourse({packageOf(1002, "more.zip", "more.json", "remove")});
    EXPECT_FALSE(KDFileUtils::isFileExist(userDirectory + "/more.version"));
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(1001, "course1")));
}

// The higher number of stars wins for each project: 3 against the package's 0 stays 3, and 1
// against 2 becomes 2.
TEST_F(ProjectPackagesTest, StarsEarnedSurviveAReinstallThatResetsThem) {
    makeProject(1001, "course1", documentNamed("One", "3"));
    makeProject(1002, "course1", documentNamed("Two", "1"));
    write(listPath("course1"), R"([{"id":"1001","name":"One","star":"3"},{"id":"1002","name":"Two","star":"1"}])");
    // The stars earned have to be in the database as well as in the files before the install
    // overwrites the documents and the list.
    manager->syncListToDatabases("course1");
    writePackage("base.zip", {{"userdata/course1.json",
                               R"([{"id":"1001","name":"One","star":"0"},{"id":"1002","name":"Two","star":"2"}])"},
                              {"userdata/projects/project1001/project.json", documentNamed("One", "0")},
                              {"userdata/projects/project1002/project.json", documentNamed("Two", "2")}});

    loadCourse({packageOf(1001, "base.zip", "", "2")});
    // The star is kept in three places, the row, the document and the list entry, and the install
    // must bring all of them back to 3.
    EXPECT_EQ(manager->projectDatabase->findProjectById(1001).star, 3);
    EXPECT_EQ(manager->readProjectAttributes(1001, "course1").at("star"), "3");
    EXPECT_EQ(readJson(listPath("course1"))[0]["star"], "3");
    EXPECT_EQ(manager->projectDatabase->findProjectById(1002).star, 2);   // raised by the package, not lowered
}

// Both cases run on the same folders. That works because a failed install has to leave everything
// as it was, version file included, so the second case starts from the same state as the first.
TEST_F(ProjectPackagesTest, AHostileOrBrokenPackageInstallsNothingAndIsTriedAgain) {
    makeProject(1001, "course1", documentNamed("Old"));
    write(listPath("course1"), R"([{"id":"1001","name":"Old"}])");
    // Taken before any load, so that later a changed, added or missing file below the projects
    // folder shows up in one comparison.
    const std::map<std::string, std::string> before = readTree(userDirectory + "/projects");
    const std::string outside = scratch + "/outside";
    std::filesystem::create_directories(outside);
    struct Case {
        const char* label;
        std::vector<ZipEntry> entries;
        bool truncate;
    };
    // The first case tries one way out of the user's folder per entry: parent steps, an absolute
    // path left after the prefix, a drive letter, backslashes as separators, and a link to a
    // folder elsewhere. The second has valid paths but a damaged archive; the 4000 spaces make it
    // long enough to cut, and they are legal before a JSON document.
    const std::vector<Case> cases = {
        {"escapes",
         {{"userdata/../../../escape.txt", "x"},
          {"userdata//tmp/escape.txt", "x"},
          {"userdata/C:/escape.txt", "x"},
          {"userdata/a\\..\\..\\escape.txt", "x"},
          {"userdata/projects/link", outside, true}},
         false},
        {"truncated",
         {{"userdata/course1.json", R"([{"id":"1001","name":"New"}])"},
          {"userdata/projects/project1001/project.json", std::string(4000, ' ') + documentNamed("New")}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writePackage("base.zip", c.entries);
        if (c.truncate) {
            // A zip keeps its directory at the end, so losing the last 200 bytes damages that. The
            // bytes are read before the stream is opened, since opening with trunc empties the
            // file, and the unnamed stream is closed at the end of its statement, before the load
            // reads the archive.
            const std::string path = scratch + "/resources/custom/base.zip";
            const std::string bytes = read(path);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 200);
        }
        loadCourse({packageOf(1001, "base.zip", "", "2")});
        EXPECT_EQ(strayFiles(), std::vector<std::string>());
        // strayFiles sees only files and links outside the user's folder, so the link's target and
        // the projects folder are checked separately.
        EXPECT_TRUE(std::filesystem::is_empty(outside));
        EXPECT_EQ(readTree(userDirectory + "/projects"), before);
        EXPECT_EQ(readJson(listPath("course1")), nlohmann::json::parse(R"([{"id":"1001","name":"Old"}])"));
        EXPECT_FALSE(KDFileUtils::isFileExist(userDirectory + "/base.version"));   // so the next load tries again
    }
}

// Unlike a package install, which writes over the files that are there, this replaces the
// project's folder as a whole: mine.txt must be gone. The list gets only this project's entry,
// placed before the others.
TEST_F(ProjectPackagesTest, OneProjectInstallsFromAnArchiveWithItsListEntry) {
    const std::string archive = scratch + "/resources/custom/base.zip";
    // "project12" is also the start of "project123", so picking entries by a bare name prefix
    // would bring in the other project as well.
    writePackage("base.zip", {{"userdata/course1.json", R"([{"id":"12","name":"Twelve","star":"0"}])"},
                              {"userdata/projects/project12/project.json", documentNamed("Twelve")},
                              {"userdata/projects/project123/project.json", documentNamed("Other")}});
    const std::string twelve = makeProject(12, "course1", documentNamed("Mine twelve"));
    write(twelve + "/mine.txt", "replaced with the folder");
    write(listPath("course1"), R"([{"id":"5","name":"Five"}])");
    KDProjectRef* record = KDProjectRef::create(12);
    record->setContent(&manager->contents.at("course1"));

    // The archive is named relative to the resources here and by its full path further down; both
    // forms are accepted.
    EXPECT_TRUE(manager->installProjectArchive("custom/base.zip", record, ""));
    EXPECT_EQ(readTree(twelve), (std::map<std::string, std::string>{{"project.json", documentNamed("Twelve")}}));
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(123, "course1")));   // the prefix's own folder only
    // The ".org" name is that of a copy set aside; none may remain once the new folder is in
    // place.
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(twelve + ".org"));
    EXPECT_EQ(readJson(listPath("course1")),
              nlohmann::json::parse(R"([{"id":"12","name":"Twelve","star":"0"},{"id":"5","name":"Five"}])"));

    // An archive without the project changes nothing.
    KDProjectRef* absent = KDProjectRef::create(14);
    absent->setContent(&manager->contents.at("course1"));
    // The folder exists beforehand, so the test can see that a failed install neither empties nor
    // replaces it.
    const std::string fourteen = makeProject(14, "course1", documentNamed("Kept"));
    EXPECT_FALSE(manager->installProjectArchive(archive, absent, ""));
    EXPECT_EQ(readTree(fourteen), (std::map<std::string, std::string>{{"project.json", documentNamed("Kept")}}));
    // A missing archive and a null record are answered with false, not with a crash.
    EXPECT_FALSE(manager->installProjectArchive(scratch + "/missing.zip", record, ""));
    EXPECT_FALSE(manager->installProjectArchive(archive, nullptr, ""));
}

// An entry with the same id is replaced whole and in its place, so "extra" disappears and 7 stays
// behind 5. If the id is not in the list, the new entry goes to the front.
TEST_F(ProjectPackagesTest, AListEntryFromAnArchiveReplacesTheLocalEntryOrHeadsTheList) {
    writePackage("base.zip", {{"userdata/course1.json", R"([{"id":"7","name":"Seven","lesson":"2"}])"}});
    write(listPath("course1"), R"([{"id":"5"},{"id":"7","name":"Old","extra":"gone"}])");
    EXPECT_TRUE(manager->installListEntryFromArchive("custom/base.zip", "userdata/course1.json", "course1", 7));
    EXPECT_EQ(readJson(listPath("course1")), nlohmann::json::parse(R"([{"id":"5"},{"id":"7","name":"Seven","lesson":"2"}])"));

    write(listPath("course1"), R"([{"id":"5"}])");
    EXPECT_TRUE(manager->installListEntryFromArchive("custom/base.zip", "userdata/course1.json", "course1", 7));
    EXPECT_EQ(readJson(listPath("course1")), nlohmann::json::parse(R"([{"id":"7","name":"Seven","lesson":"2"},{"id":"5"}])"));

    // Two ways to find nothing: the archive's list has no project 8, and the archive has no
    // other.json.
    EXPECT_FALSE(manager->installListEntryFromArchive("custom/base.zip", "userdata/course1.json", "course1", 8));
    EXPECT_FALSE(manager->installListEntryFromArchive("custom/base.zip", "userdata/other.json", "course1", 7));
}

// The catalogue and the starter package the program ships: a fresh data folder installs the starter into
// the own list, and "New work" makes a work of it.
TEST_F(ProjectPackagesTest, AFreshDataFolderInstallsTheShippedStarterAndMakesANewWorkOfIt) {
    // Points the resources at the source tree, so the test reads the real catalogue and archive
    // instead of ones made in the scratch folder.
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
    // The order matters. The catalogue file in the documents folder goes first so that nothing of
    // it is loaded, the old Settings instance is dropped, and the folder is set before getInstance
    // makes a new one. The manager holds contents of its own and has to reload them last.
    KDFileUtils::removePath(documents + "contents.json");
    Settings::destroyInstance();
    Settings::setDocumentsDirectory(documents);
    Settings::getInstance()->loadContents();
    manager->reloadContents();
    const Settings::Content& own = manager->getContent("projects");
    // An ASSERT, since the next lines index the first package.
    ASSERT_EQ(own.packages.size(), 1u);
    EXPECT_EQ(own.packages[0].id, 10000300);
    EXPECT_EQ(own.packages[0].zip, "custom/starter.zip");

    manager->setSelector("projects");
    std::vector<int32_t> listed;
    bool done = false;
    manager->loadProjects(
        [&](KDProjectManager::Result, const std::vector<KDProjectRef*>& records) {
            for (KDProjectRef* record : records) listed.push_back(record->id);
            done = true;
        },
        false);
    ASSERT_TRUE(runFramesUntil([&done] { return done; }));
    EXPECT_EQ(listed, std::vector<int32_t>{10000300});
    EXPECT_EQ(read(userDirectory + "/starter.version"), "1");

    // Found while another list is current, the starter keeps its own list's content: a work made of it
    // is a new work of one's own.
    manager->setSelector("course_first_steps");
    KDProjectRef* found = manager->findProjectRef(10000300);
    ASSERT_NE(found, nullptr);
    ASSERT_NE(found->content, nullptr);
    // The current list is the course here, so a record that simply took the current content would
    // show its name instead of "projects".
    EXPECT_EQ(found->content->name, "projects");
    manager->setSelector("projects");

    KDProjectRef* starter = manager->findProjectRef(10000300);
    ASSERT_NE(starter, nullptr);
    KDProjectRef* made = nullptr;
    manager->copyProject(starter, "", [&made](KDProjectManager::Result result, const std::string&, KDProjectRef* work) {
        // The work is retained because it is used long after the callback returns; the release at
        // the end of the test balances this. On failure the pointer stays null and the wait below
        // fails the test.
        if (result == KDProjectManager::Success && work) (made = work)->retain();
    });
    ASSERT_TRUE(runFramesUntil([&made] { return made != nullptr; }));
    EXPECT_TRUE(KDProjectManager::isLocalProjectId(made->id));
    EXPECT_EQ(made->getName(), KDProjectManager::makeDefaultProjectName(made->id));
    const std::string work = KDProjectPaths::getProjectDirectory(made->id, "projects");
    // Files from nested folders are included, which shows that the starter was copied with its
    // subfolders and not just its document.
    for (const char* file : {"project.json", "thumbnail.png", "backgrounds/10000301.png", "characters/10000302/image.png"}) {
        EXPECT_TRUE(KDFileUtils::isFileExist(work + "/" + file)) << file;
    }
    EXPECT_EQ(manager->readProjectAttributes(made->id, "projects").at("name"), made->getName());
    // A new work heads the own list, before the starter it was made from.
    EXPECT_EQ(readJson(listPath("projects"))[0]["id"], std::to_string(made->id));
    made->release();
}

}  // namespace
