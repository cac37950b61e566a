/*
 * Tests the server-side calls on project works: like, view, contest entry, assignment reclaim,
 * replaced calls and download. Fake API and storage servers supply the replies, and a callback
 * records the result in an Outcome. Calls refused up front are checked at once, while started
 * calls need frames to run until they complete. Successful calls are then followed into the
 * record, and in places into the database row and the stored list entry, which have to agree. The
 * download tests also compare files on disk, to show what may be replaced and what must survive.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "services/KDHttpRequest.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"
#include "WorksServerFixture.h"

using testing_support::FakeHttpServer;
using store_test::Outcome;
using store_test::kOwnId;
using Result = KDProjectManager::Result;

namespace {

// Packed into archives or written to disk, and compared byte for byte after a download, so it must
// differ from the fixture's own document.
constexpr const char* kDocumentOfWork = R"({"characters":[],"attributes":{"name":"w"}})";

class ProjectManagerWorksTest : public store_test::WorksServerFixture {
protected:
    // Fills in just the email and full name, the fields a submission insists on; the optional ones
    // stay as they are by default.
    KDStoreServerSide::ContestEntry entry(const std::string& email = "kid@example.com") {
        KDStoreServerSide::ContestEntry made;
        made.email = email;
        made.fullName = "Kid";
        return made;
    }

    // A shared work of the "works" list whose archive is not on this computer.
    KDProjectRef* sharedWork(int32_t id, const std::string& token) {
        KDProjectRef* record = keep(KDProjectRef::create(id, "work"));
        // The content decides which folder the work lands in: the tests look for it under "works".
        record->setContent(&manager->getContent("works"));
        record->projectToken = token;
        return record;
    }

    // Runs a download to its end and returns the result. The callback writes to a local Outcome by
    // reference, so the wait has to finish before this function returns.
    Outcome download(KDProjectRef* record, bool force = false) {
        Outcome outcome;
        manager->serverSide().downloadProject(
            record,
            [&outcome](Result result) {
                outcome.called = true;
                ++outcome.calls;
                outcome.result = result;
            },
            force);
        waitFor(outcome);
        // Lets remaining tasks finish, so that files and requests can be checked right after the
        // call.
        finishTasks();
        return outcome;
    }
};

TEST_F(ProjectManagerWorksTest, ALikeTogglesAndTheRecordRowAndEntryFollowTheReply) {
    struct Case { int32_t sharedId; bool liked; const char* count; const char* replyLiked; bool likedAfter; const char* path; };
    // The count sent is the opposite of the current flag: not liked sends "1", liked sends "0".
    // The path uses the shared id, or the project's own id 20000001 when the shared id is 0. In
    // the last row the reply says "false" and the record must still end up liked, so that text is
    // not read as a false value.
    for (const Case& c : {Case{30000050, false, "1", "1", true, "/api/v1/works/like/30000050"},
                          Case{30000050, true, "0", "0", false, "/api/v1/works/like/30000050"},
                          Case{0, false, "1", "false", true, "/api/v1/works/like/20000001"}}) {
        SCOPED_TRACE(c.path + std::string(" ") + c.replyLiked);
        api.clearRequests();
        KDProjectRef* record = ownProject();
        record->sharedProjectId = c.sharedId;
        record->liked = c.liked;
        api.setReply("POST", c.path, {200, {}, nlohmann::json{{"like", "7"}, {"liked", c.replyLiked}}.dump()});
        Outcome outcome;
        ASSERT_TRUE(manager->serverSide().likeProject(record, recordInto(outcome)));
        waitFor(outcome);
        EXPECT_EQ(outcome.result, KDProjectManager::Success);
        ASSERT_EQ(api.requests().size(), 1u);
        // The body is JSON and not a form, and the count travels as a string.
        EXPECT_EQ(nlohmann::json::parse(api.requests()[0].body), (nlohmann::json{{"count", c.count}}));
        EXPECT_EQ(api.requests()[0].headerValues("content-type"),
                  std::vector<std::string>{"application/json; charset=utf-8"});
        EXPECT_EQ(record->liked, c.likedAfter);
        EXPECT_EQ(record->like, 7);
        // The same flag has three shapes: a bool in the record, 1 or 0 in the database row, and
        // the text "1" or "0" in the list entry.
        EXPECT_EQ(manager->projectDatabase->findProjectById(kOwnId).liked, c.likedAfter ? 1 : 0);
        EXPECT_EQ(firstEntry()["liked"], c.likedAfter ? "1" : "0");
        EXPECT_EQ(firstEntry()["like"], "7");
    }
}

TEST_F(ProjectManagerWorksTest, AViewIsCountedAndARecordWithoutAnIdSendsNothing) {
    KDProjectRef* record = ownProject();
    api.setReply("POST", "/api/v1/works/view/20000001", {200, {}, R"({"view":"12"})"});
    Outcome viewed;
    ASSERT_TRUE(manager->serverSide().viewProject(record, recordInto(viewed)));
    waitFor(viewed);
    EXPECT_EQ(viewed.result, KDProjectManager::Success);
    // The reply carries the number as text; the record holds it as an integer and the entry as
    // text again.
    EXPECT_EQ(record->view, 12);
    EXPECT_EQ(firstEntry()["view"], "12");

    api.clearRequests();
    // Id 0 stands for a record without an id; the call is refused as NotFound before anything is
    // sent.
    KDProjectRef* none = KDProjectRef::create(0);
    Outcome missing;
    EXPECT_FALSE(manager->serverSide().viewProject(none, recordInto(missing)));
    EXPECT_EQ(missing.result, KDProjectManager::NotFound);
    // The record is still the valid one from above, so only the sign-in can cause this refusal.
    user->signedIn = false;
    Outcome signedOut;
    EXPECT_FALSE(manager->serverSide().viewProject(record, recordInto(signedOut)));
    EXPECT_EQ(signedOut.result, KDProjectManager::NotSignedIn);
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(ProjectManagerWorksTest, ANewCallCompletesTheCallItReplacesAsCanceledAndOnlyItsOwnReplyCompletesIt) {
    // One pattern answers every POST below the API root, so the cases need no reply of their own.
    api.route("POST", "/api/v1/.*", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{200, {}, "{}"}; });
    KDProjectRef* record = ownProject();
    // Only the reclaim case needs these ids; the other calls work on the same record.
    record->assignmentId = "a1";
    record->submissionId = "s1";
    using Start = std::function<bool(Outcome&)>;
    struct Case { const char* family; Start start; };
    const std::vector<Case> cases = {
        {"share", [&](Outcome& o) { return manager->serverSide().shareProject(record, false, recordInto(o)); }},
        {"view", [&](Outcome& o) { return manager->serverSide().viewProject(record, recordInto(o)); }},
        {"like", [&](Outcome& o) { return manager->serverSide().likeProject(record, recordInto(o)); }},
        {"unshare", [&](Outcome& o) {
             // Unshare reports a bare result, so the Outcome is filled by hand here instead of
             // through a fixture helper.
             return manager->serverSide().unshareProject(record, [&o](Result r) { o.called = true; ++o.calls; o.result = r; });
         }},
        {"contest", [&](Outcome& o) { return manager->serverSide().submitContest(record, "1234567890123", entry(), messageInto(o)); }},
        {"cancel", [&](Outcome& o) { return manager->serverSide().cancelContest(record, "1234567890123", messageInto(o)); }},
        {"reclaim", [&](Outcome& o) {
             // Set before each start, because a reclaim is accepted only from this state and the
             // lambda runs twice.
             record->submissionState = "TURNED_IN";
             return manager->serverSide().reclaimAssignment(record, messageInto(o));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        Outcome first, second;
        ASSERT_TRUE(c.start(first));
        ASSERT_TRUE(c.start(second));
        // No frame has run yet, so the second start itself must have completed the first call as
        // Canceled.
        EXPECT_EQ(first.calls, 1);
        EXPECT_EQ(first.result, KDProjectManager::Canceled);
        waitFor(second);
        // Extra frames give a late reply to the replaced call time to arrive; the counts must stay
        // at one each.
        engine::HeadlessDirector::stepFrames(3);
        EXPECT_EQ(first.calls, 1);
        EXPECT_EQ(second.calls, 1);
        EXPECT_EQ(second.result, KDProjectManager::Success);
    }
}

TEST_F(ProjectManagerWorksTest, AContestSubmissionChecksItsEntrantAndTheCancelTakesItBack) {
    struct Refusal { const char* barcode; const char* email; bool permitted; Result result; const char* message; };
    // A barcode needs exactly 13 characters, so 12 and 14 are both refused. The first row lacks an
    // email too and still reports the barcode, which shows that it is checked first. In the third
    // row the full name is present, so a missing email alone is enough. The last row has valid
    // input but no permission to share, and gets NotSignedIn with an empty message.
    for (const Refusal& c : {Refusal{"123456789012", "", true, KDProjectManager::InvalidParameters, "Barcode is required."},
                             Refusal{"12345678901234", "a@b", true, KDProjectManager::InvalidParameters, "Barcode is required."},
                             Refusal{"1234567890123", "", true, KDProjectManager::InvalidParameters,
                                     "Email and full name are required."},
                             Refusal{"1234567890123", "a@b", false, KDProjectManager::NotSignedIn, ""}}) {
        SCOPED_TRACE(c.barcode);
        user->allowSharing = c.permitted;
        Outcome outcome;
        EXPECT_FALSE(manager->serverSide().submitContest(ownProject(), c.barcode, entry(c.email), messageInto(outcome)));
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.message, c.message);
    }
    // Covers all the refusals above, since the requests are not cleared between them.
    EXPECT_TRUE(api.requests().empty());
    user->allowSharing = true;

    KDProjectRef* record = ownProject();
    const std::string path = "/api/v1/contests/1234567890123";
    api.setReply("POST", path, {200, {}, "{}"});
    api.setReply("POST", "/api/v1/contests/cancel/1234567890123", {200, {}, "{}"});
    struct Case { const char* school; bool optional; };
    // Both rounds submit the same record, so a project already entered can be submitted again.
    for (const Case& c : {Case{"", false}, Case{"North", true}}) {
        api.clearRequests();
        KDStoreServerSide::ContestEntry entrant = entry();
        entrant.school = c.school;
        // One value feeds all the optional fields, so they are either all empty or all filled.
        entrant.grade = entrant.responsibleName = entrant.division = c.school;
        Outcome submitted;
        ASSERT_TRUE(manager->serverSide().submitContest(record, "1234567890123", entrant, messageInto(submitted)));
        waitFor(submitted);
        EXPECT_EQ(submitted.result, KDProjectManager::Success);
        const FakeHttpServer::Request sent = api.requests().at(0);
        EXPECT_EQ(sent.path, path);
        for (const char* part : {"project", "project_name", "original_project_id", "email", "full_name"}) {
            EXPECT_NE(sent.formPart(part), nullptr) << part;
        }
        for (const char* part : {"school", "grade", "responsible_name", "division"}) {
            // An empty optional field is left out of the form altogether, not sent as an empty
            // part.
            EXPECT_EQ(sent.formPart(part) != nullptr, c.optional) << part;
        }
    }
    // An accepted submission sets status 6, and the cancel further down moves it to 5.
    EXPECT_EQ(record->reviewStatus, 6);
    EXPECT_EQ(record->contestBarcode, "1234567890123");
    EXPECT_EQ(firstEntry()["contestBarcode"], "1234567890123");
    EXPECT_EQ(firstEntry()["review_status"], "6");

    Outcome cancelled;
    ASSERT_TRUE(manager->serverSide().cancelContest(record, "1234567890123", messageInto(cancelled)));
    waitFor(cancelled);
    EXPECT_EQ(cancelled.result, KDProjectManager::Success);
    EXPECT_EQ(api.requests().back().formPart("original_project_id")->content, "20000001");
    EXPECT_EQ(record->reviewStatus, 5);
    // The cancel removes the barcode key from the entry; an empty value left behind would fail
    // here.
    EXPECT_FALSE(firstEntry().contains("contestBarcode"));
    EXPECT_EQ(firstEntry()["review_status"], "5");
}

TEST_F(ProjectManagerWorksTest, AContestSubmissionThatFailsChangesNothingAndIsCancelledOnlyWhenItWasAccepted) {
    const std::string path = "/api/v1/contests/1234567890123";
    const std::string cancel = "/api/v1/contests/cancel/1234567890123";
    // The storage server refuses the upload, so a submission the API accepted can still fail at
    // its second step.
    storage.setReply("POST", "/up", {500, {}, ""});
    api.setReply("POST", cancel, {200, {}, "{}"});
    struct Case { const char* what; FakeHttpServer::Reply reply; size_t cancels; };
    // An accepting reply that sends the archive on to the storage server, with no extra form
    // fields.
    const std::string accepted = nlohmann::json{{"presigned_post", {{"url", storage.url("/up")}, {"fields", nlohmann::json::object()}}}}.dump();
    // In the first case the API itself refuses, so there is nothing to take back and no cancel is
    // sent. In the second the API has accepted and the upload then fails, so exactly one cancel
    // must follow.
    for (const Case& c : {Case{"refused", {500, {}, R"({"error":"closed"})"}, 0u}, Case{"upload fails", {200, {}, accepted}, 1u}}) {
        SCOPED_TRACE(c.what);
        api.clearRequests();
        KDProjectRef* record = ownProject(2000000);
        // Taken before the call and compared afterwards, to show that a failure leaves the stored
        // project as it was.
        const std::string before = stored(record);
        api.setReply("POST", path, c.reply);
        Outcome outcome;
        ASSERT_TRUE(manager->serverSide().submitContest(record, "1234567890123", entry(), messageInto(outcome)));
        waitFor(outcome);
        EXPECT_EQ(outcome.result, KDProjectManager::ServerError);
        // The first reply carries the error text "closed", yet the message stays empty in both
        // cases.
        EXPECT_EQ(outcome.message, "");
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(requestsTo(api, cancel).size(), c.cancels);
        EXPECT_EQ(stored(record), before);
    }
}

TEST_F(ProjectManagerWorksTest, OnlyATurnedInAssignmentIsReclaimed) {
    KDProjectRef* record = ownProject();
    record->assignmentId = "a/1";
    record->submissionId = "s1";
    record->submissionState = "CREATED";
    Outcome refused;
    EXPECT_FALSE(manager->serverSide().reclaimAssignment(record, messageInto(refused)));
    // The user is signed in here; a state that does not allow a reclaim is reported with this same
    // result.
    EXPECT_EQ(refused.result, KDProjectManager::NotSignedIn);
    EXPECT_TRUE(api.requests().empty());

    record->submissionState = "TURNED_IN";
    api.setReply("POST", "/api/v1/google_classroom_course_works/a/1/reclaim/s1", {200, {}, "{}"});
    Outcome reclaimed;
    ASSERT_TRUE(manager->serverSide().reclaimAssignment(record, messageInto(reclaimed)));
    waitFor(reclaimed);
    EXPECT_EQ(reclaimed.result, KDProjectManager::Success);
    ASSERT_EQ(api.requests().size(), 1u);
    // The slash in the assignment id has to be escaped, or the server would see one path segment
    // too many.
    EXPECT_EQ(api.requests()[0].target, "/api/v1/google_classroom_course_works/a%2F1/reclaim/s1");
    EXPECT_EQ(api.requests()[0].formPart("project_id")->content, "20000001");
    EXPECT_EQ(record->submissionState, "RECLAIMED_BY_STUDENT");
    EXPECT_EQ(firstEntry()["submissionState"], "RECLAIMED_BY_STUDENT");
}

TEST_F(ProjectManagerWorksTest, AWorkKnownByItsTokenIsDownloadedIntoAFreshUser) {
    const std::string archive = scratch + "/work.zip";
    ASSERT_TRUE(store_test::writeZip(archive, {{"project.json", kDocumentOfWork}, {"thumbnail.png", "pic"}}));
    // Names the work only when the query carries its token, with the space in "tok 6" sent as a
    // plus sign. Any other token gets an empty list, which the unknown work below relies on.
    api.route("GET", "/api/v1/works", [this](const FakeHttpServer::Request& request) {
        const bool asked = request.query.find("project_tokens%5B%5D=tok+6") != std::string::npos;
        const std::string entry = R"({"id":"30000060","name":"w","time":"1","hidden":"1","disable_share":"1","url":")" +
                                  api.url("/files/60.zip") + R"("})";
        return FakeHttpServer::Reply{200, {}, std::string(R"({"projects":[)") + (asked ? entry : "") + "]}"};
    });
    api.setReply("GET", "/files/60.zip", {200, {}, read(archive)});
    // Confirms the starting point: this user has no stored list of works, so the download has to
    // cope without one.
    ASSERT_FALSE(KDFileUtils::isFileExist(KDProjectPaths::getProjectListPath("works")));

    KDProjectRef* record = sharedWork(30000060, "tok 6");
    const Outcome outcome = download(record);
    EXPECT_EQ(outcome.result, KDProjectManager::Success);
    EXPECT_EQ(read(KDProjectPaths::getProjectDirectory(30000060, "works") + "/project.json"), kDocumentOfWork);
    // The first list already named the work, so the second one was not asked for.
    ASSERT_EQ(requestsTo(api, "/api/v1/works").size(), 1u);
    // The token is remembered for later searches, next to the new database row.
    EXPECT_EQ(manager->getSearchProjectTokens(), std::vector<std::string>{"tok 6"});
    EXPECT_EQ(manager->projectDatabase->findProjectById(30000060).name, "w");
    EXPECT_TRUE(record->hidden) << "the ids agree, the flags still come";
    EXPECT_TRUE(record->disableShare);
    EXPECT_EQ(record->id, 30000060);

    // The archive is current now: nothing more is asked.
    api.clearRequests();
    EXPECT_EQ(download(record).result, KDProjectManager::Success);
    EXPECT_TRUE(api.requests().empty());

    // A work that neither list names: the second list asks for review status 0, then NotFound.
    const Outcome unknown = download(sharedWork(30000070, "other"));
    EXPECT_EQ(unknown.result, KDProjectManager::NotFound);
    const std::vector<FakeHttpServer::Request> lists = requestsTo(api, "/api/v1/works");
    // The requests were empty before this download, so both lists belong to the unknown work.
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].query.find("review_status=0"), std::string::npos);
    EXPECT_NE(lists[1].query.find("review_status=0"), std::string::npos);
}

TEST_F(ProjectManagerWorksTest, ALocalProjectSharedEarlierAsksForItsSharedCopy) {
    // An empty list makes the download end in NotFound while the query can still be inspected.
    api.setReply("GET", "/api/v1/works", {200, {}, R"({"projects":[]})"});
    KDProjectRef* record = ownProject();
    record->sharedProjectId = 30000061;
    EXPECT_EQ(download(record).result, KDProjectManager::NotFound);
    const std::vector<FakeHttpServer::Request> lists = requestsTo(api, "/api/v1/works");
    ASSERT_FALSE(lists.empty());
    // The shared id names the copy that is wanted, and the project's own id goes along as the
    // original.
    EXPECT_NE(lists[0].query.find("&shared_project_id=30000061&original_project_id=20000001"), std::string::npos)
        << lists[0].query;

    // Signed out the copy cannot be asked for; the project's own folder is never restored in its place.
    user->signedIn = false;
    // Puts the shared copy on disk, where the signed-out download can still find it.
    makeProject(30000061, "works", kDocumentOfWork);
    const std::string own = KDProjectPaths::getProjectDirectory(kOwnId, "projects");
    write(own + "/mine.txt", "mine");
    KDFileUtils::createDirectory(KDProjectPaths::getSnapshotsDirectory());
    // A snapshot of the project itself, with "{}" as its document. Restoring it would overwrite
    // project.json, which the last check would notice.
    ASSERT_TRUE(store_test::writeZip(KDProjectPaths::getSnapshotPath(kOwnId), {{"./project.json", "{}"}}));
    EXPECT_EQ(download(record).result, KDProjectManager::Success);
    EXPECT_EQ(read(own + "/mine.txt"), "mine");
    EXPECT_EQ(read(own + "/project.json"), store_test::kDocument);
}

TEST_F(ProjectManagerWorksTest, AProjectThatIsNotSharedIsCompletedAroundItsFreshDocument) {
    // This record has no shared id and belongs to a course, so its files come from a local
    // snapshot rather than from a list of works.
    KDProjectRef* record = keep(KDProjectRef::create(501, "lesson"));
    record->setContent(&manager->getContent("course1"));
    // The document has to be there first; without one the call ends in NotFound.
    EXPECT_EQ(download(record).result, KDProjectManager::NotFound) << "no document";

    const std::string folder = makeProject(501, "course1", R"({"fresh":true})");
    write(KDProjectPaths::getThumbnailPath(folder), "new picture");
    const std::string snapshot = KDProjectPaths::getSnapshotPath(501);
    KDFileUtils::createDirectory(KDProjectPaths::getSnapshotsDirectory());
    // The snapshot holds older versions of the document and the thumbnail, plus a background the
    // folder lacks. Only the background may be taken from it.
    ASSERT_TRUE(store_test::writeZip(snapshot, {{"./project.json", R"({"old":true})"}, {"./thumbnail.png", "old picture"},
                                                {"./backgrounds/1.png", "backdrop"}}));
    EXPECT_EQ(download(record).result, KDProjectManager::Success);
    EXPECT_EQ(read(folder + "/backgrounds/1.png"), "backdrop");
    // The files already in the folder win over the snapshot, so the newer document and picture
    // stay.
    EXPECT_EQ(read(folder + "/project.json"), R"({"fresh":true})");
    EXPECT_EQ(read(KDProjectPaths::getThumbnailPath(folder)), "new picture");

    // Complete now: nothing is restored again.
    write(folder + "/backgrounds/1.png", "edited");
    EXPECT_EQ(download(record).result, KDProjectManager::Success);
    EXPECT_EQ(read(folder + "/backgrounds/1.png"), "edited");
}

}  // namespace
