// ApiState: what the fake API server knows, in memory: users and their tokens, the shared works with
// their archives, likes and views, notices, the classroom with its assignments, contests, device
// registration codes and registered devices with their parental control, the usage logs and reports.
// It is seeded from a JSON file at start (see README.md) and answers each API call with the status,
// JSON body and headers the client expects. Archives are kept as files in a folder of the server's.
// Shared by the server's handler threads: every public member locks.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class ApiState {
public:
    struct Reply {
        int status = 200;
        nlohmann::json body = nlohmann::json::object();
        std::map<std::string, std::string> headers;
        std::string bytes;   // sent instead of the JSON body when contentType is set
        std::string contentType;
        nlohmann::json note = nlohmann::json::object();   // what the request log adds about it
    };
    struct Part {
        std::string filename;   // empty for a text field
        std::string content;
    };
    using Form = std::map<std::string, Part>;
    using Params = std::multimap<std::string, std::string>;
    // What a request's client description "X-Cookiez" says ("app", "device", "api_token", ...).
    struct Client {
        std::string appId;
        std::string deviceId;
        std::string apiToken;
    };

    // The fields of an "X-Cookiez" text ("a=1&b=2", form-encoded values) as a JSON object of texts.
    static nlohmann::json cookieFields(const std::string& cookie);
    static Client clientOf(const std::string& cookie);

    // Relative file names in the seed are read from `seedFolder`; archives go to `storeFolder`.
    bool seed(const nlohmann::json& seed, const std::string& seedFolder, std::string& error);
    void setStoreFolder(const std::string& folder) { _storeFolder = folder; }
    // The origin of the API ("https://127.0.0.1:PORT") and of the storage host that presigned uploads
    // and archive downloads name ("https://localhost:PORT": the same server under another host name).
    void setOrigins(const std::string& api, const std::string& storage);

    // The user name the client's API token belongs to, "" when none.
    std::string userOf(const Client& client);

    Reply signIn(const Client& client, const nlohmann::json& body, bool signUp);
    Reply signOut(const std::string& user);
    Reply withdraw(const std::string& user, const nlohmann::json& body);
    Reply inquiryToken(const std::string& user, const Params& query);
    Reply perishableToken(const std::string& user);
    Reply registerDevice(const Client& client, const nlohmann::json& body);
    Reply parentalControl(const Client& client, const nlohmann::json& body);
    Reply usageLog(const Client& client, const std::string& user, const nlohmann::json& body);
    Reply report(const std::string& user, const nlohmann::json& body);

    // kind: "works", "featured" or "favorites".
    Reply worksList(const std::string& user, const std::string& kind, const Params& query);
    Reply deliver(const std::string& projectToken, const std::string& ifModifiedSince);
    // GET of a storage path ("works/ID/userdata.zip", "works/ID/thumbnail.png").
    Reply storageFile(const std::string& path, const std::string& ifModifiedSince);
    // localId is the path's id ("" when the app token route named it in the form instead).
    Reply share(const std::string& user, const std::string& localId, const Form& form);
    Reply storageUpload(const Form& form);
    Reply unshare(const std::string& user, const std::string& localId, const Form& form);
    Reply view(const std::string& id);
    Reply like(const std::string& user, const std::string& id, const nlohmann::json& body);
    // A remix of the work counted (ApiStateRemix.cpp).
    Reply remix(const std::string& user, const std::string& id);
    // What the server says of the contest of the barcode for the user's work of the query's
    // "original_project_id": its description, "can_entry", and the details of the user's entry of that
    // work when there is one.
    Reply contestStatus(const std::string& user, const std::string& barcode, const Params& query);
    Reply contest(const std::string& user, const std::string& barcode, const Form& form);
    Reply contestCancel(const std::string& user, const std::string& barcode, const Form& form);
    // The statistics of the user's shared works that changed since the stamp "last_updated" of an
    // earlier reply ("0" or a stamp not given to the user: all of them), with a new stamp; a work
    // withdrawn since is named with review status 5; 304 without a body when nothing changed.
    Reply worksMine(const std::string& user, const Params& query);
    // For tests: the work of the body's "id" takes the counters and review state the body names
    // ("view", "like", "remix", "review_status", "review_reason").
    Reply changeWork(const nlohmann::json& body);
    Reply assignments(const std::string& user);
    Reply reclaim(const std::string& user, const std::string& assignmentId, const std::string& submissionId);
    // The archive of the form's "project" handed in: the submission becomes "TURNED_IN".
    Reply turnIn(const std::string& user, const std::string& assignmentId, const std::string& submissionId,
                 const Form& form);
    // The classroom server's linking page of a perishable token (ApiStateClassroomLink.cpp): the token's
    // user joins the seed's first classroom, which the next login reply names; 404 for an unknown token.
    Reply linkClassroom(const std::string& perishableToken);

private:
    struct User {
        std::string username;
        std::string nickname;
        std::string apiToken;
        std::string reportToken;
        std::string appToken;
        std::string classroomId;
        bool teacher = false;
        bool contest = false;
        nlohmann::json projects = nlohmann::json::array();
        std::set<int32_t> likes;
    };
    struct Work {
        int32_t id = 0;
        std::string owner;
        std::string author;
        std::string name;
        int32_t localId = 0;
        std::string projectToken;
        std::string reportToken;
        int32_t like = 0;
        int32_t view = 0;
        int32_t remix = 0;
        int32_t parentId = 0;
        int32_t reviewStatus = 3;
        int32_t reviewReason = -1;
        bool featured = false;
        bool allowRemix = true;
        int64_t time = 0;          // seconds: when the archive last changed
        std::string archive;       // file path, "" while none arrived
        std::string thumbnail;     // file path, "" when none
    };
    struct Upload {
        int32_t workId = 0;        // the share it completes, or 0
        std::string barcode;       // the contest entry it completes, or ""
        std::string signature;
    };
    struct Assignment {
        nlohmann::json entry;      // id, title, description, project_id, selector, submission_id, ...
        std::string classroomId;
    };

    User* findUser(const std::string& name);
    Work* findWork(int32_t id);
    nlohmann::json loginReply(const Client& client, User& user, const nlohmann::json& body);
    nlohmann::json parentalRecord(const std::string& deviceId, const nlohmann::json& limits) const;
    nlohmann::json appValues() const;
    nlohmann::json listEntry(const Work& work, const std::string& user) const;
    std::string keepFile(const std::string& name, const std::string& content);
    Reply fileReply(const std::string& path, int64_t time, const std::string& contentType,
                    const std::string& ifModifiedSince) const;
    Reply presignedReply(Reply reply, Upload upload);
    // The seed's "contests": barcodes, or objects with "barcode", "description" and "can_entry"; and
    // "contestForNewUsers", which lets every user signed up enter contests.
    void seedContests(const nlohmann::json& seed);
    // An accepted entry's details kept for the status request.
    void keepContestEntrant(const std::string& key, const Form& form);

    std::mutex _mutex;
    std::string _storeFolder;
    std::string _apiOrigin;
    std::string _storageOrigin;
    bool _presignedPost = false;
    int32_t _maxUploadMbytes = 20;
    int32_t _shareReviewStatus = 3;
    std::string _appName;
    std::vector<User> _users;
    std::vector<Work> _works;
    nlohmann::json _notices = nlohmann::json::array();
    nlohmann::json _classrooms = nlohmann::json::object();   // by id: name, description, updated_at
    std::vector<Assignment> _assignments;
    struct Contest {
        std::string description;
        bool canEntry = true;
    };
    std::map<std::string, Contest> _contests;                // by barcode
    bool _contestForNewUsers = false;
    std::map<std::string, std::string> _contestEntries;      // barcode + " " + user -> original project id
    std::map<std::string, nlohmann::json> _contestEntrants;  // the same key -> the entry's details
    std::map<std::string, nlohmann::json> _deviceCodes;      // code -> limits
    std::map<std::string, nlohmann::json> _devices;          // device id -> limits
    std::map<std::string, std::string> _perishableTokens;    // token -> user, until the linking page
    std::map<std::string, Upload> _uploads;                  // by storage key
    nlohmann::json _logs = nlohmann::json::array();
    nlohmann::json _reports = nlohmann::json::array();
    // What each statistics stamp was given for: the user and the entry sent for each of the user's works.
    struct AnalysisStamp {
        std::string user;
        std::map<int32_t, nlohmann::json> entries;
    };
    std::map<std::string, AnalysisStamp> _analysisStamps;
    int64_t _nextStamp = 1;
    int32_t _nextUser = 1;
    int32_t _nextWork = 30000001;
    int64_t _nextFile = 1;
};
