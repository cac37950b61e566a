// Moving a user by passcode against the fake server: the backup upload (direct and two-step), the lookup
// and download that install a new user, and the refusals: an empty passcode, a failed lookup, a storage
// address that is not https.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/2d/Label.h"
#include "foundation/Settings.h"
#include "platform/PlatformFunctions.h"
#include "scenes/WelcomeExistingPlayerScene.h"
#include "scenes/WelcomeFixture.h"
#include "services/KDHttpClient.h"
#include "support/FakeHttpServer.h"
#include "support/FileFixtures.h"
#include "support/LogCapture.h"
#include "support/ZipFixtures.h"
#include "ui/KDDialogBox.h"

using testing_support::FakeHttpServer;

namespace {

// Runs the scene's transfers against a server on this machine. The client, the settings and the
// caches directory are shared by the whole process, so SetUp points them at the test's own server
// and folder and TearDown undoes what would otherwise reach later tests.
class WelcomeExistingPlayerSceneTransferTest : public WelcomeFixture {
protected:
    void SetUp() override {
        WelcomeFixture::SetUp();
        caches = scratch + "/caches/";
        std::filesystem::create_directories(caches);
        PlatformFunctions::setCachesDirectory(caches);
        // userFolders() iterates this folder and directory_iterator throws when it is missing,
        // which matters to the test that never makes a user.
        std::filesystem::create_directories(usersDirectory);
        ASSERT_TRUE(api.start());
        Settings* settings = Settings::getInstance();
        settings->useCloud = 1;
        settings->apiBaseUrl = api.url("");
        // The direct, one-request upload is the starting point; the two-step test turns this on
        // for itself.
        settings->presignedPost = false;
        // The fake server speaks plain http, which is accepted for loopback addresses just while
        // this is set. Other hosts still need https, as the "plain" case below relies on.
        KDHttpClient::setLoopbackHttpAllowed(true);
        // Reports a connection whatever the machine's network is, so that the transfers are
        // attempted.
        KDHttpClient::getInstance()->setConnectionCheck([] { return true; });
    }
    // Undone before the base fixture's own teardown, while the fake server, a member, still
    // exists.
    void TearDown() override {
        KDHttpClient::getInstance()->setConnectionCheck(nullptr);
        KDHttpClient::setLoopbackHttpAllowed(false);
        Settings::getInstance()->presignedPost = false;
        PlatformFunctions::setCachesDirectory("");
        WelcomeFixture::TearDown();
    }
    WelcomeExistingPlayerScene* open() {
        show(WelcomeExistingPlayerScene::createScene());
        return running<WelcomeExistingPlayerScene>();
    }
    static FakeHttpServer::Reply json(int status, const std::string& body) {
        FakeHttpServer::Reply reply;
        reply.status = status;
        reply.body = body;
        reply.contentType = "application/json";
        return reply;
    }
    // The message of the result dialog once it shows; "" when none came.
    std::string result(WelcomeExistingPlayerScene* screen) {
        // Transfers finish over several frames, so this steps until the dialog exists. A timeout
        // gives "", which no expected message equals, so the caller's comparison fails instead of
        // the test hanging.
        if (!testing_support::stepFramesUntil([screen] { return screen->primaryDialog != nullptr; })) return "";
        return screen->primaryDialog->messageLabel ? screen->primaryDialog->messageLabel->getString() : "";
    }
    std::string caches;
    FakeHttpServer api;
};

// The empty passcode comes first, while the server has seen nothing: neither a busy dialog nor a
// request may follow. The later count of exactly one request then belongs to the real upload
// alone.
TEST_F(WelcomeExistingPlayerSceneTransferTest, AnUploadPostsTheWholeFolderWithThePasscodeAndAnEmptyPasscodeIsRefused) {
    makeUserFolder("Ken");
    testing_support::writeFile(usersDirectory + "/Ken/projects/p1/pose.png", "png");
    api.setReply("POST", "/api/v1/users/backup", json(200, "{}"));
    WelcomeExistingPlayerScene* screen = open();
    ASSERT_NE(screen, nullptr);
    screen->startUpload("Ken", "");
    frames(5);
    EXPECT_EQ(screen->busyDialog, nullptr);
    EXPECT_TRUE(api.requests().empty());

    // Starts before the upload so that the log lines of the whole transfer are covered; the
    // passcode must not be among them.
    LogCapture log;
    screen->startUpload("Ken", "pass 12");
    EXPECT_EQ(result(screen), "Upload: done");
    EXPECT_FALSE(log.contains("pass 12"));
    const std::vector<FakeHttpServer::Request> requests = api.requests();
    ASSERT_EQ(requests.size(), 1u);
    const FakeHttpServer::Request& request = requests[0];
    ASSERT_NE(request.formPart("token"), nullptr);
    EXPECT_EQ(request.formPart("token")->content, "pass 12");
    // The "presign" part is what asks for a two-step upload, so a direct one must not carry it.
    EXPECT_EQ(request.formPart("presign"), nullptr);
    ASSERT_NE(request.formPart("file"), nullptr);
    EXPECT_NE(request.formPart("file")->filename.find(".makuvouser"), std::string::npos);
    // The archive is written to disk because the zip reader takes a path. Entry names start with
    // "./" and are relative to the user's folder, which is why "Ken" is not part of them.
    const std::string archive = caches + "sent.zip";
    std::ofstream(archive, std::ios::binary) << request.formPart("file")->content;
    EXPECT_EQ(store_test::readZip(archive).count("./projects/p1/pose.png"), 1u);
}

// The first request carries a "presign" part and an archive without the picture, and its reply
// names a storage address and form fields. The second goes to that address with those fields and
// the complete archive. Storage answers 403 here, so the test also shows that an error of the
// second step reaches the result dialog.
TEST_F(WelcomeExistingPlayerSceneTransferTest, ATwoStepUploadSendsTheFieldsThenTheWholeFolderWithoutTheApiHeaders) {
    Settings::getInstance()->presignedPost = true;
    makeUserFolder("Ken");
    testing_support::writeFile(usersDirectory + "/Ken/projects/p1/pose.png", "png");
    testing_support::writeFile(usersDirectory + "/Ken/projects/p1/project.json", "{}");
    // The storage address is on the same fake server, so both steps land in one list of requests,
    // in order of arrival.
    api.setReply("POST", "/api/v1/users/backup",
                 json(200, "{\"presigned_post\":{\"url\":\"" + api.url("/storage/upload") +
                               "\",\"fields\":{\"key\":\"k1\",\"acl\":\"private\"}}}"));
    api.setReply("POST", "/storage/upload", json(403, "{\"error\":\"expired\"}"));
    WelcomeExistingPlayerScene* screen = open();
    ASSERT_NE(screen, nullptr);
    screen->startUpload("Ken", "p1");
    EXPECT_EQ(result(screen), "Upload: failed\nexpired");
    const std::vector<FakeHttpServer::Request> requests = api.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].formPart("presign"), nullptr);
    const std::string first = caches + "first.zip";
    std::ofstream(first, std::ios::binary) << requests[0].formPart("file")->content;
    // project.json is in the first archive and pose.png is not: the picture is held back until the
    // storage step, where the second archive has it.
    EXPECT_EQ(store_test::readZip(first).count("./projects/p1/pose.png"), 0u);
    EXPECT_EQ(store_test::readZip(first).count("./projects/p1/project.json"), 1u);

    const FakeHttpServer::Request& upload = requests[1];
    EXPECT_EQ(upload.path, "/storage/upload");
    // The header belongs to the API. Storage is a separate receiver and must not get it.
    EXPECT_TRUE(upload.headerValues("X-Cookiez").empty());
    ASSERT_NE(upload.formPart("acl"), nullptr);
    ASSERT_NE(upload.formPart("key"), nullptr);
    // The values have to arrive exactly as the first reply gave them.
    EXPECT_EQ(upload.formPart("acl")->content, "private");
    EXPECT_EQ(upload.formPart("key")->content, "k1");
    const std::string second = caches + "second.zip";
    std::ofstream(second, std::ios::binary) << upload.formPart("file")->content;
    EXPECT_EQ(store_test::readZip(second).count("./projects/p1/pose.png"), 1u);
}

// A user called "Ken" already exists, so the downloaded one has to go into a folder of another
// name. The lookup turns the passcode into a file address and a nickname; the file is then
// fetched, unpacked and removed from the caches.
TEST_F(WelcomeExistingPlayerSceneTransferTest, ADownloadByPasscodeInstallsTheUserBesideOneOfTheSameName) {
    makeUserFolder("Ken");
    const std::string archive = caches + "ken.zip";
    ASSERT_TRUE(store_test::writeZip(archive, {{"./userdata/settings.json", "{\"nickname\":\"Ken\"}"},
                                               {"./projects/p1/project.json", "{\"p\":1}"}}));
    // Opened as binary so that the archive's bytes reach the reply unchanged.
    std::ifstream in(archive, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    FakeHttpServer::Reply file;
    file.body = bytes.str();
    file.contentType = "application/octet-stream";
    api.setReply("GET", "/files/abc/ken.zip", file);
    // The route is given with a plain space, while the request line carries %20, as the target
    // check below shows. The returned address has no host, so it is resolved against the API's.
    api.setReply("GET", "/api/v1/users/backup/s3cr3t x", json(200, "{\"url\":\"/files/abc/ken.zip\",\"nickname\":\"Ken\"}"));
    WelcomeExistingPlayerScene* screen = open();
    ASSERT_NE(screen, nullptr);
    LogCapture log;
    screen->startDownload("s3cr3t x");
    EXPECT_EQ(result(screen), "Download: done\nKen");
    EXPECT_FALSE(log.contains("s3cr3t"));
    const std::vector<FakeHttpServer::Request> requests = api.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/api/v1/users/backup/s3cr3t%20x");
    std::set<std::string> folders = userFolders();
    ASSERT_EQ(folders.size(), 2u);
    // With the old folder taken out of the set, the one left is the new user's, whatever name it
    // was given.
    folders.erase("Ken");
    const std::string copy = usersDirectory + "/" + *folders.begin();
    EXPECT_EQ(store_test::readTree(copy)["projects/p1/project.json"], "{\"p\":1}");
    // The old folder holds nothing but an empty userdata folder, so an empty tree means that no
    // file was installed into it.
    EXPECT_TRUE(store_test::readTree(usersDirectory + "/Ken").empty());
    // Saved under our own name, and gone once installed.
    EXPECT_FALSE(std::filesystem::exists(caches + "ken.zip.part"));
    EXPECT_FALSE(std::filesystem::exists(caches + WelcomeExistingPlayerScene::DOWNLOAD_FILE_NAME));
}

// Three ways to fail: the lookup itself is refused, the lookup gives a plain http address on
// another host, or the lookup succeeds and the file request fails. Where the server sent an error
// its text follows on a second line; the refused address has none, so the message ends after
// "failed".
TEST_F(WelcomeExistingPlayerSceneTransferTest, AWrongPasscodeAFailedFetchOrAnAddressThatIsNotHttpsInstallsNothing) {
    api.setReply("GET", "/api/v1/users/backup/wrong", json(404, "{\"error\":\"Not found\"}"));
    api.setReply("GET", "/api/v1/users/backup/plain",
                 json(200, "{\"url\":\"http://example.com/ken.zip\",\"nickname\":\"Ken\"}"));
    api.setReply("GET", "/api/v1/users/backup/gone", json(200, "{\"url\":\"/files/gone.zip\",\"nickname\":\"Ken\"}"));
    api.setReply("GET", "/files/gone.zip", json(500, "{\"error\":\"broken\"}"));
    struct Case {
        std::string passcode;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{{"wrong", "Download: failed\nNot found"},
                                           {"plain", "Download: failed"},
                                           {"gone", "Download: failed\nbroken"}}) {
        WelcomeExistingPlayerScene* screen = open();
        ASSERT_NE(screen, nullptr);
        screen->startDownload(c.passcode);
        EXPECT_EQ(result(screen), c.message) << c.passcode;
        // Closes the result before the next round opens a new screen on the same fixture.
        screen->closeDialog();
    }
    EXPECT_TRUE(userFolders().empty());
}

}  // namespace
