// The account requests of KDUser: sign-in and the login reply, sign-out, withdrawal, the inquiry token,
// device registration and parental control, the classroom, its assignments and the classroom link.
#include "platform/KDMovieListeners.h"
#include "services/KDUser.h"

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/I18N.h"
#include "foundation/KDAppContext.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDPathUtils.h"
#include "foundation/KDTextUtils.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "platform/PlatformFunctions.h"
#include "services/KDHttpClient.h"
#include "services/KDHttpRequest.h"
#include "services/KDHttpResponse.h"
#include "services/KDKpiManager.h"
#include "services/KDNoticeManager.h"
#include "services/KDUsageManager.h"
#include "services/KDUserProjects.h"
#include "ui/KDBaseScene.h"

namespace {

// Timeouts are in seconds. Sign-in and sign-out wait at most 7, every other account request 30.
constexpr double kSignInTimeout = 7;
constexpr double kSignOutTimeout = 7;
constexpr double kRequestTimeout = 30;
// In force from each signIn until a reply brings a usable limit, and again after any set of server
// values without one.
constexpr int32_t kDefaultMaxUploadMbytes = 20;
// The largest upload limit a server may set; the archive of a share is held in memory whole.
constexpr int32_t kLargestUploadMbytes = 1024;
constexpr double kDefaultRemixShareThreshold = 0.5;
// Ids above it are shared works on the server; the ones below are projects of this computer.
constexpr int32_t kLastLocalProjectId = 30000000;
// What the server puts between the parts of the text whose digest is a teacher grant's token.
constexpr char kGrantSeparator = ':';

// Replies arrive through parseJson: every scalar is a text.
int32_t statusOf(const KDHttpResponse* response) { return response ? response->status : -1; }

// statusOf gives -1 for a null reply, so no reply is a failure just as a status of 0 is. 200
// succeeds, 302 and 404 do not.
bool succeeded(const KDHttpResponse* response) {
    const int32_t status = statusOf(response);
    return status >= 1 && status <= 299;
}

// Whether values may be taken from the reply: the API server gave it (no other origin after a redirect),
// it is no redirect left unfollowed, and its body is empty or JSON, not a page of a captive portal.
// `body` is the parsed body; null when empty or unreadable.
bool readReply(const KDHttpResponse* response, nlohmann::json& body) {
    // Cleared first, so that a caller that looks into the body after a false result finds null and
    // takes nothing from it.
    body = nullptr;
    if (!response || !response->fromApiServer || (response->status >= 300 && response->status <= 399)) return false;
    // True with a null body: callers must still test is_object or is_array before they look for
    // members.
    if (response->length == 0) return true;
    body = response->getBodyJson();
    return !body.is_null();
}

// A token or id of a reply, or null when the member is no text or longer than any token the server gives.
const std::string* tokenMember(const nlohmann::json& reply, const char* key) {
    // The result points into `reply`, so it must be copied before that object goes out of scope.
    const std::string* text = jsonTextMember(reply, key);
    // A missing member (null) leaves here as well. A text of exactly kMaxTokenBytes is still
    // accepted.
    if (!text || text->size() <= KDHttpClient::kMaxTokenBytes) return text;
    KDLog("KDUser: refused a \"%s\" of %zu bytes", key, text->size());
    return nullptr;
}

// The reply header "X-APP-TOKEN" into `token` when the reply carries one of a sane length.
void takeAppToken(const KDHttpResponse* response, std::string& token) {
    // A reply without the header keeps the token of an earlier reply; only signIn clears it in
    // these requests.
    if (!response->headers.count("X-APP-TOKEN")) return;
    const std::string value = response->getHeader("X-APP-TOKEN");
    if (value.size() > KDHttpClient::kMaxTokenBytes) {
        KDLog("KDUser: refused an app token of %zu bytes", value.size());
        return;
    }
    token = value;
}

// An upload limit in whole megabytes from 1 to kLargestUploadMbytes.
bool readUploadLimit(const std::string& text, int32_t& mbytes) {
    // `mbytes` is written only on success, so the caller's default survives a refusal. "1" and
    // "1024" pass; "", "0", "1025" and "20MB" do not.
    if (text.empty() || !isIntegerText(text)) return false;
    const int64_t value = toInt64(text);
    // Checked while the value still has 64 bits: after the cast, a huge number could wrap into the
    // allowed range.
    if (value < 1 || value > kLargestUploadMbytes) return false;
    mbytes = static_cast<int32_t>(value);
    return true;
}

// A threshold of the change value, which is never negative: a whole decimal text of a finite number from 0.
bool readThreshold(const std::string& text, double& threshold) {
    // strtod consumes nothing of an empty text, so `end` would equal the end of the text below and
    // "" would pass as 0.
    if (text.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The end test refuses trailing text, such as "0.5x". strtod also reads "inf" and "nan", which
    // isfinite refuses.
    if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0) return false;
    threshold = value;
    return true;
}

// Names that become file names as they stand: a classroom id names its assignments list file.
bool isSafeFileName(const std::string& text) { return !text.empty() && makeSafeFileName(text) == text; }

// The function runs on a later pass of the main loop, never inside this call, so callers can
// finish their own work first.
void postToMainThread(std::function<void()> function) {
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread(std::move(function));
}

// Empties the pending field before calling the completion. Each completion thus runs at most once,
// and one that starts a new request of its kind from a reply stores its own callback in a free
// field instead of having it wiped afterwards.
template <typename Completion, typename... Arguments>
void takeAndCall(Completion& pending, Arguments&&... arguments) {
    Completion completion = std::move(pending);
    // A moved-from std::function may still hold something, so the field is emptied explicitly.
    pending = nullptr;
    if (completion) completion(std::forward<Arguments>(arguments)...);
}

}  // namespace

// ---- Requests ----

KDHttpRequest* KDUser::makeRequest(uint32_t method, const std::string& path, const nlohmann::json* body) {
    // The path is appended to the base URL as it stands: query values in it must be encoded by the
    // caller.
    KDHttpRequest* request = KDHttpRequest::create(method, Settings::getInstance()->apiBaseUrl + path);
    request->maxBodyBytes = KDHttpRequest::kMaxJsonBodyBytes;
    if (body) {
        request->headers["content-type"] = "application/json; charset=utf-8";
        request->body = serializeJson(*body);
    }
    return request;
}

// Ties the reply to the kind's current number. Callers must call supersede first, or two requests
// would share a number and both replies would count. With numbers 1 and 2 outstanding, reply 1 no
// longer equals _requestNumbers[kind] and is dropped, while reply 2 reaches the handler.
void KDUser::sendRequest(KDHttpRequest* request, RequestKind kind, double timeoutSeconds,
                         std::function<void(KDHttpResponse*)> handler) {
    const uint32_t number = _requestNumbers[kind];
    // The user lives until the reply: the request holds it.
    request->setUserObject(this);
    request->send(
        [this, kind, number, handler](KDHttpResponse* response) {
            // Nothing is completed here: whoever raised the number has already called the older
            // request's completion, if that kind has one.
            if (number != _requestNumbers[kind]) {
                KDLog("KDUser: dropped the reply of a request that a newer one replaced (%d)", statusOf(response));
                return;
            }
            handler(response);
        },
        timeoutSeconds);
}

// ---- Sign-in ----

void KDUser::signIn(SignInCompletion completion, bool googleClassroom) {
    // The number is raised before the old completion is called, so the older reply is void from
    // here on, even if this sign-in is then skipped.
    supersede(SignIn);
    if (signInCallback) {
        KDLog("login interrupted");
        takeAndCall(signInCallback, false, std::string(), std::string());
    }
    // These resets come before the offline test, so a skipped sign-in also ends with the default
    // limits, no classroom and none of the previous login's tokens.
    maxUploadMbytes = kDefaultMaxUploadMbytes;
    remixShareThreshold = kDefaultRemixShareThreshold;
    presignedPost = false;
    serverAppId.clear();
    appName.clear();
    appToken.clear();
    backupToken.clear();
    inquiryToken.clear();
    clearClassroom();
    // Usage time is counted for offline and anonymous sessions too, since this runs before the
    // skip below. Without a usage store nothing is counted.
    if (KDUsageManager* usage = getUsageManager()) usage->beginTime();
    // A teacher level granted by an earlier reply outranks the local setting. It lasts over
    // repeated sign-ins until resetLoginState sets serverLevel to 0.
    level = serverLevel != 0 ? serverLevel : Settings::getInstance()->teacherMode;
    startedMovies.clear();
    // signOut removes the delegate again.
    KDMovieListeners::get().addMovieDelegate(this);
    signedIn = false;
    signInCallback = std::move(completion);

    KDHttpClient* client = KDHttpClient::getInstance();
    // The completion runs inside signIn here, with an empty error text, so callers must be ready
    // for it before signIn returns.
    if (name.empty() || !client->isOnline()) {
        KDLog("skip signIn: username=%s", name.c_str());
        takeAndCall(signInCallback, false, std::string(), std::string());
        return;
    }
    // Copied and handed to the reply handler, so that the ids and tokens of the reply are stored
    // under the server that was asked, even if the setting changes meanwhile.
    const std::string server = Settings::getInstance()->apiBaseUrl;
    // serverAppId was cleared above, so the id presented here is the parental-control record's or
    // the user's own, not one left from the last login.
    client->setAppAndServer(getAppId(), server);
    const std::string id = getServerUserId(server);

    KDNoticeManager* notices = getNoticeManager();
    const int64_t lastNoticed = notices ? notices->getLastNoticed() : 1;
    nlohmann::json body = {{"nickname", nickname}, {"last_noticed", std::to_string(lastNoticed)}};
    // The stored id decides both the body and the path: with an id the request is "/sign_in" with
    // "username", without one it is "/sign_up" and the reply is expected to name the new id.
    if (!id.empty()) body["username"] = id;
    if (googleClassroom) body["google_classroom"] = "1";
    KDHttpRequest* request =
        makeRequest(KDHttpRequest::POST, std::string("/api/v1/users") + (id.empty() ? "/sign_up" : "/sign_in"),
                    &body);
    sendRequest(request, SignIn, kSignInTimeout,
                [this, server, id](KDHttpResponse* response) { onSignInResponse(server, id, response); });
}

// Status and content count separately. The status alone decides whether the user is signed in, but
// the members of a readable JSON object are taken whatever the status, apart from the projects. A
// 403 with {"error": "..."} therefore leaves signedIn false and hands its text to the completion.
void KDUser::onSignInResponse(const std::string& server, const std::string& sentId, KDHttpResponse* response) {
    KDLog("response_login=%d", statusOf(response));
    nlohmann::json reply;
    const bool readable = readReply(response, reply);
    const bool ok = readable && succeeded(response);
    if (ok) {
        // Set before the reply's values are taken and before the completion runs, so that the
        // completion already sees a signed-in user.
        signedIn = true;
        KDUsageManager* usage = getUsageManager();
        KDKpiManager* log = getKpiManager();
        if (usage && log) {
            std::vector<nlohmann::json> events;
            usage->getUsageLogs(events);
            // A period counts as reported once its event is queued for upload, and only then: rows after
            // one the queue refused stay for the next sign-in.
            int64_t lastQueued = 0;
            for (const nlohmann::json& event : events) {
                // Stopping, not skipping, keeps the mark below correct, because it is one time for
                // all rows. With periods beginning at 100, 200 and 300 and the third refused,
                // lastQueued is 200 and the third is not marked.
                if (!event.is_object() || !log->enqueueLog(event)) break;
                const auto begin = event.find("time_unix");
                // These events come from the local store, not from parseJson, so the time is a
                // real number here. An event without one is queued but does not move the mark.
                if (begin != event.end() && begin->is_number_integer()) lastQueued = begin->get<int64_t>();
            }
            usage->markUsageLogsSent(lastQueued);
        }
    }
    if (!readable) {
        // Nothing of it is taken; an answer that came at all is the server's failure.
        const bool answered = response && response->status > 0;
        // A captive portal's page with status 200 gives the maintenance text. No reply, or one
        // with status 0 or less, gives an empty error, so the caller can tell the two apart.
        takeAndCall(signInCallback, false, std::string(), answered ? translate("Under maintenance") : std::string());
        return;
    }
    // An empty body is a valid answer: the status alone decides, and the defaults set by signIn
    // stay in force.
    if (response->length == 0) {
        takeAndCall(signInCallback, ok, std::string(), std::string());
        return;
    }

    std::string appUrl;
    std::string error;
    if (reply.is_object()) {
        // For a sign-up sentId is empty, so the first id the server gives is stored. An unchanged
        // id does not cause the settings file to be rewritten.
        if (const std::string* id = tokenMember(reply, "username"); id && *id != sentId) {
            setServerUserId(*id, server);
            saveSettings();
        }
        // The stored value is per server and persisted, so the file is written only when the token
        // really differs.
        if (const std::string* token = tokenMember(reply, "report_token");
            token && *token != getServerValue("reportToken", server)) {
            setServerValue("reportToken", *token, server);
            saveSettings();
        }
        if (const std::string* text = jsonTextMember(reply, "nickname_info")) nicknameInfo = *text;
        if (const std::string* text = jsonTextMember(reply, "app_url")) appUrl = *text;
        if (auto list = reply.find("notices"); list != reply.end() && list->is_array()) {
            if (KDNoticeManager* notices = getNoticeManager()) {
                for (const nlohmann::json& notice : *list) {
                    if (notice.is_object()) notices->saveNotice(notice);
                }
            }
        }
        if (const std::string* text = tokenMember(reply, "backup_token")) backupToken = *text;
        // The grant's digest can be made by anyone who knows the ids: it counts only from a server whose
        // certificate was verified.
        if (const nlohmann::json* teacher = jsonObjectMember(reply, "teacher");
            teacher && KDHttpClient::isSecureUrl(server) && verifyTeacherToken(sentId, *teacher, currentTimeSeconds())) {
            // verifyTeacherToken checked the id the request carried, not one this reply has just
            // assigned. serverLevel is set too, because signIn derives `level` from it the next
            // time.
            level = 1;
            serverLevel = 1;
        }
        // The presence of the member is what counts, not its value.
        if (reply.contains("contest")) contest = true;
        if (const std::string* text = jsonTextMember(reply, "error")) error = *text;
        if (const nlohmann::json* record = jsonObjectMember(reply, "parental_control")) {
            // Independent of the status: the record in force changes even with a failed login. The
            // screen is told only when applyParentalControl reports a change.
            if (Settings::getInstance()->applyParentalControl(*record)) announceParentalControlChange();
        }
        // Only a reply that signed the user in names the user's projects.
        if (auto list = reply.find("projects"); ok && list != reply.end() && list->is_array()) {
            KDUserProjects::get().importSignInProjects(this, *list);
        }
        // A login reply carries the server values at its top level; the parental-control replies
        // carry the same members inside "app".
        applyServerValues(reply);
        applyClassroom(reply);
    } else if (!ok) {
        // Readable JSON that is no object, such as an array with status 500, holds no error text
        // of its own.
        error = translate("Under maintenance");
    }
    // Taken before the completion, so that requests started from it find every value of this reply
    // in place.
    takeAppToken(response, appToken);
    takeAndCall(signInCallback, ok, appUrl, error);
}

// Each call replaces the whole set: a missing limit, threshold, presign flag or application name
// falls back to its default. Only "app_id" is left as it was when missing.
void KDUser::applyServerValues(const nlohmann::json& values) {
    // A value that is no number in range leaves the default.
    const std::string* limit = jsonTextMember(values, "max_upload_mbytes");
    // The default goes in first because readUploadLimit writes only on success: "50" gives 50,
    // while "2048" is logged and leaves 20.
    maxUploadMbytes = kDefaultMaxUploadMbytes;
    if (limit && !readUploadLimit(*limit, maxUploadMbytes)) KDLog("KDUser: ignored the upload limit \"%.40s\"", limit->c_str());
    // Presence switches it on, whatever the value; a reply without the member switches it off.
    presignedPost = values.contains("presigned_post");
    const std::string* threshold = jsonTextMember(values, "remix_share_threshold");
    remixShareThreshold = kDefaultRemixShareThreshold;
    if (threshold && !readThreshold(*threshold, remixShareThreshold)) {
        KDLog("KDUser: ignored the remix threshold \"%.40s\"", threshold->c_str());
    }
    // An empty id is a real value: it clears serverAppId and puts the HTTP client back on the
    // user's own id.
    if (const std::string* id = jsonTextMember(values, "app_id")) {
        serverAppId = *id;
        KDHttpClient* client = KDHttpClient::getInstance();
        client->appId = id->empty() ? appId : *id;
        // Must follow the change of the id, since the cookie is made from the client's current
        // values.
        client->rebuildCookie();
    }
    const std::string* applicationName = jsonTextMember(values, "app_name");
    appName = applicationName ? *applicationName : "";
}

// Accepts a grant only when all three texts are there, the time lies in its window, the token is
// new to the usage store and it equals the digest made from this device's own values. Any failure
// returns false and records nothing.
bool KDUser::verifyTeacherToken(const std::string& userId, const nlohmann::json& teacher, int64_t now) {
    const std::string* t1 = jsonTextMember(teacher, "t1");
    const std::string* t2 = jsonTextMember(teacher, "t2");
    const std::string* token = jsonTextMember(teacher, "token");
    if (!t1 || !t2 || !token) return false;
    // Both ends belong to the window: with t1 "1000" and t2 "2000", 1000 and 2000 pass and 2001
    // does not.
    if (now < toInt64(*t1) || now > toInt64(*t2)) return false;
    KDUsageManager* usage = getUsageManager();
    // Without the store a token could not be remembered as used, so no grant is accepted then.
    if (!usage || usage->hasTeacherToken(*token)) return false;
    // For application "a", device "d", user "u" and the times above the text is "a:d:u:1000:2000".
    // t1 and t2 go in as received, not as parsed numbers, because a leading zero would change the
    // digest.
    const std::string text = getAppId() + kGrantSeparator + KDAppContext::get().getDeviceId() + kGrantSeparator +
                             userId + kGrantSeparator + *t1 + kGrantSeparator + *t2;
    if (sha256HexOfText(text) != *token) return false;
    // Recorded only after the digest matched, so a wrong token takes no row and a right one counts
    // once.
    usage->insertTeacherToken(*token);
    return true;
}

// ---- Sign-out, withdrawal, inquiry token ----

void KDUser::signOut(std::function<void()> completion, const std::string& newDeviceId) {
    // Ends any older sign-out, then any outstanding sign-in, and only then decides whether the
    // server needs to be told. The local signed-in state ends on every path, with or without the
    // server.
    supersede(SignOut);
    if (signOutCallback) {
        KDLog("logout interrupted");
        takeAndCall(signOutCallback);
        // This clears signedIn, so a second sign-out started while the first one waits takes the
        // skip branch below and completes at once, without a second request.
        resetLoginState();
    }
    // A sign-in reply arriving after this would sign the user in again.
    supersede(SignIn);
    if (signInCallback) {
        KDLog("login interrupted");
        takeAndCall(signInCallback, false, std::string(), std::string());
    }
    clearClassroom();
    signOutCallback = std::move(completion);
    KDMovieListeners::get().removeMovieDelegate(this);

    // While a sign-in is still outstanding signedIn is false, so interrupting it needs no sign-out
    // request.
    if (!signedIn || !KDHttpClient::getInstance()->isOnline()) {
        KDLog("skip signOut: username=%s", name.c_str());
        // The completion runs before the reset on every path, so it can still use the level and
        // the stores that resetLoginState drops.
        takeAndCall(signOutCallback);
        resetLoginState();
        return;
    }
    nlohmann::json body = nlohmann::json::object();
    if (!newDeviceId.empty()) body["new_device_id"] = newDeviceId;
    sendRequest(makeRequest(KDHttpRequest::POST, "/api/v1/users/sign_out", &body), SignOut,
                kSignOutTimeout, [this](KDHttpResponse* response) { onSignOutResponse(response); });
}

// The status is only logged: a failed or missing answer signs the user out locally just the same.
void KDUser::onSignOutResponse(KDHttpResponse* response) {
    KDLog("response_logout=%d", statusOf(response));
    takeAndCall(signOutCallback);
    resetLoginState();
}

void KDUser::withdraw(std::function<void()> completion, bool skipServer) {
    // Unlike signOut, this leaves the signed-in state alone, in the reply handler too; whatever
    // must follow is up to the completion.
    supersede(Withdraw);
    if (withdrawCallback) {
        KDLog("withdraw interrupted");
        takeAndCall(withdrawCallback);
    }
    withdrawCallback = std::move(completion);
    if (skipServer || !KDHttpClient::getInstance()->isOnline()) {
        KDLog("skip withdraw: username=%s", name.c_str());
        // The completion gets no result, so it cannot tell a skipped withdrawal from one the
        // server accepted or refused.
        takeAndCall(withdrawCallback);
        return;
    }
    const nlohmann::json body = {{"nickname", nickname}, {"username", getServerUserId()}};
    sendRequest(makeRequest(KDHttpRequest::POST, "/api/v1/users/withdraw", &body), Withdraw,
                kRequestTimeout, [this](KDHttpResponse* response) { onWithdrawResponse(response); });
}

void KDUser::onWithdrawResponse(KDHttpResponse* response) {
    KDLog("response_withdraw=%d", statusOf(response));
    takeAndCall(withdrawCallback);
}

void KDUser::fetchInquiryToken(std::function<void(const std::string& token)> completion) {
    supersede(InquiryToken);
    if (inquiryTokenCallback) {
        KDLog("fetch interrupted");
        completeInquiryTokenFetch("");
    }
    inquiryTokenCallback = std::move(completion);
    // Looked up before the online test, so a cached token is also available offline. signIn
    // empties the cache.
    if (!inquiryToken.empty()) {
        completeInquiryTokenFetch(inquiryToken);
        return;
    }
    if (!KDHttpClient::getInstance()->isOnline()) {
        completeInquiryTokenFetch("");
        return;
    }
    // The id is encoded: a text of the server's must not add parameters to the query.
    std::string path = "/api/v1/users/inquiry_token";
    // Only a user who is not signed in is named in the query, by the id stored for the current
    // server.
    if (!signedIn) path += "?username=" + urlEncode(getServerUserId());
    sendRequest(makeRequest(KDHttpRequest::GET, path, nullptr), InquiryToken, kRequestTimeout,
                [this](KDHttpResponse* response) { onInquiryTokenResponse(response); });
}

void KDUser::completeInquiryTokenFetch(const std::string& token) { takeAndCall(inquiryTokenCallback, token); }

void KDUser::onInquiryTokenResponse(KDHttpResponse* response) {
    nlohmann::json reply;
    // readReply runs first and fills `reply`, which `token` then points into, so both uses below
    // must come before the function returns.
    const std::string* token = readReply(response, reply) && reply.is_object() ? tokenMember(reply, "inquiry_token") : nullptr;
    // An empty token leaves the cache empty, so the next fetch asks the server again.
    if (token) inquiryToken = *token;
    completeInquiryTokenFetch(token ? *token : "");
}

// ---- Device registration and parental control ----

void KDUser::registerDevice(const std::string& code, const std::string& deviceName, ResultCompletion completion) {
    supersede(RegisterDevice);
    if (registerDeviceCallback) {
        KDLog("registerDevice interrupted");
        takeAndCall(registerDeviceCallback, false, std::string());
    }
    // Stored before the online test, so the skipped and the sent request both complete through the
    // same field.
    registerDeviceCallback = std::move(completion);
    if (!KDHttpClient::getInstance()->isOnline()) {
        KDLog("skip registerDevice");
        takeAndCall(registerDeviceCallback, false, std::string());
        return;
    }
    // Sends the user's own id and not getAppId(), whose result may come from the parental-control
    // record or the server.
    nlohmann::json body = {{"device_registration_code", code}, {"default_app_id", appId}};
    if (!deviceName.empty()) body["device_registration_name"] = deviceName;
    sendRequest(makeRequest(KDHttpRequest::POST, "/api/v1/parental_controls/device", &body),
                RegisterDevice, kRequestTimeout,
                [this](KDHttpResponse* response) { onRegisterDeviceResponse(response); });
}

void KDUser::onRegisterDeviceResponse(KDHttpResponse* response) {
    KDLog("response_registerDevice=%d", statusOf(response));
    const bool readable = applyParentalReply(response, true);
    // A readable refusal, such as a 403 with JSON, still has its "app" values taken but completes
    // as not ok.
    completeParental(registerDeviceCallback, readable && succeeded(response));
}

void KDUser::fetchParentalControl(ResultCompletion completion) {
    supersede(ParentalControl);
    if (parentalControlCallback) {
        KDLog("fetchParentalControl interrupted");
        takeAndCall(parentalControlCallback, false, std::string());
    }
    parentalControlCallback = std::move(completion);
    if (!KDHttpClient::getInstance()->isOnline()) {
        KDLog("skip fetchParentalControl");
        takeAndCall(parentalControlCallback, false, std::string());
        return;
    }
    const nlohmann::json body = {{"default_app_id", appId}};
    sendRequest(makeRequest(KDHttpRequest::POST, "/api/v1/parental_controls/mine", &body),
                ParentalControl, kRequestTimeout,
                [this](KDHttpResponse* response) { onParentalControlResponse(response); });
}

void KDUser::onParentalControlResponse(KDHttpResponse* response) {
    KDLog("response_fetchParentalControl=%d", statusOf(response));
    const bool readable = applyParentalReply(response, false);
    completeParental(parentalControlCallback, readable && succeeded(response));
}

// Shared by device registration, the parental-control fetch and the usage-log upload. True means
// only that the reply could be read; callers combine it with succeeded for their result.
bool KDUser::applyParentalReply(KDHttpResponse* response, bool registration) {
    nlohmann::json reply;
    if (!readReply(response, reply)) return false;
    if (reply.is_object()) {
        if (const nlohmann::json* values = jsonObjectMember(reply, "app")) applyServerValues(*values);
        const nlohmann::json* record = jsonObjectMember(reply, "parental_control");
        // A refused registration leaves the device as it was.
        if (record && (!registration || succeeded(response))) {
            Settings* settings = Settings::getInstance();
            // Reset before the new record is applied, so that it cannot undo anything the record
            // sets.
            if (registration) settings->setFontName("");
            if (settings->applyParentalControl(*record)) announceParentalControlChange();
        }
    }
    // Reached with an empty body and with a refused request too, since the header does not depend
    // on either.
    takeAppToken(response, appToken);
    return true;
}

// A skipped or interrupted upload completes with false, which tells the caller that its batch was
// not accepted.
void KDUser::sendUsageLog(const nlohmann::json& body, ResultCompletion completion) {
    supersede(SendLog);
    if (sendLogCallback) {
        KDLog("sendLog interrupted");
        takeAndCall(sendLogCallback, false, std::string());
    }
    sendLogCallback = std::move(completion);
    if (!KDHttpClient::getInstance()->isOnline()) {
        KDLog("skip sendLog");
        takeAndCall(sendLogCallback, false, std::string());
        return;
    }
    sendRequest(makeRequest(KDHttpRequest::POST, "/api/v1/logs/create", &body), SendLog, kRequestTimeout,
                [this](KDHttpResponse* response) { onSendLogResponse(response); });
}

void KDUser::onSendLogResponse(KDHttpResponse* response) {
    KDLog("response_sendLog=%d", statusOf(response));
    // The uploaded events are dropped on success: a page that is not the server's keeps them.
    nlohmann::json ignored;
    // An empty body has no members to apply, so it is only judged by readReply, which also turns a
    // null reply into false.
    const bool readable =
        response && response->length > 0 ? applyParentalReply(response, false) : readReply(response, ignored);
    // Accepts statuses 1 to 299. A redirect such as 302 is already unreadable and counts as not
    // accepted.
    takeAndCall(sendLogCallback, readable && succeeded(response), std::string());
}

// The message is always empty: the screens learn only whether it worked.
void KDUser::completeParental(ResultCompletion& pending, bool ok) { takeAndCall(pending, ok, std::string()); }

void KDUser::announceParentalControlChange() {
    KDLog("onParentalControlChanged");
    // The screens rebuild themselves there: never from inside the reply handler.
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([] {
        // The screen is looked up when the function runs, not captured before, since the one in
        // front may have changed by then or there may be none.
        if (KDBaseScene* screen = KDBaseScene::getRunningScene()) screen->onParentalControlChanged();
    });
}

// ---- Classroom and assignments ----

void KDUser::applyClassroom(const nlohmann::json& reply) {
    // A missing member leaves its field alone. signIn cleared them all, so after a login only what
    // this reply brought is set.
    if (const std::string* id = jsonTextMember(reply, "classroom_id")) {
        // An empty id is taken and means no classroom. One with a "/" would change under
        // makeSafeFileName, so it is refused and the field keeps its value.
        if (id->empty() || isSafeFileName(*id)) {
            classroomId = *id;
        } else {
            KDLog("KDUser::applyClassroom: refused a classroom id that cannot name a file");
        }
    }
    if (const std::string* text = jsonTextMember(reply, "classroom_name")) classroomName = *text;
    if (const std::string* text = jsonTextMember(reply, "classroom_description")) classroomDescription = *text;
    if (const std::string* text = jsonTextMember(reply, "classroom_updated_at")) classroomUpdatedAt = toInt64(*text);
    if (classroomId.empty()) return;

    KDUserProjects& projects = KDUserProjects::get();
    // The stored row is read only when both texts are empty. If the reply gave just one of them,
    // both are saved, the empty one included.
    if (classroomName.empty() && classroomDescription.empty()) {
        std::string storedName;
        std::string storedDescription;
        if (projects.findClassroom(this, classroomId, storedName, storedDescription)) {
            classroomName = storedName;
            classroomDescription = storedDescription;
        }
        return;
    }
    projects.saveClassroom(this, classroomId, classroomName, classroomDescription);
    const std::string list = getAssignmentsListPath();
    // Without its list file hasNewAssignments returns true, so a classroom the server has just
    // described is fetched again.
    if (!list.empty()) KDFileUtils::removePath(list);
}

// Only the fields go; the stored classroom row and the assignments list file stay for the next
// login.
void KDUser::clearClassroom() {
    classroomId.clear();
    classroomName.clear();
    classroomDescription.clear();
    classroomUpdatedAt = 0;
    assignments.clear();
}

std::string KDUser::getAssignmentsListPath() const {
    const std::string directory = getUserDataDirectory();
    // isSafeFileName is false for an empty id too, so this also covers a user without a classroom.
    // For "c12" the file is "assignments-c12.json".
    if (directory.empty() || !isSafeFileName(classroomId)) return "";
    return directory + "/assignments-" + classroomId + ".json";
}

bool KDUser::hasNewAssignments() {
    const std::string list = getAssignmentsListPath();
    if (list.empty() || !KDFileUtils::isFileExist(list)) return true;
    // Compares the stored time with the last login reply's: 1700 stored and 1800 received means
    // new, equal times do not.
    return KDUserProjects::get().getClassroomUpdatedAt(this, classroomId) < classroomUpdatedAt;
}

void KDUser::fetchAssignments(ResultCompletion completion) {
    supersede(Assignments);
    if (assignmentsCallback) {
        KDLog("fetch interrupted");
        takeAndCall(assignmentsCallback, false, std::string());
    }
    assignmentsCallback = std::move(completion);
    // Emptied when the request starts, so old entries are not shown as current while the reply is
    // awaited or after it failed.
    assignments.clear();
    sendRequest(makeRequest(KDHttpRequest::GET, "/api/v1/google_classroom_course_works", nullptr),
                Assignments, kRequestTimeout, [this](KDHttpResponse* response) { onAssignmentsResponse(response); });
}

void KDUser::onAssignmentsResponse(KDHttpResponse* response) {
    KDLog("response_assignments=%d", statusOf(response));
    nlohmann::json reply;
    const bool ok = readReply(response, reply) && succeeded(response);
    std::vector<int32_t> works;
    // After an unreadable reply the body is null, which is no array, so nothing is added.
    if (reply.is_array()) {
        for (const nlohmann::json& element : reply) {
            if (!element.is_object()) continue;
            const std::string* id = jsonTextMember(element, "id");
            const std::string* submissionId = jsonTextMember(element, "submission_id");
            const std::string* submissionState = jsonTextMember(element, "submission_state");
            const std::string* selector = jsonTextMember(element, "selector");
            const std::string* projectId = jsonTextMember(element, "project_id");
            // All five are required; an entry lacking one is skipped and the others are kept.
            // Title, description and submission address are optional.
            if (!id || !submissionId || !submissionState || !selector || !projectId) continue;
            Assignment assignment;
            assignment.id = *id;
            if (const std::string* text = jsonTextMember(element, "title")) assignment.title = *text;
            if (const std::string* text = jsonTextMember(element, "description")) assignment.description = *text;
            // The number arrives as text, because parseJson turns every scalar into one.
            assignment.projectId = toInt(*projectId);
            assignment.selector = *selector;
            assignment.submissionId = *submissionId;
            assignment.submissionState = *submissionState;
            if (const std::string* text = jsonTextMember(element, "submission_url"); text && isWebAddress(*text)) {
                assignment.submissionUrl = *text;
            }
            // 30000001 is a shared work and must be fetched; 30000000 and below are local projects
            // and are not asked for.
            if (assignment.projectId > kLastLocalProjectId) works.push_back(assignment.projectId);
            assignments.push_back(std::move(assignment));
        }
    }
    if (works.empty()) {
        takeAndCall(assignmentsCallback, ok, std::string());
        return;
    }
    // sendRequest's own check ends with this handler, and the works arrive later, so the number is
    // kept and compared once more in `finish`.
    const uint32_t number = _requestNumbers[Assignments];
    // The user lives until the works have arrived.
    retain();
    // Must run exactly once, as it gives back the reference taken above: either the project layer
    // calls it or, when the works cannot be asked for, the posted call below does.
    auto finish = [this, number](bool worksOk) {
        if (number == _requestNumbers[Assignments]) takeAndCall(assignmentsCallback, worksOk, std::string());
        // Last, because it may destroy this object.
        release();
    };
    // Works that cannot be asked for were not fetched.
    if (!KDUserProjects::get().fetchAssignmentWorks(this, works, finish)) postToMainThread([finish] { finish(false); });
}

// Changes the list in memory only; the server is not told and nothing is saved.
bool KDUser::setSubmissionState(const std::string& submissionId, const std::string& state) {
    for (Assignment& assignment : assignments) {
        if (assignment.submissionId == submissionId) {
            assignment.submissionState = state;
            return true;
        }
    }
    return false;
}

void KDUser::linkGoogleClassroom() {
    if (!Settings::getInstance()->hasClassroomUrl()) return;
    // This kind has no completion: a second click merely makes the first reply void, so only one
    // page opens.
    supersede(ClassroomLink);
    sendRequest(
        makeRequest(KDHttpRequest::GET, "/api/v1/users/perishable_token?google_classroom=1", nullptr),
        ClassroomLink, kRequestTimeout, [this](KDHttpResponse* response) { onGoogleClassroomTokenResponse(response); });
}

void KDUser::onGoogleClassroomTokenResponse(KDHttpResponse* response) {
    nlohmann::json reply;
    const std::string* token = readReply(response, reply) && reply.is_object() ? tokenMember(reply, "perishable_token") : nullptr;
    // A missing, overlong or empty token ends the attempt without a message.
    if (!token || token->empty()) return;
    const std::string& classroom = Settings::getInstance()->classroomUrl;
    KDUrl site(classroom);
    // Tested before the token is put into an address, so that it is never sent over an unencrypted
    // connection.
    if (!site.valid || site.scheme != "https" || site.host.empty()) {
        KDLog("KDUser: the classroom server is not an https address; no link opened");
        return;
    }
    // The token is one path segment, whatever the server sent.
    std::string url = classroom + "/user_google_classroom_courses/" + urlEncode(*token) + "/auth";
    // Only the text "0" leads to the help page; without the member the link page is opened
    // directly.
    const std::string* authorised = jsonTextMember(reply, "has_google_auth_token");
    if (authorised && *authorised == "0") {
        // The whole link is encoded as one query value, so the token in it is encoded twice: "a/b"
        // becomes "a%2Fb" in the link and "a%252Fb" here, and one decoding gives the link back.
        url = classroom + "/home/how_to_link_with_google_classroom?step=5&redirect_to=" + urlEncode(url);
    }
    // The token is a credential, so the log shows asterisks in its place.
    KDLog("KDUser: opening %s/user_google_classroom_courses/***/auth", classroom.c_str());
    // The address is captured by value, since `url` is gone by the time the function runs.
    postToMainThread([url] { PlatformFunctions::openUrl(url); });
}
