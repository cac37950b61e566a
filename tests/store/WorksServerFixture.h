// WorksServerFixture: the store's fixture with the fake API server and a second one standing for a
// storage host, a signed-in user allowed to share with presigned uploads offered, the caches folder in
// the scratch folder, and helpers that make an own project with its row and list entry and read back
// what the record, its row and its entry say.
#pragma once
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "foundation/Settings.h"
#include "support/FrameStepping.h"
#include "platform/PlatformFunctions.h"
#include "services/KDHttpClient.h"
#include "services/KDUser.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDStoreServerSide.h"
#include "StoreFixture.h"
#include "support/ZipFixtures.h"
#include "support/FakeHttpServer.h"

namespace store_test {

using testing_support::FakeHttpServer;
using Result = KDProjectManager::Result;

constexpr const char* kDocument = R"({"characters":[],"attributes":{"name":"My game"}})";
constexpr int32_t kOwnId = 20000001;

// What a completion got.
struct Outcome {
    bool called = false;
    int calls = 0;
    Result result = KDProjectManager::Error;
    std::string message;
    KDProjectRef* record = nullptr;
};

class WorksServerFixture : public StoreTaskFixture {
protected:
    void SetUp() override {
        StoreTaskFixture::SetUp();
        ASSERT_TRUE(api.start());
        ASSERT_TRUE(storage.start());
        PlatformFunctions::setCachesDirectory(scratch + "/caches");
        Settings* settings = Settings::getInstance();
        settings->useCloud = 1;
        settings->apiBaseUrl = api.url("");
        settings->connectTimeout = 5;
        settings->presignedPost = true;
        settings->parentalControl.allow_sharing = -1;
        KDHttpClient::setLoopbackHttpAllowed(true);
        client = KDHttpClient::getInstance();
        client->setConnectionCheck([] { return true; });
        client->clearDefaultHeaders();
        client->setDefaultHeader("Accept-Language", "en");
        client->apiToken = "secret";
        client->rebuildCookie();
        user = app->getCurrentUser();
        user->signedIn = true;
        user->allowSharing = true;
        user->presignedPost = true;
        user->maxUploadMbytes = 20;
        user->appToken.clear();
    }

    void TearDown() override {
        api.stop();
        storage.stop();
        KDHttpClient::setLoopbackHttpAllowed(false);
        client->setConnectionCheck(nullptr);
        client->clearDefaultHeaders();
        client->apiToken.clear();
        PlatformFunctions::setCachesDirectory("");
        finishTasks();
        for (KDProjectRef* record : held) record->release();
        StoreTaskFixture::TearDown();
    }

    // The record kept alive until the test ends, past the frames that drain the autorelease pool.
    KDProjectRef* keep(KDProjectRef* record) {
        record->retain();
        held.push_back(record);
        return record;
    }

    // A project of the own works with its row and list entry, its files adding up to `bytes` (the
    // document and thumbnail, the rest a saved picture).
    KDProjectRef* ownProject(int64_t bytes = 0, int32_t id = kOwnId) {
        const std::string folder = makeProject(id, "projects", kDocument);
        write(KDProjectPaths::getThumbnailPath(folder), "thumb");
        const int64_t base = static_cast<int64_t>(std::string(kDocument).size() + 5);
        if (bytes > base) {
            KDFileUtils::createDirectory(folder + "/savedata");
            write(folder + "/savedata/pic.png", std::string(static_cast<size_t>(bytes - base), 'p'));
        }
        KDProjectRef* record = keep(KDProjectRef::create(id, "My game"));
        record->setContent(&manager->getContent("projects"));
        record->allowRemix = true;
        EXPECT_TRUE(manager->saveRefToList(record, nullptr));
        return record;
    }

    // The record, its row and its list entry as one text, to see that a failure changed none of them.
    std::string stored(KDProjectRef* record) {
        const KDProjectDatabase::Project row = manager->projectDatabase->findProjectById(record->id);
        nlohmann::json entry;
        const nlohmann::json list = readJson(KDProjectPaths::getProjectListPath("projects"));
        for (const nlohmann::json& each : KDProjectDatabase::getProjectsArray(list)) {
            if (each.value("id", "") == std::to_string(record->id)) entry = each;
        }
        return nlohmann::json{{"shared", record->sharedProjectId}, {"review", record->reviewStatus},
                              {"token", record->projectToken}, {"liked", record->liked}, {"like", record->like},
                              {"barcode", record->contestBarcode}, {"state", record->submissionState},
                              {"uploading", record->uploading}, {"rowShared", row.shared_id}, {"rowLiked", row.liked},
                              {"rowBarcode", row.contest_barcode}, {"rowToken", row.project_token}, {"entry", entry}}
            .dump();
    }

    nlohmann::json firstEntry() {
        const nlohmann::json list = readJson(KDProjectPaths::getProjectListPath("projects"));
        return KDProjectDatabase::getProjectsArray(list).at(0);
    }

    KDStoreServerSide::ShareCompletion recordInto(Outcome& outcome) {
        return [&outcome](Result result, const std::string& message, KDProjectRef* record) {
            outcome.called = true;
            ++outcome.calls;
            outcome.result = result;
            outcome.message = message;
            outcome.record = record;
        };
    }
    KDStoreServerSide::MessageCompletion messageInto(Outcome& outcome) {
        return [&outcome](Result result, const std::string& message) {
            outcome.called = true;
            ++outcome.calls;
            outcome.result = result;
            outcome.message = message;
        };
    }

    static void waitFor(const Outcome& outcome) {
        ASSERT_TRUE(testing_support::stepFramesUntil([&outcome] { return outcome.called; }, 0));
        engine::HeadlessDirector::stepFrames(2);   // nothing else is to arrive
    }

    std::vector<FakeHttpServer::Request> requestsTo(const FakeHttpServer& server, const std::string& path) {
        std::vector<FakeHttpServer::Request> found;
        for (const FakeHttpServer::Request& request : server.requests()) {
            if (request.path == path) found.push_back(request);
        }
        return found;
    }

    // The entries of an archive that arrived as a file part.
    std::map<std::string, std::string> archiveOf(const FakeHttpServer::Request& request, const std::string& part) {
        const FakeHttpServer::FormPart* file = request.formPart(part);
        if (file == nullptr) return {};
        const std::string path = scratch + "/arrived.zip";
        write(path, file->content);
        return store_test::readZip(path);
    }

    std::string presignedReply(const std::string& url, const nlohmann::json& fields) {
        return nlohmann::json{{"id", "30000050"}, {"project_token", "tok"},
                              {"presigned_post", {{"url", url}, {"fields", fields}}}}
            .dump();
    }

    FakeHttpServer api;
    FakeHttpServer storage;
    KDHttpClient* client = nullptr;
    KDUser* user = nullptr;
    std::vector<KDProjectRef*> held;
};

}  // namespace store_test
