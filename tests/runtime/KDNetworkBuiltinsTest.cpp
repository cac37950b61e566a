// The network built-ins against the fake server: attachment download and upload (also the two-step
// presigned upload), the offline attachment store, saved data, the board build, offline results and
// the refusal of unsafe paths and URLs.
#include "runtime/KDNetworkBuiltins.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/KDFileUtils.h"
#include "foundation/KDPathUtils.h"
#include "runtime/KDProgramHost.h"
#include "services/KDHttpClient.h"
#include "store/KDAttachmentDatabase.h"
#include "support/DeviceHelperFixture.h"
#include "support/FakeHttpServer.h"
#include "support/FrameStepping.h"

using namespace runtime_test;
using testing_support::FakeHttpServer;

namespace {

// The open project as the editor answers for it: a local project with a shared copy and an original.
struct OpenProject : KDProgramHost {
    // An editor is reported as present with three different ids. The requests the tests check
    // carry the shared id 31000001 as current_project_id and 10000301 as original_project_id, so
    // sending the local 20000005 by mistake would show up.
    bool hasEditor() const override { return true; }
    int32_t projectId() const override { return 20000005; }
    int32_t sharedProjectId() const override { return 31000001; }
    int32_t originalProjectId() const override { return 10000301; }
    std::string documentPath() const override { return folder + "/project.json"; }
    // The board build test expects exactly this text in its upload, so the two must change
    // together.
    void saveProject() override { std::ofstream(folder + "/project.json") << R"({"name":"robot"})"; }
    std::string folder;
};

// Each test drives a built-in through a script, steps frames until the replies are in, then checks
// the script's variables, the files and the request logs. The routes read their reply texts from
// members when a request arrives, so a test can change a reply after SetUp by assigning the
// member.
class KDNetworkBuiltinsTest : public DeviceHelperFixture {
protected:
    void SetUp() override {
        DeviceHelperFixture::SetUp();
        api.route("GET", "/api/v1/attachments", [this](const FakeHttpServer::Request&) {
            FakeHttpServer::Reply reply;
            reply.body = attachmentList;
            reply.contentType = "application/json";
            return reply;
        });
        // The body repeats the requested path, so a downloaded file tells which URL it came from:
        // /files/map.png yields "content of /files/map.png".
        api.route("GET", "/files/(.*)", [](const FakeHttpServer::Request& r) {
            FakeHttpServer::Reply reply;
            reply.body = "content of " + r.path;
            return reply;
        });
        // The optional group covers both upload addresses, the plain one and the one with an app
        // token such as apps/tok123/.
        api.route("POST", "/api/v1/(apps/[^/]+/)?attachments/attach", [this](const FakeHttpServer::Request&) {
            FakeHttpServer::Reply reply;
            reply.body = uploadReply;
            return reply;
        });
        api.route("POST", "/api/v1/arduino/studuino_mini", [this](const FakeHttpServer::Request&) {
            FakeHttpServer::Reply reply;
            reply.body = buildReply;
            return reply;
        });
        storage.route("POST", "/bucket", [](const FakeHttpServer::Request&) {
            FakeHttpServer::Reply reply;
            reply.status = 204;
            return reply;
        });
        // The route answers with an empty reply, but the tests expect no GET here; the download
        // failure test checks that this log stays empty.
        storage.route("GET", "/files/(.*)", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{}; });
        // A failed ASSERT in SetUp makes googletest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(api.start());
        ASSERT_TRUE(storage.start());

        Settings* settings = Settings::getInstance();
        settings->useCloud = 1;
        settings->apiBaseUrl = api.url("");
        // The fake servers speak plain http on the loopback address.
        KDHttpClient::setLoopbackHttpAllowed(true);
        // The check reads the member at the moment it is asked, so a test goes offline just by
        // setting connected to false. It captures this, which is why TearDown has to take it out
        // of the shared client.
        KDHttpClient::getInstance()->setConnectionCheck([this] { return connected; });

        // The test's scratch folder ("kid"'s root, holding the project); asking for it again would empty it.
        root = directoryOf(folder);
        user->signedIn = true;
        attachments = new KDAttachmentDatabase();
        user->attachmentDatabase = attachments;   // the user object owns it
        ASSERT_TRUE(attachments->open(root + "/userdata"));

        // "kid" keeps the project below its folder; "amy" is another local user.
        application.userRoots = {{"kid", root}, {"amy", root + "/amy"}};
        project.folder = folder;
        // The host holds the address of a member of this fixture, so it must be uninstalled before
        // the fixture is destroyed.
        KDProgramHost::install(&project);

        // The content is plain text and not a real image; the tests compare these seven bytes
        // after an upload or a copy.
        picture = folder + "/characters/cat.png";
        write(picture, "PNGDATA");
    }

    // What SetUp put into process-wide objects is taken back before the base class tears down,
    // otherwise the next test would start with a host and a callback that point into a destroyed
    // fixture.
    void TearDown() override {
        KDProgramHost::install(nullptr);
        KDHttpClient::getInstance()->setConnectionCheck(nullptr);
        KDHttpClient::setLoopbackHttpAllowed(false);
        DeviceHelperFixture::TearDown();
    }

    // Missing parent folders are created first because an ofstream does not create them. An
    // existing file is overwritten.
    static void write(const std::string& path, const std::string& content) {
        std::filesystem::create_directories(directoryOf(path));
        std::ofstream(path, std::ios::binary) << content;
    }

    void waitFor(KDProcessor* running) {
        EXPECT_TRUE(testing_support::stepFramesUntil([running] { return !running->isWaiting(); }));
    }
    // Needed where an alert is expected: the script keeps waiting while the alert is open, so
    // waitFor would not come to an end there.
    void waitForDialog() {
        EXPECT_TRUE(testing_support::stepFramesUntil([this] { return screen->primaryDialog != nullptr; }));
    }

    // A new script of the test handler; the earlier ones are let go (a handler runs once per instance).
    KDProcessor* fresh() {
        KDProcessor::releaseAll();
        return script();
    }

    // The script after the built-in and the replies it waits for.
    KDProcessor* run(const std::string& name, const std::vector<std::string>& texts) {
        // The returned script stays usable until the next fresh() or run(), which release it; read
        // its variables before that.
        KDProcessor* running = fresh();
        std::vector<KDValue*> arguments;
        for (const std::string& t : texts) arguments.push_back(text(t));
        callBuiltin(running, name, arguments);
        // With an alert already open the script goes on waiting until somebody closes it, so
        // stepping frames for it is left out.
        if (screen->primaryDialog == nullptr) waitFor(running);
        return running;
    }

    // Compares the path without the query, which the tests check separately. The result holds
    // copies in order of arrival, so it does not grow with later requests.
    std::vector<FakeHttpServer::Request> apiRequests(const std::string& path) const {
        std::vector<FakeHttpServer::Request> found;
        for (const FakeHttpServer::Request& r : api.requests()) {
            if (r.path == path) found.push_back(r);
        }
        return found;
    }

    FakeHttpServer api;
    // A second server with its own log, so a test can tell whether a request went to the API or to
    // the file storage.
    FakeHttpServer storage;
    bool connected = true;
    std::string root;
    KDAttachmentDatabase* attachments = nullptr;   // owned by the user
    OpenProject project;
    std::string picture;
    // The first entry has no url, so a download has to pass over it and take the second one.
    std::string attachmentList = R"([{"name":"map"},{"url":"/files/map.png"}])";
    // A path without a host, which the upload has to complete with the API address before
    // reporting it.
    std::string uploadReply = R"({"url":"/attachments/7"})";
    std::string buildReply = R"({"hex":":0000","stderr":"","code":"int main;"})";
};

TEST_F(KDNetworkBuiltinsTest, DownloadFileAsksForTheAttachmentAndFetchesItsFile) {
    KDProcessor* running = run("@downloadFile", {"bob s", "map"});
    EXPECT_EQ(local(running, "serverError"), "0");
    const std::string downloaded = local(running, "downloadedFile");
    // The local name comes from the end of the URL, map.png, and not from the attachment name
    // "map".
    EXPECT_EQ(downloaded, helper->downloadDirectory + "/map.png");
    EXPECT_EQ(KDFileUtils::getStringFromFile(downloaded), "content of /files/map.png");
    EXPECT_EQ(result(running), downloaded);

    const std::vector<FakeHttpServer::Request> lists = apiRequests("/api/v1/attachments");
    ASSERT_EQ(lists.size(), 1u);
    // The space in the user name is sent as a plus sign, and the shared id stands for the current
    // project.
    EXPECT_EQ(lists[0].query, "per_page=1&user=bob+s&name=map&current_project_id=31000001&original_project_id=10000301");
    EXPECT_EQ(lists[0].headerValues("X-Cookiez").size(), 1u);
    // The list reply itself is kept too, named after user and attachment: "bob s" and "map" give
    // "bob s_map.json".
    EXPECT_TRUE(KDFileUtils::isFileExist(helper->downloadDirectory + "/bob s_map.json"));

    // Without a user name the reply file is named after the local user; a name cannot lead out of the folder.
    running = run("@downloadFile", {"", "../../evil"});
    // With an empty user name the user parameter is left out altogether, and the slashes of the
    // name are escaped as %2F, so they stay part of the value.
    EXPECT_EQ(apiRequests("/api/v1/attachments").back().query,
              "per_page=1&name=..%2F..%2Fevil&current_project_id=31000001&original_project_id=10000301");
    // User and name are joined first and the whole is then made safe, so the expected name must be
    // built in the same order.
    EXPECT_TRUE(KDFileUtils::isFileExist(helper->downloadDirectory + "/" + makeSafeFileName("kid_../../evil") + ".json"));
}

// Covers an empty list, a url that is not a string, a reply that is not JSON, a plain http address
// and a lost connection. Unlike a failed upload, a failed download opens no alert; the script
// learns of it from serverError alone.
TEST_F(KDNetworkBuiltinsTest, DownloadFailuresOnlySetServerError) {
    struct Case { const char* list; bool connected; };
    // Plain http to another host than the fake servers' loopback address is never reached.
    std::string plainHttp = storage.url("/files/x.png");
    plainHttp.replace(plainHttp.find("127.0.0.1"), 9, "127.0.0.2");
    // The cases keep a bare pointer into this string, so it has to live as long as the loop.
    const std::string insecure = R"([{"url":")" + plainHttp + R"("}])";
    for (const Case& c : {Case{"[]", true}, Case{R"([{"url":5}])", true}, Case{"not json", true},
                          Case{insecure.c_str(), true}, Case{R"([{"url":"/files/a.png"}])", false}}) {
        SCOPED_TRACE(c.list);
        attachmentList = c.list;
        connected = c.connected;
        KDProcessor* running = run("@downloadFile", {"bob", "map"});
        EXPECT_EQ(local(running, "serverError"), "1");
        EXPECT_EQ(local(running, "downloadedFile"), "");
        EXPECT_EQ(openDialog(), "");
    }
    EXPECT_TRUE(storage.requests().empty()) << "a plain-http URL of a reply is never fetched";
}

TEST_F(KDNetworkBuiltinsTest, UploadFileSendsTheFileAndReportsTheServersUrl) {
    KDProcessor* running = run("@uploadFile", {picture, "my cat"});
    EXPECT_EQ(local(running, "serverError"), "0");
    // The reply's "/attachments/7" has been completed with the address of the API server.
    EXPECT_EQ(local(running, "uploadedUrl"), api.url("/attachments/7"));
    std::vector<FakeHttpServer::Request> uploads = apiRequests("/api/v1/attachments/attach");
    ASSERT_EQ(uploads.size(), 1u);
    const FakeHttpServer::Request& sent = uploads[0];
    // formPart gives null for a part that was not sent, so this must stop the test before the next
    // line dereferences it.
    ASSERT_NE(sent.formPart("file"), nullptr);
    EXPECT_EQ(sent.formPart("file")->content, "PNGDATA");
    // Just the last part of the path is sent, not the folders on the device.
    EXPECT_EQ(sent.formPart("file")->filename, "cat.png");
    EXPECT_EQ(sent.formPart("name")->content, "my cat");
    EXPECT_EQ(sent.formPart("current_project_id")->content, "31000001");
    EXPECT_EQ(sent.formPart("original_project_id")->content, "10000301");
    EXPECT_EQ(sent.formPart("presign"), nullptr);

    // A user presenting another application than the setting's goes through its app token.
    user->serverAppId = "com.school";
    user->appToken = "tok123";
    run("@uploadFile", {picture, "again"});
    EXPECT_EQ(apiRequests("/api/v1/apps/tok123/attachments/attach").size(), 1u);
}

TEST_F(KDNetworkBuiltinsTest, PresignedUploadSendsTheFileToTheStorageInASecondStep) {
    KDHttpClient::setLoopbackHttpAllowed(true);
    user->presignedPost = true;
    Settings::getInstance()->presignedPost = true;
    // The text is put together at run time because the storage address comes from the running
    // server. The API route picks it up since it reads uploadReply with each request.
    uploadReply = R"({"url":"/attachments/8","presigned_post":{"url":")" + storage.url("/bucket") +
                  R"(","fields":{"key":"up/cat.png","policy":"p0"}}})";
    KDProcessor* running = run("@uploadFile", {picture, "cat"});
    EXPECT_EQ(local(running, "serverError"), "0");
    EXPECT_EQ(local(running, "uploadedUrl"), api.url("/attachments/8"));

    const FakeHttpServer::Request first = apiRequests("/api/v1/attachments/attach").at(0);
    // The first request carries a single space in place of the picture and asks for presigning
    // with "1"; the real bytes travel in the second request.
    EXPECT_EQ(first.formPart("file")->content, " ");
    EXPECT_EQ(first.formPart("presign")->content, "1");
    ASSERT_EQ(storage.requests().size(), 1u);
    const FakeHttpServer::Request second = storage.requests()[0];
    // The fields of the API's reply have to reach the storage unchanged as form parts next to the
    // file.
    EXPECT_EQ(second.formPart("key")->content, "up/cat.png");
    EXPECT_EQ(second.formPart("policy")->content, "p0");
    EXPECT_EQ(second.formPart("file")->content, "PNGDATA");
    EXPECT_TRUE(second.headerValues("X-Cookiez").empty()) << "credentials stay with the API server";
}

TEST_F(KDNetworkBuiltinsTest, UploadRefusalsShowTheFailureAlert) {
    struct Case { std::string path; bool connected; int limit; const char* message; };
    // The file exists but lies in the parent of the project folder, so its refusal is about the
    // place and not about a missing file.
    write(root + "/outside.png", "x");
    // The limit of 0 megabytes refuses even the seven-byte picture, while the last case has a
    // valid file and limit and fails just for the lost connection.
    for (const Case& c : {Case{"", true, 20, "Invalid parameters"}, Case{root + "/outside.png", true, 20, "Invalid parameters"},
                          Case{folder + "/missing.png", true, 20, "Invalid parameters"}, Case{picture, true, 0, "Size too large."},
                          Case{picture, false, 20, "Server error"}}) {
        SCOPED_TRACE(c.path + " " + c.message);
        connected = c.connected;
        user->maxUploadMbytes = c.limit;
        // run() is not used here, because it would wait for a script that stays waiting until its
        // alert is closed.
        KDProcessor* running = fresh();
        callBuiltin(running, "@uploadFile", {text(c.path), text("cat")});
        waitForDialog();
        EXPECT_EQ(openDialog(), std::string("Error|") + c.message);
        EXPECT_EQ(local(running, "serverError"), "1");
        EXPECT_TRUE(running->isWaiting());
        // Without closing it, waitForDialog of the next case would be satisfied at once by this
        // old alert.
        screen->closeDialog();
    }
    EXPECT_TRUE(apiRequests("/api/v1/attachments/attach").empty());
}

TEST_F(KDNetworkBuiltinsTest, OfflineAttachmentsLiveInTheSavedDataAndTheLocalStore) {
    // Signed out, an upload becomes a copy in the saved-data folder plus an entry in the local
    // store, and a download looks that entry up. The check at the end proves that the server is
    // not asked.
    user->signedIn = false;
    KDProcessor* running = run("@uploadFile", {picture, "cat"});
    const std::string copy = helper->saveDataDirectory + "/cat.png";
    EXPECT_EQ(local(running, "uploadedUrl"), copy);
    EXPECT_EQ(KDFileUtils::getStringFromFile(copy), "PNGDATA");
    // The store keeps the path relative to the user's root, so the expected value is the copy's
    // path with the root cut off the front.
    EXPECT_EQ(attachments->findAttachment("kid", "cat").path, copy.substr(root.size()));
    // A second upload of the name replaces the stored path.
    const std::string other = folder + "/characters/dog.png";
    write(other, "DOG");
    run("@uploadFile", {other, "cat"});
    EXPECT_EQ(attachments->findAttachment("kid", "cat").path,
              (helper->saveDataDirectory + "/dog.png").substr(root.size()));

    running = run("@downloadFile", {"kid", "cat"});
    EXPECT_EQ(local(running, "serverError"), "0");
    EXPECT_EQ(local(running, "downloadedFile"), helper->saveDataDirectory + "/dog.png");
    // The owner has to match exactly: "Kid" differs from "kid" in case, "amy" has no such entry
    // yet, and an empty owner does not fall back to the local user.
    for (const char* owner : {"amy", "Kid", ""}) {
        running = run("@downloadFile", {owner, "cat"});
        EXPECT_EQ(local(running, "serverError"), "1") << owner;
    }
    // A stored path that climbs out of its owner's folder is not handed out.
    ASSERT_TRUE(attachments->insertAttachment({"amy", "secret", "/../project/savedata//dog.png"}));
    EXPECT_EQ(local(run("@downloadFile", {"amy", "secret"}), "serverError"), "1");
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(KDNetworkBuiltinsTest, SavedDataKeepsOneFilePerNameWithinTheLimit) {
    auto saved = [this](const std::string& name) {
        KDValue* found = callBuiltin(fresh(), "@savedData", {text(name)});
        return found ? found->getText() : "<none>";
    };
    const std::string gif = folder + "/characters/anim.gif";
    write(gif, "GIF89a");
    run("@saveData", {picture, "my/../score"});
    EXPECT_EQ(openDialog(), "");
    // The file takes its extension from the source picture, while the given name goes through
    // makeSafeFileName, so its slashes do not lead into other folders.
    const std::string png = helper->saveDataDirectory + "/" + makeSafeFileName("my/../score") + ".png";
    EXPECT_EQ(KDFileUtils::getStringFromFile(png), "PNGDATA");
    EXPECT_EQ(saved("my/../score"), png);

    // A GIF under the same name replaces the PNG, and is not among the saved-data kinds.
    run("@saveData", {gif, "my/../score"});
    EXPECT_FALSE(KDFileUtils::isFileExist(png));
    EXPECT_EQ(saved("my/../score"), "<none>");

    // Over the limit: nothing changes and the alert says so; a path outside the project is refused.
    user->maxUploadMbytes = 0;
    callBuiltin(fresh(), "@saveData", {text(picture), text("big")});
    EXPECT_EQ(openDialog(), "Error|Size too large.");
    EXPECT_FALSE(KDFileUtils::isFileExist(helper->saveDataDirectory + "/big.png"));
    screen->closeDialog();
    user->maxUploadMbytes = 20;
    // This refusal reads "Canceled", whereas @uploadFile answers a path outside the project with
    // "Invalid parameters".
    callBuiltin(fresh(), "@saveData", {text("/etc/hostname"), text("host")});
    EXPECT_EQ(openDialog(), "Error|Canceled");
    screen->closeDialog();

    run("@saveData", {picture, "photo"});
    // A file of the same name without extension is placed beside photo.png. The lookup still
    // prefers the PNG, and the removal has to delete both, or the name would be found again.
    write(helper->saveDataDirectory + "/photo", "raw");
    EXPECT_EQ(saved("photo"), helper->saveDataDirectory + "/photo.png");
    callBuiltin(fresh(), "@removeData", {text("photo")});
    EXPECT_EQ(saved("photo"), "<none>");
    EXPECT_FALSE(KDFileUtils::isFileExist(helper->saveDataDirectory + "/photo"));
}

TEST_F(KDNetworkBuiltinsTest, BoardBuildSendsTheProjectAndWritesTheBuildFiles) {
    KDProcessor* running = run("@runStuduinoMini", {});
    EXPECT_EQ(local(running, "serverError"), "0");
    EXPECT_EQ(openDialog(), "");
    // The busy dialog must be gone once the reply has been handled, or it would stay over the
    // screen.
    EXPECT_EQ(screen->busyDialog, nullptr);
    EXPECT_EQ(KDFileUtils::getStringFromFile(helper->buildDirectory + "/project.hex"), ":0000");
    const FakeHttpServer::Request sent = apiRequests("/api/v1/arduino/studuino_mini").at(0);
    EXPECT_EQ(sent.formPart("file")->content, R"({"name":"robot"})");

    // A compiler error is shown, with the code for a teacher.
    buildReply = R"({"stderr":"line 1: error","code":"int x"})";
    // At this level the alert holds the compiler text, an empty line and then the generated code.
    user->level = 1;
    running = fresh();
    callBuiltin(running, "@runStuduinoMini", {});
    waitForDialog();
    EXPECT_EQ(openDialog(), "Error|line 1: error\n\nint x");
    // A compiler error is still a proper answer of the server, so serverError stays 0.
    EXPECT_EQ(local(running, "serverError"), "0");
    screen->closeDialog();

    user->signedIn = false;
    running = fresh();
    callBuiltin(running, "@runStuduinoMini", {});
    // No frame is stepped before these checks: being signed out is noticed within the call itself,
    // and no busy dialog may be left behind.
    EXPECT_EQ(screen->busyDialog, nullptr);
    EXPECT_EQ(local(running, "serverError"), "1");
    EXPECT_EQ(openDialog(), "Error|Not signed in");
}

TEST_F(KDNetworkBuiltinsTest, AReplyForAStoppedScriptTouchesNothing) {
    KDProcessor* running = fresh();
    callBuiltin(running, "@uploadFile", {text(picture), text("cat")});
    // The script is stopped and released while its upload is still under way, so the pointer must
    // not be used after this.
    running->stop();
    KDProcessor::releaseAll();
    // The wait is on the upload slot, because there is no script left to ask. The slot has to
    // become free even though nobody takes the reply.
    EXPECT_TRUE(testing_support::stepFramesUntil([this] { return !helper->isSlotFull(KDProgramHelper::UploadSlot); }));
    EXPECT_EQ(openDialog(), "");
}

}  // namespace
