// The statistics refresh of My stuff against a fake API server: which loads ask, what the request carries,
// how each key of a reply changes a work and its card, and what is stored.
#include "home/HomeProjectSelectorMine.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "foundation/KDJson.h"
#include "home/HomeFixture.h"
#include "store/KDProjectDatabase.h"
#include "support/FakeServerConnection.h"
#include "ui/KDButton.h"

using engine::Size;
using testing_support::FakeHttpServer;

namespace {

constexpr int32_t kShared = 20000001;
constexpr int32_t kPlain = 20000002;
// Holds colons and a plus sign, which have to be escaped in a query. A stamp sent back raw would
// not match the encoded text expected in the first test.
constexpr const char* kStamp = "2026-12-17T02:30:00.000001+09:00";

// Runs real loads of the list against a local HTTP server that answers with prepared replies. One
// work is shared and one is plain, so each test can see what the refresh changes and what it
// leaves alone.
class HomeProjectSelectorMineStatisticsTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        // The connection is set up before a list is created, so that the first load already
        // reaches the fake server.
        ASSERT_TRUE(testing_support::connectToFakeServer(api));
        user()->signedIn = true;
        user()->allowSharing = true;
        host = engine::Node::create();
        host->setContentSize(Size(800, 431));
        host->retain();
        makeWork(kShared, "Rocket");
        makeWork(kPlain, "Garden");
        // Gives only this work a shared id and a review state, which is what makes it a target of
        // the refresh. The values are strings, as in the stored list; view starts at 1, so later
        // counts stand out.
        manager()->editListEntry(kShared, "projects", [](nlohmann::json& entry) {
            entry["sharedProjectId"] = "30000001";
            entry["view"] = "1";
            entry["project_token"] = "rockettoken";
            entry["contestBarcode"] = "4900000000001";
            entry["review_status"] = "3";
            return true;
        });
        // The row's own texts, which the refresh leaves alone.
        KDProjectDatabase::Project row = manager()->projectDatabase->findProjectById(kShared);
        // The barcode and token are put in the database row as well as in the list entry, because
        // the two are stored separately and the refresh writes to both.
        row.contest_barcode = "4900000000001";
        row.project_token = "rockettoken";
        manager()->projectDatabase->updateProject(row);
    }
    void TearDown() override {
        // Runs out the open tasks while the server is still up, so that no request is left waiting
        // for a server that has stopped.
        finishTasks();
        host->release();
        api.stop();
        testing_support::disconnectFromFakeServer();
        HomeFixture::TearDown();
    }

    // A fresh list loaded as the tab loads it; true once its loading run has ended.
    bool load(bool fromCache) {
        // Takes the previous list off the host first, so that only the newest one is loading and
        // calling back.
        if (list) list->removeFromParent();
        list = HomeProjectSelectorMine::create(host, host, HomeProjectSelectorMine::MY_STUFF, Size(600, 431));
        loadedRuns = 0;
        // Set before startLoading, or a run that ends quickly could finish without being counted.
        list->setLoadedCallback([this](const std::vector<KDButton*>&) { ++loadedRuns; });
        list->startLoading(fromCache);
        const bool ended = runUntil([this] { return loadedRuns > 0; });
        // The extra frames give a second, unwanted callback time to arrive; the tests then check
        // that loadedRuns is still 1.
        frames(3);
        return ended;
    }
    // Requests add up over the whole test and are not cleared by a load, so the sizes compared are
    // totals: 1 after the first refresh and 2 after the second.
    std::vector<FakeHttpServer::Request> analysisRequests() {
        std::vector<FakeHttpServer::Request> found;
        for (const FakeHttpServer::Request& request : api.requests()) {
            if (request.path == "/api/v1/works/mine") found.push_back(request);
        }
        return found;
    }
    // Finds the record through the cells on screen, so null means that the work is not shown, even
    // if the store knows it.
    KDProjectRef* shown(int32_t id) {
        for (const auto& [project, cell] : list->cells) {
            if (project->id == id) return project;
        }
        return nullptr;
    }
    // Ids are strings in the list file, hence the to_string. A work that is not found gives a null
    // JSON value: contains() is false on it, while value() throws, so use that only for works
    // known to be listed.
    nlohmann::json entryOf(int32_t id) {
        const nlohmann::json list = parseJson(KDFileUtils::getStringFromFile(KDProjectPaths::getProjectListPath("projects")));
        for (const nlohmann::json& entry : KDProjectDatabase::getProjectsArray(list)) {
            if (entry.value("id", "") == std::to_string(id)) return entry;
        }
        return nlohmann::json();
    }
    static std::string reply(const nlohmann::json& entries, const char* stamp = kStamp) {
        return nlohmann::json{{"projects", entries}, {"last_updated", stamp}}.dump();
    }
    // The text of the named label of the cell's card, "" when there is none.
    std::string cardText(int32_t id, const std::string& name) {
        KDProjectRef* project = shown(id);
        if (!project) return "";
        engine::Node* node = list->cells[project]->getContent();
        // Searches depth first and returns the first node with the name. The cast below turns a
        // missing node, or one that is no label, into null and so into "".
        std::function<engine::Node*(engine::Node*)> find = [&](engine::Node* at) -> engine::Node* {
            if (at->getName() == name) return at;
            for (engine::Node* child : at->getChildren()) {
                if (engine::Node* hit = find(child)) return hit;
            }
            return nullptr;
        };
        auto* label = dynamic_cast<engine::Label*>(find(node));
        return label ? label->getString() : "";
    }

    FakeHttpServer api;
    engine::Node* host = nullptr;
    HomeProjectSelectorMine* list = nullptr;
    int loadedRuns = 0;
};

TEST_F(HomeProjectSelectorMineStatisticsTest, ALoadFromTheServerShowsAndStoresTheNewCounts) {
    // The second entry names a work that is not in the list. It must be passed over without
    // disturbing the first one.
    api.setReply("GET", "/api/v1/works/mine",
                 {200, {}, reply({{{"id", "20000001"}, {"view", "12"}, {"like", "4"}, {"liked", "1"}, {"remix", "2"},
                                   {"review_status", "3"}, {"sharedProjectId", "30000001"}},
                                  {{"id", "20000099"}, {"view", "500"}}}),
                  "application/json"});
    ASSERT_TRUE(load(false));
    ASSERT_EQ(loadedRuns, 1);
    const std::vector<FakeHttpServer::Request> asked = analysisRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].query, "last_updated=0") << "a first refresh asks for everything";

    KDProjectRef* rocket = shown(kShared);
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->view, 12);
    EXPECT_EQ(rocket->like, 4);
    EXPECT_TRUE(rocket->liked);
    EXPECT_EQ(rocket->remix, 2);
    EXPECT_EQ(cardText(kShared, "viewCount"), "12") << "the card is drawn again";
    EXPECT_EQ(cardText(kShared, "likeCount"), "4");
    EXPECT_EQ(list->busyDialog, nullptr);

    const nlohmann::json entry = entryOf(kShared);
    EXPECT_EQ(entry.value("view", ""), "12");
    EXPECT_EQ(entry.value("like", ""), "4");
    EXPECT_EQ(entry.value("liked", ""), "1");
    EXPECT_EQ(entry.value("remix", ""), "2");
    // The refreshed entry is also marked dirty in the list file.
    EXPECT_EQ(entry.value("dirty", ""), "1");
    EXPECT_FALSE(entryOf(kPlain).contains("view")) << "a work the reply does not name is left";
    const KDProjectDatabase::Project row = manager()->projectDatabase->findProjectById(kShared);
    EXPECT_EQ(row.liked, 1);
    EXPECT_EQ(row.shared_id, 30000001);
    EXPECT_EQ(row.contest_barcode, "4900000000001") << "the row keeps its stored texts";
    EXPECT_EQ(row.project_token, "rockettoken");
    EXPECT_EQ(user()->getServerValue("analysisLastUpdated"), kStamp);

    // The next refresh sends the stamp back as one encoded value; an empty reply changes nothing.
    api.setReply("GET", "/api/v1/works/mine", {304, {}, "", "application/json"});
    const std::string before = KDFileUtils::getStringFromFile(KDProjectPaths::getProjectListPath("projects"));
    ASSERT_TRUE(load(false));
    ASSERT_EQ(analysisRequests().size(), 2u);
    EXPECT_EQ(analysisRequests()[1].query, "last_updated=2026-12-17T02%3A30%3A00.000001%2B09%3A00");
    EXPECT_EQ(KDFileUtils::getStringFromFile(KDProjectPaths::getProjectListPath("projects")), before);
    EXPECT_EQ(loadedRuns, 1);
    // load made a new list, so 12 did not survive on the old card; it comes from what the first
    // refresh stored.
    EXPECT_EQ(shown(kShared)->view, 12);
}

TEST_F(HomeProjectSelectorMineStatisticsTest, OnlyASignedInLoadFromTheServerAsks) {
    api.setReply("GET", "/api/v1/works/mine", {200, {}, reply(nlohmann::json::array()), "application/json"});
    ASSERT_TRUE(load(true));
    EXPECT_TRUE(analysisRequests().empty()) << "sorting, searching and paging read the cache";

    user()->signedIn = false;
    ASSERT_TRUE(load(false));
    EXPECT_TRUE(analysisRequests().empty());

    user()->signedIn = true;
    // With 0 sharing is forbidden although the user's own allowSharing is true. The value is put
    // back to -1 below, so that the next load asks again.
    Settings::getInstance()->parentalControl.allow_sharing = 0;
    ASSERT_TRUE(load(false));
    EXPECT_TRUE(analysisRequests().empty()) << "sharing not allowed: the run ends without asking";
    EXPECT_EQ(loadedRuns, 1);
    Settings::getInstance()->parentalControl.allow_sharing = -1;

    // A server that fails ends the run all the same.
    api.setReply("GET", "/api/v1/works/mine", {500, {}, "not json", "text/plain"});
    ASSERT_TRUE(load(false));
    // One request in the whole test: the three loads before this one sent none. The failed reply
    // leaves the view count at the 1 written in SetUp.
    EXPECT_EQ(analysisRequests().size(), 1u);
    EXPECT_EQ(loadedRuns, 1);
    EXPECT_EQ(shown(kShared)->view, 1);
}

TEST_F(HomeProjectSelectorMineStatisticsTest, EachKeyOfAnEntrySetsItsFieldAndAMissingOneResetsIt) {
    list = HomeProjectSelectorMine::create(host, host, HomeProjectSelectorMine::MY_STUFF, Size(600, 431));
    struct Case {
        const char* what;
        nlohmann::json entry;
        int32_t view, like, remix;
        bool liked;
        int32_t shared, review, reason;
        bool disableShare;
        const char* token;
        const char* barcode;
    };
    // A missing count goes back to 0 and a missing review state to -1, but shared id and token
    // stay. Review state 5 clears the shared id even when the reply names one, and the barcode is
    // lost with states -1 and 5 but kept with 2 and 3.
    const Case cases[] = {
        {"only the id", {{"id", "20000001"}}, 0, 0, 0, false, 30000001, -1, -1, false, "rockettoken", ""},
        {"counted", {{"id", "20000001"}, {"view", "7"}, {"like", "3"}, {"liked", "0"}, {"remix", "1"}, {"review_status", "3"}},
         7, 3, 1, false, 30000001, 3, -1, false, "rockettoken", "4900000000001"},
        {"withdrawn", {{"id", "20000001"}, {"review_status", "5"}, {"sharedProjectId", "30000001"}},
         0, 0, 0, false, 0, 5, -1, false, "rockettoken", ""},
        {"not to be shared", {{"id", "20000001"}, {"review_status", "2"}, {"review_reason", "6"}, {"liked", "yes"}},
         0, 0, 0, true, 30000001, 2, 6, true, "rockettoken", "4900000000001"},
        {"shared again", {{"id", "20000001"}, {"sharedProjectId", "30000007"}, {"project_token", "newtoken"}, {"review_status", "3"}},
         0, 0, 0, false, 30000007, 3, -1, false, "newtoken", "4900000000001"},
    };
    for (const Case& c : cases) {
        // A new record for each case, starting with view 9 and liked set, so that a reset to 0 or
        // false can be told from a field that was never touched.
        KDProjectRef* rocket = KDProjectRef::create(kShared, "Rocket");
        rocket->sharedProjectId = 30000001;
        rocket->projectToken = "rockettoken";
        rocket->contestBarcode = "4900000000001";
        rocket->view = 9;
        rocket->liked = true;
        list->removeAllCells();
        list->addProjects({rocket});
        // Besides the case's own entry the reply holds the number 5 and an object without an id.
        // Both must be skipped, which leaves exactly one updated work.
        const std::vector<KDProjectRef*> updated =
            list->applyStatistics(nlohmann::json{{"projects", {c.entry, 5, {{"view", "3"}}}}}.dump());
        ASSERT_EQ(updated.size(), 1u) << c.what << ": elements that are no entry of a target are skipped";
        EXPECT_EQ(rocket->view, c.view) << c.what;
        EXPECT_EQ(rocket->like, c.like) << c.what;
        EXPECT_EQ(rocket->remix, c.remix) << c.what;
        EXPECT_EQ(rocket->liked, c.liked) << c.what;
        EXPECT_EQ(rocket->sharedProjectId, c.shared) << c.what;
        EXPECT_EQ(rocket->reviewStatus, c.review) << c.what;
        EXPECT_EQ(rocket->reviewReason, c.reason) << c.what;
        EXPECT_EQ(rocket->disableShare, c.disableShare) << c.what;
        EXPECT_EQ(rocket->projectToken, c.token) << c.what;
        EXPECT_EQ(rocket->contestBarcode, c.barcode) << c.what;
    }
    // A bare array carries no stamp: the stored one stays.
    user()->setAnalysisLastUpdated(kStamp);
    list->applyStatistics(R"([{"id":"20000001"}])");
    EXPECT_EQ(user()->getServerValue("analysisLastUpdated"), kStamp);
    // Text that cannot be parsed gives an empty result and no exception, so a caller can treat it
    // like a reply without changes.
    EXPECT_TRUE(list->applyStatistics("not json").empty());
}

}  // namespace
