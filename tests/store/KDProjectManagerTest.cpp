/*
 * Runs the store's project manager against real files and databases and checks what each call
 * leaves behind. A test writes JSON catalogues, lists or project documents to disk, calls the
 * manager, then compares its state, the database rows and the file text. The first fixture builds
 * a manager by hand on top of the settings alone, while the later ones take the manager, the app
 * and the user's folder from the store fixtures. The selector of the current query is shared state
 * throughout: it decides which list file and which databases a call touches, so tests set it
 * before they act. The last tests step frames, because a content restore finishes in a task rather
 * than inside the call.
 */
#include "store/KDProjectManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/platform/FileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/Settings.h"
#include "StoreFixture.h"
#include "services/KDUser.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"
#include "support/FileFixtures.h"
#include "support/TestPaths.h"

namespace {

// A catalogue entry of the name with an English and a Japanese title.
std::string entry(const std::string& name, const std::string& en, const std::string& ja) {
    // The arguments are spliced into the JSON as they are, so a quote or a backslash in one of
    // them would make the catalogue unparsable.
    return R"({"name": ")" + name + R"(", "type": "COURSE", "title": {"en": ")" + en + R"(", "ja": ")" + ja +
           R"("}, "unzip": []})";
}

// Works with the settings and file singletons directly. The manager is left for each test to
// create, because a new manager takes its contents from the catalogue already loaded into the
// settings: write the catalogue, call loadContents, then construct.
class ProjectManagerContentsTest : public ::testing::Test {
protected:
    // The settings instance is destroyed before the documents folder is set, so a catalogue loaded
    // by an earlier test cannot carry over. The folder string keeps its trailing slash because
    // file names are appended to it directly.
    void SetUp() override {
        std::string dir = testing_support::scratchDir();
        documents = dir + "/Documents/";
        std::filesystem::create_directories(documents);
        std::filesystem::create_directories(dir + "/resources");
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(dir + "/resources/");
        Settings::destroyInstance();
        Settings::setDocumentsDirectory(documents);
    }
    // The manager goes first, while the settings still exist. It is null when a test stopped
    // before creating one. The language is global and one test switches it to Japanese, so it is
    // put back for whatever runs next.
    void TearDown() override {
        if (manager) manager->release();
        Settings::destroyInstance();
        Settings::setDocumentsDirectory("");
        engine::FileUtils::destroyInstance();
        setInterfaceLanguage(languageCodeEnglish);
    }
    void writeCatalogue(const std::string& text) { testing_support::writeFile(documents + "contents.json", text); }

    std::string documents;
    // Holds the reference that comes with the new manager; TearDown gives it back, so a test must
    // not release it itself.
    KDProjectManager* manager = nullptr;
};

}  // namespace

TEST_F(ProjectManagerContentsTest, ANewManagerStartsWithTheCatalogueByNameTheLaterRecordWinning) {
    // Three records but two names: the map is keyed by name, so the third record overwrites the
    // first and the size is 2, not 3.
    writeCatalogue("[" + entry("first", "First", "Ichi") + "," + entry("second", "Second", "Ni") + "," +
                   entry("first", "First again", "Ichi again") + "]");
    Settings::getInstance()->loadContents();
    manager = new KDProjectManager();
    ASSERT_EQ(manager->contents.size(), 2u);
    EXPECT_EQ(manager->contents.at("first").title, "First again");
    EXPECT_EQ(manager->contents.at("second").title, "Second");
    EXPECT_EQ(manager->contents.at("second").type, Settings::COURSE);
}

TEST_F(ProjectManagerContentsTest, ReloadReadsTheCatalogueAgainInTheInterfaceLanguage) {
    writeCatalogue("[" + entry("first", "First", "Ichi") + "," + entry("gone", "Gone", "Nai") + "]");
    Settings::getInstance()->loadContents();
    manager = new KDProjectManager();
    ASSERT_EQ(manager->contents.size(), 2u);

    // One record leaves and one arrives, so the size stays 2. The check that "gone" is absent is
    // what tells a replaced map from a merged one, which would hold three.
    writeCatalogue("[" + entry("first", "First", "Ichi") + "," + entry("new", "New", "Atarashii") + "]");
    // The title is stored as one plain text, chosen when the catalogue is read, so the language
    // has to change before the reload for "Ichi" to replace "First".
    setInterfaceLanguage(languageCodeJapanese);
    manager->reloadContents();
    ASSERT_EQ(manager->contents.size(), 2u);
    EXPECT_EQ(manager->contents.count("gone"), 0u);
    EXPECT_EQ(manager->contents.at("first").title, "Ichi");
    EXPECT_EQ(manager->contents.at("new").title, "Atarashii");
    // The reload goes through the settings, whose own map must show the new record as well as the
    // manager's.
    EXPECT_EQ(Settings::getInstance()->contentMap.at("new").title, "Atarashii");

    // A catalogue that does not parse empties the map; the entries of the previous load are not
    // kept as a fallback.
    writeCatalogue("not a catalogue");
    manager->reloadContents();
    EXPECT_TRUE(manager->contents.empty());
}

// ---- the query stack, selection and the databases of a list

namespace {

// Adds short names for the places a change can land: the list file in the user's folder, the
// manager's own database and the app's shared one. Tests compare these side by side to see which
// of them a call reached.
class ProjectManagerTest : public store_test::StoreFixture {
protected:
    std::string listPath(const std::string& name) { return userDirectory + "/" + name + ".json"; }
    KDProjectDatabase* shared() { return app->getSharedProjectDatabase(); }
    KDProjectDatabase* own() { return manager->projectDatabase; }

    // The record of a course project with the list entry and row a list shows.
    KDProjectRef* courseProject(int32_t id) {
        // The current list and the record's content are both set to course1, so that calls that go
        // by either of them agree on the list. The lookup by at() throws if the fixture's
        // catalogue has no such entry.
        manager->setSelector("course1");
        KDProjectRef* project = KDProjectRef::create(id, "Lesson");
        project->setContent(&manager->contents.at("course1"));
        return project;
    }
};

}  // namespace

TEST_F(ProjectManagerTest, ANewManagerOpensTheUsersDatabaseAndShowsTheOwnWorks) {
    ASSERT_NE(own(), nullptr);
    EXPECT_TRUE(KDFileUtils::isFileExist(userDirectory + "/projects.db"));
    EXPECT_EQ(manager->currentQuery().selector, "projects");
    // The stack starts with one query rather than empty, which is why currentQuery can be used at
    // once.
    EXPECT_EQ(manager->queries.size(), 1u);

    // A plain file on the folder's path makes opening the database fail. The manager is still
    // constructed, with a null database, and getProjectDatabases leaves the null out, so callers
    // that loop over the result need no check of their own.
    const std::string blocked = scratch + "/blocked";
    write(blocked, "a file where the folder should be");
    KDProjectManager* without = new KDProjectManager(blocked);
    EXPECT_EQ(without->projectDatabase, nullptr);
    EXPECT_TRUE(without->getProjectDatabases("projects").empty());
    without->release();
}

TEST_F(ProjectManagerTest, PushingAnEditorQueryOnAnEditorQueryStacksNothing) {
    // Page 4 is a marker: a freshly made query would start on page 1, so seeing 4 after the push
    // shows that the new query was copied from the one below.
    manager->currentQuery().currentPage[0] = 4;
    manager->pushQuery(3);
    ASSERT_EQ(manager->queries.size(), 2u);
    EXPECT_EQ(manager->currentQuery().kind, 3u);
    EXPECT_EQ(manager->currentQuery().currentPage[0], 4);   // a copy of the query below
    // Pushing kind 3 on top of kind 3 leaves the size at 2, while kind 4 on kind 3 does add a
    // level, giving 3.
    manager->pushQuery(3);
    EXPECT_EQ(manager->queries.size(), 2u);
    manager->pushQuery(4);
    EXPECT_EQ(manager->queries.size(), 3u);
    // Two pops undo the two pushes that took effect and uncover the kind 0 query. A third empties
    // the stack, and currentQuery then supplies a default one with an empty selector, not the
    // "projects" a new manager starts with.
    manager->popQuery();
    manager->popQuery();
    EXPECT_EQ(manager->currentQuery().kind, 0u);
    manager->popQuery();
    EXPECT_EQ(manager->currentQuery().selector, "");   // a default query comes back
}

TEST_F(ProjectManagerTest, SelectingAnotherListResetsPagesAndSearch) {
    // The reference stays valid through the whole test because setSelector edits the top query in
    // place and does not push a new one.
    KDProjectManager::Query& query = manager->currentQuery();
    auto dirty = [&query] {
        query.sortOrder = 2;
        query.reviewIndex = 1;
        query.currentPage[1] = 3;
        query.totalPages[0] = 9;
        query.searchParameters["title"] = "cat";
    };
    dirty();
    // Choosing the list that is already shown changes nothing, so the user's page and search
    // survive.
    manager->setSelector("projects");
    EXPECT_EQ(query.currentPage[1], 3);
    EXPECT_EQ(query.searchParameters.size(), 1u);

    // Both review sets go back to page 1 of 1, since pages count from 1; only the review index and
    // the sort order restart at 0.
    manager->setSelector("course1");
    EXPECT_EQ(query.selector, "course1");
    EXPECT_EQ(query.sortOrder, 0);
    EXPECT_EQ(query.reviewIndex, 0);
    EXPECT_EQ(query.currentPage[1], 1);
    EXPECT_EQ(query.totalPages[0], 1);
    EXPECT_TRUE(query.searchParameters.empty());

    dirty();
    query.kind = 4;
    // An unknown name keeps the old selector but still clears pages and search, so the reset does
    // not depend on the name being found. The kind belongs to the stack level and is left alone.
    manager->setSelector("no such content");
    EXPECT_EQ(query.selector, "course1");
    EXPECT_EQ(query.currentPage[1], 1);
    EXPECT_TRUE(query.searchParameters.empty());
    EXPECT_EQ(query.kind, 4u);

    // An empty or unknown name falls back to the content of the current list, here course1, so
    // callers get a usable entry either way.
    EXPECT_EQ(manager->getContent("").name, "course1");
    EXPECT_EQ(manager->getContent("works").type, Settings::SHARED);
    EXPECT_EQ(manager->getContent("unknown").name, "course1");
}

TEST_F(ProjectManagerTest, PublicListsAlsoUseTheSharedDatabase) {
    ASSERT_NE(shared(), nullptr);
    // An empty name stands for the current list, "projects" at this point. The own database comes
    // first in the result and the shared one follows for public lists; the comparison is by
    // pointer and therefore checks that order too.
    EXPECT_EQ(manager->getProjectDatabases(""), (std::vector<KDProjectDatabase*>{own()}));
    EXPECT_EQ(manager->getProjectDatabases("works"), (std::vector<KDProjectDatabase*>{own(), shared()}));
    EXPECT_EQ(manager->getProjectDatabases("featured").size(), 2u);
    EXPECT_EQ(manager->getProjectDatabases("course1").size(), 1u);

    EXPECT_EQ(manager->getListPath(""), listPath("projects"));
    EXPECT_EQ(manager->getListPath("works"), listPath("works"));
    // A name that would climb out of the user's folder yields an empty path instead of a joined
    // one.
    EXPECT_EQ(manager->getListPath("../escape"), "");
}

TEST_F(ProjectManagerTest, SyncingAPublicListFillsBothDatabases) {
    makeProject(30000001, "works");
    makeProject(20000001, "projects");
    // The two lists use the two accepted layouts: an object with a "projects" array here, and a
    // bare array below. The sync has to read both.
    write(listPath("works"), R"({"projects":[{"id":"30000001","name":"Shared"}]})");
    write(listPath("projects"), R"([{"id":"20000001","name":"Mine"}])");

    manager->syncListToDatabases("works");
    EXPECT_EQ(own()->findProjectById(30000001).name, "Shared");
    EXPECT_EQ(shared()->findProjectById(30000001).name, "Shared");

    manager->syncListToDatabases("projects");
    EXPECT_EQ(own()->findProjectById(20000001).name, "Mine");
    // A lookup that finds nothing returns a row whose id is 0, so this says that a private project
    // did not reach the shared database.
    EXPECT_EQ(shared()->findProjectById(20000001).id, 0);
}

// ---- records, rows and list entries

TEST_F(ProjectManagerTest, FindsARecordInTheDatabasesOfTheCurrentList) {
    EXPECT_EQ(manager->findProjectRef(20000001), nullptr);
    KDProjectDatabase::Project row;
    row.id = 20000001;
    row.name = "Mine";
    row.original_id = 10000300;
    row.shared_id = 77;
    row.star = 2;
    ASSERT_TRUE(own()->insertProject(row));
    // With no record at hand the manager builds one from the row, copying the ids and the star,
    // and gives it the content of the current list, hence the selector name "projects".
    KDProjectRef* project = manager->findProjectRef(20000001);
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->getName(), "Mine");
    EXPECT_EQ(project->originalProjectId, 10000300);
    EXPECT_EQ(project->sharedProjectId, 77);
    EXPECT_EQ(project->star, 2);
    EXPECT_EQ(project->getSelectorName(), "projects");

    // A downloaded work is known only to the shared database, and only while a public list is shown.
    row.id = 30000009;
    row.name = "Shared";
    ASSERT_TRUE(shared()->insertProject(row));
    // The row exists, but the current list is still "projects", so only the own database is asked.
    // After the switch to "works" the same call finds it.
    EXPECT_EQ(manager->findProjectRef(30000009), nullptr);
    manager->setSelector("works");
    project = manager->findProjectRef(30000009);
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->getSelectorName(), "works");
}

TEST_F(ProjectManagerTest, TheRowOfARecordIsInsertedThenUpdatedUnderItsSelector) {
    manager->setSelector("works");
    // Each database numbers its selectors itself, so the selector must exist in both before the
    // rows are written, and the id may differ between them.
    ASSERT_TRUE(own()->insertSelector("works"));
    ASSERT_TRUE(shared()->insertSelector("works"));
    KDProjectRef* project = KDProjectRef::create(30000002, "Work");
    project->setContent(&manager->contents.at("works"));
    project->sharedProjectId = 12;
    project->liked = true;
    project->projectToken = "tok";
    EXPECT_TRUE(manager->updateDatabaseRow(project));
    for (KDProjectDatabase* database : {own(), shared()}) {
        KDProjectDatabase::Project row = database->findProjectById(30000002);
        EXPECT_EQ(row.name, "Work");
        EXPECT_EQ(row.liked, 1);
        EXPECT_EQ(row.project_token, "tok");
        // The id is compared with the one from the same database. The check below for a positive
        // id is needed because two failed lookups could also be equal.
        EXPECT_EQ(row.selector_id, database->findSelectorIdByName("works"));
        EXPECT_GT(row.selector_id, 0);
    }
    project->setName("Renamed");
    project->liked = false;
    // The row exists by now, so this call takes the update path. Setting liked back to false must
    // write 0 over the earlier 1, not skip the column as unset.
    EXPECT_TRUE(manager->updateDatabaseRow(project));
    EXPECT_EQ(shared()->findProjectById(30000002).name, "Renamed");
    EXPECT_EQ(own()->findProjectById(30000002).liked, 0);
}

TEST_F(ProjectManagerTest, AnEntryIsMarkedDirtyOnlyWhenTheRecordChangesIt) {
    KDProjectRef* project = KDProjectRef::create(20000001, "Mine");
    project->star = 2;
    project->sharedProjectId = 5;
    project->view = 10;
    project->like = 3;
    project->remix = 1;
    project->liked = true;
    project->reviewStatus = 3;
    project->lock = true;
    // The entry stores numbers and flags as texts and the name as a language map, and it agrees
    // with the record field by field. The comparison therefore has to convert before it decides
    // that something changed.
    nlohmann::json entry = parseJson(
        R"({"id":"20000001","name":{"en":"Mine"},"star":"2","sharedProjectId":"5","view":"10","like":"3",)"
        R"("remix":"1","liked":"1","review_status":"3","lock":"1","thumbnail":"/t.png"})");
    const nlohmann::json unchanged = entry;
    manager->writeRefToListEntry(project, entry);
    // Equality of the whole object also shows that no "dirty" key was added.
    EXPECT_EQ(entry, unchanged);

    // Only the star differs, 3 against "2", so that one text is rewritten and the entry is marked.
    // The thumbnail has no counterpart in the calls above and must survive.
    project->star = 3;
    manager->writeRefToListEntry(project, entry);
    EXPECT_EQ(entry["star"], "3");
    EXPECT_EQ(entry["dirty"], "1");
    EXPECT_EQ(entry["thumbnail"], "/t.png");

    // Values that mean "not set" remove their key instead of being written: 0 for the star and the
    // shared id, false for the lock, but -1 for the review status.
    project->star = 0;
    project->sharedProjectId = 0;
    project->reviewStatus = -1;
    project->lock = false;
    manager->writeRefToListEntry(project, entry);
    EXPECT_FALSE(entry.contains("star"));
    EXPECT_FALSE(entry.contains("sharedProjectId"));
    EXPECT_FALSE(entry.contains("review_status"));
    EXPECT_FALSE(entry.contains("lock"));
    EXPECT_EQ(entry["view"], "10");
    EXPECT_EQ(entry["liked"], "1");
    EXPECT_EQ(entry["remix"], "1");
}

TEST_F(ProjectManagerTest, ANewEntryCarriesOnlyTheSetAttributes) {
    // Created without a name, the record gets the default one, in which 20000012 becomes
    // "project12".
    KDProjectRef* project = KDProjectRef::create(20000012);
    project->originalProjectId = 10000300;
    project->allowPeel = true;
    // The time is larger than 32 bits can hold, so a narrower type on the way to the text would
    // change its digits.
    project->endAt = 1700000000123;
    project->submissionState = "CREATED";
    nlohmann::json entry = nlohmann::json::object();
    manager->writeRefToAttributes(project, entry);
    // Fields still at their defaults, such as the star, leave no key. The keys come out in
    // alphabetical order because the JSON object keeps them sorted, not in the order they were
    // set.
    EXPECT_EQ(serializeJson(entry), R"({"allowPeel":"1","end_at":"1700000000123","name":{"en":"project12"},)"
                                    R"("originalProjectId":"10000300","submissionState":"CREATED"})");
}

TEST_F(ProjectManagerTest, EditingEntriesWritesTheListOnlyWhenOneMatched) {
    // Without a list file there is nothing to match, so the result is false whatever the callback
    // would return.
    EXPECT_FALSE(manager->editListEntry(1, "course1", [](nlohmann::json&) { return true; }));
    write(listPath("course1"),
          R"({"title":"t","projects":[{"id":"1","n":"a"},{"id":"2","n":"b"},{"id":"1","n":"c"}]})");

    std::vector<std::string> visited;
    // Id 0 matches every entry, and a callback that returns true ends the walk. It does so at "b",
    // so "a" and "b" are visited and changed while the last entry stays as it was.
    EXPECT_TRUE(manager->editListEntry(0, "course1", [&visited](nlohmann::json& entry) {
        visited.push_back(entry["n"]);
        entry["seen"] = "1";
        return entry["n"] == "b";
    }));
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b"}));
    nlohmann::json list = readJson(listPath("course1"));
    EXPECT_EQ(list["title"], "t");
    EXPECT_EQ(list["projects"][1]["seen"], "1");
    EXPECT_FALSE(list["projects"][2].contains("seen"));

    // Returning false means go on, so both entries with id 1 are edited. The method's own result
    // is true because something matched; it does not repeat what the callback returned.
    EXPECT_TRUE(manager->editListEntry(1, "course1", [](nlohmann::json& entry) {
        entry["n"] = "edited";
        return false;
    }));
    list = readJson(listPath("course1"));
    EXPECT_EQ(list["projects"][0]["n"], "edited");
    EXPECT_EQ(list["projects"][2]["n"], "edited");

    // With no match the file must keep its exact text, which a parse and rewrite could alter even
    // without an edit.
    const std::string before = read(listPath("course1"));
    EXPECT_FALSE(manager->editListEntry(3, "course1", [](nlohmann::json&) { return true; }));
    EXPECT_EQ(read(listPath("course1")), before);
}

TEST_F(ProjectManagerTest, PrependingMovesTheProjectToTheHeadAndNeverReplacesAnUnreadableList) {
    auto fill = [](const char* name) {
        return [name](nlohmann::json& entry) { entry["name"] = name; };
    };
    // No list file exists yet, so the first call creates one, as a bare array.
    EXPECT_TRUE(manager->prependListEntry(20000001, "projects", fill("one")));
    EXPECT_EQ(read(listPath("projects")), R"([{"id":"20000001","name":"one"}])");
    EXPECT_TRUE(manager->prependListEntry(20000002, "projects", fill("two")));
    // Project 20000001 is already second in the list. Its old entry is taken out before the new
    // one goes to the head, so the list keeps two entries, not three.
    EXPECT_TRUE(manager->prependListEntry(20000001, "projects", fill("again")));
    EXPECT_EQ(read(listPath("projects")),
              R"([{"id":"20000001","name":"again"},{"id":"20000002","name":"two"}])");

    // An object layout keeps its other keys, and an entry without an id is carried along unharmed
    // by the search for a duplicate.
    write(listPath("course1"), R"({"current_page":"1","projects":[{"id":"5","name":"x"},{"name":"no id"}]})");
    EXPECT_TRUE(manager->prependListEntry(6, "course1", fill("y")));
    EXPECT_EQ(read(listPath("course1")),
              R"({"current_page":"1","projects":[{"id":"6","name":"y"},{"id":"5","name":"x"},{"name":"no id"}]})");

    // A list cut off in the middle cannot be parsed. Treating it as empty would overwrite what is
    // left of it with a single entry, so the call fails and the text stays.
    const std::string broken = R"([{"id":"20000001","name":"half)";
    write(listPath("projects"), broken);
    EXPECT_FALSE(manager->prependListEntry(20000003, "projects", fill("three")));
    EXPECT_EQ(read(listPath("projects")), broken);
}

TEST_F(ProjectManagerTest, SavingANewRecordAddsItsRowAndEntry) {
    KDProjectRef* project = KDProjectRef::create(20000004, "Fresh");
    project->originalProjectId = 10000300;
    std::vector<KDProjectManager::Result> results;
    // The completion runs before the call returns, exactly once, and the results can be compared
    // straight away.
    EXPECT_TRUE(manager->saveRefToList(project, [&results](KDProjectManager::Result r) { results.push_back(r); }));
    EXPECT_EQ(results, (std::vector<KDProjectManager::Result>{KDProjectManager::Success}));
    EXPECT_EQ(read(listPath("projects")),
              R"([{"id":"20000004","name":{"en":"Fresh"},"originalProjectId":"10000300"}])");
    // The list entry and the database row are written by the same call; checking one alone would
    // miss a save that stopped halfway.
    EXPECT_EQ(own()->findProjectById(20000004).original_id, 10000300);
}

TEST_F(ProjectManagerTest, SavingARecordWritesItsRowEntryAndLessonStar) {
    KDUser* user = app->getCurrentUser();
    ASSERT_NE(user, nullptr);
    // The user stands at lesson 3 and the saved record has a star in lesson 5, so the save moves
    // the number to 5.
    user->lessonNo = 3;
    const std::string folder = makeProject(1005, "course1", R"({"attributes":{"name":"Lesson","star":"0"}})");
    write(listPath("course1"), R"([{"id":"1005","name":"Lesson"}])");
    KDProjectRef* project = courseProject(1005);
    project->star = 1;
    project->lesson = 5;

    std::vector<KDProjectManager::Result> results;
    EXPECT_TRUE(manager->saveProjectRef(project, [&results](KDProjectManager::Result r) { results.push_back(r); }));
    EXPECT_EQ(results, (std::vector<KDProjectManager::Result>{KDProjectManager::Success}));
    EXPECT_EQ(readJson(listPath("course1"))[0]["star"], "1");
    EXPECT_EQ(readJson(listPath("course1"))[0]["dirty"], "1");
    EXPECT_EQ(own()->findProjectById(1005).star, 1);
    // The star also reaches the project's own document, where it was "0". One save thus updates
    // the list entry, the row, the document and the user.
    EXPECT_EQ(readJson(folder + "/project.json")["attributes"]["star"], "1");
    EXPECT_EQ(user->lessonNo, 5);

    // A parental level above the lesson keeps the user's lesson number.
    Settings::getInstance()->parentalControl.level = 7;
    user->lessonNo = 3;
    // Lesson 6 is above the user's 3 and would normally raise it, but the parental level 7 is
    // higher still. The call also shows that a null completion is accepted.
    project->lesson = 6;
    EXPECT_TRUE(manager->saveProjectRef(project, nullptr));
    EXPECT_EQ(user->lessonNo, 3);
}

TEST_F(ProjectManagerTest, SavingARecordWithoutAListEntryReportsAnError) {
    // No list file is written for course1, so there is no entry to update. The save reports the
    // failure both by its return value and through the completion.
    KDProjectRef* project = courseProject(1006);
    std::vector<KDProjectManager::Result> results;
    EXPECT_FALSE(manager->saveProjectRef(project, [&results](KDProjectManager::Result r) { results.push_back(r); }));
    EXPECT_EQ(results, (std::vector<KDProjectManager::Result>{KDProjectManager::Error}));
    EXPECT_EQ(own()->findProjectById(1006).id, 1006);   // the row is written all the same
}

TEST_F(ProjectManagerTest, ResettingTheStarsOfAListReachesEntriesRowsAndDocuments) {
    manager->setSelector("course1");
    std::vector<std::string> folders;
    for (int32_t id : {1001, 1002}) {
        folders.push_back(makeProject(id, "course1", R"({"attributes":{"star":"3"}})"));
    }
    // The two entries differ on purpose: 1001 gets a row below and has a plain name, while 1002
    // has no row and a name by language. The reset has to update the first and insert the second.
    write(listPath("course1"), R"([{"id":"1001","name":"A","star":"3"},{"id":"1002","name":{"en":"B"},"star":"2"}])");
    KDProjectDatabase::Project row;
    row.id = 1001;
    row.name = "A";
    row.star = 3;
    ASSERT_TRUE(own()->insertProject(row));

    bool completed = false;
    EXPECT_TRUE(manager->setAllProjectsAttribute("star", "0", [&completed](KDProjectManager::Result r) {
        completed = r == KDProjectManager::Success;
    }));
    EXPECT_TRUE(completed);
    nlohmann::json list = readJson(listPath("course1"));
    EXPECT_EQ(list[0]["star"], "0");
    EXPECT_EQ(list[1]["star"], "0");
    EXPECT_EQ(own()->findProjectById(1001).star, 0);
    // The inserted row takes "B" out of the language map and is filed under course1, so a row made
    // as a side effect of the reset is still complete.
    EXPECT_EQ(own()->findProjectById(1002).name, "B");
    EXPECT_EQ(own()->findProjectById(1002).selector_id, own()->findSelectorIdByName("course1"));
    for (const std::string& folder : folders) {
        EXPECT_EQ(readJson(folder + "/project.json")["attributes"]["star"], "0");
    }
}

// ---- attributes in the project document

TEST_F(ProjectManagerTest, ReadsAttributesInTheLanguageWithADefaultName) {
    // The document has no "name", which is the one attribute here that falls back to a default
    // text.
    makeProject(20000012, "projects", R"({"attributes":{"star":"2","title":{"en":"Hello","ja":"Konnichiwa"}}})");
    EXPECT_EQ(manager->readProjectName(20000012, "name"), "project12");
    EXPECT_EQ(manager->readProjectName(20000012, "star"), "2");
    EXPECT_EQ(manager->readProjectName(20000012, "title"), "Hello");
    setInterfaceLanguage(languageCodeJapanese);
    EXPECT_EQ(manager->readProjectName(20000012, "title"), "Konnichiwa");
    // No document exists for this id, and the result is an empty text rather than an error.
    EXPECT_EQ(manager->readProjectName(20000099, "star"), "");
    EXPECT_EQ(KDProjectManager::makeDefaultProjectName(1234), "project1234");
}

TEST_F(ProjectManagerTest, WritesAnAttributeOnlyWhenItChanges) {
    const std::string folder = makeProject(20000001, "projects", R"({"attributes":{"star":"2"},"characters":[]})");
    const std::string path = folder + "/project.json";
    // The unchanged write would leave the same text even if the file were written again, so only
    // the modification time can show that it was skipped.
    auto before = std::filesystem::last_write_time(path);
    EXPECT_TRUE(manager->writeProjectAttribute(20000001, "star", "2"));
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    EXPECT_EQ(read(path), R"({"attributes":{"star":"2"},"characters":[]})");

    // Several attributes go in with one call, changing "star" and adding "lock"; the other parts
    // of the document are kept.
    EXPECT_TRUE(manager->writeProjectAttributes(20000001, {{"star", "4"}, {"lock", "1"}}));
    EXPECT_EQ(read(path), R"({"attributes":{"lock":"1","star":"4"},"characters":[]})");

    // A document without an attributes object is refused and left alone; the object is not created
    // on demand. A missing document fails in the same way below.
    const std::string bare = makeProject(20000002, "projects", R"({"characters":[]})") + "/project.json";
    EXPECT_FALSE(manager->writeProjectAttribute(20000002, "star", "1"));
    EXPECT_EQ(read(bare), R"({"characters":[]})");
    EXPECT_FALSE(manager->writeProjectAttribute(20000003, "star", "1"));
}

TEST_F(ProjectManagerTest, TheBackupIsMadeOnceFromTheDocumentOfTheLanguage) {
    KDProjectRef* project = KDProjectRef::create(20000001, "Mine");
    // There is no document to copy yet, so no backup can be made and the result is false.
    EXPECT_FALSE(manager->ensureProjectBackup(project));

    const std::string folder = makeProject(20000001, "projects", R"({"v":1})");
    EXPECT_TRUE(manager->ensureProjectBackup(project));
    EXPECT_EQ(read(folder + "/project_backup.json"), R"({"v":1})");
    // The document moves on to version 2, but the backup already exists and must keep version 1.
    // The call still succeeds, since a backup is in place.
    write(folder + "/project.json", R"({"v":2})");
    EXPECT_TRUE(manager->ensureProjectBackup(project));
    EXPECT_EQ(read(folder + "/project_backup.json"), R"({"v":1})");

    // With a document for the interface language present, that one is backed up under a name with
    // the same suffix, independent of the general backup made before.
    write(folder + "/project-en.json", R"({"v":"en"})");
    EXPECT_TRUE(manager->ensureProjectBackup(project));
    EXPECT_EQ(read(folder + "/project_backup-en.json"), R"({"v":"en"})");
}

// ---- paging and search

TEST_F(ProjectManagerTest, PagingMovesThroughBothReviewSetsOfTheSharedWorksOnly) {
    struct Case {
        const char* selector;
        uint32_t kind;
        int32_t reviewIndex;
        // Indexed by review set, as totals is: each set remembers its own page, also while the
        // other one is shown.
        int32_t pages[2];
        int32_t totals[2];
        bool next;
        bool previous;
        const char* afterNext;       // "review index:page" after the next-page button
        const char* afterPrevious;   // the same after the previous-page button
    };
    // In the first case the works list is on page 3 of 3 in set 0. Next crosses into set 1 at its
    // remembered page, giving "1:1", and previous gives "0:2". The second case crosses back the
    // other way, to "0:3". The rows with kind 3 show no crossing: on the last page of a set the
    // query stays where it is. A list other than the works has set 0 alone.
    const Case cases[] = {
        {"works", 0, 0, {3, 1}, {3, 1}, true, true, "1:1", "0:2"},
        {"works", 0, 1, {3, 1}, {3, 4}, true, true, "1:2", "0:3"},
        {"works", 0, 1, {1, 4}, {3, 4}, false, true, "1:4", "1:3"},
        {"works", 3, 0, {3, 1}, {3, 1}, false, true, "0:3", "0:2"},
        {"works", 3, 1, {1, 1}, {1, 1}, false, false, "1:1", "1:1"},
        {"works", 3, 0, {1, 1}, {2, 1}, true, false, "0:2", "0:1"},
        {"projects", 0, 0, {1, 1}, {1, 1}, false, false, "0:1", "0:1"},
        {"projects", 0, 0, {2, 1}, {5, 1}, true, true, "0:3", "0:1"},
    };
    auto position = [this] {
        const KDProjectManager::Query& query = manager->currentQuery();
        return std::to_string(query.reviewIndex) + ":" + std::to_string(query.currentPage[query.reviewIndex]);
    };
    for (const Case& c : cases) {
        // Each button press changes the query, so the case is set up anew before the second one.
        // The selector has to be set first, because switching lists resets the pages and would
        // wipe the values assigned after it.
        auto prepare = [this, &c] {
            manager->setSelector(c.selector);
            KDProjectManager::Query& query = manager->currentQuery();
            query.kind = c.kind;
            query.reviewIndex = c.reviewIndex;
            query.currentPage[0] = c.pages[0];
            query.currentPage[1] = c.pages[1];
            query.totalPages[0] = c.totals[0];
            query.totalPages[1] = c.totals[1];
        };
        const std::string label = std::string(c.selector) + " kind " + std::to_string(c.kind) + " at " +
                                  std::to_string(c.reviewIndex) + ":" + std::to_string(c.pages[c.reviewIndex]);
        prepare();
        EXPECT_EQ(manager->hasNextPage(), c.next) << label;
        EXPECT_EQ(manager->hasPreviousPage(), c.previous) << label;
        // The buttons are pressed even where no page lies ahead; the expected text then equals the
        // starting position, so the call must do nothing.
        manager->goToNextPage();
        EXPECT_EQ(position(), c.afterNext) << label;
        prepare();
        manager->goToPreviousPage();
        EXPECT_EQ(position(), c.afterPrevious) << label;
    }
}

TEST_F(ProjectManagerTest, SearchIdsAndTokensAreTheTextsOfTheirJsonArrays) {
    struct Case {
        const char* stored;
        std::vector<int32_t> ids;
        std::vector<std::string> tokens;
    };
    // In the second case the nested object and array are skipped, the number 3 becomes the text
    // "3", and "x" stays a token but reads as id 0. Anything that is not a JSON array, including
    // an empty text, gives no entries.
    const Case cases[] = {
        {R"(["1","22"])", {1, 22}, {"1", "22"}},
        {R"([3,"x",{"a":"1"},["4"]])", {3, 0}, {"3", "x"}},
        {R"({"a":"1"})", {}, {}},
        {"not json", {}, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        manager->currentQuery().searchParameters["project_ids"] = c.stored;
        manager->currentQuery().searchParameters["project_tokens"] = c.stored;
        EXPECT_EQ(manager->getSearchProjectIds(), c.ids) << c.stored;
        EXPECT_EQ(manager->getSearchProjectTokens(), c.tokens) << c.stored;
    }

    manager->currentQuery().reviewIndex = 1;
    manager->currentQuery().currentPage[0] = 5;
    // The ids are stored as texts inside a JSON array and read back to the same numbers. A new
    // search also returns to page 1 of the first review set, since the old position belonged to
    // other results.
    manager->setSearchProjectIds({20000001, 7});
    EXPECT_EQ(manager->currentQuery().searchParameters["project_ids"], R"(["20000001","7"])");
    EXPECT_EQ(manager->getSearchProjectIds(), (std::vector<int32_t>{20000001, 7}));
    EXPECT_EQ(manager->currentQuery().reviewIndex, 0);
    EXPECT_EQ(manager->currentQuery().currentPage[0], 1);
    EXPECT_EQ(manager->getSearchTitle(), "");
}

TEST_F(ProjectManagerTest, AChangedSearchGoesToTheFirstPageAndIntoTheListFileWhenItHoldsAList) {
    struct Case {
        const char* label;
        const char* file;   // nullptr: no list file
        const char* value;
        // This is the expected return value. It is also true when nothing had to be written, as
        // with an unchanged title or a missing file.
        bool written;
        const char* after;   // the file afterwards; nullptr: as it was (or still none)
    };
    // A bare array has no place for a title, so it is wrapped in an object under "projects". A
    // missing file is not created. A file that does not parse, or holds no list, is left as it is
    // and gives false.
    const Case cases[] = {
        {"unchanged", "[]", "cat", true, nullptr},
        {"bare list", R"([{"id":"1"}])", "dog", true, R"({"projects":[{"id":"1"}],"title":"dog"})"},
        {"object", R"({"current_page":"2","projects":[]})", "dog", true,
         R"({"current_page":"2","projects":[],"title":"dog"})"},
        {"no file", nullptr, "dog", true, nullptr},
        {"does not parse", R"({"projects":[)", "dog", false, nullptr},
        {"no list", R"("text")", "dog", false, nullptr},
    };
    for (const Case& c : cases) {
        // The previous case may have left a list behind, which would spoil the case without a
        // file.
        std::filesystem::remove(listPath("projects"));
        if (c.file) write(listPath("projects"), c.file);
        KDProjectManager::Query& query = manager->currentQuery();
        // Written straight into the query so that the old title is known to be "cat" without going
        // through the method under test.
        query.searchParameters["title"] = "cat";
        query.reviewIndex = 1;
        query.currentPage[0] = 4;
        const bool unchanged = std::string(c.value) == "cat";

        EXPECT_EQ(manager->setSearchTitle(c.value), c.written) << c.label;
        // The query takes the new title in every case, even when the file could not be updated.
        EXPECT_EQ(manager->getSearchTitle(), c.value) << c.label;
        EXPECT_EQ(query.reviewIndex, unchanged ? 1 : 0) << c.label;
        EXPECT_EQ(query.currentPage[0], unchanged ? 4 : 1) << c.label;
        if (c.after) {
            EXPECT_EQ(read(listPath("projects")), c.after) << c.label;
        } else if (c.file) {
            EXPECT_EQ(read(listPath("projects")), c.file) << c.label;
        } else {
            EXPECT_FALSE(KDFileUtils::isFileExist(listPath("projects"))) << c.label;
        }
    }
}

// ---- completions

namespace {

// Every completion field of the manager filled with one that notes its name and result.
void fillCompletions(KDProjectManager* manager, std::vector<std::string>& heard) {
    auto note = [&heard](const char* name) {
        return [&heard, name](KDProjectManager::Result result) {
            heard.push_back(std::string(name) + "=" + std::to_string(result));
        };
    };
    // The noting function is copied into the completion because note itself is a local here and is
    // gone by the time the completion runs. A canceled call passes an empty text.
    auto text = [&note](const char* name) {
        return [noted = note(name)](KDProjectManager::Result result, const std::string& value) {
            EXPECT_EQ(value, "");
            noted(result);
        };
    };
    // As above, for completions that also carry a project record, which is null when the call is
    // canceled.
    auto record = [&note](const char* name) {
        return [noted = note(name)](KDProjectManager::Result result, const std::string& value, KDProjectRef* project) {
            EXPECT_EQ(value, "");
            EXPECT_EQ(project, nullptr);
            noted(result);
        };
    };
    // The order of these stores is not the order of cancelation: list is stored before copy but is
    // completed after it.
    manager->loadCallback.store(note("load"));
    manager->pathCallback.store(text("path"));
    manager->listCallback.store(
        [noted = note("list")](KDProjectManager::Result result, const std::vector<KDProjectRef*>& records) {
            EXPECT_TRUE(records.empty());
            noted(result);
        });
    manager->copyCallback.store(record("copy"));
    manager->serverSide().shareCallback.store(record("share"));
    manager->serverSide().unshareCallback.store(note("unshare"));
    manager->serverSide().viewCallback.store(record("view"));
    manager->serverSide().likeCallback.store(record("like"));
    manager->serverSide().remixCallback.store(record("remix"));
    manager->serverSide().analysisCallback.store(text("analysis"));
    manager->serverSide().contestStatusCallback.store(text("contestStatus"));
    manager->serverSide().contestSubmitCallback.store(text("contestSubmit"));
    manager->serverSide().contestCancelCallback.store(text("contestCancel"));
    manager->serverSide().turnInCallback.store(text("turnIn"));
    manager->serverSide().reclaimCallback.store(text("reclaim"));
}

}  // namespace

TEST_F(ProjectManagerTest, CancelingAllCompletesEveryPendingCompletionButThePathsInOrder) {
    std::vector<std::string> heard;
    fillCompletions(manager, heard);
    manager->cancelAll(KDProjectManager::Canceled);
    // Canceled has the value 1. The manager's own completions come first and those of the server
    // side follow.
    EXPECT_EQ(heard, (std::vector<std::string>{"load=1", "copy=1", "list=1", "share=1", "unshare=1", "view=1",
                                               "like=1", "remix=1", "analysis=1", "contestStatus=1",
                                               "contestSubmit=1", "contestCancel=1", "turnIn=1", "reclaim=1"}));
    EXPECT_TRUE(manager->pathCallback.isPending());
    heard.clear();
    // A completion is used up when it is called, so a second round with another result finds
    // nothing to call.
    manager->cancelAll(KDProjectManager::Error);
    EXPECT_TRUE(heard.empty());

    // A manager that goes cancels what waits and drops the path completion without a call.
    auto* going = new KDProjectManager();
    // Fifteen completions are stored here; all but the path one are called on release, which makes
    // the 14 expected below.
    fillCompletions(going, heard);
    going->release();
    EXPECT_EQ(heard.size(), 14u);
    EXPECT_EQ(heard.front(), "load=1");
}

TEST_F(ProjectManagerTest, CompletingACallReachesItsOwnCompletionOnly) {
    std::vector<std::string> heard;
    const uint64_t older = manager->serverSide().unshareCallback.store([&heard](KDProjectManager::Result) { heard.push_back("older"); });
    const uint64_t newer = manager->serverSide().unshareCallback.store([&heard](KDProjectManager::Result r) {
        heard.push_back("newer " + std::to_string(r));
    });
    // The second store took the place of the first, and the older number no longer fits what is
    // stored. The late answer is dropped without calling either function.
    manager->serverSide().completeUnshare(KDProjectManager::Success, older);
    EXPECT_TRUE(heard.empty());
    // The matching number calls the completion once, with ServerError as 5; the repeat after it
    // has nothing left to call.
    manager->serverSide().completeUnshare(KDProjectManager::ServerError, newer);
    manager->serverSide().completeUnshare(KDProjectManager::Success, newer);
    EXPECT_EQ(heard, (std::vector<std::string>{"newer 5"}));

    std::string body;
    const uint64_t analysis = manager->serverSide().analysisCallback.store(
        [&body](KDProjectManager::Result, const std::string& text) { body = text; });
    // A number one below the current one stands for an earlier call. Had it been accepted, the
    // completion would be used up and the text would remain "stale".
    manager->serverSide().completeGetAnalysis(KDProjectManager::Success, "stale", analysis - 1);
    manager->serverSide().completeGetAnalysis(KDProjectManager::Success, "{}", analysis);
    EXPECT_EQ(body, "{}");
    const uint64_t status = manager->serverSide().contestStatusCallback.store(
        [&body](KDProjectManager::Result, const std::string& text) { body = text; });
    // A failed call still hands its text on, so the receiver can see the server's message along
    // with the result.
    manager->serverSide().completeContestStatus(KDProjectManager::ServerError, "down", status);
    EXPECT_EQ(body, "down");
}

// ---- the user's manager

TEST_F(ProjectManagerTest, AUsersNewManagerMirrorsTheListsOfContentsWithoutASelector) {
    makeProject(1001, "course1");
    write(listPath("course1"), R"([{"id":"1001","name":"One"}])");
    struct Case {
        const char* label;
        // The names in the second case match none of the contents, yet nothing is mirrored: it is
        // the number of selectors that counts, not which ones they are.
        std::vector<std::string> selectors;   // rows before the manager is made
        bool mirrored;
    };
    const Case cases[] = {
        {"fewer selectors", {"projects"}, true},
        {"as many selectors as contents", {"a", "b", "c", "d"}, false},
    };
    for (const Case& c : cases) {
        // Each case needs a database holding only its own selectors, so the file from the previous
        // manager is removed first.
        std::filesystem::remove(userDirectory + "/projects.db");
        KDProjectDatabase* before = KDProjectDatabase::create(userDirectory);
        ASSERT_NE(before, nullptr);
        for (const std::string& name : c.selectors) ASSERT_TRUE(before->insertSelector(name));
        // The database is closed before the manager opens the same file.
        delete before;

        KDUser* alice = app->getCurrentUser();
        // Drops a manager the user may already hold. Without this forUser would return the
        // existing one, which was set up before the prepared database.
        alice->resetLoginState();
        KDProjectManager* mine = KDProjectManager::forUser(alice);
        ASSERT_NE(mine, nullptr);
        // A second request returns the same object, so the mirroring belongs to creation and is
        // not repeated for each caller.
        EXPECT_EQ(KDProjectManager::forUser(alice), mine);
        EXPECT_EQ(KDProjectManager::current(), mine);
        EXPECT_EQ(mine->projectDatabase->findProjectById(1001).id != 0, c.mirrored) << c.label;
        alice->resetLoginState();
        EXPECT_EQ(alice->projectManager, nullptr);
    }
    EXPECT_EQ(KDProjectManager::forUser(nullptr), nullptr);
}

// ---- attributes

TEST_F(ProjectManagerTest, AllAttributesReadAsTextsWithTheDefaultInstanceLimit) {
    struct Case {
        const char* document;
        const char* attributes;   // the map as JSON
    };
    // The limit "100" is filled in only when an attributes object exists and does not set its own.
    // In the third case the number 3 turns into a text, the array is dropped, the title is read in
    // English, and "only" disappears because it has no English text.
    const Case cases[] = {
        {R"({"attributes":{"name":"N","star":"2"}})", R"({"maxInstances":"100","name":"N","star":"2"})"},
        {R"({"attributes":{"maxInstances":"50"}})", R"({"maxInstances":"50"})"},
        {R"({"attributes":{"title":{"en":"Hello","ja":"K"},"list":["a"],"n":3,"only":{"ja":"J"}}})",
         R"({"maxInstances":"100","n":"3","title":"Hello"})"},
        {R"({"attributes":"x"})", "{}"},
        {R"({"characters":[]})", "{}"},
        {"not json", "{}"},
    };
    for (const Case& c : cases) {
        makeProject(20000001, "projects", c.document);
        nlohmann::json found = nlohmann::json::object();
        // Copied into a JSON object so that the comparison uses sorted keys, whatever order the
        // returned map has.
        for (const auto& [key, value] : manager->readProjectAttributes(20000001)) found[key] = value;
        EXPECT_EQ(serializeJson(found), c.attributes) << c.document;
    }
    EXPECT_TRUE(manager->readProjectAttributes(20000099).empty());
}

TEST_F(ProjectManagerTest, TheRemixTitleNamesTheProject) {
    EXPECT_EQ(KDProjectManager::makeRemixTitle("Cat"), "Remix of Cat");
    // The name is inserted as plain text; a "%s" inside it must not be taken for a placeholder.
    EXPECT_EQ(KDProjectManager::makeRemixTitle("%s1"), "Remix of %s1");
}

// ---- the content restore task

namespace {

// The base fixture adds runFramesUntil, which these tests need because a restore delivers its
// result in a later frame.
class ProjectManagerTaskTest : public store_test::StoreTaskFixture {};

}  // namespace

TEST_F(ProjectManagerTaskTest, ARestoreCompletesItsOwnCallAfterMirroringTheList) {
    makeProject(1001, "course1");
    write(userDirectory + "/course1.json", R"([{"id":"1001","name":"One"}])");
    manager->setSelector("course1");
    std::vector<std::string> heard;
    ASSERT_TRUE(manager->restoreContent([&heard](KDProjectManager::Result r) { heard.push_back("a" + std::to_string(r)); }));
    // The number identifies the first call. It must be read before the second restore, which
    // stores its own completion under a new one.
    const uint64_t first = manager->loadCallback.generation();
    // Starting another restore completes the waiting one at once as canceled, which is the "a1"
    // checked next.
    ASSERT_TRUE(manager->restoreContent([&heard](KDProjectManager::Result r) { heard.push_back("b" + std::to_string(r)); }));
    EXPECT_EQ(heard, (std::vector<std::string>{"a1"}));
    manager->completeLoad(KDProjectManager::Error, first);   // an older call's finish
    EXPECT_EQ(heard, (std::vector<std::string>{"a1"}));

    ASSERT_TRUE(runFramesUntil([&heard] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"a1", "b0"}));
    // The row is there once the completion has run, so a receiver can read the database from
    // inside it.
    EXPECT_EQ(manager->projectDatabase->findProjectById(1001).name, "One");

    // The first task's finish ran too and found nothing of its own.
    engine::HeadlessDirector::stepFrames(3);
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(ProjectManagerTaskTest, AManagerLetGoWhileItsTaskRunsLivesUntilTheTaskFinishes) {
    KDUser* alice = app->getCurrentUser();
    KDProjectManager* mine = KDProjectManager::forUser(alice);
    ASSERT_NE(mine, nullptr);
    // Minus one is a marker for "not called yet", so that even a result of 0 ends the wait below.
    int result = -1;
    mine->restoreContent([&result](KDProjectManager::Result r) { result = r; });
    alice->resetLoginState();   // the user's reference goes; the task holds its own
    ASSERT_TRUE(runFramesUntil([&result] { return result != -1; }));
    // Success rather than Canceled shows that the manager was not torn down when the user let go
    // of it; destroying it would have canceled the pending load.
    EXPECT_EQ(result, KDProjectManager::Success);
}
