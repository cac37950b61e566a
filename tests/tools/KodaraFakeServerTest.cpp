// The kodara-fake-server program as the window scripts start it, reached through the engine's HTTP
// client: https that only the certificates it wrote make trusted, the sign-in, share, presigned upload
// and like replies the program reads, the request log, and the failure rules.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/Director.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"
#include "support/TestPaths.h"

#include <zip.h>

using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;

namespace {

// Starts the server binary as a child process for each test and talks to it over real HTTPS with
// the engine's HTTP client. startServer forks the server and learns its port from a file; the send
// helpers then queue a request and step the Director until the callback has filled a Reply. A test
// must start the server before it uses origin, and must hand the client the certificate file the
// server wrote before a request can succeed. The sign-in token is kept in the fixture, so once set
// it travels with later requests. The request log is read back from disk to check what the server
// received.
const std::string kServer = std::string(KODARA_BINARY_DIR) + "/bin/kodara-fake-server";
// postForm announces this same boundary in its Content-Type header, so both sides must use the one
// constant. Nothing is escaped, so no value or file content may contain it as a delimiter line.
constexpr const char* kBoundary = "kodara-test-boundary";

// The response callback copies into this, so a test holds nothing that points into the
// HttpResponse afterwards. When no callback comes, arrived stays false and code stays 0.
struct Reply {
    bool arrived = false;
    long code = 0;
    std::string body;
    std::string headers;
    // The false turns exceptions off: a body that is not JSON gives a discarded value, which the
    // test of the cut reply looks for with is_discarded().
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
    // The value of a reply header, by its name as the server wrote it.
    std::string header(const std::string& name) const {
        // The search is case-sensitive and takes the first match in the header block. For
        // "X-API-TOKEN: abc" at position 0, start is 0 + 11 + 2 = 13 and the value runs up to the
        // line end.
        const size_t at = headers.find(name + ": ");
        if (at == std::string::npos) return "";
        const size_t start = at + name.size() + 2;
        return headers.substr(start, headers.find_first_of("\r\n", start) - start);
    }
};

// A file that does not exist yet reads as an empty string, which startServer relies on while it
// polls for the port. Binary mode keeps archive bytes unchanged for the comparison of a download
// with its upload.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A multipart body of text fields and one file part named "name=file".
std::string multipart(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& fileField,
                      const std::string& fileContent) {
    std::string body;
    for (const auto& [name, value] : fields) {
        // The empty line ends the headers of the part, and the line break after the value belongs
        // to the next delimiter, not to the value.
        body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                value + "\r\n";
    }
    if (!fileField.empty()) {
        body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + fileField +
                "\"; filename=\"userdata.zip\"\r\nContent-Type: application/zip\r\n\r\n" + fileContent + "\r\n";
    }
    // The two extra dashes mark the end of the body. Without fields and without a file field the
    // body is this line alone.
    return body + "--" + kBoundary + "--\r\n";
}

// Each test has its own server process and begins with an empty token. The HttpClient is a
// singleton that outlives the fixture object, which is why TearDown has to put it back.
class FakeServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = testing_support::scratchDir();
        caFile = scratch + "/ca.pem";
        logFile = scratch + "/requests.jsonl";
        // Written here because startServer passes this path on the command line; a test that needs
        // other data overwrites the file before it starts the server. The temporary stream closes
        // at the end of the statement, so the file is complete by then.
        std::ofstream(scratch + "/seed.json") << R"({"presignedPost": true,
            "works": [{"id": "30000007", "owner": "someone", "author": "Someone", "name": "Rocket", "like": 4}]})";
    }

    void TearDown() override {
        // server is -1 when a test started nothing or the fork failed, and kill with -1 would
        // signal every process this user may signal.
        if (server > 0) {
            kill(server, SIGTERM);
            int status = 0;
            // Reaps the child and fetches its status. The server has to handle SIGTERM and exit
            // with 0; if the signal itself ended it, WIFEXITED would be false and the test would
            // fail.
            waitpid(server, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the server did not end cleanly";
        }
        // Clears the trust in this server's authority, so that the next test starts without it and
        // its untrusted requests can fail as expected.
        client()->setExtraCertificatesFile("");
        HttpClient::destroyInstance();
        engine::Director::getInstance()->stepFrame(1.0f / 60.0f);
    }

    // Starts the server with the seed and any further arguments; false when it names no port in 20 s.
    bool startServer(const std::vector<std::string>& more = {}) {
        const std::string portFile = scratch + "/port";
        std::vector<std::string> arguments{kServer, "--ca-file", caFile, "--port-file", portFile, "--log", logFile,
                                           "--seed", scratch + "/seed.json", "--store", scratch + "/store"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        server = fork();
        if (server == 0) {
            std::vector<char*> argv;
            // execv wants mutable pointers and a null at the end. They point into the strings of
            // arguments, which live in the child's copy of the memory until the new program
            // replaces it.
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(kServer.c_str(), argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and buffered output the
            // child inherited from the test process; the parent then finds no port and gives up at
            // the deadline.
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string port = readFile(portFile);
            if (!port.empty() && port.back() == '\n') {
                origin = "https://127.0.0.1:" + port.substr(0, port.size() - 1);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Sets the timeouts at each use, because TearDown destroys the instance that had them.
    static HttpClient* client() {
        HttpClient* made = HttpClient::getInstance();
        made->setTimeoutForConnect(5);
        made->setTimeoutForRead(10);
        return made;
    }

    // Makes a blocking call of the asynchronous client: it queues the request, then steps frames
    // until the callback sets arrived or 20 seconds are over. The loop reads reply without a lock,
    // so it counts on the callback running inside stepFrame on this thread. A timeout fails the
    // test but still returns the unfilled Reply, and the caller goes on.
    Reply send(HttpRequest::Type type, const std::string& url, const std::string& body = "",
               std::vector<std::string> headers = {}) {
        Reply reply;
        auto* request = new HttpRequest();
        request->setRequestType(type);
        request->setUrl(url);
        // The body goes with its length, not as a C string, so zero bytes inside an archive do not
        // end it. For other request types the body argument is ignored.
        if (type == HttpRequest::Type::POST) request->setRequestData(body.data(), body.size());
        // The token travels inside this header beside the app and device values. Without a token
        // the whole header is left out.
        if (!apiToken.empty()) headers.push_back("X-Cookiez: app=com.kodakuvo&device=dev&api_token=" + apiToken);
        request->setHeaders(headers);
        request->setResponseCallback([&reply](HttpClient*, HttpResponse* response) {
            reply.arrived = true;
            reply.code = response->getResponseCode();
            reply.body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
            reply.headers.assign(response->getResponseHeader()->begin(), response->getResponseHeader()->end());
        });
        client()->send(request);
        request->release();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!reply.arrived && std::chrono::steady_clock::now() < deadline) {
            engine::Director::getInstance()->stepFrame(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(reply.arrived) << url;
        return reply;
    }

    Reply postJson(const std::string& path, const nlohmann::json& body) {
        return send(HttpRequest::Type::POST, origin + path, body.dump(), {"Content-Type: application/json; charset=utf-8"});
    }
    // Takes a whole URL where postJson takes a path, since the presigned upload goes to the
    // address that the share reply names.
    Reply postForm(const std::string& url, const std::string& body) {
        return send(HttpRequest::Type::POST, url, body,
                    {std::string("Content-Type: multipart/form-data; boundary=") + kBoundary});
    }

    // Signs a new user up and keeps the token the reply header handed out for the next requests.
    void signUp() {
        const Reply reply = postJson("/api/v1/users/sign_up", {{"nickname", "Mika"}, {"last_noticed", "1"}});
        // An ASSERT leaves only signUp, not the test that called it; the failure is recorded and
        // the test continues.
        ASSERT_EQ(reply.code, 200);
        apiToken = reply.header("X-API-TOKEN");
        ASSERT_FALSE(apiToken.empty());
        EXPECT_FALSE(reply.json().value("username", "").empty());
    }

    // Reads the whole log anew at each call, one JSON document per line in the order logged. A
    // line that does not parse throws, which gtest reports as a failure of the test.
    std::vector<nlohmann::json> logLines() {
        std::vector<nlohmann::json> lines;
        std::istringstream text(readFile(logFile));
        for (std::string line; std::getline(text, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

    // origin is scheme, host and port without a slash at the end, so paths appended to it must
    // begin with one.
    std::string scratch, caFile, logFile, origin, apiToken;
    pid_t server = -1;
};

// All requests go to the same running server, first without trust, then with a file that holds no
// certificate, then with the right one. The success at the end shows that the earlier failures
// came from trust and not from an unreachable port.
TEST_F(FakeServerTest, HttpsReachesItOnlyWithItsCertificateAuthorityTrusted) {
    ASSERT_TRUE(startServer());
    ASSERT_NE(readFile(caFile).find("-----BEGIN CERTIFICATE-----"), std::string::npos);

    const Reply untrusted = send(HttpRequest::Type::GET, origin + "/api/v1/works");
    EXPECT_EQ(untrusted.code, HttpResponse::kConnectionFailed);
    std::ofstream(scratch + "/empty.pem") << "no certificates here\n";
    client()->setExtraCertificatesFile(scratch + "/empty.pem");
    EXPECT_EQ(send(HttpRequest::Type::GET, origin + "/api/v1/works").code, HttpResponse::kConnectionFailed);

    client()->setExtraCertificatesFile(caFile);
    // rfind finds the colon before the port, not the one after https, so the second round reaches
    // the same port as localhost. The certificate has to be valid for both names.
    for (const std::string& host : {origin, "https://localhost:" + origin.substr(origin.rfind(':') + 1)}) {
        const Reply trusted = send(HttpRequest::Type::GET, host + "/api/v1/works");
        EXPECT_EQ(trusted.code, 200) << host;
        EXPECT_EQ(trusted.json()["projects"].at(0).value("id", ""), "30000007") << host;
    }
    // The handshakes that failed never became requests.
    EXPECT_EQ(logLines().size(), 2u);
}

// Follows one work from the share request through the upload to its listing, picture and likes.
// The first post carries the presign flag and a small file part; the archive itself then goes to
// the storage address with the fields the reply gave.
TEST_F(FakeServerTest, ANewUserSharesInTwoStepsAndLikesAsTheProgramDoes) {
    ASSERT_TRUE(startServer());
    client()->setExtraCertificatesFile(caFile);
    signUp();

    const Reply shared = postForm(origin + "/api/v1/works/share/20000001",
                                  multipart({{"allow_remix", "1"}, {"presign", "1"}, {"project_name", "Ball"}},
                                            "project", "documents"));
    ASSERT_EQ(shared.code, 200);
    const nlohmann::json first = shared.json();
    // The seed's only work is 30000007, so the new one is expected to get the next number. Later
    // requests in this test have this id written into them.
    EXPECT_EQ(first.value("id", ""), "30000008");
    EXPECT_FALSE(first.value("project_token", "").empty());
    const nlohmann::json presigned = first.at("presigned_post");
    const std::string storage = presigned.value("url", "");
    EXPECT_EQ(storage.rfind("https://localhost:", 0), 0u) << storage;

    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& [name, value] : presigned.at("fields").items()) fields.emplace_back(name, value.get<std::string>());
    auto forged = fields;
    // The copy differs from the real fields in the signature alone, so the 403 can be put down to
    // it. Had the reply no such field, both uploads would be the same and the 403 check would
    // fail.
    for (auto& field : forged) {
        if (field.first == "signature") field.second = "forged";
    }
    EXPECT_EQ(postForm(storage, multipart(forged, "file", "whole")).code, 403);
    EXPECT_EQ(postForm(storage, multipart(fields, "file", "whole archive")).code, 204);

    // %5B%5D is the encoded [] of the parameter name. The filter asks for the new work, so it is
    // expected at index 0 although the seed holds another.
    const Reply listed = send(HttpRequest::Type::GET, origin + "/api/v1/works?per_page=15&page=1&shared_project_ids%5B%5D=30000008");
    const nlohmann::json entry = listed.json()["projects"].at(0);
    EXPECT_EQ(entry.value("name", ""), "Ball");
    EXPECT_EQ(entry.value("author", ""), "Mika");
    EXPECT_EQ(send(HttpRequest::Type::GET, entry.value("url", "")).body, "whole archive");
    // A work shared here has no picture until a test gives it one, as the real server makes from the archive.
    EXPECT_FALSE(entry.contains("thumbnail"));
    std::ofstream(scratch + "/picture.png") << "picture";
    // The control call sends the path of the picture and not its bytes, which works because the
    // server runs on the same machine.
    ASSERT_EQ(postJson("/_control/work", {{"id", "30000008"}, {"thumbnail", scratch + "/picture.png"}}).code, 200);
    const nlohmann::json pictured =
        send(HttpRequest::Type::GET, origin + "/api/v1/works?per_page=15&page=1&shared_project_ids%5B%5D=30000008")
            .json()["projects"].at(0);
    ASSERT_EQ(pictured.value("thumbnail", ""), "/storage/works/30000008/thumbnail.png");
    // The thumbnail comes as a path and needs origin in front, unlike the entry's url above, which
    // is requested as it stands.
    EXPECT_EQ(send(HttpRequest::Type::GET, origin + pictured.value("thumbnail", "")).body, "picture");

    using Step = std::tuple<std::string, std::string, std::string>;   // count sent, like and liked answered
    // The second step repeats the first: a like sent twice by one user still counts 1, and a count
    // of 0 takes it back to 0.
    for (const auto& [count, like, liked] : std::vector<Step>{{"1", "1", "1"}, {"1", "1", "1"}, {"0", "0", "0"}}) {
        const nlohmann::json reply = postJson("/api/v1/works/like/30000008", {{"count", count}}).json();
        EXPECT_EQ(reply.value("like", ""), like);
        EXPECT_EQ(reply.value("liked", ""), liked);
    }

    const std::vector<nlohmann::json> lines = logLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0]["json"], (nlohmann::json{{"nickname", "Mika"}, {"last_noticed", "1"}}));
    EXPECT_EQ(lines[1]["path"], "/api/v1/works/share/20000001");
    EXPECT_EQ(lines[1]["form"]["project_name"], "Ball");
    // The file part held the text "documents", which is 9 bytes long.
    EXPECT_EQ(lines[1]["form"]["project"]["bytes"], 9);
    EXPECT_EQ(lines[1]["cookie"]["api_token"], "*") << "the token is not logged";
    // The sign-up carried no token, so its line can only name the user it created; the share must
    // be logged under the same one.
    EXPECT_EQ(lines[1]["user"], lines[0]["user"]);
    EXPECT_EQ(lines.back()["json"]["count"], "0");
}

TEST_F(FakeServerTest, FailureRulesAnswerAStatusACutBodyOrLate) {
    // times=1 uses the rule up with the first request, so the same address gives 503 and then 200.
    ASSERT_TRUE(startServer({"--fail", "GET /api/v1/works status=503 times=1"}));
    client()->setExtraCertificatesFile(caFile);
    EXPECT_EQ(send(HttpRequest::Type::GET, origin + "/api/v1/works").code, 503);
    EXPECT_EQ(send(HttpRequest::Type::GET, origin + "/api/v1/works").code, 200);

    // This rule leaves the status at 200 and spoils only the body, so a caller that looks at the
    // code alone would take the reply for a success.
    ASSERT_EQ(postJson("/_control/fail", {{"method", "POST"}, {"path", "/api/v1/users/sign_up"}, {"malformed", true}}).code, 200);
    const Reply cut = postJson("/api/v1/users/sign_up", {{"nickname", "Mika"}, {"last_noticed", "1"}});
    EXPECT_EQ(cut.code, 200);
    EXPECT_TRUE(cut.json().is_discarded()) << cut.body;

    // Drops the rules set so far, so that only the stall is in force for the timing below.
    ASSERT_EQ(postJson("/_control/clear", nlohmann::json::object()).code, 200);
    ASSERT_EQ(postJson("/_control/fail", {{"method", "GET"}, {"path", "/api/v1/works"}, {"stall", 0.5}}).code, 200);
    // The steady clock does not jump when the system time is set. The stall of 0.5 is in seconds,
    // hence at least 500 ms; no upper bound is checked, as a busy machine may take longer.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(send(HttpRequest::Type::GET, origin + "/api/v1/works").code, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
}

}  // namespace

// The contests a window script walks: the status of a seeded contest before and after an entry (the
// entrant's details come back for that work only), a contest closed for entries, and an unknown one.
TEST_F(FakeServerTest, TheContestStatusTellsTheContestAndTheEntrantsDetailsOfTheWork) {
    // Replaces the seed from SetUp, so it must come before startServer. A contest is either a bare
    // barcode, which comes out open and described as "Contest 4900000000001", or an object with
    // its own values.
    std::ofstream(scratch + "/seed.json") << R"({"contestForNewUsers": "1", "contests": ["4900000000001",
        {"barcode": "4900000000002", "description": "Closed", "can_entry": "0"}]})";
    ASSERT_TRUE(startServer());
    client()->setExtraCertificatesFile(caFile);
    // Signs up directly and not through signUp, because the contest value of the reply is checked
    // as well.
    const Reply signedUp = postJson("/api/v1/users/sign_up", {{"nickname", "Mika"}, {"last_noticed", "1"}});
    EXPECT_EQ(signedUp.json().value("contest", ""), "1");
    apiToken = signedUp.header("X-API-TOKEN");

    const std::string status = origin + "/api/v1/contests/4900000000001?original_project_id=20000001";
    const Reply before = send(HttpRequest::Type::GET, status);
    EXPECT_EQ(before.code, 200);
    // Compares the whole object, so an entrant's detail that appeared before the entry would fail
    // here.
    EXPECT_EQ(before.json(), (nlohmann::json{{"description", "Contest 4900000000001"}, {"can_entry", "1"}}));
    const Reply entered = postForm(
        origin + "/api/v1/contests/4900000000001",
        multipart({{"original_project_id", "20000001"}, {"email", "kid@example.jp"}, {"full_name", "Kid"}, {"grade", "3"}},
                  "project", "archive"));
    EXPECT_EQ(entered.code, 200);
    const nlohmann::json after = send(HttpRequest::Type::GET, status).json();
    EXPECT_EQ(after.value("email", ""), "kid@example.jp");
    EXPECT_EQ(after.value("grade", ""), "3");
    // Same user and contest, another work id: the details belong to the work that was entered, so
    // none may show.
    const nlohmann::json otherWork =
        send(HttpRequest::Type::GET, origin + "/api/v1/contests/4900000000001?original_project_id=20000002").json();
    EXPECT_FALSE(otherWork.contains("email"));

    EXPECT_EQ(send(HttpRequest::Type::GET, origin + "/api/v1/contests/4900000000002").json().value("can_entry", ""), "0");
    EXPECT_EQ(postForm(origin + "/api/v1/contests/4900000000002",
                              multipart({{"email", "kid@example.jp"}, {"full_name", "Kid"}}, "project", "archive")).code,
              403);
    const Reply unknown = send(HttpRequest::Type::GET, origin + "/api/v1/contests/4900000000009");
    EXPECT_EQ(unknown.code, 404);
    EXPECT_EQ(unknown.json().value("error", ""), "There is no contest of this barcode.");
    // send now leaves the sign-in header out, so the address that answered 200 before gives 401.
    apiToken.clear();
    EXPECT_EQ(send(HttpRequest::Type::GET, status).code, 401);
}

namespace {

// A zip archive at `path` of the entries (name, bytes), stored as the program names them.
bool writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile archive = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (archive == nullptr) return false;
    bool ok = true;
    for (const auto& [name, bytes] : entries) {
        // ok comes first in the chain, so after one failure the remaining entries are not
        // attempted.
        ok = ok && zipOpenNewFileInZip(archive, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION) == ZIP_OK &&
             zipWriteInFileInZip(archive, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
             zipCloseFileInZip(archive) == ZIP_OK;
    }
    // zipClose stands on the left so that it runs whatever ok says: it writes the archive's
    // directory and frees the handle. With the operands swapped, a failed entry would skip it.
    return zipClose(archive, nullptr) == ZIP_OK && ok;
}

}  // namespace

// A user moved by passcode: the backup is kept as it arrived and the lookup names the nickname of the
// user's own settings inside it; what is not a user archive, a backup without a passcode and an unknown
// passcode are refused.
TEST_F(FakeServerTest, AUserBackupComesBackAsUploadedUnderItsOwnNickname) {
    ASSERT_TRUE(startServer());
    client()->setExtraCertificatesFile(caFile);
    const std::string archivePath = scratch + "/mio.makuvouser";
    // The nickname Mio stands only in this settings file and is sent in no form field, so the
    // lookup can have it only from inside the archive. The test never signs up, so its requests
    // carry no token.
    ASSERT_TRUE(writeZip(archivePath, {{"./userdata/settings.json", R"({"nickname":"Mio","allowSharing":"1"})"},
                                       {"./userdata/projects/project20000001/project.json", R"({"attributes":{"name":"Ball"}})"}}));
    const std::string archive = readFile(archivePath);
    const std::string backup = origin + "/api/v1/users/backup";

    // The archive is a valid one, so the refusal can only come from the missing token field.
    EXPECT_EQ(postForm(backup, multipart({}, "file", archive)).code, 422) << "no passcode";
    // Uses the same passcode as the good upload further down, so the 404 that follows shows that
    // the refused attempt left nothing under it.
    const Reply notUser = postForm(backup, multipart({{"token", "abc"}}, "file", "not a zip"));
    EXPECT_EQ(notUser.code, 422);
    EXPECT_EQ(notUser.json().value("error", ""), "not a user archive");
    EXPECT_EQ(send(HttpRequest::Type::GET, backup + "/abc").code, 404) << "a refused backup is not kept";

    ASSERT_EQ(postForm(backup, multipart({{"token", "abc"}}, "file", archive)).code, 200);
    const Reply lookup = send(HttpRequest::Type::GET, backup + "/abc");
    ASSERT_EQ(lookup.code, 200);
    EXPECT_EQ(lookup.json().value("nickname", ""), "Mio");
    const std::string url = lookup.json().value("url", "");
    ASSERT_EQ(url.rfind("/storage/backups/", 0), 0u) << url;
    const Reply download = send(HttpRequest::Type::GET, origin + url);
    EXPECT_EQ(download.code, 200);
    // Comparing inside EXPECT_TRUE keeps the binary archive out of the failure message, where
    // EXPECT_EQ would print both sides.
    EXPECT_TRUE(download.body == archive) << "the archive came back changed";

    const Reply unknown = send(HttpRequest::Type::GET, backup + "/xyz");
    EXPECT_EQ(unknown.code, 404);
    EXPECT_EQ(unknown.json().value("error", ""), "Not found");
}

// The device group and the classroom link a window script walks: a registration record named after the
// seeded group, and the classroom server's linking page, after which the login
// reply names the classroom.
TEST_F(FakeServerTest, ARegisteredDeviceGetsItsGroupsRecordAndTheLinkingPageJoinsTheClassroom) {
    // Replaces the default seed before the start. The key sato is the code a device registers
    // with, and the name inside it is the one the record must carry.
    std::ofstream(scratch + "/seed.json") << R"({"deviceCodes": {"sato": {"allow_sharing": "0", "name": "Sato family"}},
        "classrooms": {"c1": {"name": "Class 3", "description": "", "updated_at": "1700000000"}}})";
    ASSERT_TRUE(startServer());
    client()->setExtraCertificatesFile(caFile);
    const Reply signedUp = postJson("/api/v1/users/sign_up", {{"nickname", "Mika"}, {"last_noticed", "1"}});
    apiToken = signedUp.header("X-API-TOKEN");
    const std::string username = signedUp.json().value("username", "");
    EXPECT_EQ(postJson("/api/v1/parental_controls/device", {{"device_registration_code", "nope"}}).code, 404);
    const Reply registered = postJson("/api/v1/parental_controls/device",
                                      {{"device_registration_code", "sato"}, {"device_registration_name", "nori"}});
    ASSERT_EQ(registered.code, 200);
    const nlohmann::json record = registered.json()["parental_control"];
    EXPECT_EQ(record.value("allow_sharing", ""), "0");
    EXPECT_EQ(record.value("name", ""), "Sato family") << "the group's own name, not the device's";
    EXPECT_EQ(record.value("token", "").size(), 64u);

    const Reply token = send(HttpRequest::Type::GET, origin + "/api/v1/users/perishable_token?google_classroom=1");
    const std::string perishable = token.json().value("perishable_token", "");
    ASSERT_FALSE(perishable.empty());
    // The page is opened with a wrong token and then twice with the right one, giving 404, 200 and
    // 404. The wrong try comes first, which shows that it does not use up the real token.
    EXPECT_EQ(send(HttpRequest::Type::GET, origin + "/user_google_classroom_courses/other/auth").code, 404);
    EXPECT_EQ(send(HttpRequest::Type::GET, origin + "/user_google_classroom_courses/" + perishable + "/auth").code, 200);
    EXPECT_EQ(send(HttpRequest::Type::GET, origin + "/user_google_classroom_courses/" + perishable + "/auth").code, 404)
        << "a token links once";
    // The username from the sign-up is needed here to come back as the same user, whose link this
    // reply must show.
    const Reply signedIn = postJson("/api/v1/users/sign_in", {{"nickname", "Mika"}, {"username", username}});
    EXPECT_EQ(signedIn.json().value("classroom_id", ""), "c1");
    EXPECT_EQ(signedIn.json().value("classroom_name", ""), "Class 3");
}
