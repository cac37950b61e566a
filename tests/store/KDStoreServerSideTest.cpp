/*
 * Checks how the store fetches lists, thumbnails and archives from the works server, and how a
 * sign-in fills the first own list. A load asks for a page into a temporary file, and a good reply
 * replaces the cached list while a failed one leaves it to be shown. Thumbnails and archives are
 * fetched when their time stamp is older than the list entry. Requests wait in pendingRequests of
 * the server side until their reply was handled, and their tag decides which callback hears. One
 * fake server plays the API, a second one a foreign host that must not get credentials.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/AutoreleasePool.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDObject.h"
#include "foundation/Settings.h"
#include "services/KDHttpClient.h"
#include "services/KDHttpRequest.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"
#include "StoreFixture.h"
#include "support/ZipFixtures.h"
#include "support/FrameStepping.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"

using testing_support::FakeHttpServer;

namespace {

// One own content with a starter archive and three shared ones without. The tests select these
// names, and the import test supplies the starter.zip named here.
constexpr const char* kRemoteCatalogue = R"([
{"name":"projects","type":"MINE","title":{"en":"Mine","ja":"Mine"},"unzip":[{"id":"1001","zip":"starter.zip","json":"projects.json"}]},
{"name":"works","type":"SHARED","title":{"en":"Works","ja":"Works"},"unzip":[]},
{"name":"featured","type":"SHARED","title":{"en":"Featured","ja":"Featured"},"unzip":[]},
{"name":"favorites","type":"SHARED","title":{"en":"Liked","ja":"Liked"},"unzip":[]}
])";

// What one list load handed back.
struct Load {
    // The list and the load finish separately: the list callback hands over the records to show,
    // the load callback tells how the fetch ended. After a failed fetch the list can still be a
    // success, made of the cached works.
    bool listed = false;
    KDProjectManager::Result listResult = KDProjectManager::Error;
    std::vector<int32_t> ids;
    bool loaded = false;
    KDProjectManager::Result loadResult = KDProjectManager::Success;
};

// Builds a server page as text; by default it is the first and last one. The names follow the ids,
// "work 30000012" for 30000012, so a test can tell from the database that the entry was taken
// over.
std::string listReply(const std::vector<int32_t>& ids, int page = 1, int pages = 1) {
    nlohmann::json projects = nlohmann::json::array();
    for (int32_t id : ids) projects.push_back({{"id", id}, {"name", "work " + std::to_string(id)}});
    return nlohmann::json({{"projects", projects}, {"current_page", page}, {"total_pages", pages}}).dump();
}

// The client and the settings are shared singletons, so what SetUp changes on the client is undone
// in TearDown. The client and user pointers are borrowed and not released here.
class ProjectManagerRemoteTest : public store_test::StoreTaskFixture {
protected:
    void SetUp() override {
        // The base comes first, since the manager, the app and the documents folder used below are
        // its work.
        StoreTaskFixture::SetUp();
        ASSERT_TRUE(api.start());
        ASSERT_TRUE(other.start());
        write(documents + "contents.json", kRemoteCatalogue);
        // The catalogue is read again because the manager already existed when the file was
        // written.
        manager->reloadContents();
        Settings* settings = Settings::getInstance();
        settings->useCloud = 1;
        settings->apiBaseUrl = api.url("");
        settings->connectTimeout = 5;
        // The fake servers speak plain http on the local machine, which has to be allowed
        // explicitly.
        KDHttpClient::setLoopbackHttpAllowed(true);
        client = KDHttpClient::getInstance();
        // A fixed answer keeps the tests independent of the network state of the machine they run
        // on.
        client->setConnectionCheck([] { return true; });
        client->clearDefaultHeaders();
        client->apiToken = "secret";
        // The cookie is built from the client's state, so it is rebuilt after the token was set;
        // the tests look for it as the X-Cookiez header.
        client->rebuildCookie();
        user = app->getCurrentUser();
        user->signedIn = true;
    }

    void TearDown() override {
        api.stop();
        other.stop();
        KDHttpClient::setLoopbackHttpAllowed(false);
        client->setConnectionCheck(nullptr);
        client->clearDefaultHeaders();
        client->apiToken.clear();
        StoreTaskFixture::TearDown();
    }

    // Asks for the list of the content and waits for its parse.
    Load load(const std::string& content) {
        // The content is selected before the load, because the load works on the current
        // selection.
        manager->setSelector(content);
        return reload();
    }

    Load reload() {
        Load result;
        // Stored before the load begins, so that no end of the fetch can be missed.
        manager->loadCallback.store([&result](KDProjectManager::Result code) {
            result.loaded = true;
            result.loadResult = code;
        });
        manager->loadProjects(
            [&result](KDProjectManager::Result code, const std::vector<KDProjectRef*>& records) {
                result.listed = true;
                result.listResult = code;
                for (KDProjectRef* record : records) result.ids.push_back(record->id);
            },
            false);
        EXPECT_TRUE(testing_support::stepFramesUntil([&result] { return result.listed; }, 0));
        // The callback refers to a local of this function, so it is taken out before the function
        // returns. A later completion would otherwise write into a variable that is gone.
        manager->loadCallback.store(nullptr);
        return result;
    }

    // The cached list of "works": two works whose folders exist.
    void cacheWorks() {
        // The page is written straight to the cached list's place, as if an earlier load had
        // stored it.
        write(KDProjectPaths::getProjectListPath("works"), listReply({30000001, 30000002}));
        makeProject(30000001, "works");
        makeProject(30000002, "works");
    }

    std::vector<FakeHttpServer::Request> requestsTo(const FakeHttpServer& server, const std::string& path) {
        std::vector<FakeHttpServer::Request> found;
        for (const FakeHttpServer::Request& request : server.requests()) {
            // Compares the decoded path without the query, so tests pass "tok/3" here and look at
            // target for the encoded form.
            if (request.path == path) found.push_back(request);
        }
        return found;
    }

    FakeHttpServer api;
    FakeHttpServer other;
    KDHttpClient* client = nullptr;
    KDUser* user = nullptr;
};

TEST_F(ProjectManagerRemoteTest, EachSharedListAsksForItsPageAndShowsWhatArrived) {
    user->appToken = "app token/1";
    // The server sees the path decoded: the token's "/" arrived as "%2F", inside its one segment.
    for (const char* path : {"/api/v1/apps/app token/1/works", "/api/v1/apps/app token/1/works/featured",
                             "/api/v1/works/favorites"}) {
        // The reply claims four pages in total, which the test finds again in the query state
        // after the load.
        api.setReply("GET", path, {200, {}, listReply({30000011, 30000012}, 1, 4)});
    }
    makeProject(30000011, "works");
    makeProject(30000012, "works");
    // A work's folder belongs to its content, so the same two ids need folders under each name.
    for (const char* content : {"featured", "favorites"}) {
        makeProject(30000011, content);
        makeProject(30000012, content);
    }

    struct Case { const char* content; const char* target; const char* query; };
    // With an app token, works and featured are asked below the app's address, while favorites
    // keeps the general one. The review status is sent for works alone.
    for (const Case& c : {Case{"works", "/api/v1/apps/app%20token%2F1/works?", "per_page=15&page=1&review_status=3"},
                          Case{"featured", "/api/v1/apps/app%20token%2F1/works/featured?", "per_page=15&page=1"},
                          Case{"favorites", "/api/v1/works/favorites?", "per_page=15&page=1"}}) {
        SCOPED_TRACE(c.content);
        api.clearRequests();
        const Load result = load(c.content);
        EXPECT_EQ(result.listResult, KDProjectManager::Success);
        EXPECT_EQ(result.ids, (std::vector<int32_t>{30000011, 30000012}));
        ASSERT_EQ(api.requests().size(), 1u);
        EXPECT_EQ(api.requests()[0].target, std::string(c.target) + c.query);
        EXPECT_EQ(api.requests()[0].headerValues("X-Cookiez").size(), 1u);
        EXPECT_EQ(manager->currentQuery().totalPages[0], 4);
        // The page is received in a .tmp file beside the list, and nothing of it remains once the
        // list was taken over.
        EXPECT_FALSE(KDFileUtils::isFileExist(KDProjectPaths::getProjectListPath(c.content) + ".tmp"));
        EXPECT_EQ(manager->projectDatabase->findProjectById(30000012).name, "work 30000012");
    }

    // Signed out: the cached list, and nothing asked.
    user->signedIn = false;
    api.clearRequests();
    const Load cached = load("works");
    // The ids come from the list that the signed-in load stored before.
    EXPECT_EQ(cached.ids, (std::vector<int32_t>{30000011, 30000012}));
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(ProjectManagerRemoteTest, PagesFollowTheQueryAndTheSecondReviewSetAsksForStatusZero) {
    api.route("GET", "/api/v1/works", [](const FakeHttpServer::Request& request) {
        // The fake server reads the wish from the query. The search for "&page=2" includes the
        // ampersand so that the per_page value cannot match it.
        const bool second = request.query.find("review_status=0") != std::string::npos;
        const int page = request.query.find("&page=2") != std::string::npos ? 2 : 1;
        nlohmann::json reply = nlohmann::json::parse(listReply({}, page, 2));
        // The reply names its review status in the second set alone; the first set's replies leave
        // it out.
        if (second) reply["review_status"] = 0;
        return FakeHttpServer::Reply{200, {}, reply.dump()};
    });
    load("works");
    // With two pages in the first set, the first step goes from page 1 to page 2. The next one has
    // no page 3 to go to and moves to the second set, starting at page 1 with status 0.
    manager->goToNextPage();
    reload();
    EXPECT_EQ(manager->currentQuery().currentPage[0], 2);
    manager->goToNextPage();   // past the last page of the first set
    reload();
    EXPECT_EQ(manager->currentQuery().reviewIndex, 1);

    std::vector<std::string> queries;
    for (const FakeHttpServer::Request& request : api.requests()) queries.push_back(request.query);
    // Three loads give exactly three requests, which shows that changing the page does not ask the
    // server by itself.
    EXPECT_EQ(queries, (std::vector<std::string>{"per_page=15&page=1&review_status=3", "per_page=15&page=2&review_status=3",
                                                 "per_page=15&page=1&review_status=0"}));
}

TEST_F(ProjectManagerRemoteTest, WorksRequestsEncodeEveryValueTheyTakeFromText) {
    struct Case {
        std::vector<int32_t> ids;
        int32_t original;
        std::vector<std::string> tokens;
        std::string query;
    };
    // A single id together with an original uses the two singular parameters. One id without an
    // original, or several ids, use the array form, and then the original 20000003 is left out.
    // Tokens have an array of their own, and the "&" and "=" inside "t/1&x=2" must not look like
    // further parameters.
    for (const Case& c : {Case{{30000005}, 20000003, {}, "&shared_project_id=30000005&original_project_id=20000003"},
                          Case{{30000005}, 0, {}, "&shared_project_ids%5B%5D=30000005"},
                          Case{{30000005, 30000006}, 20000003, {},
                               "&shared_project_ids%5B%5D=30000005&shared_project_ids%5B%5D=30000006"},
                          Case{{}, 0, {"t/1&x=2", "plain"}, "&project_tokens%5B%5D=t%2F1%26x%3D2&project_tokens%5B%5D=plain"}}) {
        std::vector<KDHttpRequest*> pending;
        ASSERT_TRUE(manager->serverSide().createWorksRequest(pending, 2, 15, "a b&c", "ni/ck", "r?t", c.ids, c.original, c.tokens, 0));
        ASSERT_EQ(pending.size(), 1u);
        // Values of the query are form encoded: the space of the title becomes "+", its "&"
        // becomes %26. The numbers 2, 15 and 0 are the page, the page size and the review status.
        EXPECT_EQ(pending[0]->url, api.url("/api/v1/works?per_page=15&page=2&review_status=0&nickname=ni%2Fck"
                                           "&report_token=r%3Ft&title=a+b%26c") + c.query);
        EXPECT_EQ(pending[0]->tag, KDStoreServerSide::ListPageTag);
        EXPECT_EQ(pending[0]->downloadPath, KDProjectPaths::getProjectListPath("works") + ".tmp");
        // These requests are created but not sent, so the test has to give them back itself.
        for (KDHttpRequest* request : pending) request->release();
    }
    user->signedIn = false;
    std::vector<KDHttpRequest*> none;
    // Signed out, the call must fail without adding to the list, so that a caller cannot send half
    // of something.
    EXPECT_FALSE(manager->serverSide().createWorksRequest(none, 1, 15, "", "", "", {}, 0, {}, 3));
    EXPECT_TRUE(none.empty());
}

TEST_F(ProjectManagerRemoteTest, ThumbnailsNewerThanTheirStampAreFetchedAndA304KeepsTheCopy) {
    api.setReply("GET", "/api/v1/works",
                 {200, {}, R"({"projects":[{"id":"30000001","name":"a","time":"200","thumbnail":"/thumbs/1.png"},
                               {"id":"30000002","name":"b","time":"100","thumbnail":"/thumbs/2.png"}]})"});
    // The two replies are used in order, the picture for the first request and 304 for the second.
    api.setReplies("GET", "/thumbs/1.png",
                   {{200, {{"Last-Modified", "Mon, 01 Jan 2024 10:00:00 GMT"}}, "png one"}, {304, {}, ""}});
    api.setReply("GET", "/thumbs/2.png", {200, {}, "png two"});
    const std::string first = KDProjectPaths::getThumbnailPath(makeProject(30000001, "works"));
    const std::string second = KDProjectPaths::getThumbnailPath(makeProject(30000002, "works"));
    write(second, "kept two");
    // The stamp equals the entry's time of 100, and equal counts as current. The other work has a
    // folder but no stamp, so its picture is asked for.
    write(second + ".time", "100");

    const Load fetched = load("works");
    EXPECT_EQ(fetched.loadResult, KDProjectManager::Success);
    EXPECT_EQ(fetched.ids, (std::vector<int32_t>{30000001, 30000002}));
    EXPECT_EQ(read(first), "png one");
    // The stamp holds the time of the list entry, not the date of the picture; the server's date
    // is kept apart in .lastModified for the next conditional request.
    EXPECT_EQ(read(first + ".time"), "200");
    EXPECT_EQ(read(first + ".lastModified"), "Mon, 01 Jan 2024 10:00:00 GMT");
    EXPECT_EQ(read(second), "kept two");
    EXPECT_TRUE(requestsTo(api, "/thumbs/2.png").empty()) << "its stamp is as new as the entry";

    // A newer entry asks again with the stored date; 304 leaves the file and takes the stamp.
    api.setReply("GET", "/api/v1/works",
                 {200, {}, R"({"projects":[{"id":"30000001","name":"a","time":"300","thumbnail":"/thumbs/1.png"}]})"});
    const Load again = reload();
    EXPECT_EQ(again.loadResult, KDProjectManager::Success);
    const std::vector<FakeHttpServer::Request> asked = requestsTo(api, "/thumbs/1.png");
    // One request per load: the first without a stamp, the second because 300 is newer than the
    // stored 200.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].headerValues("If-Modified-Since"), std::vector<std::string>{"Mon, 01 Jan 2024 10:00:00 GMT"});
    EXPECT_EQ(read(first), "png one");
    // Taking the new stamp on a 304 matters: with the old one, every later load would ask for the
    // unchanged picture again.
    EXPECT_EQ(read(first + ".time"), "300");
}

TEST_F(ProjectManagerRemoteTest, AFailedListKeepsTheCachedListAndAFailedThumbnailItsCopy) {
    cacheWorks();
    const std::string thumbnail = KDProjectPaths::getThumbnailPath(KDProjectPaths::getProjectDirectory(30000001, "works"));
    write(thumbnail, "good");

    struct Case { const char* what; FakeHttpServer::Reply reply; KDProjectManager::Result result; };
    // The server makes up a body of the given size, so the large replies need no text in the test.
    FakeHttpServer::Reply huge;
    huge.generatedBytes = 50u * 1024u * 1024u;
    // A page is read as JSON on the main thread: far less than a download may be.
    FakeHttpServer::Reply pastJson;
    // One byte above the limit for JSON, so the case fails at the boundary itself, well before the
    // size of the 50 MB case.
    pastJson.generatedBytes = KDHttpRequest::kMaxJsonBodyBytes + 1;
    for (const Case& c : {Case{"server error", {500, {}, "oops"}, KDProjectManager::ServerError},
                          Case{"page past the JSON limit", pastJson, KDProjectManager::SizeTooLarge},
                          Case{"truncated body", {200, {}, R"({"projects":[{"id":"3)"}, KDProjectManager::ServerError},
                          Case{"no list", {200, {}, R"({"error":"maintenance"})"}, KDProjectManager::ServerError},
                          Case{"50 MB body", huge, KDProjectManager::SizeTooLarge}}) {
        // Each case must end the same way for the reader of the list: the load reports the
        // failure, the list callback still succeeds with both cached works, and the file on disk
        // is unchanged.
        SCOPED_TRACE(c.what);
        api.setReply("GET", "/api/v1/works", c.reply);
        const Load result = load("works");
        EXPECT_TRUE(result.loaded);
        EXPECT_EQ(result.loadResult, c.result);
        EXPECT_EQ(result.listResult, KDProjectManager::Success);
        EXPECT_EQ(result.ids, (std::vector<int32_t>{30000001, 30000002}));
        EXPECT_EQ(readJson(KDProjectPaths::getProjectListPath("works")), parseJson(listReply({30000001, 30000002})));
        // Another content is selected so that the next round turns to "works" anew.
        manager->setSelector("projects");
    }

    // The list arrives, its thumbnail does not: the old picture stays and so does its stamp.
    write(thumbnail + ".time", "100");
    api.setReply("GET", "/api/v1/works",
                 {200, {}, R"({"projects":[{"id":"30000001","name":"a","time":"200","thumbnail":"/t/1.png"}]})"});
    api.setReply("GET", "/t/1.png", {500, {}, "broken"});
    const Load result = load("works");
    EXPECT_EQ(result.loadResult, KDProjectManager::ServerError);
    EXPECT_EQ(read(thumbnail), "good");
    // The stamp stays at 100 while the entry says 200, so the next load will try the picture
    // again. A stamp written ahead of the picture would hide the failure for good.
    EXPECT_EQ(read(thumbnail + ".time"), "100");
    EXPECT_FALSE(KDFileUtils::isFileExist(thumbnail + ".time.tmp"));
}

TEST_F(ProjectManagerRemoteTest, AReplyThatDoesNotComeInTimeEndsWithTheCachedList) {
    cacheWorks();
    // A short limit keeps the test quick; the route below holds its reply until it is released.
    Settings::getInstance()->connectTimeout = 1;
    api.route("GET", "/api/v1/works", [this](const FakeHttpServer::Request&) {
        api.waitForRelease();
        return FakeHttpServer::Reply{200, {}, listReply({30000009})};
    });
    const Load result = load("works");
    // The held reply is let go before TearDown stops the server, so that its handler can finish.
    // By now the load has ended and its late list changes nothing checked below.
    api.release();
    EXPECT_EQ(result.loadResult, KDProjectManager::ServerError);
    EXPECT_EQ(result.ids, (std::vector<int32_t>{30000001, 30000002}));
}

TEST_F(ProjectManagerRemoteTest, ARedirectToAnotherHostCarriesNoCredentials) {
    makeProject(30000007, "works");
    api.setReply("GET", "/api/v1/works", {302, {{"Location", other.url("/lists/works.json")}}, ""});
    // The foreign host may deliver the list, but the token it sends in a header must not replace
    // the client's own.
    other.setReply("GET", "/lists/works.json", {200, {{"X-API-TOKEN", "stolen"}}, listReply({30000007})});
    const Load result = load("works");
    EXPECT_EQ(result.ids, (std::vector<int32_t>{30000007}));
    ASSERT_EQ(other.requests().size(), 1u);
    // The cookie header stays with the API; following the redirect must not repeat it to the other
    // host.
    EXPECT_TRUE(other.requests()[0].headerValues("X-Cookiez").empty());
    EXPECT_EQ(client->apiToken, "secret");
}

TEST_F(ProjectManagerRemoteTest, AnArchiveIsUnpackedAndOneThatCannotBeHadIsAskedForOnceThroughTheApi) {
    const std::string archive = scratch + "/work.zip";
    ASSERT_TRUE(store_test::writeZip(archive, {{"project.json", R"({"characters":[]})"}, {"thumbnail.png", "pic"}}));
    const std::string zipBytes = read(archive);
    // This cached list is a plain array, without the "projects" object around it that the server's
    // pages have. The first work has an address on the other host, the second has a token and no
    // address.
    write(KDProjectPaths::getProjectListPath("works"),
          R"([{"id":"30000003","name":"w","time":"5","url":")" + other.url("/files/3.zip") +
              R"(","project_token":"tok/3"},{"id":"30000004","name":"v","time":"5","project_token":"tok 4"}])");
    const std::string folder = makeProject(30000003, "works", R"({"old":true})");
    // The given address fails, which sets off the one further attempt through the API, where the
    // token names the archive.
    other.setReply("GET", "/files/3.zip", {404, {}, "gone"});
    api.setReply("GET", "/api/v1/apps/app-secret/works/deliver/tok/3", {200, {{"Last-Modified", "yesterday"}}, zipBytes});

    user->appToken = "app-secret";
    LogCapture log;
    Load result;
    manager->loadCallback.store([&result](KDProjectManager::Result code) {
        result.loaded = true;
        result.loadResult = code;
    });
    // downloadProjectFile puts the request in the list and sends nothing; the sending is a
    // separate call.
    ASSERT_TRUE(manager->serverSide().downloadProjectFile(manager->serverSide().pendingRequests, 30000003, "works", false));
    manager->serverSide().sendPendingRequests();
    ASSERT_TRUE(testing_support::stepFramesUntil([&result] { return result.loaded; }, 0));
    EXPECT_EQ(result.loadResult, KDProjectManager::Success);
    EXPECT_EQ(read(folder + "/project.json"), R"({"characters":[]})");
    // The date is kept as the text the server sent, without being understood as a date:
    // "yesterday" is stored unchanged.
    EXPECT_EQ(read(folder + "/userdata.zip.lastModified"), "yesterday");
    // The stamp is the entry's time of 5, which makes the archive current for the next call.
    EXPECT_EQ(read(folder + "/userdata.zip.time"), "5");
    EXPECT_FALSE(KDFileUtils::isFileExist(folder + "/userdata.zip"));
    ASSERT_EQ(requestsTo(api, "/api/v1/apps/app-secret/works/deliver/tok/3").size(), 1u);
    // The slash inside the token is sent as %2F; the path used for the lookup shows it decoded.
    EXPECT_EQ(requestsTo(api, "/api/v1/apps/app-secret/works/deliver/tok/3")[0].target,
              "/api/v1/apps/app-secret/works/deliver/tok%2F3");
    // The log keeps the kind of request and puts a star where the token was.
    EXPECT_TRUE(log.contains("/works/deliver/*"));
    EXPECT_FALSE(log.contains("tok%2F3") || log.contains("app-secret")) << "tokens never reach the log";
    EXPECT_TRUE(requestsTo(api, "/api/v1/apps/app-secret/works/deliver/tok/3")[0].headerValues("X-Cookiez").size() == 1u);
    // The API request carries the cookie header, the archive's own address on the foreign host
    // does not.
    EXPECT_TRUE(other.requests()[0].headerValues("X-Cookiez").empty());

    // The archive is current now: nothing is asked. A forced one that fails twice keeps the project.
    EXPECT_TRUE(manager->serverSide().downloadProjectFile(manager->serverSide().pendingRequests, 30000003, "works", false));
    // True means that nothing is wrong, not that a request was made: a current archive returns
    // true and leaves the list empty.
    EXPECT_TRUE(manager->serverSide().pendingRequests.empty());
    api.setReply("GET", "/api/v1/apps/app-secret/works/deliver/tok/3", {500, {}, "no"});
    result = Load();
    manager->loadCallback.store([&result](KDProjectManager::Result code) {
        result.loaded = true;
        result.loadResult = code;
    });
    // The last argument forces the download although the stamp still matches the entry.
    ASSERT_TRUE(manager->serverSide().downloadProjectFile(manager->serverSide().pendingRequests, 30000003, "works", true));
    manager->serverSide().sendPendingRequests();
    // Waits for the list of requests to run empty instead of the callback, so that the retry is
    // over too before requests are counted.
    ASSERT_TRUE(testing_support::stepFramesUntil([this] { return manager->serverSide().pendingRequests.empty(); }, 0));
    EXPECT_EQ(result.loadResult, KDProjectManager::ServerError);
    EXPECT_EQ(read(folder + "/project.json"), R"({"characters":[]})");
    // The count covers the whole test: one API request from the first download and one from the
    // forced one.
    EXPECT_EQ(requestsTo(api, "/api/v1/apps/app-secret/works/deliver/tok/3").size(), 2u) << "one retry per download, no more";

    // Without a URL the token names the archive, one path segment.
    api.setReply("GET", "/api/v1/apps/app-secret/works/deliver/tok 4", {200, {}, zipBytes});
    ASSERT_TRUE(manager->serverSide().downloadProjectFile(manager->serverSide().pendingRequests, 30000004, "works", false));
    // In a path the space is written %20, while the query of a works request uses "+".
    EXPECT_EQ(manager->serverSide().pendingRequests.back()->url, api.url("/api/v1/apps/app-secret/works/deliver/tok%204"));
    manager->serverSide().sendPendingRequests();
    ASSERT_TRUE(testing_support::stepFramesUntil([this] { return manager->serverSide().pendingRequests.empty(); }, 0));
    // No folder was made for this work beforehand, so unpacking had to create it.
    EXPECT_TRUE(KDFileUtils::isFileExist(KDProjectPaths::getProjectDirectory(30000004, "works") + "/thumbnail.png"));
}

TEST_F(ProjectManagerRemoteTest, AReplyForAManagerThatWentAwayCompletesNothing) {
    cacheWorks();
    api.route("GET", "/api/v1/works", [this](const FakeHttpServer::Request&) {
        api.waitForRelease();
        return FakeHttpServer::Reply{200, {}, listReply({30000009})};
    });
    // Selected without the load helper, because the test must get between the request and its
    // reply.
    manager->setSelector("works");
    int listCalls = 0;
    KDProjectManager::Result seen = KDProjectManager::Success;
    manager->loadProjects(
        [&](KDProjectManager::Result code, const std::vector<KDProjectRef*>&) {
            ++listCalls;
            seen = code;
        },
        false);
    // The request has to be at the server before the manager goes; otherwise the test would cover
    // a request that was never sent.
    ASSERT_TRUE(testing_support::stepFramesUntil([this] { return !api.requests().empty(); }, 0));
    // The second fetch is refused while replies are outstanding, and the unchanged request count
    // after some frames confirms that nothing was queued for later.
    EXPECT_FALSE(manager->fetchProjectList()) << "a fetch waits for the replies of the one before";
    engine::HeadlessDirector::stepFrames(3);
    EXPECT_EQ(api.requests().size(), 1u);
    // Letting the manager go completes the waiting list call with Canceled during the release
    // itself, as no frame runs before the check. The pointer is cleared so that nothing uses the
    // object afterwards.
    manager->release();
    manager = nullptr;
    EXPECT_EQ(listCalls, 1);
    EXPECT_EQ(seen, KDProjectManager::Canceled);
    api.release();
    // The reply arrives and is dropped: the cached list is never replaced.
    ASSERT_TRUE(testing_support::stepFramesUntil(
        [this] { return KDFileUtils::isFileExist(KDProjectPaths::getProjectListPath("works") + ".tmp"); }, 0));
    // The .tmp file shows that the reply did arrive. Some more frames would let a wrong completion
    // happen, and the list call must still count one.
    engine::HeadlessDirector::stepFrames(3);
    EXPECT_EQ(listCalls, 1);
    EXPECT_EQ(readJson(KDProjectPaths::getProjectListPath("works")), parseJson(listReply({30000001, 30000002})));
}

TEST_F(ProjectManagerRemoteTest, RepliesWithoutAFileGoToTheCompletionOfTheirTag) {
    // The replies are taken in order, so the cases below have to run in this order as well.
    api.setReplies("GET", "/analysis", {{200, {}, "stats"}, {304, {}, ""}, {500, {}, "down"}});
    api.setReplies("GET", "/contest", {{200, {}, "open"}, {304, {}, ""}});
    struct Case { int32_t tag; const char* path; KDProjectManager::Result result; const char* text; };
    // The two tags differ in how they take a 304: for the analysis it is a success with an empty
    // text, for the contest status it is a server error. On a 500 the body is still passed on as
    // the text.
    for (const Case& c : {Case{KDStoreServerSide::AnalysisTag, "/analysis", KDProjectManager::Success, "stats"},
                          Case{KDStoreServerSide::AnalysisTag, "/analysis", KDProjectManager::Success, ""},
                          Case{KDStoreServerSide::AnalysisTag, "/analysis", KDProjectManager::ServerError, "down"},
                          Case{KDStoreServerSide::ContestStatusTag, "/contest", KDProjectManager::Success, "open"},
                          Case{KDStoreServerSide::ContestStatusTag, "/contest", KDProjectManager::ServerError, ""}}) {
        SCOPED_TRACE(std::to_string(c.tag) + " " + c.text);
        bool called = false;
        KDProjectManager::Result result = KDProjectManager::Error;
        std::string text;
        // One callback fits both slots. It captures the locals of this round, so the round waits
        // for it before it ends.
        auto record = [&](KDProjectManager::Result code, const std::string& body) {
            called = true;
            result = code;
            text = body;
        };
        (c.tag == KDStoreServerSide::AnalysisTag ? manager->serverSide().analysisCallback : manager->serverSide().contestStatusCallback).store(record);
        KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::GET, api.url(c.path));
        request->tag = c.tag;
        // The request is listed before it is sent, as the server side does with its own; handling
        // the reply takes it out again, which the last check confirms.
        manager->serverSide().pendingRequests.push_back(request);
        client->send(request, &manager->serverSide());
        ASSERT_TRUE(testing_support::stepFramesUntil([&called] { return called; }, 0));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(manager->serverSide().pendingRequests.empty());
    }
}

// Adds the starter archive to the remote setup. The import takes its first entries from there and
// then the works from the server's reply.
class SignInImportTest : public ProjectManagerRemoteTest {
protected:
    void SetUp() override {
        ProjectManagerRemoteTest::SetUp();
        KDFileUtils::createDirectory(scratch + "/resources/custom");
        // The name and folder match what the catalogue asks for, and the archive holds a list as
        // well as the folder of project 1001.
        ASSERT_TRUE(store_test::writeZip(scratch + "/resources/custom/starter.zip",
                                         {{"userdata/projects.json", R"([{"id":"1001","name":"Start"}])"},
                                          {"userdata/projects/project1001/project.json", R"({"attributes":{}})"}}));
        // The base SetUp loaded the contents before the archive existed, so they are loaded once
        // more.
        manager->reloadContents();
    }
};

TEST_F(SignInImportTest, TheStarterAndTheLocalProjectsOfTheReplyMakeTheFirstOwnList) {
    const nlohmann::json reply = nlohmann::json::parse(R"([
        {"id":"20000004","name":"Four"}, {"id":"30000001","name":"Shared"}, {"id":"42","name":"Lesson"},
        {"id":"20000009","name":"Nine"}, {"id":"20000004","name":"Again"}, {"name":"no id"}, "text"])");
    // Of seven items two remain. 30000001 and 42 lie outside the local ids, the second 20000004 is
    // a repeat and loses to the first with its name "Four", and the items without an id or without
    // an object are skipped. The starter's 1001 stays in front.
    ASSERT_TRUE(manager->importSignInProjects(reply));

    EXPECT_EQ(readJson(KDProjectPaths::getProjectListPath("projects")),
              nlohmann::json::parse(R"([{"id":"1001","name":"Start"},{"id":"20000004","name":"Four"},
                                        {"id":"20000009","name":"Nine"}])"));
    for (int32_t id : {20000004, 20000009}) {
        // Imported works get an empty JSON object as their project, since the reply brings ids and
        // names but no content.
        EXPECT_EQ(read(KDProjectPaths::getProjectDirectory(id, "projects") + "/project.json"), "{}") << id;
    }
    EXPECT_TRUE(KDFileUtils::isFileExist(KDProjectPaths::getProjectDirectory(1001, "projects") + "/project.json"));
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(30000001, "projects")));
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(42, "projects")));
    // The sequence continues after the highest imported id, 20000009 + 1. Starting lower would
    // give a new project the id of an imported one.
    EXPECT_EQ(queryText(manager->projectDatabase, "SELECT id FROM sequences"), "20000010");
    EXPECT_EQ(manager->projectDatabase->findProjectById(20000009).name, "Nine");

    // The own list exists now: a later sign-in imports nothing.
    EXPECT_FALSE(manager->importSignInProjects(nlohmann::json::parse(R"([{"id":"20000020","name":"Later"}])")));
    // Besides the false result, no folder may appear for the refused work.
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(KDProjectPaths::getProjectDirectory(20000020, "projects")));
}

TEST_F(SignInImportTest, AReplyWithoutLocalIdsStartsTheSequenceAtTheFirstLocalId) {
    // The 7 is not a local id, so it neither enters the list nor moves the sequence, which begins
    // at 20000001. The import still succeeds with the starter alone.
    ASSERT_TRUE(manager->importSignInProjects(nlohmann::json::parse(R"([{"id":"7","name":"Lesson"}])")));
    EXPECT_EQ(queryText(manager->projectDatabase, "SELECT id FROM sequences"), "20000001");
    EXPECT_EQ(readJson(KDProjectPaths::getProjectListPath("projects")), nlohmann::json::parse(R"([{"id":"1001","name":"Start"}])"));
}

}  // namespace
