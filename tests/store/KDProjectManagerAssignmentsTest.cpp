/*
 * Checks how the assignments held by the user become local projects, get refreshed by a later sync
 * and are deleted. The set-up provides two kinds of source, a shared work already on disk and a
 * lesson packed in a zip, and four assignments, of which two have a source that can be found. A
 * test selects a content list first, because syncing depends on it, and then calls sync(), which
 * runs the task to its end and returns the reported records as strings. The outcome is read back
 * from the list file, the project folders and the database, which have to agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "foundation/Settings.h"
#include "platform/PlatformFunctions.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "StoreFixture.h"
#include "support/ZipFixtures.h"

using Result = KDProjectManager::Result;

namespace {

// Ids of the source projects. A sync gives each copy a local id of its own and reports these as
// originalProjectId.
constexpr int32_t kWorkId = 30000005;
constexpr int32_t kLessonId = 10000301;

// The description and submission id are derived from the arguments, so "Draw a cat" gets "About
// Draw a cat", which a test later looks for in the copied project.json.
KDUser::Assignment assignment(const std::string& id, const std::string& title, int32_t projectId,
                              const std::string& selector, const std::string& state = "CREATED") {
    KDUser::Assignment made;
    made.id = id;
    made.title = title;
    made.description = "About " + title;
    made.projectId = projectId;
    made.selector = selector;
    made.submissionId = "s-" + id;
    made.submissionState = state;
    return made;
}

class AssignmentProjectsTest : public store_test::StoreTaskFixture {
protected:
    void SetUp() override {
        StoreTaskFixture::SetUp();
        // Packages are unpacked below this directory. The setting outlives the test, which is why
        // TearDown() clears it.
        PlatformFunctions::setCachesDirectory(scratch + "/caches/");
        Settings* settings = Settings::getInstance();
        settings->useCloud = 1;
        settings->classroomUrl = "https://classroom.example";
        settings->loadContents();
        manager->reloadContents();
        // The course ships its lesson project in a package.
        KDFileUtils::createDirectory(scratch + "/resources/custom");
        // The names have to fit together: the JSON file is the one the package names below, and
        // the id in it and in the folder name is kLessonId.
        ASSERT_TRUE(store_test::writeZip(
            scratch + "/resources/custom/course.zip",
            {{"userdata/course1.json", R"({"projects":[{"id":"10000301","name":{"en":"Lesson"}}]})"},
             {"userdata/projects/project10000301/project.json", R"({"attributes":{"name":"Lesson"},"characters":[]})"}}));
        Settings::ContentPackage package;
        package.id = kLessonId;
        package.zip = "custom/course.zip";
        package.json = "course1.json";
        // at() does not create an entry, so the contents must have been loaded before the package
        // can be attached to course1.
        manager->contents.at("course1").packages = {package};

        const std::string work = makeProject(kWorkId, "works", R"({"attributes":{"name":"Cat"},"characters":[]})");
        // A file besides project.json, by which a test can tell that the whole folder was copied.
        write(KDProjectPaths::getThumbnailPath(work), "cat picture");

        user = app->getCurrentUser();
        user->classroomId = "c1";
        user->classroomUpdatedAt = 1700000000;
        // The classroom's row starts without an update stamp, so a stamp found there later was put
        // there by a sync.
        manager->projectDatabase->insertClassroom({"c1", "Class 3", ""});
        // One assignment for each case: a work on disk, a lesson from the package, a selector that
        // matches no content, and a work id with no project behind it.
        user->assignments = {assignment("a1", "Draw a cat", kWorkId, "works"),
                             assignment("a2", "First lesson", kLessonId, "course1", "TURNED_IN"),
                             assignment("a3", "Nowhere", kLessonId, "no-such-content"),
                             assignment("a4", "Missing work", 30000099, "works")};
    }
    void TearDown() override {
        PlatformFunctions::setCachesDirectory("");
        StoreTaskFixture::TearDown();
    }

    struct Synced {
        bool called = false;
        // Starts as Error so that a callback that never ran cannot pass for a success.
        Result result = KDProjectManager::Error;
        std::vector<std::string> ids;   // assignment id ":" local id ":" state ":" original id
    };
    // The callback writes into a local variable, so finishTasks() has to run it before this
    // returns. The records are turned into strings inside the callback, and no pointer to them is
    // kept afterwards.
    Synced sync() {
        Synced synced;
        manager->syncAssignmentProjects([&synced](Result result, const std::vector<KDProjectRef*>& records) {
            synced.called = true;
            synced.result = result;
            for (KDProjectRef* record : records) {
                synced.ids.push_back(record->assignmentId + ":" + std::to_string(record->id) + ":" +
                                     record->submissionState + ":" + std::to_string(record->originalProjectId));
            }
        });
        finishTasks();
        return synced;
    }
    // Keeps the order of the list file, which the tests compare as well as the content.
    std::vector<std::string> listedAssignments() {
        std::vector<std::string> ids;
        const nlohmann::json list = readJson(KDProjectPaths::getProjectListPath("assignments"));
        for (const nlohmann::json& entry : KDProjectDatabase::getProjectsArray(list)) {
            ids.push_back(entry.value("assignmentId", "") + "=" + entry.value("submissionState", ""));
        }
        return ids;
    }
    std::string folderOf(int32_t id) { return KDProjectPaths::getProjectDirectory(id, "assignments"); }

    KDUser* user = nullptr;
};

// The selector is checked before anything is stored: the lookup still gives -1, meaning no link,
// and the classroom's stamp is still 0.
TEST_F(AssignmentProjectsTest, SyncingOutsideTheAssignmentsListAnswersAtOnceAndChangesNothing) {
    manager->setSelector("projects");
    const Synced synced = sync();
    EXPECT_TRUE(synced.called);
    EXPECT_EQ(synced.result, KDProjectManager::InvalidParameters);
    EXPECT_TRUE(synced.ids.empty());
    EXPECT_EQ(manager->projectDatabase->findProjectIdByAssignmentId("a1"), -1);
    EXPECT_EQ(manager->projectDatabase->getClassroomUpdatedAt("c1"), 0);
}

TEST_F(AssignmentProjectsTest, EachAssignmentBecomesAProjectFromItsWorkOrPackageAndTheRestAreSkipped) {
    manager->setSelector("assignments");
    const Synced synced = sync();
    ASSERT_EQ(synced.result, KDProjectManager::Success);
    // The two assignments without a source are left out of the reported records, but they do not
    // turn the result into a failure.
    ASSERT_EQ(synced.ids.size(), 2u);
    const int32_t cat = manager->projectDatabase->findProjectIdByAssignmentId("a1");
    const int32_t lesson = manager->projectDatabase->findProjectIdByAssignmentId("a2");
    ASSERT_TRUE(KDProjectManager::isLocalProjectId(cat));
    ASSERT_TRUE(KDProjectManager::isLocalProjectId(lesson));
    EXPECT_NE(cat, lesson);
    // Records are reported in the order of the user's assignments, each with its new local id and,
    // last, the id of its source.
    EXPECT_EQ(synced.ids[0], "a1:" + std::to_string(cat) + ":CREATED:30000005");
    EXPECT_EQ(synced.ids[1], "a2:" + std::to_string(lesson) + ":TURNED_IN:10000301");
    // Neither an unknown content nor a work that never arrived makes a project or a link row.
    EXPECT_EQ(manager->projectDatabase->findProjectIdByAssignmentId("a3"), -1);
    EXPECT_EQ(manager->projectDatabase->findProjectIdByAssignmentId("a4"), -1);

    // The shared work's folder copied whole, the lesson moved out of the working folder.
    EXPECT_EQ(read(KDProjectPaths::getThumbnailPath(folderOf(cat))), "cat picture");
    EXPECT_EQ(readJson(folderOf(lesson) + "/project.json")["attributes"]["name"], "Lesson");
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(scratch + "/caches/assignments/projects/project10000301"));
    for (const auto& [id, folder] : {std::pair<std::string, int32_t>{"a1", cat}, {"a2", lesson}}) {
        EXPECT_EQ(read(KDProjectPaths::getAssignmentJsonPath(folderOf(folder))), R"({"id":")" + id + R"("})");
    }
    // The description comes from the assignment, as the source project has none.
    EXPECT_EQ(readJson(folderOf(cat) + "/project.json")["attributes"]["description"], "About Draw a cat");
    // Each record heads the list as it is stored: the list holds them in reverse.
    EXPECT_EQ(listedAssignments(), (std::vector<std::string>{"a2=TURNED_IN", "a1=CREATED"}));
    // The stamp is stored even though two assignments were skipped.
    EXPECT_EQ(manager->projectDatabase->getClassroomUpdatedAt("c1"), 1700000000);
}

// A project already linked to the assignment is reused with its id and folder, and only the
// submission data is brought up to date.
TEST_F(AssignmentProjectsTest, ASecondSyncKeepsTheWorkAndRefreshesTheSubmission) {
    manager->setSelector("assignments");
    sync();
    const int32_t cat = manager->projectDatabase->findProjectIdByAssignmentId("a1");
    // Stands for the pupil's own work. The source has no characters, so copying it again would
    // lose this one.
    write(folderOf(cat) + "/project.json", R"({"attributes":{"name":"My cat"},"characters":[{"name":"cat"}]})");
    user->assignments[0].submissionState = "TURNED_IN";
    user->classroomUpdatedAt = 1700000500;

    const Synced again = sync();
    ASSERT_EQ(again.ids.size(), 2u);
    EXPECT_EQ(again.ids[0], "a1:" + std::to_string(cat) + ":TURNED_IN:30000005");
    EXPECT_EQ(readJson(folderOf(cat) + "/project.json")["characters"][0]["name"], "cat");
    // The entries keep their places and are not doubled. Only the state of a1 differs from the
    // first sync.
    EXPECT_EQ(listedAssignments(), (std::vector<std::string>{"a2=TURNED_IN", "a1=TURNED_IN"}));
    EXPECT_EQ(manager->projectDatabase->getClassroomUpdatedAt("c1"), 1700000500);
}

TEST_F(AssignmentProjectsTest, DeletingRemovesTheProjectsAndASyncMakesThemAgainFromTheirSources) {
    manager->setSelector("assignments");
    sync();
    const int32_t cat = manager->projectDatabase->findProjectIdByAssignmentId("a1");
    write(folderOf(cat) + "/project.json", R"({"attributes":{"name":"Changed"},"characters":[]})");
    // Deleting also empties the user's assignments, so a copy is needed to sync them again.
    const std::vector<KDUser::Assignment> assignments = user->assignments;

    bool deleted = false;
    manager->deleteAssignmentProjects([&deleted](Result result) { deleted = result == KDProjectManager::Success; });
    finishTasks();
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(user->assignments.empty());
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(folderOf(cat)));
    EXPECT_EQ(manager->projectDatabase->findProjectIdByAssignmentId("a1"), -1);
    // An id of 0 means that no row was found.
    EXPECT_EQ(manager->projectDatabase->findProjectById(cat).id, 0);
    EXPECT_FALSE(KDFileUtils::isFileExist(KDProjectPaths::getProjectListPath("assignments")));

    user->assignments = assignments;
    const Synced again = sync();
    ASSERT_EQ(again.ids.size(), 2u);
    // The id is looked up again because the remade project need not have the old one. Its name is
    // "Cat" from the source and not "Changed", which shows that nothing of the deleted folder was
    // reused.
    const int32_t remade = manager->projectDatabase->findProjectIdByAssignmentId("a1");
    EXPECT_EQ(readJson(folderOf(remade) + "/project.json")["attributes"]["name"], "Cat");
}

}  // namespace
