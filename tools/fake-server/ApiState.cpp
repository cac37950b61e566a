/*
 * Holds the fake server's data in memory and answers the API calls made on it. The seed fills
 * users, works, classrooms and the rest; after that each call takes the names and fields of a
 * request, changes or reads the data, and returns a Reply with status, body or file bytes, headers
 * and a note for the log. The request methods lock one mutex for their work, while the private
 * helpers expect it to be held already; as it is not recursive, a locking method must not call
 * another. The origins have to be set before replies that contain addresses are built.
 */
#include "ApiState.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

// Used when a list request gives no page size, or one that is not a positive number.
constexpr int32_t kDefaultPerPage = 15;
// How long a teacher's grant lasts from the moment of sign-in, one hour.
constexpr int64_t kGrantSeconds = 3600;
// The review status at which users other than the owner see a work in lists. Seeded works and
// newly shared ones get it unless the seed says otherwise.
constexpr int32_t kPublished = 3;

// Gives two characters for each byte, so randomHex(16) is a text of 32 characters. The byte 0xa7,
// for example, becomes "a7".
std::string randomHex(size_t bytes) {
    std::vector<unsigned char> data(bytes);
    RAND_bytes(data.data(), static_cast<int>(data.size()));
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : data) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The buffer has room for the largest digest of the library, and the length it reports, 32 bytes
// for SHA-256, sets how much is turned into text: 64 characters in lower case.
std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

// The digest of a token the program verifies: every byte of the text is first combined by exclusive or
// with the program's token mask (kTokenDigestMask of its build settings).
std::string tokenDigest(const std::string& text) {
    // Has to equal the mask in the client's build, or the client computes another digest and the
    // tokens no longer match. As an example, the letter "a", 0x61, becomes 0x3b before hashing.
    constexpr unsigned char kTokenDigestMask = 0x5a;
    std::string masked = text;
    for (char& c : masked) c = static_cast<char>(static_cast<unsigned char>(c) ^ kTokenDigestMask);
    return sha256Hex(masked);
}

// Returns -1 for a character that is no hexadecimal digit; formDecoded uses that to recognise a
// broken escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes form encoding: "a%20b+c" becomes "a b c". A percent sign without two hexadecimal digits
// after it is kept as it is, so "100%" stays unchanged. The length check makes sure that both
// digits exist before they are read.
std::string formDecoded(const std::string& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// A scalar of the seed or of a request as text (the client sends texts; seeds may hold numbers).
std::string textOf(const nlohmann::json& object, const char* key, const std::string& fallback = "") {
    // A body that did not parse also ends here, so callers may pass it without checking. Further
    // down, a key that holds null counts as missing, but one that holds an empty text is returned
    // as empty, not as the fallback. Arrays and objects give the fallback.
    if (!object.is_object()) return fallback;
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return fallback;
    if (found->is_string()) return found->get<std::string>();
    if (found->is_boolean()) return found->get<bool>() ? "1" : "0";
    if (found->is_number()) return found->dump();
    return fallback;
}

// The whole text has to be a number: "12" gives 12, while "12x" and "1.5" give the fallback, as do
// a missing key and an empty text.
int64_t numberOf(const nlohmann::json& object, const char* key, int64_t fallback = 0) {
    const std::string text = textOf(object, key);
    if (text.empty()) return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    return end && *end == '\0' ? value : fallback;
}

// Everything except a missing or empty value, "0" and "false" counts as set, so a JSON true and
// the texts "1" and "yes" all do.
bool flagOf(const nlohmann::json& object, const char* key) {
    const std::string text = textOf(object, key);
    return !text.empty() && text != "0" && text != "false";
}

// A missing field and an empty one look the same to the caller.
std::string partText(const ApiState::Form& form, const char* name) {
    auto found = form.find(name);
    return found == form.end() ? "" : found->second.content;
}

// Returns null unless the part came with a file name, so a plain text field called "project" is
// not taken for an upload. The pointer leads into the form and is valid only as long as the form
// is.
const ApiState::Part* filePart(const ApiState::Form& form, const char* name) {
    auto found = form.find(name);
    return found == form.end() || found->second.filename.empty() ? nullptr : &found->second;
}

// Formats a time in UTC as HTTP headers write it; 0 gives "Thu, 01 Jan 1970 00:00:00 GMT". The
// result is compared as text in fileReply, so a change of format makes clients' stored dates stop
// matching.
std::string httpDate(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof(text), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

// Leaves the content type empty, so the routes send the message as JSON.
ApiState::Reply error(int status, const std::string& message) {
    ApiState::Reply reply;
    reply.status = status;
    reply.body = {{"error", message}};
    return reply;
}

// Reads in binary mode, so that archives and images keep their exact bytes. On failure the content
// is left untouched.
bool readFile(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    content = text.str();
    return true;
}

}  // namespace

// Splits at "&" and "=" before decoding, so an encoded separator stays part of its value:
// "app=a%26b&device=d1&x" gives app "a&b" and device "d1", and the piece without "=" is dropped.
// Only the first "=" splits a piece, and a repeated name keeps its last value.
nlohmann::json ApiState::cookieFields(const std::string& cookie) {
    nlohmann::json fields = nlohmann::json::object();
    std::istringstream pieces(cookie);
    std::string piece;
    while (std::getline(pieces, piece, '&')) {
        const size_t equals = piece.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        fields[formDecoded(piece.substr(0, equals))] = formDecoded(piece.substr(equals + 1));
    }
    return fields;
}

// The values are given by position, so their order here has to follow the order of Client's
// fields. Missing fields become empty texts.
ApiState::Client ApiState::clientOf(const std::string& cookie) {
    const nlohmann::json fields = cookieFields(cookie);
    return Client{textOf(fields, "app"), textOf(fields, "device"), textOf(fields, "api_token")};
}

// Returns false with the reason in problem at the first bad entry. What was loaded before that
// entry stays in place.
bool ApiState::seed(const nlohmann::json& seed, const std::string& seedFolder, std::string& problem) {
    if (!seed.is_object()) {
        problem = "the seed is not a JSON object";
        return false;
    }
    // File names in the seed are relative to its folder: "a.zip" with the folder "seeds" becomes
    // "seeds/a.zip". Absolute and empty names are left alone, so an empty name still means that
    // there is no file.
    auto path = [&seedFolder](const std::string& name) {
        return name.empty() || name[0] == '/' || seedFolder.empty() ? name : seedFolder + "/" + name;
    };
    std::lock_guard<std::mutex> lock(_mutex);
    _presignedPost = flagOf(seed, "presignedPost");
    _maxUploadMbytes = static_cast<int32_t>(numberOf(seed, "maxUploadMbytes", 20));
    _shareReviewStatus = static_cast<int32_t>(numberOf(seed, "shareReviewStatus", kPublished));
    _appName = textOf(seed, "appName");
    for (const nlohmann::json& entry : seed.value("users", nlohmann::json::array())) {
        User user;
        user.username = textOf(entry, "username");
        // An entry that is not an object also has no username and stops here, before the calls
        // below that need an object.
        if (user.username.empty()) {
            problem = "a seeded user has no username";
            return false;
        }
        user.nickname = textOf(entry, "nickname");
        user.apiToken = textOf(entry, "api_token", randomHex(16));
        user.reportToken = textOf(entry, "report_token", randomHex(8));
        user.appToken = textOf(entry, "app_token");
        user.classroomId = textOf(entry, "classroom_id");
        user.teacher = flagOf(entry, "teacher");
        user.contest = flagOf(entry, "contest");
        // The key is checked first because reading a missing key of a constant JSON object is
        // undefined behaviour.
        if (entry.contains("projects") && entry["projects"].is_array()) user.projects = entry["projects"];
        for (const nlohmann::json& id : entry.value("likes", nlohmann::json::array())) {
            // Accepts ids as texts or numbers. Seeded likes do not raise the works' counters;
            // those come from the "like" value of each work.
            user.likes.insert(static_cast<int32_t>(id.is_string() ? std::atoi(id.get<std::string>().c_str()) : id.get<int>()));
        }
        _users.push_back(std::move(user));
    }
    for (const nlohmann::json& entry : seed.value("works", nlohmann::json::array())) {
        Work work;
        work.id = static_cast<int32_t>(numberOf(entry, "id"));
        // A missing or unreadable id reads as 0 and is refused here as well.
        if (work.id <= 30000000) {
            problem = "a seeded work needs an id above 30000000";
            return false;
        }
        work.owner = textOf(entry, "owner");
        work.author = textOf(entry, "author");
        work.name = textOf(entry, "name");
        work.localId = static_cast<int32_t>(numberOf(entry, "local_id"));
        work.projectToken = textOf(entry, "project_token", randomHex(8));
        work.reportToken = textOf(entry, "report_token");
        work.like = static_cast<int32_t>(numberOf(entry, "like"));
        work.view = static_cast<int32_t>(numberOf(entry, "view"));
        work.remix = static_cast<int32_t>(numberOf(entry, "remix"));
        work.parentId = static_cast<int32_t>(numberOf(entry, "parent_project_id"));
        work.reviewStatus = static_cast<int32_t>(numberOf(entry, "review_status", kPublished));
        work.featured = flagOf(entry, "featured");
        // Remixing is allowed unless the seed says "0", 0 or false; a missing key allows it.
        work.allowRemix = textOf(entry, "allow_remix", "1") != "0";
        work.time = numberOf(entry, "time", now());
        work.archive = path(textOf(entry, "archive"));
        work.thumbnail = path(textOf(entry, "thumbnail"));
        // Reads each named file once and drops the content, so a wrong path stops the seeding with
        // its name instead of turning up later as a 404 on download.
        for (const std::string* file : {&work.archive, &work.thumbnail}) {
            std::string content;
            if (!file->empty() && !readFile(*file, content)) {
                problem = "cannot read " + *file;
                return false;
            }
        }
        // Keeps the next id above the seeded ones, so that a shared work does not get an id
        // already in use: after a seeded 30000005 the next is at least 30000006.
        _nextWork = std::max(_nextWork, work.id + 1);
        _works.push_back(std::move(work));
    }
    if (seed.contains("notices") && seed["notices"].is_array()) _notices = seed["notices"];
    if (seed.contains("classrooms") && seed["classrooms"].is_object()) _classrooms = seed["classrooms"];
    for (const nlohmann::json& entry : seed.value("assignments", nlohmann::json::array())) {
        Assignment assignment;
        assignment.classroomId = textOf(entry, "classroom_id");
        assignment.entry = entry;
        // The classroom is kept in its own field for matching; the rest of the entry is what the
        // client receives, unchanged.
        assignment.entry.erase("classroom_id");
        _assignments.push_back(std::move(assignment));
    }
    seedContests(seed);
    // The value is stored in a variable because items() only refers to its object; a temporary
    // would be destroyed before the loop runs.
    const nlohmann::json codes = seed.value("deviceCodes", nlohmann::json::object());
    for (const auto& [code, limits] : codes.items()) {
        _deviceCodes[code] = limits;
    }
    return true;
}

// The storage origin goes into the archive addresses of listed works and into the upload address
// of signed uploads.
void ApiState::setOrigins(const std::string& api, const std::string& storage) {
    std::lock_guard<std::mutex> lock(_mutex);
    _apiOrigin = api;
    _storageOrigin = storage;
}

// The pointer leads into the stored users, so use it only while the lock is held and no user is
// added or removed. The seed refuses empty usernames, so the empty name of a request without a
// user gives null, which callers answer with 401.
ApiState::User* ApiState::findUser(const std::string& name) {
    for (User& user : _users) {
        if (user.username == name) return &user;
    }
    return nullptr;
}

// Returns null for an unknown id. The pointer has the same limits as findUser's: adding or
// removing a work may invalidate it.
ApiState::Work* ApiState::findWork(int32_t id) {
    for (Work& work : _works) {
        if (work.id == id) return &work;
    }
    return nullptr;
}

std::string ApiState::userOf(const Client& client) {
    // Signing out leaves a user with an empty token. Without this check a request that has no
    // token would be taken for that user.
    if (client.apiToken.empty()) return "";
    std::lock_guard<std::mutex> lock(_mutex);
    for (const User& user : _users) {
        if (user.apiToken == client.apiToken) return user.username;
    }
    return "";
}

// Writes the content under a running number, such as "3-work-30000001.zip", so that repeated
// uploads do not overwrite each other. The counter needs the caller's lock. The file is closed
// before the stream is tested, so that a failed final write counts too; the result is then an
// empty path, which the other methods treat as no file.
std::string ApiState::keepFile(const std::string& name, const std::string& content) {
    const std::string path = _storeFolder + "/" + std::to_string(_nextFile++) + "-" + name;
    std::ofstream out(path, std::ios::binary);
    out << content;
    out.close();
    return out ? path : "";
}

// Builds the limits of a device together with a digest over them. The record is valid from a
// minute ago until 30 days ahead, 2592000 seconds, and is made anew for each reply, so its times
// move on with every call.
nlohmann::json ApiState::parentalRecord(const std::string& deviceId, const nlohmann::json& limits) const {
    nlohmann::json record = nlohmann::json::object();
    const int64_t t1 = now() - 60;
    const int64_t t2 = now() + 30 * 24 * 3600;
    record["t1"] = std::to_string(t1);
    record["t2"] = std::to_string(t2);
    std::string message = deviceId + ":" + record["t1"].get<std::string>() + ":" + record["t2"].get<std::string>();
    // The order of the keys is part of the digest. A missing limit is left out of the record but
    // still adds its colon, so the positions stay fixed: device "d1" with only level 2 gives
    // "d1:T1:T2::::2:", where T1 and T2 are the two times.
    for (const char* key : {"time_over_in_sec", "allow_sharing", "allow_tie_up", "level", "app_id"}) {
        const std::string value = textOf(limits, key);
        if (limits.contains(key)) record[key] = value;
        message += ":" + value;
    }
    // These two values are sent but are not covered by the digest.
    for (const char* key : {"allow_change_font", "name"}) {
        if (limits.contains(key)) record[key] = textOf(limits, key);
    }
    record["token"] = tokenDigest(message);
    return record;
}

// Optional settings are left out when they are off or empty, not sent as "0".
nlohmann::json ApiState::appValues() const {
    nlohmann::json values = {{"max_upload_mbytes", std::to_string(_maxUploadMbytes)}};
    if (_presignedPost) values["presigned_post"] = "1";
    if (!_appName.empty()) values["app_name"] = _appName;
    return values;
}

nlohmann::json ApiState::loginReply(const Client& client, User& user, const nlohmann::json& body) {
    nlohmann::json reply = appValues();
    reply["username"] = user.username;
    reply["report_token"] = user.reportToken;
    reply["nickname_info"] = "";
    reply["backup_token"] = randomHex(8);
    // Sends only notices newer than the last one the client reports. With last_noticed 5, a notice
    // updated at 5 is left out and one updated at 6 is sent; without the field the limit is 0.
    const int64_t lastNoticed = numberOf(body, "last_noticed");
    nlohmann::json notices = nlohmann::json::array();
    for (const nlohmann::json& notice : _notices) {
        if (numberOf(notice, "updated_at") > lastNoticed) notices.push_back(notice);
    }
    reply["notices"] = notices;
    reply["projects"] = user.projects;
    if (user.contest) reply["contest"] = "1";
    // A user may name a classroom that the seed does not describe; the reply then has no classroom
    // fields at all.
    if (!user.classroomId.empty() && _classrooms.contains(user.classroomId)) {
        const nlohmann::json& classroom = _classrooms[user.classroomId];
        reply["classroom_id"] = user.classroomId;
        reply["classroom_name"] = textOf(classroom, "name");
        reply["classroom_description"] = textOf(classroom, "description");
        reply["classroom_updated_at"] = textOf(classroom, "updated_at", "1");
    }
    if (user.teacher) {
        // The grant starts 60 seconds in the past, so that it already holds for a clock running
        // slightly behind. App, device and user are part of the digest, which ties it to this
        // client.
        const std::string t1 = std::to_string(now() - 60);
        const std::string t2 = std::to_string(now() + kGrantSeconds);
        // The program joins the parts with ":" too.
        const std::string text = client.appId + ":" + client.deviceId + ":" + user.username + ":" + t1 + ":" + t2;
        reply["teacher"] = {{"t1", t1}, {"t2", t2}, {"token", tokenDigest(text)}};
    }
    auto device = _devices.find(client.deviceId);
    if (device != _devices.end()) reply["parental_control"] = parentalRecord(client.deviceId, device->second);
    return reply;
}

// Makes or finds the user, stores the nickname and returns the session data. An unreadable body
// and a missing nickname both end in 422 before anything changes.
ApiState::Reply ApiState::signIn(const Client& client, const nlohmann::json& body, bool signUp) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!body.is_object() || textOf(body, "nickname").empty()) return error(422, "A nickname is required.");
    User* user = nullptr;
    if (signUp) {
        User made;
        // Counts on until the name is free, since the seed may already hold names of this pattern.
        do {
            made.username = "kd" + std::to_string(_nextUser++);
        } while (findUser(made.username));
        made.apiToken = randomHex(16);
        made.reportToken = randomHex(8);
        made.contest = _contestForNewUsers;
        _users.push_back(std::move(made));
        // The pointer is taken from the stored copy, after the local one has been moved from.
        user = &_users.back();
    } else {
        user = findUser(textOf(body, "username"));
        if (!user) return error(404, "Unknown user.");
        // Every sign-in hands out a fresh token.
        user->apiToken = randomHex(16);
    }
    user->nickname = textOf(body, "nickname");
    Reply reply;
    reply.body = loginReply(client, *user, body);
    // The session token travels in a header, not in the body, and is what the client has to send
    // back as "api_token" in its cookie.
    reply.headers["X-API-TOKEN"] = user->apiToken;
    if (!user->appToken.empty()) reply.headers["X-APP-TOKEN"] = user->appToken;
    reply.note["user"] = user->username;
    return reply;
}

// Clears the token but keeps the account, so the user can sign in again by name.
ApiState::Reply ApiState::signOut(const std::string& name) {
    std::lock_guard<std::mutex> lock(_mutex);
    User* user = findUser(name);
    if (!user) return error(401, "Not signed in.");
    user->apiToken.clear();
    return Reply{};
}

ApiState::Reply ApiState::withdraw(const std::string& name, const nlohmann::json& body) {
    std::lock_guard<std::mutex> lock(_mutex);
    const std::string named = textOf(body, "username");
    if (named.empty() || (!name.empty() && named != name)) return error(403, "Not your account.");
    auto found = std::find_if(_users.begin(), _users.end(), [&named](const User& user) { return user.username == named; });
    if (found == _users.end()) return error(404, "Unknown user.");
    // Removes only the account. The user's works stay in the lists under their old author.
    _users.erase(found);
    return Reply{};
}

// A signed-in user needs no query; without one, the query has to name a known user. The token is
// made for this reply and not stored.
ApiState::Reply ApiState::inquiryToken(const std::string& name, const Params& query) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto named = query.find("username");
    if (name.empty() && (named == query.end() || !findUser(named->second))) return error(404, "Unknown user.");
    Reply reply;
    reply.body = {{"inquiry_token", randomHex(8)}};
    return reply;
}

ApiState::Reply ApiState::perishableToken(const std::string& name) {
    if (name.empty()) return error(401, "Not signed in.");
    std::lock_guard<std::mutex> lock(_mutex);
    const std::string token = randomHex(12);
    // Remembers whom the token stands for. Several tokens of one user can exist side by side,
    // since a new one does not replace the others.
    _perishableTokens[token] = name;
    Reply reply;
    reply.body = {{"perishable_token", token}, {"has_google_auth_token", "1"}};
    return reply;
}

// Binds the device to the limits behind a registration code. The code is not used up, so further
// devices can register with it.
ApiState::Reply ApiState::registerDevice(const Client& client, const nlohmann::json& body) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto code = _deviceCodes.find(textOf(body, "device_registration_code"));
    if (code == _deviceCodes.end()) return error(404, "The registration code is not valid.");
    if (client.deviceId.empty()) return error(422, "No device.");
    // Works on a copy, so that a name added below stays with this device and does not change the
    // limits stored for the code.
    nlohmann::json limits = code->second;
    // The record names the group; a group of the seed without a name is called after the device.
    if (!limits.contains("name") && body.contains("device_registration_name")) {
        limits["name"] = textOf(body, "device_registration_name");
    }
    // Registering again replaces the limits the device had before.
    _devices[client.deviceId] = limits;
    Reply reply;
    reply.body = {{"parental_control", parentalRecord(client.deviceId, limits)}, {"app", appValues()}};
    return reply;
}

// A device that was never registered gets an empty record, not an error. The request body is not
// used.
ApiState::Reply ApiState::parentalControl(const Client& client, const nlohmann::json&) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto device = _devices.find(client.deviceId);
    Reply reply;
    reply.body = {{"parental_control", device == _devices.end() ? nlohmann::json::object()
                                                                 : parentalRecord(client.deviceId, device->second)},
                  {"app", appValues()}};
    return reply;
}

ApiState::Reply ApiState::usageLog(const Client& client, const std::string& name, const nlohmann::json& body) {
    std::lock_guard<std::mutex> lock(_mutex);
    // The checks have to stay in this order: the key may be read only once the body is known to be
    // an object that contains it.
    if (!body.is_object() || !body.contains("logs") || !body["logs"].is_array()) return error(422, "No logs.");
    for (const nlohmann::json& entry : body["logs"]) _logs.push_back({{"user", name}, {"log", entry}});
    Reply reply;
    auto device = _devices.find(client.deviceId);
    // A registered device gets its limits back with each log it sends, with a fresh period and
    // digest.
    if (device != _devices.end()) reply.body["parental_control"] = parentalRecord(client.deviceId, device->second);
    reply.note["logs"] = body["logs"].size();
    return reply;
}

ApiState::Reply ApiState::report(const std::string& name, const nlohmann::json& body) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (textOf(body, "token").empty()) return error(422, "Whom to report is missing.");
    _reports.push_back({{"user", name}, {"report", body}});
    return Reply{};
}

// Describes a work as the named user sees it. Numbers and flags are written as texts, and
// "disable_share" is "0" only for the owner.
nlohmann::json ApiState::listEntry(const Work& work, const std::string& name) const {
    nlohmann::json entry = {{"id", std::to_string(work.id)},
                            {"name", work.name},
                            {"author", work.author},
                            {"author_info", ""},
                            {"report_token", work.reportToken},
                            {"project_token", work.projectToken},
                            {"time", std::to_string(work.time)},
                            {"like", std::to_string(work.like)},
                            {"view", std::to_string(work.view)},
                            {"remix", std::to_string(work.remix)},
                            {"review_status", std::to_string(work.reviewStatus)},
                            {"disable_share", work.owner == name ? "0" : "1"},
                            {"allowRemix", work.allowRemix ? "1" : "0"}};
    // Stays false when the name is empty or unknown, so a visitor sees each work as not liked.
    bool liked = false;
    for (const User& user : _users) {
        if (user.username == name) liked = user.likes.count(work.id) > 0;
    }
    entry["liked"] = liked ? "1" : "0";
    if (work.parentId != 0) entry["parent_project_id"] = std::to_string(work.parentId);
    // The archive gets a full address with the storage origin, the thumbnail only a path. Each is
    // left out when the work has no such file.
    if (!work.archive.empty()) entry["url"] = _storageOrigin + "/storage/works/" + std::to_string(work.id) + "/userdata.zip";
    if (!work.thumbnail.empty()) entry["thumbnail"] = "/storage/works/" + std::to_string(work.id) + "/thumbnail.png";
    return entry;
}

// Filters the works by kind and query, sorts them and returns one page. The filters add up: a work
// has to pass each one that is given.
ApiState::Reply ApiState::worksList(const std::string& name, const std::string& kind, const Params& query) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto one = [&query](const char* key) {
        auto found = query.find(key);
        return found == query.end() ? std::string() : found->second;
    };
    // Collects all values of a key that is repeated in the query, as the list parameters ending in
    // "[]" are.
    auto all = [&query](const char* key) {
        std::set<std::string> values;
        for (auto [at, end] = query.equal_range(key); at != end; ++at) values.insert(at->second);
        return values;
    };
    const User* user = findUser(name);
    const std::string reviewStatus = one("review_status");
    const std::string nickname = one("nickname");
    const std::string reportToken = one("report_token");
    const std::string title = one("title");
    const std::set<std::string> ids = all("shared_project_ids[]");
    const std::set<std::string> tokens = all("project_tokens[]");
    const std::string sharedId = one("shared_project_id");
    const std::string originalId = one("original_project_id");

    std::vector<const Work*> found;
    for (const Work& work : _works) {
        const bool own = !name.empty() && work.owner == name;
        // Works under review or refused are visible to their owner alone, whatever the other
        // filters say.
        if (work.reviewStatus != kPublished && !own) continue;
        if (kind == "featured" && !work.featured) continue;
        if (kind == "favorites" && (!user || user->likes.count(work.id) == 0)) continue;
        // The review status does not filter when the request names certain works by id or token,
        // so their owner finds them in whatever state they are.
        if (!reviewStatus.empty() && std::to_string(work.reviewStatus) != reviewStatus && ids.empty() &&
            tokens.empty() && sharedId.empty()) {
            continue;
        }
        if (!nickname.empty() && work.author != nickname) continue;
        if (!reportToken.empty() && work.reportToken != reportToken) continue;
        if (!title.empty() && work.name.find(title) == std::string::npos) continue;
        if (!ids.empty() && ids.count(std::to_string(work.id)) == 0) continue;
        if (!tokens.empty() && tokens.count(work.projectToken) == 0) continue;
        // Accepts the shared id itself or, among the caller's own works, the local number. With
        // shared_project_id 30000007 and original_project_id 4, the work 30000007 matches, and so
        // does the caller's work with local number 4.
        if (!sharedId.empty() && std::to_string(work.id) != sharedId &&
            !(own && std::to_string(work.localId) == originalId)) {
            continue;
        }
        found.push_back(&work);
    }
    // Newest first. Works with equal times have no fixed order.
    std::sort(found.begin(), found.end(), [](const Work* a, const Work* b) { return a->time > b->time; });
    const int64_t asked = std::atoi(one("per_page").c_str());
    const int64_t perPage = asked > 0 ? asked : kDefaultPerPage;
    const int64_t page = std::max<int64_t>(1, std::atoi(one("page").c_str()));
    // Rounds up: 31 works at 15 to a page give (31 + 14) / 15 = 3 pages, and an empty list still
    // counts as one page.
    const int64_t pages = std::max<int64_t>(1, (static_cast<int64_t>(found.size()) + perPage - 1) / perPage);
    nlohmann::json projects = nlohmann::json::array();
    // Page 3 of those 31 works runs from 30 to 31 and holds one entry. A page past the end starts
    // beyond the size and gives an empty list. The 64-bit type keeps a large page number times a
    // large page size from overflowing.
    for (int64_t i = (page - 1) * perPage; i < std::min<int64_t>(page * perPage, found.size()); ++i) {
        projects.push_back(listEntry(*found[static_cast<size_t>(i)], name));
    }
    Reply reply;
    reply.body = {{"projects", projects}, {"current_page", std::to_string(page)}, {"total_pages", std::to_string(pages)}};
    if (!reviewStatus.empty()) reply.body["review_status"] = reviewStatus;
    reply.note["listed"] = projects.size();
    return reply;
}

ApiState::Reply ApiState::fileReply(const std::string& path, int64_t time, const std::string& contentType,
                                    const std::string& ifModifiedSince) const {
    const std::string modified = httpDate(time);
    Reply reply;
    // Compares the dates as text, so only the exact value sent earlier as Last-Modified counts as
    // current. The file is not read in that case.
    if (!ifModifiedSince.empty() && ifModifiedSince == modified) {
        reply.status = 304;
        // The content type has to be set even without bytes: it makes the routes treat this as a
        // file reply and send no body, where otherwise a JSON body would follow.
        reply.contentType = contentType;
        return reply;
    }
    if (path.empty() || !readFile(path, reply.bytes)) return error(404, "Not found.");
    reply.contentType = contentType;
    reply.headers["Last-Modified"] = modified;
    return reply;
}

ApiState::Reply ApiState::deliver(const std::string& projectToken, const std::string& ifModifiedSince) {
    std::lock_guard<std::mutex> lock(_mutex);
    for (const Work& work : _works) {
        if (work.projectToken == projectToken) return fileReply(work.archive, work.time, "application/zip", ifModifiedSince);
    }
    return error(404, "Not found.");
}

ApiState::Reply ApiState::storageFile(const std::string& path, const std::string& ifModifiedSince) {
    std::lock_guard<std::mutex> lock(_mutex);
    int32_t id = 0;
    char file[32] = {0};
    // The width of 31 leaves room for the closing zero in the buffer of 32.
    // "works/30000001/thumbnail.png" gives the id 30000001 and the name "thumbnail.png"; a longer
    // name is cut and matches neither file below.
    if (std::sscanf(path.c_str(), "works/%d/%31s", &id, file) != 2) return error(404, "Not found.");
    const Work* work = findWork(id);
    if (!work) return error(404, "Not found.");
    const std::string name = file;
    if (name == "userdata.zip") return fileReply(work->archive, work->time, "application/zip", ifModifiedSince);
    if (name == "thumbnail.png") return fileReply(work->thumbnail, work->time, "image/png", ifModifiedSince);
    return error(404, "Not found.");
}

// Adds to a reply the address and fields for a second upload and remembers the upload under its
// key until storageUpload takes it.
ApiState::Reply ApiState::presignedReply(Reply reply, Upload upload) {
    // A work has one fixed key, so asking again replaces the waiting upload and its signature.
    // Contest keys get a random part, so that entries to the same contest do not replace each
    // other.
    const std::string key = upload.barcode.empty() ? "works/" + std::to_string(upload.workId) + "/userdata.zip"
                                                   : "contests/" + upload.barcode + "/" + randomHex(4) + ".zip";
    upload.signature = randomHex(16);
    reply.body["presigned_post"] = {{"url", _storageOrigin + "/storage/upload"},
                                    {"fields", {{"key", key}, {"policy", "kodara-test"}, {"signature", upload.signature}}}};
    _uploads[key] = upload;
    return reply;
}

// Stores an uploaded project as a new work or as a new version of an existing one. The checks come
// first, so a refused request changes nothing.
ApiState::Reply ApiState::share(const std::string& name, const std::string& localId, const Form& form) {
    std::lock_guard<std::mutex> lock(_mutex);
    User* user = findUser(name);
    if (!user) return error(401, "Not signed in.");
    const Part* archive = filePart(form, "project");
    if (!archive) return error(422, "The project is missing.");
    // The limit is inclusive: with 20 megabytes, 20971520 bytes pass and one more is refused. The
    // limit is widened before the multiplication, which would overflow 32 bits from 2048 megabytes
    // on.
    if (archive->content.size() > static_cast<size_t>(_maxUploadMbytes) * 1048576) return error(413, "Size too large.");
    const int32_t local = std::atoi((localId.empty() ? partText(form, "project_id") : localId).c_str());
    const std::string token = partText(form, "project_token");
    Work* work = nullptr;
    for (Work& each : _works) {
        // A token decides alone when there is one; the local number counts only without it. A
        // token that matches none of the user's works therefore leads to a new work, even if the
        // local number is known.
        if (each.owner == name && ((!token.empty() && each.projectToken == token) || (token.empty() && each.localId == local))) {
            work = &each;
        }
    }
    const bool existed = work != nullptr;
    if (!work) {
        Work made;
        made.id = _nextWork++;
        made.owner = name;
        made.projectToken = randomHex(8);
        made.reportToken = user->reportToken;
        _works.push_back(std::move(made));
        work = &_works.back();
    }
    work->localId = local;
    work->author = user->nickname;
    work->name = partText(form, "project_name");
    work->allowRemix = partText(form, "allow_remix") != "0";
    work->parentId = std::atoi(partText(form, "parent_project_id").c_str());
    // Sharing again normally resets the review; only an existing work keeps its status, and only
    // when asked to. A new work gets the configured status in either case.
    if (!(existed && partText(form, "keep_review_status") == "1")) work->reviewStatus = _shareReviewStatus;
    work->archive = keepFile("work-" + std::to_string(work->id) + ".zip", archive->content);
    // The new time moves the work to the top of the lists and changes its Last-Modified date, so
    // clients fetch the new archive. Likes, views and remixes are kept.
    work->time = now();

    Reply reply;
    reply.body = {{"id", std::to_string(work->id)}, {"project_token", work->projectToken}};
    reply.note["files"] = {{"project", work->archive}};
    reply.note["work"] = work->id;
    // The archive from the form is already stored here, so the work is complete even if the client
    // never makes the signed upload.
    if (partText(form, "presign") == "1" && _presignedPost) {
        Upload upload;
        upload.workId = work->id;
        return presignedReply(reply, upload);
    }
    return reply;
}

ApiState::Reply ApiState::storageUpload(const Form& form) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto upload = _uploads.find(partText(form, "key"));
    // The key finds the waiting upload, and its signature has to match. The policy field is handed
    // out but not compared.
    if (upload == _uploads.end() || partText(form, "signature") != upload->second.signature) {
        return error(403, "The upload is not signed.");
    }
    const Part* file = filePart(form, "file");
    if (!file) return error(422, "The file is missing.");
    const std::string kept = keepFile("upload.zip", file->content);
    Reply reply;
    reply.status = 204;
    reply.note["files"] = {{"file", kept}};
    // The work may have been unshared in the meantime; the file is then kept, but no work changes.
    if (Work* work = findWork(upload->second.workId)) {
        work->archive = kept;
        work->time = now();
        reply.note["work"] = work->id;
    }
    // Each signature works once. It is removed only here, so an upload refused for a missing file
    // can be repeated, and the iterator is no longer needed.
    _uploads.erase(upload);
    return reply;
}

ApiState::Reply ApiState::unshare(const std::string& name, const std::string& localId, const Form& form) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!findUser(name)) return error(401, "Not signed in.");
    const std::string token = partText(form, "project_token");
    const int32_t local = std::atoi(localId.c_str());
    auto found = std::find_if(_works.begin(), _works.end(), [&](const Work& work) {
        // The same rule as in share: the token decides when given, otherwise the local number. The
        // owner is compared in both cases.
        return work.owner == name && (token.empty() ? work.localId == local : work.projectToken == token);
    });
    if (found == _works.end()) return error(404, "Not found.");
    Reply reply;
    // The id is copied into the reply before the erase, which invalidates the iterator.
    reply.body = {{"id", std::to_string(found->id)}};
    reply.note["work"] = found->id;
    _works.erase(found);
    return reply;
}

// Counts each call, without regard to who views or how often.
ApiState::Reply ApiState::view(const std::string& id) {
    std::lock_guard<std::mutex> lock(_mutex);
    Work* work = findWork(std::atoi(id.c_str()));
    if (!work) return error(404, "Not found.");
    ++work->view;
    Reply reply;
    reply.body = {{"view", std::to_string(work->view)}};
    return reply;
}

ApiState::Reply ApiState::like(const std::string& name, const std::string& id, const nlohmann::json& body) {
    std::lock_guard<std::mutex> lock(_mutex);
    User* user = findUser(name);
    if (!user) return error(401, "Not signed in.");
    Work* work = findWork(std::atoi(id.c_str()));
    if (!work) return error(404, "Not found.");
    const std::string count = textOf(body, "count");
    if (count != "0" && count != "1") return error(422, "count must be \"0\" or \"1\".");
    // The counter moves only when the user's set really changes, so repeated requests do no harm:
    // two likes by one user raise 4 to 5 once, and two withdrawals lower it once.
    if (count == "1" && user->likes.insert(work->id).second) ++work->like;
    if (count == "0" && user->likes.erase(work->id) > 0) --work->like;
    Reply reply;
    reply.body = {{"like", std::to_string(work->like)}, {"liked", user->likes.count(work->id) ? "1" : "0"}};
    reply.note["work"] = work->id;
    return reply;
}

// Enters a project in a contest. The barcode is checked before the contest is read with square
// brackets, which would otherwise create an entry for an unknown one.
ApiState::Reply ApiState::contest(const std::string& name, const std::string& barcode, const Form& form) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!findUser(name)) return error(401, "Not signed in.");
    if (_contests.count(barcode) == 0) return error(404, "There is no contest of this barcode.");
    const Part* archive = filePart(form, "project");
    if (!archive) return error(422, "The project is missing.");
    if (partText(form, "email").empty() || partText(form, "full_name").empty()) {
        return error(422, "Email and full name are required.");
    }
    if (!_contests[barcode].canEntry) return error(403, "The contest takes no entries now.");
    // One entry for each barcode and user: entering again replaces the project number, which
    // contestCancel later compares.
    _contestEntries[barcode + " " + name] = partText(form, "original_project_id");
    keepContestEntrant(barcode + " " + name, form);
    Reply reply;
    reply.note["files"] = {{"project", keepFile("contest-" + barcode + ".zip", archive->content)}};
    if (partText(form, "presign") == "1" && _presignedPost) {
        Upload upload;
        // The barcode makes presignedReply choose a contest key instead of a work's.
        upload.barcode = barcode;
        return presignedReply(reply, upload);
    }
    return reply;
}

ApiState::Reply ApiState::contestCancel(const std::string& name, const std::string& barcode, const Form& form) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!findUser(name)) return error(401, "Not signed in.");
    auto entry = _contestEntries.find(barcode + " " + name);
    // Cancelling needs the number of the project that was entered, so a request for another
    // project leaves the entry alone.
    if (entry == _contestEntries.end() || entry->second != partText(form, "original_project_id")) {
        return error(404, "There is no such entry.");
    }
    // Entry and entrant share one key and are removed together, so that no personal form data
    // outlives its entry.
    _contestEntries.erase(entry);
    _contestEntrants.erase(barcode + " " + name);
    return Reply{};
}

ApiState::Reply ApiState::assignments(const std::string& name) {
    std::lock_guard<std::mutex> lock(_mutex);
    const User* user = findUser(name);
    if (!user) return error(401, "Not signed in.");
    Reply reply;
    reply.body = nlohmann::json::array();
    for (const Assignment& assignment : _assignments) {
        // The check for an empty classroom keeps a user without one from receiving assignments
        // whose seed names none. The reply is then an empty array, not an error.
        if (!user->classroomId.empty() && assignment.classroomId == user->classroomId) reply.body.push_back(assignment.entry);
    }
    return reply;
}

// Finds the submission in the user's classroom and changes its state in place, so the next list of
// assignments shows it. Ids are compared as text, so numbers in the seed match the parts of the
// path.
ApiState::Reply ApiState::reclaim(const std::string& name, const std::string& assignmentId,
                                  const std::string& submissionId) {
    std::lock_guard<std::mutex> lock(_mutex);
    const User* user = findUser(name);
    if (!user) return error(401, "Not signed in.");
    for (Assignment& assignment : _assignments) {
        if (assignment.classroomId == user->classroomId && textOf(assignment.entry, "id") == assignmentId &&
            textOf(assignment.entry, "submission_id") == submissionId) {
            assignment.entry["submission_state"] = "RECLAIMED_BY_STUDENT";
            return Reply{};
        }
    }
    return error(404, "There is no such submission.");
}
