// The home screen's delete against the fake API server: a shared or contest-entered work leaves the
// server before it is deleted here, and a work the server keeps (or cannot be asked about) is kept.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/network/HttpClient.h"
#include "foundation/KDFileUtils.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "WorksServerFixture.h"

using testing_support::FakeHttpServer;
using store_test::Outcome;
using store_test::kOwnId;
using Result = KDProjectManager::Result;

namespace {

constexpr const char* kBarcode = "1234567890123";
// The path ends in the work's own id, 20000001, and not in the shared id 30000050 that the cases
// below put in the record.
const std::string kUnshare = "/api/v1/works/unshare/20000001";
const std::string kCancel = std::string("/api/v1/contests/cancel/") + kBarcode;

// Fixture for deletes that may first need the server's consent. The two routes answer with
// whatever status a test has set and note the state of the disk at that moment, so a test can
// compare three things afterwards: which paths were asked, in what order, and whether the folder
// still stood each time.
class ProjectManagerRemovalTest : public store_test::WorksServerFixture {
protected:
    std::string folder() { return KDProjectPaths::getProjectDirectory(kOwnId, "projects"); }

    void SetUp() override {
        WorksServerFixture::SetUp();
        // Each route notes whether the work's folder was still there when the server was asked.
        api.route("POST", kUnshare, [this](const FakeHttpServer::Request&) {
            // Noted before the reply is returned, so the manager cannot have seen an answer yet. A
            // false here means the folder went before the server had agreed.
            folderWhenAsked.push_back(KDFileUtils::isDirectoryExist(folder()));
            // The status is read once into a local, so that the code and the body of one reply
            // always match.
            const int status = unshareStatus;
            return FakeHttpServer::Reply{status, {}, status == 200 ? R"({"id":"30000050"})" : R"({"error":"no"})"};
        });
        api.route("POST", kCancel, [this](const FakeHttpServer::Request&) {
            folderWhenAsked.push_back(KDFileUtils::isDirectoryExist(folder()));
            const int status = cancelStatus;
            return FakeHttpServer::Reply{status, {}, status == 200 ? "{}" : R"({"error":"no"})"};
        });
    }

    // Runs one removal to its end. The callback writes to a local by reference, so the wait must
    // come before the return; finishTasks() then lets queued work run out, so that the disk checks
    // see the final state and a second completion would still be counted in calls.
    Outcome remove(KDProjectRef* record) {
        Outcome outcome;
        manager->unshareAndDeleteProject(record, [&outcome](Result result) {
            outcome.called = true;
            ++outcome.calls;
            outcome.result = result;
        });
        waitFor(outcome);
        finishTasks();
        return outcome;
    }

    std::vector<std::string> pathsAsked() {
        std::vector<std::string> paths;
        for (const FakeHttpServer::Request& request : api.requests()) paths.push_back(request.path);
        return paths;
    }

    // Atomic because the test sets them on its own thread while the routes read them on the
    // server's thread.
    std::atomic<int> unshareStatus{200};
    std::atomic<int> cancelStatus{200};
    std::vector<bool> folderWhenAsked;   // written on the server's thread before it replies
};

TEST_F(ProjectManagerRemovalTest, TheServerLetsGoOfTheWorkBeforeItIsDeletedAndAWorkItKeepsIsKept) {
    using Paths = std::vector<std::string>;
    // One row of the table: what the record says, what the server answers, and what must follow.
    // The asked paths are compared in order, so unshare has to come before cancel.
    struct Case {
        const char* what;
        int32_t sharedId;
        const char* barcode;
        int unshareStatus, cancelStatus;
        Paths asked;
        Result result;
        bool deleted;
    };
    // The id 30000000 asks nothing while 30000050 does, so the lowest id of the shared range does
    // not count as shared. In the last row the unshare succeeds with 200 and the cancel fails with
    // 503: both are asked, and the work must still be kept.
    for (const Case& c : {
             Case{"never shared", 0, "", 200, 200, Paths{}, KDProjectManager::Success, true},
             Case{"a shared id of this computer", 30000000, "", 200, 200, Paths{}, KDProjectManager::Success, true},
             Case{"shared", 30000050, "", 200, 200, Paths{kUnshare}, KDProjectManager::Success, true},
             Case{"shared, the server fails", 30000050, "", 500, 200, Paths{kUnshare}, KDProjectManager::ServerError, false},
             Case{"in a contest", 0, kBarcode, 200, 200, Paths{kCancel}, KDProjectManager::Success, true},
             Case{"in a contest, the server fails", 0, kBarcode, 200, 404, Paths{kCancel}, KDProjectManager::ServerError,
                  false},
             Case{"shared and in a contest", 30000050, kBarcode, 200, 200, Paths{kUnshare, kCancel},
                  KDProjectManager::Success, true},
             Case{"shared and in a contest, the cancel fails", 30000050, kBarcode, 200, 503, Paths{kUnshare, kCancel},
                  KDProjectManager::ServerError, false},
         }) {
        SCOPED_TRACE(c.what);
        // Requests and folder notes add up over the loop, so they are emptied to let each case be
        // compared alone.
        api.clearRequests();
        folderWhenAsked.clear();
        unshareStatus = c.unshareStatus;
        cancelStatus = c.cancelStatus;
        // Called anew for each case, because a case that ended in a delete has taken the folder
        // and the row with it.
        KDProjectRef* record = ownProject();
        record->sharedProjectId = c.sharedId;
        record->contestBarcode = c.barcode;
        manager->updateDatabaseRow(record);

        const Outcome outcome = remove(record);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(pathsAsked(), c.asked);
        // One true is expected for each path asked: two for a work both shared and in a contest,
        // and an empty vector when the server is not needed.
        EXPECT_EQ(folderWhenAsked, std::vector<bool>(c.asked.size(), true)) << "the server is asked before the delete";
        EXPECT_EQ(KDFileUtils::isDirectoryExist(folder()), !c.deleted);
        EXPECT_EQ(manager->projectDatabase->findProjectById(kOwnId).id == kOwnId, !c.deleted);
        if (!c.deleted) {
            EXPECT_EQ(firstEntry().value("id", ""), std::to_string(kOwnId)) << "the list keeps the work";
            // What the record still says is what the home screen tells the child.
            EXPECT_TRUE(record->sharedProjectId > KDProjectRef::SHARED_ID_BASE || !record->contestBarcode.empty());
        }
    }
}

TEST_F(ProjectManagerRemovalTest, AUserWhoCannotReachTheServerKeepsASharedWork) {
    KDProjectRef* record = ownProject();
    record->sharedProjectId = 30000050;
    user->signedIn = false;
    const Outcome outcome = remove(record);
    EXPECT_EQ(outcome.result, KDProjectManager::NotSignedIn);
    EXPECT_TRUE(api.requests().empty());
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(folder()));
}

TEST_F(ProjectManagerRemovalTest, ACanceledDeleteDeletesNothingWhenTheServerAnswersLater) {
    KDProjectRef* record = ownProject();
    record->sharedProjectId = 30000050;
    Outcome first;
    manager->unshareAndDeleteProject(record, [&first](Result result) {
        first.called = true;
        ++first.calls;
        first.result = result;
    });
    // The list stopped meanwhile (a work opened): every pending completion ends as canceled.
    manager->cancelAll(KDProjectManager::Canceled);
    // No frame has run since the cancel, so the completion must have been called from within
    // cancelAll() itself.
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.result, KDProjectManager::Canceled);
    // Canceling ends the completion but does not take back the request: it still reaches the
    // server, whose answer then finds nobody waiting.
    ASSERT_TRUE(runFramesUntil([this] { return !api.requests().empty(); }));
    // The server's answer comes back and is handled (on a busy machine that takes more than a few frames).
    ASSERT_TRUE(runFramesUntil([] { return engine::network::HttpClient::getRequestsInFlight() == 0; }));
    // Extra frames and an emptied queue give a late completion or a delete started by the answer
    // the time to show itself before the checks.
    engine::HeadlessDirector::stepFrames(2);
    finishTasks();
    EXPECT_EQ(first.calls, 1);
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(folder()));
}

}  // namespace
