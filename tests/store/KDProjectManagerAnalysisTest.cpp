// The project store's half of the works statistics: the request and its completion, and the records a
// reply changed stored in the list file and the rows.
#include <gtest/gtest.h>

#include "WorksServerFixture.h"

using store_test::kOwnId;
using store_test::Outcome;
using testing_support::FakeHttpServer;

namespace {

// Every test here looks at the same endpoint, so asked() picks its requests out of all that the
// fake server has recorded.
class ProjectManagerAnalysisTest : public store_test::WorksServerFixture {
protected:
    std::vector<FakeHttpServer::Request> asked() { return requestsTo(api, "/api/v1/works/mine"); }
};

// The stored stamp has to reach the server as a single value, whatever characters it holds. An
// empty stamp is sent as 0, and the rest is form-encoded: in "a b&c=#d" the space becomes a plus,
// and the ampersand, equals sign and hash become %26, %3D and %23, so none of them can end the
// value or start a second parameter.
TEST_F(ProjectManagerAnalysisTest, TheRequestSendsTheStoredStampAsOneQueryValue) {
    api.setReply("GET", "/api/v1/works/mine", {200, {}, R"({"projects":[]})", "application/json"});
    struct Case { const char* stored; const char* query; };
    for (const Case& c : {Case{"", "last_updated=0"}, Case{"20261217", "last_updated=20261217"},
                          Case{"2026-12-17T02:30:00+09:00", "last_updated=2026-12-17T02%3A30%3A00%2B09%3A00"},
                          Case{"a b&c=#d", "last_updated=a+b%26c%3D%23d"}}) {
        // Without this the requests of earlier cases would still be counted, and the check for
        // exactly one would fail from the second case on.
        api.clearRequests();
        user->setServerValue("analysisLastUpdated", c.stored);
        Outcome outcome;
        ASSERT_TRUE(manager->getAnalysis(messageInto(outcome)));
        waitFor(outcome);
        EXPECT_EQ(outcome.result, KDProjectManager::Success) << c.stored;
        EXPECT_EQ(outcome.message, R"({"projects":[]})") << c.stored;
        ASSERT_EQ(asked().size(), 1u) << c.stored;
        EXPECT_EQ(asked()[0].query, c.query);
    }
}

// Both requests are made before a frame runs, so the first is still waiting when the second
// starts. The second call completes the first one itself, as Canceled with an empty message,
// before it returns.
TEST_F(ProjectManagerAnalysisTest, ANewerRequestCancelsTheOlderAndOnlyItsOwnReplyCompletesIt) {
    api.setReply("GET", "/api/v1/works/mine", {200, {}, "fresh", "text/plain"});
    Outcome first;
    Outcome second;
    ASSERT_TRUE(manager->getAnalysis(messageInto(first)));
    ASSERT_TRUE(manager->getAnalysis(messageInto(second)));
    EXPECT_TRUE(first.called);
    EXPECT_EQ(first.result, KDProjectManager::Canceled);
    EXPECT_EQ(first.message, "");
    waitFor(second);
    // Canceling does not keep the older request from reaching the server. Once both have arrived,
    // the extra frames give a late reply time to complete either outcome a second time, which the
    // call counts would show.
    ASSERT_TRUE(testing_support::stepFramesUntil([this] { return asked().size() == 2; }, 0));
    engine::HeadlessDirector::stepFrames(5);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.message, "fresh");
}

TEST_F(ProjectManagerAnalysisTest, NoRequestWithoutTheRightToShare) {
    // The first pass is signed out with allow_sharing at -1, the second signed in with
    // allow_sharing at 0. Being signed in is not enough, and both refusals report the same result.
    for (int variant = 0; variant < 2; ++variant) {
        user->signedIn = variant != 0;
        Settings::getInstance()->parentalControl.allow_sharing = variant == 0 ? -1 : 0;
        Outcome outcome;
        // A refusal returns false and has also run the callback by then, so a caller must not
        // report the failure again.
        EXPECT_FALSE(manager->getAnalysis(messageInto(outcome)));
        EXPECT_TRUE(outcome.called);
        EXPECT_EQ(outcome.result, KDProjectManager::NotSignedIn);
        EXPECT_EQ(outcome.message, "");
    }
    engine::HeadlessDirector::stepFrames(3);
    EXPECT_TRUE(asked().empty());
}

TEST_F(ProjectManagerAnalysisTest, TheChangedRecordsAreStoredAndTheRowsKeepTheirTexts) {
    // This second project is left out of the update and shows that its list entry and its row stay
    // untouched.
    ownProject(0, kOwnId + 1);
    KDProjectRef* work = ownProject();   // heads the list
    KDProjectDatabase::Project row = manager->projectDatabase->findProjectById(kOwnId);
    // Set only in the row, and the token differs from the one the record gets below, so an update
    // that overwrote these texts would be noticed.
    row.contest_barcode = "4900000000001";
    row.project_token = "stored";
    ASSERT_TRUE(manager->projectDatabase->updateProject(row));
    const std::string listPath = KDProjectPaths::getProjectListPath("projects");
    const std::string otherEntry = [&] {
        const nlohmann::json list = readJson(listPath);
        for (const nlohmann::json& entry : KDProjectDatabase::getProjectsArray(list)) {
            if (entry.value("id", "") == std::to_string(kOwnId + 1)) return entry.dump();
        }
        return std::string();
    }();

    // The counts differ from each other, so a value stored under the wrong key cannot pass by
    // chance.
    work->sharedProjectId = 30000004;
    work->view = 12;
    work->like = 4;
    work->liked = true;
    work->remix = 2;
    work->reviewStatus = 3;
    work->projectToken = "fromserver";
    // A record named twice: the first one is stored.
    KDProjectRef* again = keep(KDProjectRef::create(kOwnId, "My game"));
    again->view = 99;
    EXPECT_EQ(manager->updateProjects({work, again}), KDProjectManager::Success);

    const nlohmann::json entry = firstEntry();
    ASSERT_EQ(entry.value("id", ""), std::to_string(kOwnId));
    // The list file holds these values as strings: 12 is stored as "12" and true as "1". Reading a
    // JSON number with a string default would throw.
    EXPECT_EQ(entry.value("sharedProjectId", ""), "30000004");
    EXPECT_EQ(entry.value("view", ""), "12");
    EXPECT_EQ(entry.value("like", ""), "4");
    EXPECT_EQ(entry.value("liked", ""), "1");
    EXPECT_EQ(entry.value("remix", ""), "2");
    EXPECT_EQ(entry.value("review_status", ""), "3");
    EXPECT_EQ(entry.value("project_token", ""), "fromserver") << "the list file carries the record's token";
    EXPECT_EQ(entry.value("dirty", ""), "1");
    const nlohmann::json after = readJson(listPath);
    for (const nlohmann::json& each : KDProjectDatabase::getProjectsArray(after)) {
        if (each.value("id", "") == std::to_string(kOwnId + 1)) EXPECT_EQ(each.dump(), otherEntry);
    }
    // The local row is a copy from before the update and has to be fetched again. The row takes
    // the shared id and the liked flag from the record but keeps its own token, so from here on
    // the list file and the row hold different tokens.
    row = manager->projectDatabase->findProjectById(kOwnId);
    EXPECT_EQ(row.shared_id, 30000004);
    EXPECT_EQ(row.liked, 1);
    EXPECT_EQ(row.name, "My game");
    EXPECT_EQ(row.contest_barcode, "4900000000001");
    EXPECT_EQ(row.project_token, "stored");
    EXPECT_EQ(manager->projectDatabase->findProjectById(kOwnId + 1).shared_id, 0);

    // Nothing new: the file stays as it was.
    const std::string written = read(listPath);
    EXPECT_EQ(manager->updateProjects({work}), KDProjectManager::Success);
    EXPECT_EQ(read(listPath), written);

    // A list file that is missing or broken is never made or replaced.
    KDFileUtils::removePath(listPath);
    EXPECT_EQ(manager->updateProjects({work}), KDProjectManager::NotFound);
    EXPECT_FALSE(KDFileUtils::isFileExist(listPath));
    write(listPath, "{broken");
    EXPECT_EQ(manager->updateProjects({work}), KDProjectManager::Error);
    EXPECT_EQ(read(listPath), "{broken");
}

}  // namespace
