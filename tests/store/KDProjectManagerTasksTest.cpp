// The project manager's tasks on the worker queue: deleting, copying and copying files, each completed on
// the main thread, and many mixed tasks at once.
#include "store/KDProjectManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "StoreFixture.h"
#include "foundation/KDGlobals.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDProjectTaskQueue.h"
#include "support/ZipFixtures.h"

namespace {

using store_test::readTree;
using store_test::writeZip;

// Fixture for tasks that work on folder, list file and database row together. addProject() makes a
// project known in all three places, recordOf() gives the record to pass to the manager, and each
// test then steps frames until its callback has been heard.
class ProjectTasksTest : public store_test::StoreTaskFixture {
protected:
    std::string listPath(const std::string& kind) { return KDProjectPaths::getProjectListPath(kind); }

    // A project in the list: folder with a document, entry and row.
    void addProject(int32_t id, const std::string& kind, const std::string& name) {
        // The name is put into the JSON text as it is, so it must not contain quotes or
        // backslashes. The list entry is written before the sync, because the rows are made from
        // the list.
        makeProject(id, kind, R"({"attributes":{"name":")" + name + R"("},"characters":[]})");
        manager->prependListEntry(id, kind, [&name](nlohmann::json& entry) { entry["name"] = name; });
        manager->syncListToDatabases(kind);
    }

    KDProjectRef* recordOf(int32_t id, const std::string& kind) {
        KDProjectRef* record = KDProjectRef::create(id, "r");
        auto content = manager->contents.find(kind);
        if (content != manager->contents.end()) record->setContent(&content->second);
        return record;
    }

    // Taken when gtest constructs the fixture, on the thread that also runs the test body and its
    // frames; completions are compared with it.
    std::thread::id mainThread = std::this_thread::get_id();
};

TEST_F(ProjectTasksTest, DeletingRemovesTheRowsTheEntryTheFolderAndTheSnapshot) {
    addProject(1001, "course1", "One");
    addProject(1002, "course1", "Two");
    makeProject(1003, "course1");   // in no list
    // Written directly and not saved through the manager, as only the removal of the file matters
    // here.
    write(KDProjectPaths::getSnapshotPath(1001), "snapshot");
    write(KDProjectPaths::getSnapshotPath(1003), "snapshot");

    std::vector<int> heard;
    bool onMain = true;
    auto collect = [&](KDProjectManager::Result result) {
        onMain = onMain && std::this_thread::get_id() == mainThread;
        heard.push_back(result);
    };
    EXPECT_TRUE(manager->deleteProject(recordOf(1001, "course1"), collect));
    // Starting a second delete ends the first one's completion as canceled, but not its work:
    // project 1001 is still expected to be gone in the checks below.
    EXPECT_TRUE(manager->deleteProject(recordOf(1003, "course1"), collect));
    EXPECT_EQ(heard, std::vector<int>{KDProjectManager::Canceled});   // the first call, at once
    ASSERT_TRUE(runFramesUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (std::vector<int>{KDProjectManager::Canceled, KDProjectManager::Success}));
    EXPECT_TRUE(onMain);

    for (int32_t id : {1001, 1003}) {
        EXPECT_FALSE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(id, "course1"))) << id;
        EXPECT_FALSE(KDFileUtils::isFileExist(KDProjectPaths::getSnapshotPath(id))) << id;
        // A row that does not exist is told by the id of what comes back, which then differs from
        // the one looked for.
        EXPECT_NE(manager->projectDatabase->findProjectById(id).id, id) << id;
    }
    EXPECT_EQ(readJson(listPath("course1")), nlohmann::json::parse(R"([{"id":"1002","name":"Two"}])"));
    EXPECT_EQ(manager->projectDatabase->findProjectById(1002).name, "Two");

    // The last entry leaves an empty list, not a missing file.
    heard.clear();
    // The results heard so far were cleared just above, since the wait below counts entries from
    // the start.
    manager->deleteProject(recordOf(1002, "course1"), collect);
    ASSERT_TRUE(runFramesUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(read(listPath("course1")), "[]");
}

TEST_F(ProjectTasksTest, DeletingLeavesAListThatDoesNotParseAsItWasAndSaysItFailed) {
    makeProject(1001, "course1");
    // The closing brace and bracket are missing, so the list cannot be parsed and the entry cannot
    // be taken out. Writing a new list instead would lose whatever else it held.
    write(listPath("course1"), "[{\"id\":\"1001\"");
    // The value -1 means not heard yet; the wait below ends once the callback has stored a result.
    int result = -1;
    manager->deleteProject(recordOf(1001, "course1"), [&result](KDProjectManager::Result r) { result = r; });
    ASSERT_TRUE(runFramesUntil([&] { return result != -1; }));
    EXPECT_EQ(result, KDProjectManager::Error);   // the entry is still listed
    // The error does not undo or prevent the rest: the folder is deleted even though the list
    // could not be changed.
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(1001, "course1")));
    EXPECT_EQ(read(listPath("course1")), "[{\"id\":\"1001\"");
}

TEST_F(ProjectTasksTest, ACopyTakesTheShownDocumentUnlocksItAndHeadsTheOwnList) {
    // With Japanese as the language, project-ja.json is the document shown for this project,
    // beside the plain project.json.
    setInterfaceLanguage(languageCodeJapanese);
    const std::string source = makeProject(
        1001, "course1",
        R"({"attributes":{"name":"Base","lock":"1","canScrap":"1","disableShare":"1","start_at":"50"},"characters":[]})");
    write(source + "/project-ja.json",
          R"({"attributes":{"name":"Kihon","lock":"1","canScrap":"1","disableShare":"1","start_at":"50"},"characters":[]})");
    write(source + "/project_backup.json", "{}");
    write(source + "/project_original.json", "{}");
    write(source + "/characters/5/image.png", "png");
    KDProjectRef* from = recordOf(1001, "course1");
    // These flags are set on the record alone, while disableShare and start_at stand only in the
    // document. The checks below thus show that a copy's record draws on both sources.
    from->disableAllowRemix = true;
    from->allowPeel = true;

    struct Heard {
        int result = -1;
        KDProjectRef* record = nullptr;
        bool onMain = false;
    } heard;
    ASSERT_TRUE(manager->copyProject(from, "", [&](KDProjectManager::Result r, const std::string&, KDProjectRef* made) {
        heard.result = r;
        heard.onMain = std::this_thread::get_id() == mainThread;
        heard.record = made;
        // The record is used after the callback has returned, so it is retained here and released
        // at the end of the test.
        if (made) made->retain();
    }));
    ASSERT_TRUE(runFramesUntil([&] { return heard.result != -1; }));
    EXPECT_TRUE(heard.onMain);
    ASSERT_EQ(heard.result, KDProjectManager::Success);
    ASSERT_NE(heard.record, nullptr);
    const int32_t id = heard.record->id;
    EXPECT_TRUE(KDProjectManager::isLocalProjectId(id));
    EXPECT_EQ(heard.record->getSelectorName(), "projects");
    EXPECT_EQ(heard.record->originalProjectId, 1001);
    EXPECT_TRUE(heard.record->disableAllowRemix);
    EXPECT_TRUE(heard.record->disableShare);   // from the copy's attributes
    EXPECT_TRUE(heard.record->allowPeel);
    EXPECT_EQ(heard.record->startAt, 50);
    // An empty name was passed, so the copy is named after its new id. Record, document and
    // database row must all carry that same name.
    const std::string name = KDProjectManager::makeDefaultProjectName(id);
    EXPECT_EQ(heard.record->getName(), name);

    const std::string copy = KDProjectPaths::getProjectDirectory(id, "projects");
    std::vector<std::string> documents;
    for (const std::string& file : KDFileUtils::listDirectory(copy)) {
        // rfind with position 0 only tests for a match at the very start, so this picks the names
        // beginning with "project".
        if (file.rfind("project", 0) == 0) documents.push_back(file);
    }
    // The Japanese document has become the copy's only project.json; the backup and the original
    // of the source do not come along.
    EXPECT_EQ(documents, std::vector<std::string>{"project.json"});
    const nlohmann::json attributes = readJson(copy + "/project.json")["attributes"];
    EXPECT_EQ(attributes["name"], name);
    EXPECT_EQ(attributes["lock"], "0");
    EXPECT_EQ(attributes["canScrap"], "0");
    EXPECT_EQ(read(copy + "/characters/5/image.png"), "png");
    // Index 0, because a new copy goes to the head of the list.
    EXPECT_EQ(readJson(listPath("projects"))[0]["id"], std::to_string(id));
    EXPECT_EQ(manager->projectDatabase->findProjectById(id).name, name);
    heard.record->release();
}

TEST_F(ProjectTasksTest, ACopyKeepsTheOriginOfSharedWorksAndLessons) {
    struct Case {
        int32_t origin;
        int32_t expected;
        const char* keptDocument;   // "" none
    };
    // Origins 30000005, 10000305 and 10000301 are handed on to the copy. With 20000003, an own
    // work, or with 0, the copy names the project it was made from, 1001. The source folder gets
    // only a project.json here, so a kept document is one that the copying itself has made.
    for (const Case& c : {Case{30000005, 30000005, "project_original.json"}, Case{10000305, 10000305, ""},
                          Case{10000301, 10000301, "project_backup.json"}, Case{20000003, 1001, ""},
                          Case{0, 1001, ""}}) {
        SCOPED_TRACE(c.origin);
        makeProject(1001, "course1", R"({"attributes":{"name":"Base"},"characters":[]})");
        KDProjectRef* from = recordOf(1001, "course1");
        from->originalProjectId = c.origin;
        int32_t origin = -1;
        std::string folder;
        manager->copyProject(from, "Named", [&](KDProjectManager::Result, const std::string&, KDProjectRef* made) {
            // The value -2 stands for a completion without a record. It ends the wait and then
            // fails the comparison, so a failed copy is not mistaken for one that never answered.
            origin = made ? made->originalProjectId : -2;
            // The record is not retained in this test, so whatever is needed from it is taken
            // inside the callback.
            if (made) folder = KDProjectPaths::getProjectDirectory(made->id, "projects");
        });
        ASSERT_TRUE(runFramesUntil([&] { return origin != -1; }));
        EXPECT_EQ(origin, c.expected);
        for (const char* document : {"project_original.json", "project_backup.json"}) {
            // Checks both directions: the named document must exist and the other must not, and
            // with "" neither may.
            EXPECT_EQ(KDFileUtils::isFileExist(folder + "/" + document), std::string(document) == c.keptDocument)
                << document;
        }
    }
}

TEST_F(ProjectTasksTest, ACopyWithoutAFreeIdAnswersAtOnceAndCopiesNothing) {
    // An id that cannot be recorded is not handed out.
    KDDatabase::exec("test", manager->projectDatabase->db, "DROP TABLE sequences", nullptr, nullptr);
    makeProject(1001, "course1", "{}");
    int result = -1;
    // Starts as true so that only a callback which really ran, and came without a record, can make
    // it false.
    bool taken = true;
    EXPECT_FALSE(manager->copyProject(recordOf(1001, "course1"), "",
                                      [&](KDProjectManager::Result r, const std::string&, KDProjectRef* made) {
                                          result = r;
                                          taken = made != nullptr;
                                      }));
    // Read without stepping a frame, so the answer must have come before copyProject() returned.
    EXPECT_EQ(result, KDProjectManager::NotFound);
    EXPECT_FALSE(taken);
    // If a copy had been queued after all, it would run here and leave a list file for the next
    // check to find.
    finishTasks();
    EXPECT_FALSE(KDFileUtils::isFileExist(listPath("projects")));
}

TEST_F(ProjectTasksTest, CopyingFilesOverwritesTheTargetsFilesAndLeavesItsOthersAndTheStamps) {
    const std::string source = makeProject(30000001, "works", R"({"v":"new"})");
    write(source + "/characters/2/image.png", "new picture");
    // These two stamp files describe the download of the source. They are absent from the expected
    // target tree below.
    write(source + "/project.json.time", "9");
    write(source + "/thumbnail.png.lastModified", "yesterday");
    // The target has one file in common with the source, project.json, and one of its own,
    // characters/9, to tell overwriting from replacing the whole folder.
    const std::string target = makeProject(20000001, "projects", R"({"v":"old"})");
    write(target + "/characters/9/image.png", "mine");
    int result = -1;
    manager->copyProjectFiles(30000001, "works", 20000001, "projects", [&](KDProjectManager::Result r) { result = r; });
    ASSERT_TRUE(runFramesUntil([&] { return result != -1; }));
    EXPECT_EQ(result, KDProjectManager::Success);
    EXPECT_EQ(readTree(target), (std::map<std::string, std::string>{{"characters/2/image.png", "new picture"},
                                                                     {"characters/9/image.png", "mine"},
                                                                     {"project.json", R"({"v":"new"})"}}));
}

// Many tasks of every kind started in a burst, their completions interleaved with frames: each call hears
// once, on the main thread; the own list's entries have their rows and folders at the end, and the
// content reset that came last left the package installed.
TEST_F(ProjectTasksTest, TwoHundredMixedTasksEachCompleteOnceOnTheMainThread) {
    // A reference, because the loop below changes the package's version in the manager's own
    // contents while tasks are running.
    Settings::Content& course = manager->contents.at("course1");
    Settings::ContentPackage package;
    package.id = 1001;
    package.zip = "custom/course1.zip";
    package.version = "1";
    course.packages = {package};
    KDFileUtils::createDirectory(scratch + "/resources/custom");
    ASSERT_TRUE(writeZip(scratch + "/resources/custom/course1.zip",
                         {{"userdata/course1.json", R"([{"id":"1001","name":"One"}])"},
                          {"userdata/projects/project1001/project.json", R"({"attributes":{"name":"One"},"characters":[]})"}}));
    for (int32_t id = 20000001; id <= 20000020; ++id) addProject(id, "projects", "Work" + std::to_string(id));

    int calls = 0;
    int completions = 0;
    bool onMain = true;
    auto heard = [&] {
        ++completions;
        onMain = onMain && std::this_thread::get_id() == mainThread;
    };
    auto onResult = [&](KDProjectManager::Result) { heard(); };
    auto onCopy = [&](KDProjectManager::Result, const std::string&, KDProjectRef*) { heard(); };
    auto onList = [&](KDProjectManager::Result, const std::vector<KDProjectRef*>&) { heard(); };
    // 200 tasks make 40 of each of the five kinds. As 20 is a multiple of 5, each kind keeps to
    // four ids: copies read 20000001, 06, 11 and 16, and deletes hit 20000002, 07, 12 and 17.
    for (int task = 0; task < 200; ++task) {
        const int32_t own = 20000001 + task % 20;
        switch (task % 5) {
            case 0:
                manager->setSelector("projects");
                manager->copyProject(recordOf(own, "projects"), "", onCopy);
                break;
            case 1:
                manager->deleteProject(recordOf(own, "projects"), onResult);
                break;
            case 2:
                // The target is seven places after the source: task 2 copies from 20000003 into
                // 20000010. The targets come out as 20000005, 10, 15 and 20, none of which is
                // among the deleted ids, so no file copy brings back the folder of a deleted
                // project.
                manager->copyProjectFiles(own, "projects", 20000001 + (task + 7) % 20, "projects", onResult);
                break;
            case 3:
                // Chosen anew before every load, because the copy tasks switch the selector to
                // "projects" in between.
                manager->setSelector("course1");
                // Every other load removes the package, the next one installs it again.
                course.packages[0].version = task % 10 == 3 ? "remove" : "1";
                manager->loadProjects(onList, false);
                break;
            case 4:
                manager->setSelector("course1");
                // Task 199 is of this kind and so comes last. The last load before it, task 198,
                // has set the version back to "1", which is why the package is expected to be
                // installed at the end.
                manager->restoreContent(onResult);
                break;
        }
        // Counted whatever the call returned: a task that is refused or canceled owes its caller a
        // completion too.
        ++calls;
        // A frame runs at tasks 0, 7, 14 and so on. Seven shares no factor with five, so the
        // frames fall after a different kind of task each time.
        if (task % 7 == 0) engine::HeadlessDirector::stepFrames(1);
    }
    ASSERT_TRUE(runFramesUntil([&] { return completions == calls; }));
    finishTasks();
    // Compared again once the queue is empty, since the wait above stops at the first moment of
    // equality and would miss a completion that came twice.
    EXPECT_EQ(completions, calls);
    EXPECT_TRUE(onMain);

    // The own list, its rows and its folders agree.
    const nlohmann::json list = readJson(listPath("projects"));
    ASSERT_TRUE(list.is_array());
    // Checked from the list outwards: every entry needs its folder and its row. Which works are
    // left is not laid down here, as that is not what this test is about.
    for (const nlohmann::json& entry : list) {
        const int32_t id = std::stoi(entry["id"].get<std::string>());
        EXPECT_TRUE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(id, "projects"))) << id;
        EXPECT_EQ(manager->projectDatabase->findProjectById(id).id, id) << id;
    }
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(1001, "course1")));
    EXPECT_EQ(readJson(listPath("course1")), nlohmann::json::parse(R"([{"id":"1001","name":"One"}])"));
}

}  // namespace
