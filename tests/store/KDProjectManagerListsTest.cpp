// The project manager's list loads: which entries become records and which leave the list file, how an
// entry's fields fill a record by id range, the query values a list file carries, the completions of
// replaced and concurrent loads, the packages a load installs and the download stamps.
#include "store/KDProjectManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "StoreFixture.h"
#include "foundation/KDGlobals.h"
#include "foundation/Settings.h"
#include "services/KDUser.h"
#include "services/KDUserBlockReportManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"

namespace {

using Fields = std::map<std::string, std::string>;

// Copies the record into text while it is at hand, so that tests can compare it after the load is
// over. Flags become "1" or "0" and numbers their decimal form.
Fields describe(KDProjectRef* record) {
    auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
    return {
        {"id", std::to_string(record->id)},
        {"name", record->getName()},
        {"names", serializeJson(record->getLocalizedNames())},
        {"selector", record->getSelectorName()},
        {"originalProjectId", std::to_string(record->originalProjectId)},
        {"sharedProjectId", std::to_string(record->sharedProjectId)},
        {"star", std::to_string(record->star)},
        {"lesson", std::to_string(record->lesson)},
        {"editable", flag(record->editable)},
        {"hasMineContent", flag(record->hasMineContent)},
        {"restorable", flag(record->restorable)},
        {"hasSaveData", flag(record->hasSaveData)},
        {"author", record->author},
        {"reportToken", record->reportToken},
        {"view", std::to_string(record->view)},
        {"index", std::to_string(record->index)},
        {"liked", flag(record->liked)},
        {"lock", flag(record->lock)},
        {"startAt", std::to_string(record->startAt)},
        {"endAt", std::to_string(record->endAt)},
        {"disableAllowRemix", flag(record->disableAllowRemix)},
        {"recommended", flag(record->recommended)},
        {"allowRemix", flag(record->allowRemix)},
        {"disableShare", flag(record->disableShare)},
        {"reviewStatus", std::to_string(record->reviewStatus)},
        {"reviewReason", std::to_string(record->reviewReason)},
        {"allowPeel", flag(record->allowPeel)},
        {"hasTeacherEdited", flag(record->hasTeacherEdited)},
        {"projectToken", record->projectToken},
        {"collaboration", flag(record->collaboration)},
        {"submissionState", record->submissionState},
        {"badge", record->badge},
    };
}

// Each "key=value" of the ";"-separated expectations holds in the fields.
void expectFields(const Fields& fields, const std::string& expected, const std::string& label) {
    // Items are split at semicolons and then at their first equals sign, so a value may contain
    // "=" but not ";". For example "name=Two;lock=0" checks two fields and leaves the rest alone.
    // A failed assertion here ends this helper, not the calling test.
    std::stringstream items(expected);
    std::string item;
    while (std::getline(items, item, ';')) {
        const size_t equals = item.find('=');
        ASSERT_NE(equals, std::string::npos) << item;
        const std::string key = item.substr(0, equals);
        // A key that describe does not produce fails the check, so a misspelt expectation cannot
        // pass unnoticed.
        ASSERT_EQ(fields.count(key), 1u) << key;
        EXPECT_EQ(fields.at(key), item.substr(equals + 1)) << label << ": " << key;
    }
}

class ProjectListsTest : public store_test::StoreTaskFixture {
protected:
    // The result starts as Success and so means something only once calls is above zero. The count
    // also exposes a completion that runs twice.
    struct Delivery {
        int calls = 0;
        KDProjectManager::Result result = KDProjectManager::Success;
        std::vector<Fields> records;
    };

    std::string listPath(const std::string& name) { return userDirectory + "/" + name + ".json"; }

    // The completion refers to the caller's delivery, which must outlive the load, even one that
    // is replaced or finishes some frames later. Records are described inside the call and their
    // pointers are not kept.
    KDProjectManager::ListCompletion collect(Delivery& delivery) {
        return [&delivery](KDProjectManager::Result result, const std::vector<KDProjectRef*>& records) {
            ++delivery.calls;
            delivery.result = result;
            delivery.records.clear();
            for (KDProjectRef* record : records) delivery.records.push_back(describe(record));
        };
    }

    // The list of the content read from its file, as a page asks for it.
    Delivery parse(const std::string& selector) {
        manager->setSelector(selector);
        Delivery delivery;
        // With true as the second argument the list is read and delivered before the call returns,
        // so one call can be expected at once. With false the delivery waits for a later frame.
        EXPECT_TRUE(manager->loadProjects(collect(delivery), true));
        EXPECT_EQ(delivery.calls, 1);
        return delivery;
    }

    void blockAuthor(const std::string& token) {
        KDUserBlockReportManager* blocked = app->getCurrentUser()->getUserBlockReportManager();
        ASSERT_NE(blocked, nullptr);
        blocked->blockUser(token, "someone");
    }
};

}  // namespace

// ---- which entries are shown and which leave the file

TEST_F(ProjectListsTest, EntriesAreShownKeptOrDroppedByTheirValidityFolderRangeAndFilters) {
    blockAuthor("tok-blocked");
    // Shown and stays are separate answers. A hidden entry or one by a blocked author is not shown
    // but stays in the file, while a broken entry or one without its folder leaves both.
    struct Case {
        const char* label;
        const char* selector;
        const char* entry;
        int32_t folder;   // the project folder made for the case, 0 for none
        bool shown;
        bool stays;       // still in the file afterwards
    };
    // The id range matters as well: 30000001 is dropped from the user's own list although its
    // folder exists, and the same entry is accepted in the list of works.
    const Case cases[] = {
        {"valid", "projects", R"({"id":"20000001","name":"A"})", 20000001, true, true},
        {"numeric id", "projects", R"({"id":20000001,"name":"A"})", 20000001, true, true},
        {"numeric name", "projects", R"({"id":"20000001","name":7})", 20000001, true, true},
        {"no name", "projects", R"({"id":"20000001"})", 20000001, false, false},
        {"name array", "projects", R"({"id":"20000001","name":["A"]})", 20000001, false, false},
        {"id object", "projects", R"({"id":{"v":"1"},"name":"A"})", 20000001, false, false},
        {"no object", "projects", R"("20000001")", 20000001, false, false},
        {"folder gone", "projects", R"({"id":"20000002","name":"B"})", 0, false, false},
        {"work in own list", "projects", R"({"id":"30000001","name":"W"})", 30000001, false, false},
        {"work in shared list", "works", R"({"id":"30000001","name":"W"})", 30000001, true, true},
        {"hidden", "projects", R"({"id":"20000001","name":"A","hidden":"1"})", 20000001, false, true},
        {"hidden 0", "projects", R"({"id":"20000001","name":"A","hidden":"0"})", 20000001, true, true},
        {"blocked author", "works", R"({"id":"30000001","name":"W","report_token":"tok-blocked"})", 30000001, false,
         true},
        {"other author", "works", R"({"id":"30000001","name":"W","report_token":"tok-ok"})", 30000001, true, true},
    };
    for (const Case& c : cases) {
        // Own projects lie under the user's directory and works under the shared one, so both are
        // cleared. A folder left by an earlier case could otherwise make a missing project look
        // present.
        std::filesystem::remove_all(documents + "users/alice/userdata/projects");
        std::filesystem::remove_all(documents + "userdata/works");
        if (c.folder != 0) makeProject(c.folder, c.selector);
        const std::string text = std::string("[") + c.entry + "]";
        write(listPath(c.selector), text);

        Delivery delivery = parse(c.selector);
        EXPECT_EQ(delivery.result, KDProjectManager::Success) << c.label;
        EXPECT_EQ(delivery.records.size(), c.shown ? 1u : 0u) << c.label;
        if (c.stays) {
            // The text is compared exactly, so an id written as a number must stay a number in the
            // file.
            EXPECT_EQ(read(listPath(c.selector)), text) << c.label;   // not rewritten
        } else {
            // The entry was the only one, so dropping it leaves an empty array and not a missing
            // file.
            EXPECT_EQ(read(listPath(c.selector)), "[]") << c.label;
        }
    }
}

TEST_F(ProjectListsTest, ARewriteForAnotherReasonAlsoDropsHiddenAndBlockedEntriesAndKeepsThePaging) {
    blockAuthor("tok-blocked");
    // Folders exist for the first three ids only. The fourth entry has none, and dropping it is
    // what causes the file to be rewritten.
    for (int32_t id : {30000001, 30000002, 30000003}) makeProject(id, "works");
    write(listPath("works"), R"({"current_page":"1","projects":[)"
                             R"({"id":"30000001","name":"Shown"},)"
                             R"({"id":"30000002","name":"Hidden","hidden":"1"},)"
                             R"({"id":"30000003","name":"Blocked","report_token":"tok-blocked"},)"
                             R"({"id":"30000004","name":"Gone"}]})");
    Delivery delivery = parse("works");
    ASSERT_EQ(delivery.records.size(), 1u);
    // Hidden and blocked entries would not cause a rewrite by themselves, but they are not written
    // back once one happens. The fields around the list survive.
    EXPECT_EQ(read(listPath("works")), R"({"current_page":"1","projects":[{"id":"30000001","name":"Shown"}]})");
}

TEST_F(ProjectListsTest, AMissingOrEmptyListDeliversNothingAndAnUnreadableOneFailsUntouched) {
    // Having no list file yet is a success with no records, and reading must not create the file.
    Delivery missing = parse("projects");
    EXPECT_EQ(missing.result, KDProjectManager::Success);
    EXPECT_TRUE(missing.records.empty());
    EXPECT_FALSE(KDFileUtils::isFileExist(listPath("projects")));

    makeProject(20000001, "projects");
    // The texts are cut inside a string, cut after an opening bracket, and no JSON at all. Each
    // fails as a whole: the entry that can partly be read in the first is not rescued.
    for (const char* text : {R"([{"id":"20000001","name":"half)", "{\"projects\":[", "\x01\x02"}) {
        write(listPath("projects"), text);
        Delivery broken = parse("projects");
        EXPECT_EQ(broken.result, KDProjectManager::Error) << text;
        EXPECT_TRUE(broken.records.empty());
        // The file keeps its text, because writing back an empty list here would lose every entry
        // in it.
        EXPECT_EQ(read(listPath("projects")), text);
    }
}

// ---- the fields of a record

TEST_F(ProjectListsTest, EntryFieldsFillTheRecordByIdRange) {
    // There is one id for each range: 1005 for lessons, 20000001 for local projects, 20000000 for
    // the base itself and 30000005 for works. Folder look-up goes by content too, so 1005 needs a
    // folder in both contents that list it.
    makeProject(1005, "course1");
    makeProject(20000001, "projects");
    makeProject(20000000, "projects");
    makeProject(30000005, "works");
    makeProject(1005, "together");
    // This project gets a savedata folder and a snapshot file, so its record can report both saved
    // data and that it is restorable.
    KDFileUtils::createDirectory(KDProjectPaths::getProjectDirectory(20000002, "projects") + "/savedata");
    write(KDProjectPaths::getSnapshotPath(20000002), "zip");
    struct Case {
        const char* selector;
        std::string list;
        const char* expected;
    };
    // Some fields go by presence: an empty "protected" makes a lesson uneditable and "liked":null
    // counts as liked, while "0" switches a flag off. Others depend on the range: allowRemix is
    // ignored for lessons, and for a local project disableAllowRemix overrides it. Works take
    // disable_share and ignore disableShare. A review_reason of 6 blocks sharing even though
    // disableShare says "0".
    const Case cases[] = {
        // lessons and templates
        {"course1", R"([{"id":"1005","name":"L"}])",
         "recommended=1;lesson=3;editable=1;restorable=1;selector=course1;hasMineContent=1;reviewStatus=-1"},
        {"course1", R"([{"id":"1005","name":"L","recommended":"0","lesson":"7","protected":""}])",
         "recommended=0;lesson=7;editable=0"},
        {"course1", R"([{"id":"1005","name":"L","allowRemix":"1","disableShare":"1"}])",
         "allowRemix=0;disableShare=0"},
        // local projects
        {"projects", R"([{"id":"20000001","name":"M","allowRemix":"1","disableAllowRemix":"1"}])",
         "allowRemix=0;disableAllowRemix=1;recommended=0;restorable=0"},
        {"projects", R"([{"id":"20000001","name":"M","allowRemix":"1","disableShare":"1"}])",
         "allowRemix=1;disableShare=1"},
        {"projects", R"([{"id":"20000001","name":"M","review_reason":"6","disableShare":"0"}])",
         "disableShare=1;reviewReason=6"},
        {"projects", R"([{"id":"20000001","name":"M","liked":null,"lock":"0","star":"2","index":"4"}])",
         "liked=1;lock=0;star=2;index=4"},
        {"projects", R"([{"id":"20000001","name":"M","liked":"0","lock":true}])", "liked=0;lock=1"},
        {"projects", R"([{"id":"20000001","name":"M","start_at":"1700000000123","end_at":"-1"}])",
         "startAt=1700000000123;endAt=-1"},
        {"projects", R"([{"id":"20000001","name":{"en":"Two","ja":"Ni"},"originalProjectId":"10000300"}])",
         "name=Two;names={\"en\":\"Two\",\"ja\":\"Ni\"};originalProjectId=10000300"},
        {"projects", R"([{"id":"20000001","name":{"en":"","ja":"Ni"}}])",
         R"(name=project1;names={"en":"project1","ja":"Ni"})"},
        {"projects", R"([{"id":"20000001","name":""}])", "name=project1"},
        {"projects", R"([{"id":"20000002","name":"Saved"}])", "hasSaveData=1;restorable=1;editable=1"},
        {"projects", R"([{"id":"20000001","name":"M","badge":"gold","project_token":"pt","submissionState":"CREATED"}])",
         "badge=gold;projectToken=pt;submissionState=CREATED"},
        // the base of the local range is in neither range
        {"projects", R"([{"id":"20000000","name":"B","allowRemix":"1","disableShare":"1","disable_share":"1"}])",
         "allowRemix=0;disableShare=0;recommended=0;restorable=0"},
        // works from the server
        {"works", R"([{"id":"30000005","name":"W","author":{"en":"Bob","ja":"Bobu"},"report_token":"r"}])",
         "reviewStatus=3;editable=0;restorable=1;author=Bob;reportToken=r;selector=works"},
        {"works", R"({"review_status":"0","projects":[{"id":"30000005","name":"W"}]})", "reviewStatus=0"},
        {"works", R"([{"id":"30000005","name":"W","review_status":"2","disable_share":"1","disableShare":"0"}])",
         "reviewStatus=2;disableShare=1"},
        {"works", R"([{"id":"30000005","name":"W","disableShare":"1","view":"12"}])", "disableShare=0;view=12"},
        // the content's kind
        {"together", R"([{"id":"1005","name":"C"}])", "collaboration=1"},
        {"together", R"([{"id":"1005","name":"C","collaboration":"0"}])", "collaboration=0"},
        {"course1", R"([{"id":"1005","name":"C","collaboration":"1","allowPeel":"1"}])",
         "collaboration=1;allowPeel=1"},
    };
    for (const Case& c : cases) {
        write(listPath(c.selector), c.list);
        // Without the detour the paging and review status that one works list brings could still
        // be in the query when the next case is read.
        manager->setSelector("projects");   // a fresh query for every case
        manager->setSelector(c.selector);
        Delivery delivery = parse(c.selector);
        // Stops the test when the entry was dropped, since the next line reads the first record.
        ASSERT_EQ(delivery.records.size(), 1u) << c.list;
        expectFields(delivery.records[0], c.expected, c.list);
    }
}

TEST_F(ProjectListsTest, AListFileCarriesItsPagingSortAndSearchIntoTheQuery) {
    // The file mixes numbers written as text with plain ones, as in "2" and 5, and both have to be
    // understood.
    write(listPath("works"), R"({"review_status":"0","current_page":"2","total_pages":5,"sort_by":"2",)"
                             R"("nickname":"nick","report_token":"rt","title":"cat","projects":[]})");
    parse("works");
    const KDProjectManager::Query& query = manager->currentQuery();
    // The review status is not the index: status 0 selects index 1, and status 3 further down
    // selects index 0.
    EXPECT_EQ(query.reviewIndex, 1);
    EXPECT_EQ(query.currentPage[1], 2);
    EXPECT_EQ(query.totalPages[1], 5);
    // Pages are counted separately for each index. The list spoke for index 1 only, so index 0
    // still has its starting values of 1.
    EXPECT_EQ(query.currentPage[0], 1);
    EXPECT_EQ(query.totalPages[0], 1);
    EXPECT_EQ(query.sortOrder, 2);
    EXPECT_EQ(manager->getSearchNickname(), "nick");
    EXPECT_EQ(manager->getSearchReportToken(), "rt");
    EXPECT_EQ(manager->getSearchTitle(), "cat");

    // A second list for the same content moves the query to the other index and sets the page
    // there.
    write(listPath("works"), R"({"review_status":"3","current_page":"4","projects":[]})");
    parse("works");
    EXPECT_EQ(manager->currentQuery().reviewIndex, 0);
    EXPECT_EQ(manager->currentQuery().currentPage[0], 4);
}

// ---- loads and their completions

TEST_F(ProjectListsTest, ALoadReplacedWhileWaitingIsCanceledAndTheLatestGetsTheList) {
    makeProject(20000001, "projects");
    write(listPath("projects"), R"([{"id":"20000001","name":"A"}])");
    Delivery first;
    Delivery second;
    EXPECT_TRUE(manager->loadProjects(collect(first), false));
    // The state is 3 at once because this content needs no package. The package test below sees 2
    // while its task is running.
    EXPECT_EQ(manager->fetchState, 3u);
    EXPECT_TRUE(manager->loadProjects(collect(second), false));
    // The replaced completion is answered during the second call, with Canceled and no records, so
    // each caller hears something exactly once.
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.result, KDProjectManager::Canceled);
    EXPECT_TRUE(first.records.empty());
    EXPECT_EQ(second.calls, 0);   // the parse waits for the next frame

    ASSERT_TRUE(runFramesUntil([&second] { return second.calls > 0; }));
    // Runs on for two frames to catch a late second delivery, which the counts below would show.
    engine::HeadlessDirector::stepFrames(2);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.result, KDProjectManager::Success);
    ASSERT_EQ(second.records.size(), 1u);
    EXPECT_EQ(first.calls, 1);
}

TEST_F(ProjectListsTest, WithoutAWaitingCompletionTheListIsStillReadAndCleaned) {
    write(listPath("projects"), R"([{"id":"20000009","name":"Gone"}])");
    // The entry has no folder, so the file ends up empty even though nobody is waiting for the
    // records.
    EXPECT_TRUE(manager->loadProjects(nullptr, true));
    EXPECT_EQ(read(listPath("projects")), "[]");
}

TEST_F(ProjectListsTest, APackageLoadServesTheLatestCallOnceItsTaskHasRun) {
    // This is a reference into the manager's own contents, so the package assigned below is the
    // one the load will see.
    Settings::Content& course = manager->contents.at("course1");
    Settings::ContentPackage package;
    package.id = 1001;
    package.zip = "custom/course1.zip";
    course.packages = {package};
    // A folder is made for 1002 only. The package's own project, 1001, has none, which is why the
    // load has to start a task first.
    makeProject(1002, "course1");
    write(listPath("course1"), R"([{"id":"1002","name":"Two"}])");
    manager->setSelector("course1");

    Delivery first;
    Delivery second;
    // False means that the list cannot be read yet, since the package task must finish before it.
    EXPECT_FALSE(manager->loadProjects(collect(first), false));
    EXPECT_EQ(manager->fetchState, 2u);
    EXPECT_FALSE(manager->loadProjects(collect(second), false));   // no second task while one runs
    EXPECT_EQ(first.result, KDProjectManager::Canceled);

    ASSERT_TRUE(runFramesUntil([&second] { return second.calls > 0; }));
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.result, KDProjectManager::Success);
    ASSERT_EQ(second.records.size(), 1u);
    // The first completion was already answered with Canceled, and the end of the task must not
    // call it again.
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(manager->fetchState, 3u);
    EXPECT_EQ(manager->projectDatabase->findProjectById(1002).name, "Two");   // the task mirrored the list
}

TEST_F(ProjectListsTest, ThePackagesALoadInstalls) {
    Settings::Content content;
    content.name = "course1";
    // The fields are id, archive, list file and version, with empty text for one that is not set.
    auto package = [](int32_t id, const char* zip, const char* json, const char* version) {
        Settings::ContentPackage made;
        made.id = id;
        made.zip = zip;
        made.json = json;
        made.version = version;
        return made;
    };
    makeProject(1001, "course1");
    makeProject(1002, "course1");
    makeProject(1003, "course1");
    // The stored version belongs to every package whose archive is named base.zip, so those
    // packages are compared with "2".
    write(userDirectory + "/base.version", "2");
    struct Case {
        const char* label;
        std::vector<Settings::ContentPackage> packages;
        std::vector<int32_t> installed;
    };
    // A package is needed when its project folder is missing, its version differs or no version is
    // stored. Once 1001, a package without a list file, is chosen, 1002 follows although its
    // folder exists, because it has a list; 1003 has none and stays out. Choosing 1009, which has
    // a list, pulls in nothing else.
    const Case cases[] = {
        {"installed", {package(1001, "custom/base.zip", "", "2"), package(1002, "custom/more.zip", "more.json", "")},
         {}},
        {"folder missing", {package(1009, "custom/base.zip", "", "2")}, {1009}},
        {"other version", {package(1001, "custom/base.zip", "", "3")}, {1001}},
        {"no version file", {package(1001, "custom/other.zip", "", "1")}, {1001}},
        {"after a base package every list follows",
         {package(1001, "custom/base.zip", "", "3"), package(1002, "custom/more.zip", "more.json", ""),
          package(1003, "custom/plain.zip", "", "")},
         {1001, 1002}},
        {"after a package with a list nothing follows",
         {package(1009, "custom/more.zip", "more.json", ""), package(1002, "custom/next.zip", "next.json", "")},
         {1009}},
    };
    for (const Case& c : cases) {
        content.packages = c.packages;
        std::vector<int32_t> installed;
        for (const Settings::ContentPackage& chosen : manager->packagesToInstall(content)) installed.push_back(chosen.id);
        // The vectors are compared in order, so the packages must also come out in the order in
        // which the content names them.
        EXPECT_EQ(installed, c.installed) << c.label;
    }
    // Only the archive's base name counts: custom/sub/pack.zip gives pack.version directly in the
    // user's directory. Archives of the same name in different folders would therefore share one
    // version file.
    EXPECT_EQ(KDProjectManager::versionFilePath(package(1, "custom/sub/pack.zip", "", "")),
              userDirectory + "/pack.version");
}

// ---- download stamps

TEST_F(ProjectListsTest, AStampAsksForADownloadOnlyWhenItIsNewerAndStagesIt) {
    const std::string file = scratch + "/works/01/thumbnail.png";
    struct Case {
        const char* stored;   // nullptr: no stamp file
        const char* stamp;
        bool download;
    };
    // A missing or empty stamp on either side asks for a download. Otherwise the new number must
    // be greater, so an equal or older one does not. If the pair beyond 32 bits were clamped to
    // 2147483647, both would look equal and the download would be missed.
    const Case cases[] = {
        {nullptr, "5", true},
        {"", "5", true},
        {"5", "", true},
        {"5", "5", false},
        {"5", "6", true},
        {"6", "5", false},
        {"2147483648", "2147483650", true},   // beyond 32 bits: compared whole
        {"1700000000123", "1700000000122", false},
    };
    for (const Case& c : cases) {
        // Removes the staged stamp of the case before, and for the case without a stored stamp the
        // folder itself, which the call then has to create.
        std::filesystem::remove_all(scratch + "/works");
        if (c.stored) write(file + ".time", c.stored);
        EXPECT_EQ(KDStoreServerSide::stageTimeStamp(file, c.stamp), c.download) << (c.stored ? c.stored : "-") << " " << c.stamp;
        if (c.download) {
            // The new stamp waits beside the file under its own name.
            EXPECT_EQ(read(file + ".time.tmp"), c.stamp);
        } else {
            EXPECT_FALSE(KDFileUtils::isFileExist(file + ".time.tmp"));
        }
        if (c.stored) {
            // Staging leaves the stored stamp alone, so it goes on describing the file that is
            // present until the new one has arrived.
            EXPECT_EQ(read(file + ".time"), c.stored);
        }
    }
}
