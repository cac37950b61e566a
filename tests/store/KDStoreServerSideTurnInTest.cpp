/*
 * Tests handing in classroom work, and fetching the works behind assignments, against a fake HTTP
 * server. A helper ties one project record and the signed-in user's assignment list to the same
 * submission. The tests then start a call, run it until its callback fills an Outcome, and compare
 * the request sent with the state left behind. That state lives in the record, in the user's
 * assignment and in the stored project entry, and a successful turn-in has to move all three
 * together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"
#include "store/KDUserProjectStore.h"
#include "WorksServerFixture.h"

using testing_support::FakeHttpServer;
using store_test::Outcome;
using Result = KDProjectManager::Result;

namespace {

class TurnInTest : public store_test::WorksServerFixture {
protected:
    // Writes the same ids and state to the record and to the user, because a turn-in is expected
    // to update both. The assignment list is replaced, not extended, so a test that calls this in
    // a loop always finds its assignment at index 0.
    KDProjectRef* assignedProject(const std::string& state) {
        KDProjectRef* record = ownProject();
        // The slash here and the space in the submission id are deliberate: unescaped, they would
        // add a path segment or break the request line.
        record->assignmentId = "a/1";
        record->submissionId = "s 1";
        record->submissionState = state;
        KDUser::Assignment assignment;
        assignment.id = "a/1";
        assignment.submissionId = "s 1";
        assignment.submissionState = state;
        user->assignments = {assignment};
        return record;
    }
    // Replies are registered under the decoded path, while a request's target keeps the escaped
    // form that was sent. That is why this holds "a/1" and the test below expects "a%2F1".
    static constexpr const char* turnInPath = "/api/v1/google_classroom_course_works/a/1/turn_in/s 1";
};

TEST_F(TurnInTest, AWorkIsPackedAndPostedToItsSubmissionWhoseIdsStayOnePathSegmentEach) {
    // These are the states a hand-in is accepted from; clearing the requests in each round lets
    // the count of one below hold per state.
    for (const char* state : {"CREATED", "RECLAIMED_BY_STUDENT", "RETURNED"}) {
        SCOPED_TRACE(state);
        api.clearRequests();
        KDProjectRef* record = assignedProject(state);
        api.setReply("POST", turnInPath, {200, {}, "{}"});
        Outcome outcome;
        ASSERT_TRUE(manager->serverSide().turnInAssignment(record, messageInto(outcome)));
        waitFor(outcome);
        EXPECT_EQ(outcome.result, KDProjectManager::Success);
        const std::vector<FakeHttpServer::Request> requests = api.requests();
        ASSERT_EQ(requests.size(), 1u);
        const FakeHttpServer::Request& request = requests[0];
        EXPECT_EQ(request.target, "/api/v1/google_classroom_course_works/a%2F1/turn_in/s%201");
        EXPECT_EQ(request.formPart("project_name")->content, "My game");
        EXPECT_EQ(request.formPart("project_id")->content, "20000001");
        EXPECT_EQ(request.formPart("presign"), nullptr);   // a small project goes whole
        EXPECT_EQ(archiveOf(request, "project").count("./project.json"), 1u);
        EXPECT_EQ(record->submissionState, "TURNED_IN");
        EXPECT_EQ(user->assignments[0].submissionState, "TURNED_IN");
        EXPECT_EQ(firstEntry()["submissionState"], "TURNED_IN");
    }
}

TEST_F(TurnInTest, NothingIsSentForAStateThatCannotBeHandedInOrASignedOutUser) {
    struct Case { const char* state; bool signedIn; };
    // "returned" differs from the accepted "RETURNED" only in case, so it pins an exact
    // comparison. The last row has an acceptable state, which leaves the missing sign-in as its
    // sole reason for refusal.
    for (const Case& c : {Case{"TURNED_IN", true}, Case{"returned", true}, Case{"CREATED", false}}) {
        SCOPED_TRACE(c.state);
        KDProjectRef* record = assignedProject(c.state);
        user->signedIn = c.signedIn;
        Outcome outcome;
        EXPECT_FALSE(manager->serverSide().turnInAssignment(record, messageInto(outcome)));
        // No frames are run first: a refused call returns false and still completes its callback
        // once, before returning.
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.result, KDProjectManager::NotSignedIn);
        EXPECT_EQ(record->submissionState, c.state);
    }
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(TurnInTest, ARefusedTurnInKeepsTheStateAndPassesTheServersMessageOn) {
    KDProjectRef* record = assignedProject("CREATED");
    api.setReply("POST", turnInPath, {409, {}, R"({"message":"Closed by the teacher"})"});
    Outcome outcome;
    ASSERT_TRUE(manager->serverSide().turnInAssignment(record, messageInto(outcome)));
    waitFor(outcome);
    EXPECT_NE(outcome.result, KDProjectManager::Success);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(record->submissionState, "CREATED");
    // The user's copy is checked as well, since a state changed before the reply came would show
    // up here.
    EXPECT_EQ(user->assignments[0].submissionState, "CREATED");
}

// The works behind assignments: one request for all of them, whose archives are then downloaded; a
// list the server does not hand over makes the fetch a failure.
TEST_F(TurnInTest, TheWorksOfAssignmentsAreFetchedTogetherAndAFailedListIsNoSuccess) {
    const std::string archive = scratch + "/work.zip";
    ASSERT_TRUE(store_test::writeZip(archive, {{"project.json", R"({"characters":[],"attributes":{"name":"Cat"}})"}}));
    api.setReply("GET", "/files/7.zip", {200, {}, read(archive)});
    // The list names only 30000007 although two ids are asked for; the first round still expects
    // success, so an absent work does not fail the fetch.
    const std::string list = R"({"projects":[{"id":"30000007","name":"Cat","time":"5","url":")" +
                             api.url("/files/7.zip") + R"("}]})";
    // The replies are used in order, the list for the first round and the 500 for the second,
    // matching the true, false order of the loop.
    api.setReplies("GET", "/api/v1/works", {{200, {}, list}, {500, {}, "{}"}});
    KDUserProjectStore store;

    for (bool expected : {true, false}) {
        SCOPED_TRACE(expected);
        api.clearRequests();
        bool called = false;
        // Starts as the opposite of the expected value, so the check passes only if the callback
        // really set it.
        bool ok = !expected;
        ASSERT_TRUE(store.fetchAssignmentWorks(user, {30000007, 30000008}, [&](bool arrived) {
            called = true;
            ok = arrived;
        }));
        ASSERT_TRUE(runFramesUntil([&called] { return called; }));
        finishTasks();
        EXPECT_EQ(ok, expected);
        const std::vector<FakeHttpServer::Request> asked = requestsTo(api, "/api/v1/works");
        ASSERT_EQ(asked.size(), 1u);
        // The page size equals the number of ids asked for, so one page can hold them all.
        EXPECT_NE(asked[0].query.find("per_page=2"), std::string::npos);
        EXPECT_NE(asked[0].query.find("shared_project_ids%5B%5D=30000007&shared_project_ids%5B%5D=30000008"),
                  std::string::npos);
    }
    // Checked after the failing round too: the work unpacked in the first round is still on disk.
    EXPECT_TRUE(KDFileUtils::isFileExist(KDProjectPaths::getProjectDirectory(30000007, "works") + "/project.json"));
}

}  // namespace
