/*
 * Checks sharing and unsharing of an own work against two fake servers, one for the works API and
 * one for the storage that a large archive goes to. shareProject packs the work and posts it
 * whole, or posts the documents first and uploads the full archive to the target named in the
 * reply. The shared id, token and review status must agree in the record, the database and the
 * list entry, and a failed share must leave that stored state unchanged. Once a first step was
 * accepted, a later failure has to withdraw it with an unshare request.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "foundation/Settings.h"
#include "store/KDProjectPaths.h"
#include "support/FrameStepping.h"
#include "platform/PlatformFunctions.h"
#include "services/KDHttpClient.h"
#include "services/KDHttpRequest.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"
#include "WorksServerFixture.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"

using testing_support::FakeHttpServer;
using Result = KDProjectManager::Result;

namespace {

using store_test::Outcome;
using store_test::kOwnId;

class ProjectManagerShareTest : public store_test::WorksServerFixture {};

TEST_F(ProjectManagerShareTest, SharingIsPermittedBySignInAndTheParentalValueBeforeTheUsersOwn) {
    struct Case { bool signedIn; int32_t parental; bool own; bool permitted; };
    // Signing in is required in every case. Then the parental value decides if it is 0 or 1, and
    // -1 falls through to the user's own choice: 1 permits although the user said no, 0 forbids
    // although the user said yes.
    for (const Case& c : {Case{true, -1, true, true}, Case{true, -1, false, false}, Case{true, 0, true, false},
                          Case{true, 1, false, true}, Case{false, 1, true, false}, Case{false, -1, true, false}}) {
        user->signedIn = c.signedIn;
        user->allowSharing = c.own;
        Settings::getInstance()->parentalControl.allow_sharing = c.parental;
        EXPECT_EQ(KDStoreServerSide::hasSharingPermission(), c.permitted)
            << c.signedIn << " " << c.parental << " " << c.own;
    }
    // Without it nothing is packed or sent, and the caller hears at once.
    KDProjectRef* record = ownProject();
    Outcome outcome;
    // The outcome is read without waiting, so the refusal has to reach the callback during the
    // call itself.
    EXPECT_FALSE(manager->serverSide().shareProject(record, false, recordInto(outcome)));
    EXPECT_EQ(outcome.result, KDProjectManager::NotSignedIn);
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(ProjectManagerShareTest, AProjectUpToOneMebibyteGoesInOneStepAndALargerOneInTwo) {
    // The server names a storage target when the client offers to upload there.
    const std::string twoSteps = presignedReply(storage.url("/up"), {{"policy", "p"}, {"key", "k"}});
    // The same address answers both ways: a request with a "presign" part gets a storage target,
    // one without it gets the final id and token directly.
    api.route("POST", "/api/v1/works/share/20000001", [twoSteps](const FakeHttpServer::Request& request) {
        return FakeHttpServer::Reply{200, {}, request.formPart("presign") ? twoSteps : R"({"id":"30000050","project_token":"tok"})"};
    });
    storage.setReply("POST", "/up", {204, {}, ""});
    struct Case { int64_t bytes; bool offered; bool twoSteps; };
    // The limit is 1024 * 1024 = 1048576 bytes and belongs to the one-step side. One byte more
    // takes two steps, but only if the user's presignedPost is on; without it the larger work
    // still goes in a single request.
    for (const Case& c : {Case{1048576, true, false}, Case{1048577, true, true}, Case{1048577, false, false}}) {
        SCOPED_TRACE(std::to_string(c.bytes) + (c.offered ? " offered" : ""));
        api.clearRequests();
        storage.clearRequests();
        KDProjectRef* record = ownProject(c.bytes);
        // Guards the cases themselves: if the fixture's files did not add up to exactly these
        // bytes, the limit would be tested at the wrong place.
        ASSERT_EQ(manager->serverSide().prepareShareFiles(record), c.bytes);
        user->presignedPost = c.offered;

        Outcome outcome;
        ASSERT_TRUE(manager->serverSide().shareProject(record, false, recordInto(outcome)));
        waitFor(outcome);
        EXPECT_EQ(outcome.result, KDProjectManager::Success);
        EXPECT_EQ(outcome.record, record);
        EXPECT_EQ(record->sharedProjectId, 30000050);
        // A new shared id puts the review status back to 0. A reply that brings no id leaves it at
        // -1, as the next test shows.
        EXPECT_EQ(record->reviewStatus, 0);
        EXPECT_EQ(record->projectToken, "tok");
        EXPECT_FALSE(record->uploading);
        // The shared id is kept three times, in the record, in the database row and in the list
        // entry, and the three must change together.
        EXPECT_EQ(manager->projectDatabase->findProjectById(kOwnId).shared_id, 30000050);
        const nlohmann::json entry = firstEntry();
        // The list entry stores numbers and flags as text, so the comparison is with "30000050"
        // and not with the integer.
        EXPECT_EQ(entry["sharedProjectId"], "30000050");
        EXPECT_EQ(entry["project_token"], "tok");
        EXPECT_EQ(entry["allowRemix"], "1");

        const std::vector<FakeHttpServer::Request> shares = requestsTo(api, "/api/v1/works/share/20000001");
        ASSERT_EQ(shares.size(), 1u);
        EXPECT_EQ(shares[0].formPart("presign") != nullptr, c.twoSteps);
        // In two steps the first request carries the documents and the thumbnail without the saved
        // data; the complete archive follows in the upload. In one step the saved data must be in
        // this request, since nothing comes after it.
        const std::map<std::string, std::string> first = archiveOf(shares[0], "project");
        EXPECT_EQ(first.count("./project.json"), 1u);
        EXPECT_EQ(first.count("./thumbnail.png"), 1u);
        EXPECT_EQ(first.count("./savedata/pic.png"), c.twoSteps ? 0u : 1u);
        if (!c.twoSteps) {
            EXPECT_TRUE(storage.requests().empty());
            continue;
        }
        ASSERT_EQ(storage.requests().size(), 1u);
        const FakeHttpServer::Request upload = storage.requests()[0];
        std::vector<std::string> names;
        for (const FakeHttpServer::FormPart& part : upload.formParts) names.push_back(part.name);
        EXPECT_EQ(names, (std::vector<std::string>{"file", "key", "policy"}));
        EXPECT_EQ(archiveOf(upload, "file").count("./savedata/pic.png"), 1u);
        // The storage is a different server from the API, so the API's own headers must not travel
        // there. The share request at the end of the loop shows that the API itself does get its
        // cookie header.
        EXPECT_TRUE(upload.headerValues("X-Cookiez").empty());
        EXPECT_TRUE(upload.headerValues("Accept-Language").empty());
        EXPECT_EQ(shares[0].headerValues("X-Cookiez").size(), 1u);
    }
}

TEST_F(ProjectManagerShareTest, TheShareRequestNamesTheAppTheOriginAndTheWishes) {
    api.route("POST", "/api/v1/(works/share/.*|apps/.*)", [](const FakeHttpServer::Request&) {
        return FakeHttpServer::Reply{200, {}, R"({"project_token":"t2"})"};
    });
    struct Case { const char* appToken; int32_t original; bool keep; const char* path; const char* origin; };
    // The number range of the original decides the origin field: 10000300 is sent as a template,
    // 30000001 as a parent, and the local 20000005 is not named at all. With an app token the
    // address no longer holds the work's id, so the id moves into the form as project_id.
    for (const Case& c : {Case{"", 10000300, false, "/api/v1/works/share/20000001", "template_project_id"},
                          Case{"app 1", 30000001, true, "/api/v1/apps/app 1/works/share", "parent_project_id"},
                          Case{"", 20000005, false, "/api/v1/works/share/20000001", ""}}) {
        SCOPED_TRACE(c.path);
        api.clearRequests();
        user->appToken = c.appToken;
        KDProjectRef* record = ownProject();
        record->originalProjectId = c.original;
        record->projectToken = "old";
        Outcome outcome;
        // The capture has to exist before the request is built and sent, otherwise the lines that
        // could hold the token would be missed. Both the plain and the encoded spelling are looked
        // for.
        LogCapture log;
        ASSERT_TRUE(manager->serverSide().shareProject(record, c.keep, recordInto(outcome)));
        waitFor(outcome);
        EXPECT_FALSE(log.contains("app%201") || log.contains("app 1")) << "the app token never reaches the log";
        EXPECT_EQ(outcome.result, KDProjectManager::Success);
        ASSERT_EQ(api.requests().size(), 1u);
        const FakeHttpServer::Request sent = api.requests()[0];
        // path is the decoded address, which is why the space of "app 1" shows here as a space.
        EXPECT_EQ(sent.path, c.path);
        EXPECT_EQ(sent.formPart("project_id") != nullptr, std::string(c.appToken) != "");
        EXPECT_EQ(sent.formPart("keep_review_status") != nullptr, c.keep);
        // The token from the earlier share is sent along, and the reply's "t2" replaces it
        // afterwards.
        EXPECT_EQ(sent.formPart("project_token")->content, "old");
        EXPECT_EQ(sent.formPart("project_name")->content, "My game");
        EXPECT_EQ(sent.formPart("allow_remix")->content, "1");
        for (const char* origin : {"template_project_id", "parent_project_id"}) {
            EXPECT_EQ(sent.formPart(origin) != nullptr, std::string(c.origin) == origin) << origin;
        }
        // A reply without an id takes only the token: the work is not shared under a new id.
        EXPECT_EQ(record->projectToken, "t2");
        EXPECT_EQ(record->sharedProjectId, 0);
        EXPECT_EQ(record->reviewStatus, -1);
    }
}

TEST_F(ProjectManagerShareTest, AFailedFirstStepChangesNothingAndTakesNothingBack) {
    KDProjectRef* record = ownProject();
    // A snapshot of the stored state is compared after each failure, which catches a change in a
    // field that no single expectation names.
    const std::string before = stored(record);
    // Another origin that a redirect leads to grants nothing, whatever it answers.
    storage.setReply("GET", "/landing", {200, {}, R"({"id":"30000050","project_token":"tok"})"});
    struct Case { FakeHttpServer::Reply reply; Result result; const char* message; };
    // The failures are a server error with its text, the status for a too large body, a body that
    // is no JSON, JSON that is an array instead of an object, and a redirect to another origin. A
    // 303 turns the POST into a GET, hence the GET reply prepared for /landing, which would look
    // like a successful share if it were accepted.
    for (const Case& c : {Case{{500, {}, R"({"error":"down"})"}, KDProjectManager::ServerError, "down"},
                          Case{{413, {}, ""}, KDProjectManager::SizeTooLarge, ""},
                          Case{{200, {}, "not json"}, KDProjectManager::ServerError, ""},
                          Case{{200, {}, R"(["id","30000050"])"}, KDProjectManager::ServerError, ""},
                          Case{{303, {{"Location", storage.url("/landing")}}, ""}, KDProjectManager::ServerError, ""}}) {
        SCOPED_TRACE(c.reply.body);
        api.setReply("POST", "/api/v1/works/share/20000001", c.reply);
        Outcome outcome;
        ASSERT_TRUE(manager->serverSide().shareProject(record, false, recordInto(outcome)));
        waitFor(outcome);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.message, c.message);
        // One share gives one callback, on failure too.
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(stored(record), before);
    }
    // No first step was accepted in these cases, so there is nothing on the server to withdraw.
    EXPECT_TRUE(requestsTo(api, "/api/v1/works/unshare/20000001").empty());
}

TEST_F(ProjectManagerShareTest, AnArchiveThatCannotBePackedWholeIsNeverSentAndTheCallerHears) {
    // A valid target that grants the upload, so that the second case gets past its first step and
    // fails in the packing of the full archive, not earlier.
    const std::string target = nlohmann::json{{"id", "30000050"},
                                              {"presigned_post", {{"url", storage.url("/up")}, {"fields", {{"k", "v"}}}}}}
                                   .dump();
    api.setReply("POST", "/api/v1/works/share/20000001", {200, {}, target});
    api.setReply("POST", "/api/v1/works/unshare/20000001", {200, {}, "{}"});
    storage.setReply("POST", "/up", {204, {}, ""});
    struct Case { const char* what; int64_t bytes; bool firstStepSent; };
    // With 0 extra bytes the work takes one step and the packing fails before anything is sent.
    // With 2000000 bytes, above 1048576, the first step goes out without the saved data and the
    // unreadable file is met when the second archive is packed.
    for (const Case& c : {Case{"one step", 0, false}, Case{"the second of two steps", 2000000, true}}) {
        SCOPED_TRACE(c.what);
        api.clearRequests();
        storage.clearRequests();
        KDProjectRef* record = ownProject(c.bytes);
        // A file of the work that exists but cannot be read: an archive without it would reach others broken.
        const std::string folder = KDProjectPaths::getProjectDirectory(record->id, "projects");
        const std::string unreadable = folder + "/savedata/unreadable.png";
        KDFileUtils::createDirectory(folder + "/savedata");
        ::unlink(unreadable.c_str());
        // The link opens, but a read at its start fails because address 0 is not mapped. Unlike
        // missing file permissions, this also fails for the root user. A link left from the round
        // before is removed first, since symlink refuses an existing name.
        ASSERT_EQ(::symlink("/proc/self/mem", unreadable.c_str()), 0);
        const std::string before = stored(record);
        Outcome outcome;
        // The return value tells whether a request was started, not whether the share will
        // succeed: in two steps it is true and the error follows through the callback.
        EXPECT_EQ(manager->serverSide().shareProject(record, false, recordInto(outcome)), c.firstStepSent);
        waitFor(outcome);
        EXPECT_EQ(outcome.result, KDProjectManager::Error);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(storage.requests().empty());
        EXPECT_EQ(requestsTo(api, "/api/v1/works/share/20000001").size(), c.firstStepSent ? 1u : 0u);
        EXPECT_EQ(requestsTo(api, "/api/v1/works/unshare/20000001").size(), c.firstStepSent ? 1u : 0u)
            << "an accepted first step is withdrawn";
        // The incomplete archive is not left behind (the first step's documents travelled whole).
        const std::string incomplete = c.firstStepSent ? "presigned_post/userdata.zip" : "userdata.zip";
        // The two-step archive is packed in its own subfolder of the caches, so the place to look
        // at depends on the case.
        EXPECT_FALSE(KDFileUtils::isFileExist(PlatformFunctions::cachesDirectory() + incomplete));
        EXPECT_EQ(stored(record), before);
    }
}

TEST_F(ProjectManagerShareTest, AFailedSecondStepIsTakenBackBeforeTheCallerHearsAndChangesNothing) {
    storage.setReply("POST", "/up", {403, {}, "denied"});
    struct Case { const char* what; nlohmann::json target; FakeHttpServer::Reply undo; Result result; bool uploaded; };
    const std::string up = storage.url("/up");
    // The first two targets are valid and fail at the storage. The other four are refused before
    // any upload, because of the scheme, the fields or the missing address. The second case also
    // shows that a failing withdrawal does not replace the result of the share.
    for (const Case& c : {Case{"storage refuses", {{"url", up}, {"fields", {{"k", "v"}}}}, {200, {}, "{}"},
                               KDProjectManager::ServerError, true},
                          Case{"undo fails too", {{"url", up}, {"fields", {{"k", "v"}}}}, {500, {}, ""},
                               KDProjectManager::ServerError, true},
                          Case{"plain http storage", {{"url", "http://storage.example.com/up"}, {"fields", nlohmann::json::object()}},
                               {200, {}, "{}"}, KDProjectManager::InvalidParameters, false},
                          Case{"fields no object", {{"url", up}, {"fields", "k=v"}}, {200, {}, "{}"},
                               KDProjectManager::InvalidParameters, false},
                          Case{"a field not text", {{"url", up}, {"fields", {{"k", nlohmann::json::array()}}}},
                               {200, {}, "{}"}, KDProjectManager::InvalidParameters, false},
                          Case{"no url", {{"fields", nlohmann::json::object()}}, {200, {}, "{}"},
                               KDProjectManager::InvalidParameters, false}}) {
        SCOPED_TRACE(c.what);
        api.clearRequests();
        storage.clearRequests();
        // 2000000 bytes is above the one-step limit, which the test needs to reach the second step
        // at all.
        KDProjectRef* record = ownProject(2000000);
        const std::string before = stored(record);
        api.setReply("POST", "/api/v1/works/share/20000001",
                     {200, {}, nlohmann::json{{"id", "30000050"}, {"presigned_post", c.target}}.dump()});
        api.setReply("POST", "/api/v1/works/unshare/20000001", c.undo);
        Outcome outcome;
        ASSERT_TRUE(manager->serverSide().shareProject(record, false, recordInto(outcome)));
        waitFor(outcome);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(storage.requests().size(), c.uploaded ? 1u : 0u);
        // Nothing is stepped between waitFor and this check, so the withdrawal had already reached
        // the server when the caller was told.
        ASSERT_EQ(requestsTo(api, "/api/v1/works/unshare/20000001").size(), 1u) << "the accepted share is withdrawn";
        EXPECT_EQ(stored(record), before);

        // The next share of the record that fails at once takes nothing back.
        api.setReply("POST", "/api/v1/works/share/20000001", {500, {}, ""});
        Outcome next;
        manager->serverSide().shareProject(record, false, recordInto(next));
        waitFor(next);
        // The count is still the one of the failed upload. If the record kept a mark of a share in
        // progress, this plain failure would send a second withdrawal.
        EXPECT_EQ(requestsTo(api, "/api/v1/works/unshare/20000001").size(), 1u);
    }
}

TEST_F(ProjectManagerShareTest, AnUploadWithoutItsFirstRequestCompletesEveryPendingCall) {
    KDProjectRef* record = ownProject();
    Outcome shared, liked;
    // The callbacks are put in place by hand, because this failure is reached by calling the
    // upload directly instead of through shareProject.
    manager->serverSide().shareCallback.store(recordInto(shared));
    manager->serverSide().likeCallback.store(recordInto(liked));
    // The null pointer stands where the first step's request belongs. Without it the upload cannot
    // tell which call it serves, so it completes the pending like as well as the pending share.
    EXPECT_FALSE(manager->serverSide().uploadPresignedPost(record, nlohmann::json::object(), nullptr));
    EXPECT_EQ(shared.result, KDProjectManager::InvalidParameters);
    EXPECT_EQ(liked.result, KDProjectManager::InvalidParameters);
    EXPECT_FALSE(record->uploading) << "a later failure must not withdraw an earlier share";
}

TEST_F(ProjectManagerShareTest, UnsharingWithdrawsTheSharedCopy) {
    KDProjectRef* record = ownProject();
    api.setReply("POST", "/api/v1/works/share/20000001", {200, {}, R"({"id":"30000050","project_token":"tok"})"});
    Outcome shared;
    manager->serverSide().shareProject(record, false, recordInto(shared));
    waitFor(shared);
    const std::string sharedState = stored(record);

    struct Case { FakeHttpServer::Reply reply; Result result; };
    // The failures run first because the success wipes the shared state they are compared with.
    // Status 200 is not enough by itself: an empty body counts as a server error, while an empty
    // JSON object is a success.
    for (const Case& c : {Case{{200, {}, ""}, KDProjectManager::ServerError}, Case{{404, {}, "{}"}, KDProjectManager::ServerError},
                          Case{{200, {}, "{}"}, KDProjectManager::Success}}) {
        api.setReply("POST", "/api/v1/works/unshare/20000001", c.reply);
        Result result = KDProjectManager::Error;
        bool called = false;
        // This callback takes a result and no record, so the test keeps its own flag instead of an
        // Outcome. It captures locals of the loop by reference, which is why each round waits for
        // it before going on.
        ASSERT_TRUE(manager->serverSide().unshareProject(record, [&](Result code) {
            called = true;
            result = code;
        }));
        ASSERT_TRUE(testing_support::stepFramesUntil([&] { return called; }, 0));
        EXPECT_EQ(result, c.result);
        if (c.result != KDProjectManager::Success) EXPECT_EQ(stored(record), sharedState);
    }
    // The withdrawal identifies the shared copy by the token that the share reply brought.
    EXPECT_EQ(requestsTo(api, "/api/v1/works/unshare/20000001").back().formPart("project_token")->content, "tok");
    EXPECT_EQ(record->sharedProjectId, 0);
    EXPECT_EQ(record->reviewStatus, 5);
    EXPECT_EQ(manager->projectDatabase->findProjectById(kOwnId).shared_id, 0);
    const nlohmann::json entry = firstEntry();
    // The key is taken out of the entry and not set to "0", while the record and the database row
    // hold 0. The review status becomes 5 in the record and as text in the entry.
    EXPECT_FALSE(entry.contains("sharedProjectId"));
    EXPECT_EQ(entry["review_status"], "5");

    user->signedIn = false;
    // The start value differs from the expected one, so NotSignedIn proves that the callback ran
    // during the refused call.
    Result offline = KDProjectManager::Error;
    EXPECT_FALSE(manager->serverSide().unshareProject(record, [&](Result code) { offline = code; }));
    EXPECT_EQ(offline, KDProjectManager::NotSignedIn);
}

}  // namespace
