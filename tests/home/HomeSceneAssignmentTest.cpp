/*
 * Checks the classroom assignments tab from the fetched JSON to the cards on screen, with a fake
 * HTTP server in place of the classroom service. Opening the tab fetches the list when the user's
 * classroom time differs from the one in the project database, stores each accepted assignment as
 * a local work and records the time. The cards are then built from the stored works, and their
 * status buttons follow the submission state. The paging test stands apart: it calls selectPage on
 * records it makes itself and needs no server or screen.
 */
#include "home/HomeSceneAssignment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "home/HomeFixture.h"
#include "home/HomeProjectSelectorAssignment.h"
#include "home/HomeTab.h"
#include "services/KDUserProjects.h"
#include "store/KDProjectDatabase.h"
#include "store/KDUserProjectStore.h"
#include "support/FakeHttpServer.h"
#include "support/FakeServerConnection.h"
#include "ui/KDButton.h"
#include "ui/KDInputBox.h"

using testing_support::FakeHttpServer;

namespace {

// A project record of the id and name, held by the test.
struct Records {
    // A held record comes with a reference that belongs to the caller, so one release per record
    // balances createHeld. The plain pointers in the lists and pages of a test are good only as
    // long as this object lives.
    ~Records() {
        for (KDProjectRef* record : made) record->release();
    }
    KDProjectRef* add(int32_t id, const std::string& name) {
        KDProjectRef* record = KDProjectRef::createHeld(id, name);
        made.push_back(record);
        return record;
    }
    std::vector<KDProjectRef*> made;
};

std::vector<std::string> namesOf(const std::vector<KDProjectRef*>& projects) {
    std::vector<std::string> names;
    for (KDProjectRef* project : projects) names.push_back(project->getName());
    return names;
}

// selectPage works on the query in place: it writes totalPages and corrects currentPage, so every
// call here starts from what the one before it left.
TEST(HomeProjectSelectorAssignmentPages, FiltersSortsAndPagesTheList) {
    Records records;
    std::vector<KDProjectRef*> all;
    for (int i = 0; i < 25; ++i) {
        // Gives 25 names from "y Dog" (id 20000001) down to "a Dog" (id 20000025), so ids climb
        // while first letters fall. Even i makes a Dog and odd i a cat: 13 dogs and 12 cats.
        all.push_back(records.add(20000001 + i, std::string(1, static_cast<char>('y' - i)) + (i % 2 ? " cat" : " Dog")));
    }
    KDProjectManager::Query query;
    query.sortOrder = 2;
    // 25 records at 10 a page make 3 pages. The last holds sorted places 21 to 25, which are the
    // letters u to y.
    query.currentPage[0] = 3;
    std::vector<KDProjectRef*> page = HomeProjectSelectorAssignment::selectPage(all, query, "", 10);
    EXPECT_EQ(query.totalPages[0], 3);
    ASSERT_EQ(page.size(), 5u);
    EXPECT_EQ(page.front()->getName(), "u Dog");
    EXPECT_EQ(page.back()->getName(), "y Dog");

    query.sortOrder = 1;
    query.currentPage[0] = 1;
    page = HomeProjectSelectorAssignment::selectPage(all, query, "", 10);
    EXPECT_EQ(page.front()->id, 20000025);

    // The title is matched byte-wise, case and all; a page beyond the end shows the last one.
    query.currentPage[0] = 9;
    page = HomeProjectSelectorAssignment::selectPage(all, query, "cat", 10);
    // The 12 cats fill one page of 10 and leave 2 for the second, so the requested page 9 is
    // brought back to 2.
    EXPECT_EQ(query.totalPages[0], 2);
    EXPECT_EQ(query.currentPage[0], 2);
    EXPECT_EQ(page.size(), 2u);
    page = HomeProjectSelectorAssignment::selectPage(all, query, "Cat", 10);
    EXPECT_TRUE(page.empty());
    EXPECT_EQ(query.totalPages[0], 0);
    // With no match there are 0 pages, yet the current page goes to 1 and not to 0.
    EXPECT_EQ(query.currentPage[0], 1);

    // Order 0 does not sort. The query is still on page 1 from the empty search, and 100 a page
    // takes in all 25 records.
    query.sortOrder = 0;
    page = HomeProjectSelectorAssignment::selectPage(all, query, "", 100);
    EXPECT_EQ(namesOf(page).front(), "y Dog");   // as delivered
}

// The first three records differ in submission state, which decides their status buttons. The
// fourth lacks a title and a submission, and the tests expect no card for it.
constexpr const char* kAssignments = R"([
{"id":"a1","title":"Draw a cat","description":"Cats!","project_id":"10000300","selector":"projects","submission_id":"s1","submission_state":"CREATED"},
{"id":"a2","title":"Count","project_id":"10000300","selector":"projects","submission_id":"s2","submission_state":"TURNED_IN"},
{"id":"a3","title":"Done","project_id":"10000300","selector":"projects","submission_id":"s3","submission_state":"RETURNED"},
{"id":"bad","project_id":"10000300","selector":"projects"}])";

class HomeSceneAssignmentTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        ASSERT_TRUE(testing_support::connectToFakeServer(api));
        PlatformFunctions::setCachesDirectory(scratch + "/caches/");
        Settings::getInstance()->classroomUrl = "https://classroom.example";
        Settings::getInstance()->loadContents();
        manager()->reloadContents();
        // The store is a member of the fixture and is installed by address, so TearDown has to
        // take it out again before the fixture goes.
        KDUserProjects::install(&store);
        user()->signedIn = true;
        user()->classroomId = "c1";
        user()->classroomName = "Class 3";
        // The tab compares this time with the one in the database. Equal times mean the stored
        // list is current, and a later time here means that there is something to fetch.
        user()->classroomUpdatedAt = 1700000000;
        manager()->projectDatabase->insertClassroom({"c1", "Class 3", ""});
        api.setReply("GET", "/api/v1/google_classroom_course_works", {200, {}, kAssignments});
    }
    void TearDown() override {
        // The base class tears down first, while the store and the server connection it may still
        // use are in place.
        HomeFixture::TearDown();
        KDUserProjects::install(nullptr);
        PlatformFunctions::setCachesDirectory("");
        testing_support::disconnectFromFakeServer();
        api.stop();
    }

    // Makes a new tab on every call, so a pointer from an earlier call must not be used
    // afterwards. It returns once the fetch is over, the busy box is gone and the remaining tasks
    // have run; the result is null when another scene is running.
    HomeSceneAssignment* openTab() {
        show(HomeSceneAssignment::createScene());
        HomeSceneAssignment* tab = running<HomeSceneAssignment>();
        if (tab && tab->list) {
            EXPECT_TRUE(runUntil([tab] { return !tab->list->fetching && tab->list->busyDialog == nullptr; }));
            finishTasks();
        }
        return tab;
    }
    size_t fetches() {
        size_t count = 0;
        for (const FakeHttpServer::Request& request : api.requests()) {
            // The whole path has to match, which keeps the turn_in and reclaim requests out of the
            // count. The count runs over the whole test and is not reset by opening a tab.
            if (request.path == "/api/v1/google_classroom_course_works") ++count;
        }
        return count;
    }
    // Each cell's name and the text of its status button.
    static std::vector<std::string> cellStates(HomeProjectSelectorAssignment* list) {
        std::vector<std::string> states;
        for (engine::Node* item : list->items) {
            auto* cell = dynamic_cast<KDButton*>(item);
            // Cells set aside at PARKED_POSITION stay in items although they are not on show, so
            // they are passed over.
            if (!cell || !cell->getContent() || cell->getPositionX() == HomeSelector::PARKED_POSITION) continue;
            std::string text;
            for (engine::Node* child : cell->getContent()->getChildren()) {
                for (engine::Node* inner : child->getChildren()) {
                    auto* status = dynamic_cast<KDButton*>(inner);
                    // The status button sits two levels below the cell's content and is told from
                    // other buttons by having a name.
                    if (!status || status->getName().empty()) continue;
                    for (engine::Node* part : status->getContent()->getChildren()) {
                        if (auto* label = dynamic_cast<engine::Label*>(part)) text = label->getString();
                    }
                    // A disabled button is marked in the text, so a returned work reads
                    // "card:Done=Completed (off)" and one comparison covers both label and state.
                    if (!status->enabled) text += " (off)";
                }
            }
            states.push_back(cell->getName() + "=" + text);
        }
        return states;
    }

    FakeHttpServer api;
    KDUserProjectStore store;
};

TEST_F(HomeSceneAssignmentTest, TheTabListsTheClassroomsAssignmentsWithTheirStates) {
    HomeSceneAssignment* tab = openTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(tab->list, nullptr);
    EXPECT_EQ(fetches(), 1u);
    EXPECT_EQ(cellStates(tab->list), (std::vector<std::string>{"card:Draw a cat=Turn in", "card:Count=Reclaim",
                                                               "card:Done=Completed (off)"}));
    const int32_t cat = manager()->projectDatabase->findProjectIdByAssignmentId("a1");
    // The work gets a local id of its own. The project_id in the JSON, 10000300, is the same for
    // all the records and could not tell them apart.
    ASSERT_TRUE(KDProjectManager::isLocalProjectId(cat));
    const std::string folder = KDProjectPaths::getProjectDirectory(cat, "assignments");
    EXPECT_TRUE(KDFileUtils::isFileExist(KDProjectPaths::getAssignmentJsonPath(folder)));
    EXPECT_EQ(manager()->projectDatabase->getClassroomUpdatedAt("c1"), 1700000000);
    EXPECT_NE(tab->syncButton, nullptr);

    // The stored list is current: the next visit lists it without asking.
    EXPECT_FALSE(user()->hasNewAssignments());
    tab = openTab();
    EXPECT_EQ(fetches(), 1u);
    EXPECT_EQ(cellStates(tab->list).size(), 3u);
    // Sync always asks.
    tab->syncButton->notifyTapped();
    // Waits for the fetch to end as well as for the request to arrive, so that the test does not
    // finish with a reply still under way.
    ASSERT_TRUE(runUntil([this, tab] { return fetches() == 2u && !tab->list->fetching; }));
}

// An offline start (the fetch fails) makes nothing and records nothing, so the next start asks again.
TEST_F(HomeSceneAssignmentTest, AFailedFetchKeepsTheStoredListAndTheNextVisitAsksAgain) {
    HomeSceneAssignment* tab = openTab();
    ASSERT_EQ(cellStates(tab->list).size(), 3u);
    user()->classroomUpdatedAt = 1700000900;   // the teacher changed the classroom since
    ASSERT_TRUE(user()->hasNewAssignments());

    api.setReply("GET", "/api/v1/google_classroom_course_works", {503, {}, "{}"});
    tab = openTab();
    EXPECT_EQ(fetches(), 2u);
    EXPECT_EQ(cellStates(tab->list).size(), 3u);
    // The database keeps 1700000000 while the user has 1700000900. This gap is what makes the next
    // visit ask again; recording the new time after a failure would hide the change for good.
    EXPECT_EQ(manager()->projectDatabase->getClassroomUpdatedAt("c1"), 1700000000);
    EXPECT_TRUE(user()->hasNewAssignments());

    api.setReply("GET", "/api/v1/google_classroom_course_works", {200, {}, kAssignments});
    tab = openTab();
    EXPECT_EQ(fetches(), 3u);
    EXPECT_EQ(manager()->projectDatabase->getClassroomUpdatedAt("c1"), 1700000900);
    EXPECT_FALSE(user()->hasNewAssignments());
}

TEST_F(HomeSceneAssignmentTest, TurnInAndReclaimChangeTheCardAndResubmitIsOfferedForAReturnedWork) {
    // The paths are built from assignment a1 and submission s1. Both replies are empty objects, so
    // the new state on the card follows from the request having succeeded and not from the body.
    api.setReply("POST", "/api/v1/google_classroom_course_works/a1/turn_in/s1", {200, {}, "{}"});
    api.setReply("POST", "/api/v1/google_classroom_course_works/a1/reclaim/s1", {200, {}, "{}"});
    HomeSceneAssignment* tab = openTab();
    HomeProjectSelectorAssignment* list = tab->list;
    KDProjectRef* cat = nullptr;
    KDProjectRef* returned = nullptr;
    for (const auto& [project, cell] : list->cells) {
        if (project->assignmentId == "a1") cat = project;
        if (project->assignmentId == "a3") returned = project;
    }
    ASSERT_NE(cat, nullptr);
    ASSERT_NE(returned, nullptr);

    list->turnInProject(cat);
    EXPECT_FALSE(list->showBusy("again"));   // a second tap while "Sending" is up starts nothing
    // The end of a request shows as the busy box going and a message box coming up in its place.
    ASSERT_TRUE(runUntil([list] { return list->busyDialog == nullptr && list->primaryDialog != nullptr; }));
    frames(2);
    EXPECT_EQ(cat->submissionState, "TURNED_IN");
    EXPECT_EQ(cellStates(list).front(), "card:Draw a cat=Reclaim");
    // The next wait looks for a primary dialog too, so this one has to be closed first or it could
    // be taken for the new answer.
    list->closeDialog();

    list->reclaimProject(cat);
    ASSERT_TRUE(runUntil([list] { return list->busyDialog == nullptr && list->primaryDialog != nullptr; }));
    frames(2);
    EXPECT_EQ(cat->submissionState, "RECLAIMED_BY_STUDENT");
    // A reclaimed work offers "Turn in" again, just as a CREATED one does.
    EXPECT_EQ(cellStates(list).front(), "card:Draw a cat=Turn in");
    list->closeDialog();

    bool resubmit = false;
    // The status button of a returned work is disabled, so its menu is where the resubmit entry is
    // looked for.
    for (const KDMenuItem& item : list->projectMenuItems(returned)) resubmit |= item.tag == HomeProjectSelector::RESUBMIT;
    EXPECT_TRUE(resubmit);
}

TEST_F(HomeSceneAssignmentTest, ThePageSizeOfTheSettingsDialogStaysForTheTabAlone) {
    HomeSceneAssignment* tab = openTab();
    tab->showPerPageDialog();
    ASSERT_NE(tab->perPageField, nullptr);
    EXPECT_EQ(tab->perPageField->textLabel->getString(), "100");
    tab->applyPerPage("20");
    EXPECT_EQ(tab->perPageField, nullptr);   // the dialog closed
    EXPECT_EQ(user()->perPageAssignments, 20);
    // The two tabs keep separate numbers on the user: assignments go to 20 while the own works
    // stay at 100.
    EXPECT_EQ(user()->perPageMyWorks, 100);
    EXPECT_EQ(tab->list->itemsPerPage, 20);
    tab = openTab();
    // The list is a new one, so the 20 was read back from the user and not carried over from the
    // old tab.
    EXPECT_EQ(tab->list->itemsPerPage, 20);
    // No classroom name: the tab is titled "Assignments".
    user()->classroomName.clear();
    tab = openTab();
    bool titled = false;
    for (engine::Node* child : tab->homeTab->titleCard->getChildren()) {
        if (auto* label = dynamic_cast<engine::Label*>(child)) titled |= label->getString() == "Assignments";
    }
    EXPECT_TRUE(titled);
}

}  // namespace
