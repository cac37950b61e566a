// The own list of the project manager: local ids and their sequence, and the rebuild of the "projects"
// list and rows from the project folders.
#include "store/KDProjectManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "StoreFixture.h"
#include "foundation/KDNumberUtils.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectPaths.h"

namespace {

// INT64_MIN cannot be an int32_t id, so it stays distinct from the row values the cases insert, -1
// among them.
constexpr int64_t noRow = INT64_MIN;

// Gives the tests a view of the three places that must agree about a local project: its folder,
// its entry in projects.json and its row in the database. The ids themselves are kept apart, in
// the sequences table.
class ProjectOwnListTest : public store_test::StoreFixture {
protected:
    std::string projectsFolder() { return KDProjectPaths::getProjectsDirectory("projects"); }
    std::string listPath() { return userDirectory + "/projects.json"; }
    KDProjectDatabase* database() { return manager->projectDatabase; }
    // group_concat joins the ids of all matching rows with commas, so a second 'project' row would
    // fail the comparison instead of hiding behind the first.
    std::string sequence() { return queryText(database(), "SELECT group_concat(id) FROM sequences WHERE name='project'"); }

    // Sets both inputs of the id choice, the sequence row and the folders. It empties the whole
    // sequences table and the projects folder, so cases cannot affect each other. With no names
    // given, the projects folder itself is absent when the test goes on. The return type has to
    // stay void because the ASSERT macros return from the function they stand in.
    void resetIds(int64_t row, const std::vector<std::string>& folders) {
        ASSERT_TRUE(KDDatabase::exec("test", database()->db, "DELETE FROM sequences"));
        if (row != noRow) {
            // The narrowing is sound only because noRow has been ruled out; the other values given
            // here fit an int32_t.
            ASSERT_TRUE(database()->insertNewProjectId(static_cast<int32_t>(row)));
        }
        std::filesystem::remove_all(projectsFolder());
        for (const std::string& name : folders) KDFileUtils::createDirectory(projectsFolder() + "/" + name);
    }

    // A lookup that finds nothing gives a row with id 0, which becomes "" here and so matches the
    // cases that expect no row. A row found reads like "Doc One|10000305|0".
    static std::string describe(const KDProjectDatabase::Project& row) {
        if (row.id == 0) return "";
        return row.name + "|" + std::to_string(row.original_id) + "|" + std::to_string(row.shared_id);
    }
};

}  // namespace

// ---- ids

TEST_F(ProjectOwnListTest, LocalIdsComeFromTheSequenceOrTheFoldersAndNeverMeetAFolderOrLeaveTheRange) {
    // The row is an int64_t so that it can hold noRow beside every int32_t value.
    struct Case {
        const char* label;
        int64_t row;
        std::vector<std::string> folders;
        std::vector<int32_t> ids;   // successive calls
        const char* sequenceAfter;
    };
    // The search goes up from the sequence, or from the start of the range without a usable one,
    // and skips ids whose folder exists. With folders 1, 2 and 5 above 20000000 it gives 3 and 4,
    // then 6. From row 20000004 with folders 5 and 6 it gives 7. At 29999999 it wraps to 20000001,
    // and rows outside the range, such as -1 and 5, are treated as no start at all. A lone folder
    // at 29999999 does not push the count to the end.
    const Case cases[] = {
        {"nothing yet", noRow, {}, {20000001, 20000002}, "20000002"},
        {"two folders", noRow, {"project20000001", "project20000002"}, {20000003}, "20000003"},
        {"a gap", noRow, {"project20000001", "project20000002", "project20000005"}, {20000003, 20000004, 20000006},
         "20000006"},
        {"the last local id", noRow, {"project29999999"}, {20000001}, "20000001"},
        {"other names", noRow, {"projects", "project1234", "project2x", "project30000001"}, {20000001}, "20000001"},
        {"the sequence passes folders", 20000004, {"project20000005", "project20000006"}, {20000007}, "20000007"},
        {"the sequence at the range's end", 29999999, {}, {20000001}, "20000001"},
        {"folders up to the range's end", 29999998, {"project29999999"}, {20000001}, "20000001"},
        {"a sequence that gave up", -1, {"project20000001"}, {20000002}, "20000002"},
        {"a sequence below the range", 5, {}, {20000001}, "20000001"},
    };
    for (const Case& c : cases) {
        resetIds(c.row, c.folders);
        std::vector<int32_t> ids;
        for (size_t i = 0; i < c.ids.size(); ++i) {
            ids.push_back(KDProjectManager::newLocalProjectId(projectsFolder()));
            // Each id given gets its folder, as a real project would, so the next call meets it as
            // taken. The check keeps a failed call's -1 from making a folder of its own.
            if (ids.back() > 0) KDFileUtils::createDirectory(projectsFolder() + "/project" + std::to_string(ids.back()));
        }
        EXPECT_EQ(ids, c.ids) << c.label;
        // The sequence holds the last id given, not the next one to give.
        EXPECT_EQ(sequence(), c.sequenceAfter) << c.label;
    }
}

// An id handed out without being recorded could be given twice, so a failed write has to yield -1.
// The two halves cover the two ways of recording: changing a row that exists and adding the first
// one.
TEST_F(ProjectOwnListTest, AnIdThatCannotBeRecordedIsNotGiven) {
    resetIds(20000004, {});
    // RAISE(ABORT) fails the statement and undoes its changes, which is why the row still reads
    // 20000004 afterwards. The trigger is created after resetIds so that it cannot disturb the
    // setup.
    ASSERT_TRUE(KDDatabase::exec("test", database()->db,
                                 "CREATE TRIGGER refuse BEFORE UPDATE ON sequences BEGIN SELECT RAISE(ABORT, 'no'); END"));
    EXPECT_EQ(KDProjectManager::newLocalProjectId(projectsFolder()), -1);
    EXPECT_EQ(sequence(), "20000004");

    // The update trigger is still in place but does not fire on an INSERT, so this half needs a
    // trigger of its own. It too must come after the reset.
    resetIds(noRow, {});
    ASSERT_TRUE(KDDatabase::exec("test", database()->db,
                                 "CREATE TRIGGER refuseNew BEFORE INSERT ON sequences BEGIN SELECT RAISE(ABORT, 'no'); END"));
    EXPECT_EQ(KDProjectManager::newLocalProjectId(projectsFolder()), -1);
}

// The cases run on one database without a reset. The second expects 20000001 after the first left
// 20000006, so each call sets the sequence anew, downwards as well.
TEST_F(ProjectOwnListTest, IdsFromAReplyStartTheSequenceOnlyFromInsideTheLocalRange) {
    struct Case {
        const char* projects;
        const char* sequenceAfter;
    };
    // The stored value is one above the highest local id in the reply: 20000005 and 20000002 give
    // 20000006, while 30000007, 2147483647 and "abc" do not count. With no id in the range it is
    // 20000001. A numeric id counts like a string, so 20000009 gives 20000010, but a bare
    // "20000020" is no object with an id. A reply that is an object instead of an array counts as
    // having no ids.
    const Case cases[] = {
        {R"([{"id":"20000005"},{"id":"30000007"},{"id":"abc"},{"id":"20000002"},{"id":"2147483647"}])", "20000006"},
        {R"([{"id":"3"},{"id":"19999999"}])", "20000001"},
        {R"([{"id":20000009},"20000020",{"name":"no id"}])", "20000010"},
        {R"({"id":"20000005"})", "20000001"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(manager->startLocalIdsAbove(parseJson(c.projects))) << c.projects;
        EXPECT_EQ(sequence(), c.sequenceAfter) << c.projects;
    }
}

// Both limits are probed from either side: 20000000 is still outside, 20000001 to 29999999 are
// local, and 30000000 is outside again.
TEST_F(ProjectOwnListTest, OnlyTheLocalRangeIsLocal) {
    for (const auto& [id, local] : std::vector<std::pair<int32_t, bool>>{
             {0, false}, {19999999, false}, {20000000, false}, {20000001, true}, {29999999, true}, {30000000, false}}) {
        EXPECT_EQ(KDProjectManager::isLocalProjectId(id), local) << id;
    }
}

// ---- the rebuild from the folders

TEST_F(ProjectOwnListTest, TheRebuildGivesEachLocalFolderItsMissingRowAndEntryAndDeletesNothing) {
    // All cases are laid out together and go through one rebuild, so each needs an id of its own
    // by which its results are found again. Expected entries are compared as text, and
    // nlohmann::json sorts object keys, so the keys in entryAfter must be in alphabetical order.
    struct Case {
        const char* label;
        const char* folder;     // nullptr: no folder
        const char* document;   // nullptr: no document in the folder
        bool assignment;
        int32_t id;
        const char* row;        // "name|original|shared" before; nullptr: none
        const char* entry;      // the list entry before; nullptr: none
        const char* rowAfter;   // "" for none
        const char* entryAfter;   // nullptr: none
    };
    // A missing side is built from what is there. An existing row supplies the entry, with links
    // of 0 left out; an entry supplies the row, unless the document has a name, which then
    // replaces the localised names too. With neither, the document decides, and 20000002 without a
    // name becomes "project2" with original 10000300. Where both exist, nothing changes, even if
    // their names differ. Assignments, folders without a document, ids outside the local range and
    // names with a suffix gain nothing.
    const Case cases[] = {
        {"neither, named by the document", "project20000001",
         R"({"attributes":{"name":"Doc One","originalProjectId":"10000305","disableShare":"1","start_at":"1700000000123"}})",
         false, 20000001, nullptr, nullptr, "Doc One|10000305|0",
         R"({"disableShare":"1","id":"20000001","name":{"en":"Doc One"},"originalProjectId":"10000305","start_at":"1700000000123"})"},
        {"neither, unnamed", "project20000002", R"({"attributes":{}})", false, 20000002, nullptr, nullptr,
         "project2|10000300|0", R"({"id":"20000002","name":{"en":"project2"},"originalProjectId":"10000300"})"},
        {"a row", "project20000003", "{}", false, 20000003, "Row Three|7|30000009", nullptr, "Row Three|7|30000009",
         R"({"id":"20000003","name":"Row Three","originalProjectId":"7","sharedProjectId":"30000009"})"},
        {"a row without links", "project20000004", "{}", false, 20000004, "Row Four|0|0", nullptr, "Row Four|0|0",
         R"({"id":"20000004","name":"Row Four"})"},
        {"an entry with localised names", "project20000005", R"({"attributes":{"name":"Doc Five"}})", false,
         20000005, nullptr, R"({"id":"20000005","name":{"en":"Old","ja":"Furui"}})", "Doc Five|10000300|0",
         R"({"id":"20000005","name":"Doc Five","originalProjectId":"10000300"})"},
        {"an entry", "project20000006", "{}", false, 20000006, nullptr,
         R"({"id":"20000006","name":"Entry Six","originalProjectId":"12","sharedProjectId":"34"})", "Entry Six|12|34",
         R"({"id":"20000006","name":"Entry Six","originalProjectId":"12","sharedProjectId":"34"})"},
        {"both", "project20000007", "{}", false, 20000007, "Row Seven|1|0", R"({"id":"20000007","name":"Seven"})",
         "Row Seven|1|0", R"({"id":"20000007","name":"Seven"})"},
        {"a classroom assignment", "project20000008", "{}", true, 20000008, nullptr, nullptr, "", nullptr},
        {"no document", "project20000009", nullptr, false, 20000009, nullptr, nullptr, "", nullptr},
        {"an entry without a folder", nullptr, nullptr, false, 20000010, nullptr, R"({"id":"20000010","name":"Ten"})",
         "", R"({"id":"20000010","name":"Ten"})"},
        {"a row without either", nullptr, nullptr, false, 20000011, "Row Eleven|0|0", nullptr, "Row Eleven|0|0", nullptr},
        {"a downloaded work", "project30000001", "{}", false, 30000001, nullptr, nullptr, "", nullptr},
        {"a content project", "project2000123", "{}", false, 2000123, nullptr, nullptr, "", nullptr},
        {"a left-over copy", "project20000012.org", "{}", false, 20000012, nullptr, nullptr, "", nullptr},
    };
    nlohmann::json entries = nlohmann::json::array();
    // The rows put in beforehand and the rows the rebuild makes must carry the same selector id,
    // which is checked for each row at the end.
    const int32_t selector = database()->ensureSelectorId("projects");
    for (const Case& c : cases) {
        if (c.folder) {
            const std::string folder = projectsFolder() + "/" + c.folder;
            KDFileUtils::createDirectory(folder);
            if (c.document) write(folder + "/project.json", c.document);
            if (c.assignment) write(folder + "/assignment.json", "{}");
        }
        if (c.row) {
            const std::string text = c.row;
            KDProjectDatabase::Project row;
            row.id = c.id;
            row.name = text.substr(0, text.find('|'));
            // The text passed on still has the second bar in it, as in "7|30000009"; the
            // conversion takes the leading number, 7.
            row.original_id = toInt(text.substr(text.find('|') + 1));
            row.shared_id = toInt(text.substr(text.rfind('|') + 1));
            row.selector_id = selector;
            ASSERT_TRUE(database()->insertProject(row));
        }
        if (c.entry) entries.push_back(parseJson(c.entry));
    }
    // Written once after the loop, so the list begins with the entries in case order: 20000005,
    // 20000006, 20000007, 20000010.
    write(listPath(), serializeJson(entries));
    // Starts from another list with a second query pushed on top, so that the checks below can
    // tell a full reset to one "projects" query from a mere change of selector.
    manager->setSelector("course1");
    manager->pushQuery(4);

    ASSERT_TRUE(manager->rebuildMyProjects());
    EXPECT_EQ(manager->queries.size(), 1u);
    EXPECT_EQ(manager->currentQuery().selector, "projects");

    const nlohmann::json list = readJson(listPath());
    std::vector<std::string> order;
    for (const nlohmann::json& entry : list) order.push_back(entry["id"]);
    // New entries come first, the latest made first; the entries that were there follow as they were.
    EXPECT_EQ(order, (std::vector<std::string>{"20000004", "20000003", "20000002", "20000001", "20000005", "20000006",
                                               "20000007", "20000010"}));
    for (const Case& c : cases) {
        std::string entry;
        for (const nlohmann::json& candidate : list) {
            if (candidate["id"] == std::to_string(c.id)) entry = serializeJson(candidate);
        }
        // A case without an expected entry compares with "", the value left when no candidate has
        // its id.
        EXPECT_EQ(entry, c.entryAfter ? c.entryAfter : "") << c.label;
        const KDProjectDatabase::Project row = database()->findProjectById(c.id);
        EXPECT_EQ(describe(row), c.rowAfter) << c.label;
        if (row.id != 0) {
            EXPECT_EQ(row.selector_id, selector) << c.label;
        }
        // Folders that were passed over must survive as well, so this covers the cases without a
        // row or entry too.
        if (c.folder) {
            EXPECT_TRUE(KDFileUtils::isDirectoryExist(projectsFolder() + "/" + c.folder)) << c.label;
        }
    }
}

// The first half has no local folder to restore, the second has one but changes the type of the
// "projects" content. Both count as success, and neither may create a list file.
TEST_F(ProjectOwnListTest, TheRebuildOnlyResetsTheQueryWhenThereIsNothingToDoOrTheOwnListIsNoOwnContent) {
    manager->setSelector("course1");
    ASSERT_TRUE(manager->rebuildMyProjects());
    EXPECT_EQ(manager->currentQuery().selector, "projects");
    EXPECT_FALSE(KDFileUtils::isFileExist(listPath()));

    makeProject(20000001, "projects", "{}");
    // The folder made above would otherwise earn a row and an entry, so the type alone is what
    // holds the rebuild back.
    manager->contents.at("projects").type = Settings::COURSE;
    ASSERT_TRUE(manager->rebuildMyProjects());
    EXPECT_FALSE(KDFileUtils::isFileExist(listPath()));
    EXPECT_EQ(database()->findProjectById(20000001).id, 0);
}

// Project 20000001 lacks a row and 20000002 has one, so there is work for both the database and
// the list. That the first still has no row afterwards shows that the list is read before the
// database is touched.
TEST_F(ProjectOwnListTest, AnUnreadableOwnListStopsTheRebuildBeforeAnyWrite) {
    makeProject(20000001, "projects", "{}");
    makeProject(20000002, "projects", "{}");
    KDProjectDatabase::Project row;
    row.id = 20000002;
    row.name = "Row";
    ASSERT_TRUE(database()->insertProject(row));
    // One text breaks off inside a string and does not parse; the other parses but is an object
    // where an array is needed.
    for (const char* text : {R"([{"id":"20000002","name":"cut)", R"({"title":"no list"})"}) {
        write(listPath(), text);
        EXPECT_FALSE(manager->rebuildMyProjects()) << text;
        // Compared as raw text, since even the broken content must stay byte for byte as it was.
        EXPECT_EQ(read(listPath()), text);
        EXPECT_EQ(database()->findProjectById(20000001).id, 0);
    }
}
