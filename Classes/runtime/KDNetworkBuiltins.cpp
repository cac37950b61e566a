/*
 * Implements the script operations that fetch and send attachments, keep media in the project's
 * saved data and submit the project for a board build. An operation works through the current
 * helper and returns nullptr when there is none. Those that report back later set the script
 * waiting, then claim a slot or the build with a completion; after a successful claim, each path
 * must end in a completion call or in sendRequest. Attachments go through the server for a
 * signed-in user and through the local attachment database otherwise. Paths named by a program are
 * confined before a file is read.
 */
#include "runtime/KDNetworkBuiltins.h"

#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDPathUtils.h"
#include "foundation/KDTextUtils.h"
#include "foundation/KDUrl.h"
#include "foundation/KDVariable.h"
#include "foundation/Settings.h"
#include "platform/PlatformFunctions.h"
#include "runtime/KDBuiltinArguments.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDProgramHelper.h"
#include "runtime/KDProgramHost.h"
#include "services/KDHttpRequest.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDAttachmentDatabase.h"
#include "store/KDProjectRef.h"
#include "ui/KDDialogHelper.h"
#include "ui/KDSpriteUtils.h"

namespace {

using Arguments = std::vector<KDValue*>;
using Frame = KDProcessorStackState;
using Helper = KDProgramHelper;
using TextCompletion = KDProgramHelper::TextCompletion;

constexpr int64_t kMegabyte = 1048576;
constexpr int32_t kDefaultUploadLimitMegabytes = 20;
constexpr const char* kSaveDataFolder = "/savedata/";

const auto& textAt = KDBuiltinArguments::textAt;

KDUser* currentUser() { return KDSession::get().getCurrentUser(); }

bool isSignedIn(const KDUser* user) { return user && user->signedIn; }

// The product is 64 bits wide, since 2048 megabytes already pass the signed 32-bit range. Without
// a user the default applies: 20 * 1048576 = 20971520 bytes.
int64_t uploadLimit(const KDUser* user) {
    return static_cast<int64_t>(user ? user->maxUploadMbytes : kDefaultUploadLimitMegabytes) * kMegabyte;
}

// Uses the error_code overload, so a missing or unreadable file throws nothing and counts as 0
// bytes in the totals.
int64_t fileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<int64_t>(size);
}

std::string userRootDirectory(const std::string& name) { return KDSession::get().getUserRootDirectory(name); }

// The project folder the helper was set up with ("<project>/savedata/" less its last part).
std::string projectFolder(const Helper* helper) {
    // Cuts the 10 characters of the suffix by length alone, so the directory must end in exactly
    // that text: "/p/demo/savedata/" has 17 characters and leaves "/p/demo". A value of 10
    // characters or fewer gives "", which makes confinedProgramFile refuse the file.
    const std::string& saveData = helper->saveDataDirectory;
    const size_t suffix = std::char_traits<char>::length(kSaveDataFolder);
    if (saveData.size() <= suffix) return "";
    return saveData.substr(0, saveData.size() - suffix);
}

// The file a program names, when it lies in the project folder, the caches or the resources; "" otherwise.
std::string confinedProgramFile(const Helper* helper, const std::string& path) {
    const std::string folder = projectFolder(helper);
    if (path.empty() || folder.empty()) return "";
    return confinedMediaFile(path, {folder});
}

// The ids the server knows the open project by: a work from the server by its own id, a local project by
// its shared copy when it has one.
void currentProjectIds(std::string& current, std::string& original) {
    const KDProgramHost& project = KDProgramHost::get();
    const int32_t id = project.projectId();
    const int32_t sharedId = project.sharedProjectId();
    const int32_t originalId = project.originalProjectId();
    // An id above SHARED_ID_BASE is sent as it is. A local project 12 is sent as 12 while its
    // shared id is 0, and as 5000 once its shared copy has the id 5000.
    const int32_t shown = id > KDProjectRef::SHARED_ID_BASE ? id : (sharedId != 0 ? sharedId : id);
    current = std::to_string(shown);
    // Stays empty when there is no original, and the callers then leave the field out of their
    // requests.
    original = originalId != 0 ? std::to_string(originalId) : "";
}

// An empty URL and a failed create both come back as null. The caller must then complete its slot
// or build itself, as no reply will arrive to do so.
KDHttpRequest* createRequest(uint32_t method, const std::string& url) {
    KDHttpRequest* request = url.empty() ? nullptr : KDHttpRequest::create(method, url);
    if (!request) KDLog("Failed to create request: %s", url.c_str());
    return request;
}

// Download -----------------------------------------------------------------------------------------

// The offline look-up: the row of exactly that user and name, as a path below that user's root folder.
void findLocalAttachment(Helper* helper, KDUser* user, const std::string& owner, const std::string& name) {
    KDAttachmentDatabase* database = KDAttachmentDatabase::forUser(user);
    KDAttachmentDatabase::Attachment row;
    if (database) row = database->findAttachment(owner, name);
    // The row is compared with the request again, because without a database it is still the blank
    // one. A mismatch leaves the root empty, and an empty root or stored path ends in
    // INVALID_PARAMETERS.
    const std::string root = row.nickname == owner && row.title == name ? userRootDirectory(owner) : "";
    const std::string path = root.empty() || row.path.empty() ? "" : root + row.path;
    // A stored path cannot lead out of its owner's folder.
    const bool inside = !path.empty() && confinedMediaFile(path, {root}) != "";
    helper->completeSlot(Helper::DownloadSlot, inside ? Helper::OK : Helper::INVALID_PARAMETERS, inside ? path : "");
}

void download(Helper* helper, const std::string& owner, const std::string& name, TextCompletion completion) {
    // The claim comes before any other work: when it is refused, nothing may be sent or completed
    // here, since the slot does not belong to this call.
    if (!helper->claimSlot(Helper::DownloadSlot, "download", std::move(completion))) return;
    KDUser* user = currentUser();
    if (!isSignedIn(user)) {
        findLocalAttachment(helper, user, owner, name);
        return;
    }
    std::string current, original;
    currentProjectIds(current, original);
    std::string url = Settings::getInstance()->apiBaseUrl + "/api/v1/attachments?per_page=1";
    // Empty texts are left out of the query, and the others are encoded so that a character such
    // as & in a name cannot begin another parameter.
    if (!owner.empty()) url += "&user=" + urlEncode(owner);
    if (!name.empty()) url += "&name=" + urlEncode(name);
    url += "&current_project_id=" + current;
    if (!original.empty()) url += "&original_project_id=" + original;
    KDHttpRequest* request = createRequest(KDHttpRequest::GET, url);
    if (!request) {
        helper->completeSlot(Helper::DownloadSlot, Helper::INVALID_PARAMETERS);
        return;
    }
    KDFileUtils::createDirectory(helper->downloadDirectory);
    // The reply file's name comes from the program's texts: made safe, it stays in the download folder.
    const std::string listName = makeSafeFileName((owner.empty() ? user->name : owner) + "_" + name) + ".json";
    request->setDownloadPath(helper->downloadDirectory + "/" + listName);
    request->tag = Helper::kTagAttachmentList;
    helper->sendRequest(request, true);
}

void downloadUrl(Helper* helper, const std::string& url, TextCompletion completion) {
    if (!helper->claimSlot(Helper::DownloadFileSlot, "downloadUrl", std::move(completion))) return;
    // A leading slash marks a path on the device, which is what findLocalAttachment delivers
    // offline. There is nothing to fetch, so the slot completes at once with that same path.
    if (!url.empty() && url[0] == '/') {
        helper->completeSlot(Helper::DownloadFileSlot, Helper::OK, url);
        return;
    }
    if (url.empty()) {
        helper->completeSlot(Helper::DownloadFileSlot, Helper::INVALID_PARAMETERS);
        return;
    }
    // The name comes from the path part of the URL, not from the whole text, and is made safe
    // because it becomes a file in the download folder.
    const std::string fileName = makeSafeFileName(fileNameOf(KDUrl(url).path));
    KDHttpRequest* request = createRequest(KDHttpRequest::GET, url);
    if (!request) {
        helper->completeSlot(Helper::DownloadFileSlot, Helper::INVALID_PARAMETERS);
        return;
    }
    KDFileUtils::createDirectory(helper->downloadDirectory);
    request->setDownloadPath(helper->downloadDirectory + "/" + fileName);
    request->tag = Helper::kTagDownloadFile;
    helper->sendRequest(request, true);
}

// "@downloadFile" (user, name): "downloadedFile" holds the local copy; a failure only sets "serverError".
KDValue* downloadFile(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    const std::string owner = textAt(arguments, 0);
    const std::string name = textAt(arguments, 1);
    KDLog("@downloadFile(%s,%s)", owner.c_str(), name.c_str());
    Helper* helper = Helper::current();
    if (!helper) return nullptr;
    // Must come before download is called: the offline path completes its slot inside that call,
    // and a wait set afterwards could outlast the completion meant to end it.
    script->setWaiting(true);
    TextCompletion fetched = helper->serverCompletion(script, "downloadedFile", false, false);
    // The operation uses two slots in turn: the first finds where the attachment is, the second
    // brings the file. The shared completion goes down just one of the two branches, so the script
    // gets one outcome, whichever step fails.
    download(helper, owner, name, [helper, fetched](Helper::Result result, const std::string& url) {
        if (result != Helper::OK) {
            fetched(result, "");
            return;
        }
        downloadUrl(helper, url, fetched);
    });
    return nullptr;
}

// Upload -------------------------------------------------------------------------------------------

// The attachment path of the upload request, with the app token segment when the user presents another
// application id than the setting's.
std::string uploadUrl(const KDUser* user, std::string& loggedUrl) {
    const std::string base = Settings::getInstance()->apiBaseUrl + "/api/v1";
    // The user is dereferenced without a test, so callers must pass a non-null one; upload does so
    // by checking isSignedIn first. The masked URL is filled in just when the real one contains
    // the token.
    const bool viaApp = Settings::getInstance()->appId != user->getAppId() && !user->appToken.empty();
    loggedUrl = viaApp ? base + "/apps/***/attachments/attach" : "";
    return base + (viaApp ? "/apps/" + user->appToken : "") + "/attachments/attach";
}

void sendUpload(Helper* helper, const KDUser* user, const std::string& path, const std::string& name) {
    // Both the user and the setting must allow the two-step upload; otherwise the file travels in
    // this request.
    const bool presign = user->presignedPost && Settings::getInstance()->presignedPost;
    std::string loggedUrl;
    const std::string url = uploadUrl(user, loggedUrl);
    KDHttpRequest* request = createRequest(KDHttpRequest::POST, url);
    if (!request) {
        helper->completeSlot(Helper::UploadSlot, Helper::INVALID_PARAMETERS);
        return;
    }
    request->loggedUrl = loggedUrl;
    std::string current, original;
    currentProjectIds(current, original);
    request->addPart({KDHttpPart::TEXT, "name", name});
    request->addPart({KDHttpPart::TEXT, "current_project_id", current});
    if (!original.empty()) request->addPart({KDHttpPart::TEXT, "original_project_id", original});
    if (presign) {
        // The first step carries a one-byte stand-in; the file itself goes to the storage URL.
        const std::string folder = PlatformFunctions::cachesDirectory() + "presigned_post/";
        KDFileUtils::createDirectory(folder);
        const std::string placeholder = folder + makeSafeFileName(fileNameOf(path));
        PlatformFunctions::writeString(placeholder, " ");
        request->addPart({KDHttpPart::FILE, "file", placeholder});
        request->addPart({KDHttpPart::TEXT, "presign", "1"});
        // The parts name just the placeholder, so the real file's path has to travel with the
        // request for the second step.
        request->userString = path;
    } else {
        request->addPart({KDHttpPart::FILE, "file", path});
    }
    request->tag = Helper::kTagUpload;
    helper->sendRequest(request, false);
}

// The offline upload: a copy in the saved data, remembered under (the user's name, the attachment name).
void storeLocalAttachment(Helper* helper, KDUser* user, const std::string& path, const std::string& name) {
    const std::string root = user ? userRootDirectory(user->name) : "";
    KDAttachmentDatabase* database = KDAttachmentDatabase::forUser(user);
    KDFileUtils::createDirectory(helper->saveDataDirectory);
    // The copy is the last operand of the test below, so nothing is written to this path when the
    // root, the database or the folder check already fails.
    const std::string dest = helper->saveDataDirectory + "/" + makeSafeFileName(fileNameOf(path));
    // A copy outside the user's folder could not be found again from the stored relative path.
    if (root.empty() || !database || !startsWith(dest, root + "/") || !KDFileUtils::copyFile(path, dest)) {
        helper->completeSlot(Helper::UploadSlot, Helper::INVALID_PARAMETERS);
        return;
    }
    // The user cannot be null here, as the root would be empty and the function would have
    // returned. The path is stored relative to the root: with root "/d/u1", "/d/u1/p/a.png"
    // becomes "/p/a.png", and findLocalAttachment puts the root back in front.
    const KDAttachmentDatabase::Attachment row{user->name, name, dest.substr(root.size())};
    const KDAttachmentDatabase::Attachment existing = database->findAttachment(row.nickname, row.title);
    // A second upload under the same name updates its row instead of adding another, so the
    // look-up by user and name meets the latest path.
    const bool stored = existing.nickname == row.nickname && existing.title == row.title
                            ? database->updateAttachment(row)
                            : database->insertAttachment(row);
    helper->completeSlot(Helper::UploadSlot, stored ? Helper::OK : Helper::INVALID_PARAMETERS, dest);
}

void upload(Helper* helper, const std::string& given, const std::string& name, TextCompletion completion) {
    if (!helper->claimSlot(Helper::UploadSlot, "upload", std::move(completion))) return;
    if (given.empty()) {
        helper->completeSlot(Helper::UploadSlot, Helper::INVALID_PARAMETERS);
        return;
    }
    // From here on the confined path is used in place of the given text, both for the local copy
    // and for the server.
    const std::string path = confinedProgramFile(helper, given);
    KDUser* user = currentUser();
    if (path.empty()) {
        KDLog("File not found: %s", given.c_str());
        helper->completeSlot(Helper::UploadSlot, Helper::INVALID_PARAMETERS);
        return;
    }
    if (!isSignedIn(user)) {
        storeLocalAttachment(helper, user, path, name);
        return;
    }
    // A file of exactly the limit still passes. The test stands before sendUpload, so a file that
    // is too large costs no request.
    if (fileSize(path) > uploadLimit(user)) {
        helper->completeSlot(Helper::UploadSlot, Helper::SIZE_TOO_LARGE);
        return;
    }
    sendUpload(helper, user, path, name);
}

// "@uploadFile" (path, name): "uploadedUrl" holds the server's URL, or the local copy's path offline.
KDValue* uploadFile(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    const std::string path = textAt(arguments, 0);
    const std::string name = textAt(arguments, 1);
    KDLog("@uploadFile(%s,%s)", path.c_str(), name.c_str());
    Helper* helper = Helper::current();
    if (!helper) return nullptr;
    script->setWaiting(true);
    upload(helper, path, name, helper->serverCompletion(script, "uploadedUrl", false, true));
    return nullptr;
}

// Saved data ---------------------------------------------------------------------------------------

// Whether the folder, with `incoming` bytes in place of the file `target`, stays within the limit.
bool fitsSaveData(const std::string& folder, const std::string& target, int64_t incoming, int64_t limit) {
    int64_t total = incoming;
    if (total > limit) return false;
    for (const std::string& entry : PlatformFunctions::listDirectory(folder)) {
        // The file about to be replaced does not count. With a limit of 20 MB and a folder holding
        // a.png (15) and b.png (4), a new a.png of 16 MB gives 16 + 4 = 20 and fits; counting the
        // old one would give 35.
        if (entry == target) continue;
        total += fileSize(folder + "/" + entry);
        if (total > limit) return false;
    }
    return true;
}

KDValue* saveData(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    const std::string given = textAt(arguments, 0);
    const std::string name = textAt(arguments, 1);
    KDLog("@saveData(%s,%s)", given.c_str(), name.c_str());
    Helper* helper = Helper::current();
    if (!helper) return nullptr;
    script->setWaiting(true);
    // Each way out below must call this once, since the script is already waiting.
    const Helper::Completion done = helper->alertCompletion(script);
    const std::string path = confinedProgramFile(helper, given);
    if (path.empty()) {
        done(Helper::CANCELED);
        return nullptr;
    }
    const std::string folder = helper->saveDataDirectory;
    KDFileUtils::createDirectory(folder);
    // The target keeps the source's extension, so one name can lead to different files depending
    // on the kind of media saved.
    const std::string target = makeSafeFileName(name) + fileExtensionOf(path);
    if (!fitsSaveData(folder, target, fileSize(path), uploadLimit(currentUser()))) {
        done(Helper::SIZE_TOO_LARGE);
        return nullptr;
    }
    const std::string dest = folder + "/" + target;
    if (!KDFileUtils::copyFile(path, dest)) {
        done(Helper::INVALID_PARAMETERS);
        return nullptr;
    }
    // Clears files saved earlier under this name, such as a song.mp3 when song.wav has just been
    // stored. It runs after the copy has succeeded, so a failed save keeps the old data. The
    // comparison is textual: savedMediaFiles has to spell paths the way dest is built, or the new
    // copy would go too.
    for (const std::string& other : helper->savedMediaFiles(name)) {
        if (other != dest) PlatformFunctions::removePath(other);
    }
    done(Helper::OK);
    return nullptr;
}

KDValue* savedData(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    const std::string name = textAt(arguments, 0);
    KDLog("@savedData(%s)", name.c_str());
    Helper* helper = Helper::current();
    if (!helper) return nullptr;
    const std::vector<std::string> files = helper->savedMediaFiles(name);
    // Answers at once, without making the script wait. No match gives nullptr, and of several
    // matches the first is taken.
    return files.empty() ? nullptr : KDBuiltinArguments::text(files.front());
}

KDValue* removeData(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    const std::string name = textAt(arguments, 0);
    KDLog("@removeData(%s)", name.c_str());
    Helper* helper = Helper::current();
    if (!helper) return nullptr;
    for (const std::string& file : helper->savedMediaFiles(name)) PlatformFunctions::removePath(file);
    return nullptr;
}

// Board build --------------------------------------------------------------------------------------

// Completion of the board build: the busy indicator goes; a failure alerts; a compiler reply without a
// hex file shows the compiler output (and the generated code to teachers).
Helper::JsonCompletion buildCompletion(Helper* helper, KDProcessor* script) {
    // The hold is taken now and captured in place of the script pointer, because the reply may
    // come long after this call has returned.
    Helper::ScriptHold held = Helper::holdScript(script);
    return [helper, held](Helper::Result result, const nlohmann::json& value) {
        if (KDDialogHelper* host = helper->dialogHost()) host->hideBusy();
        KDVariable* serverError = Helper::setScriptVariable(held, "serverError", "", false);
        // Set before the script resumes or the alert appears, so the program finds 0 for success
        // or 1 for failure when it continues.
        if (serverError) serverError->setNumber(false, result == Helper::OK ? 0 : 1);
        if (result != Helper::OK) {
            helper->showFailureAlert(held, Helper::resultMessage(result));
            return;
        }
        // The script goes on before the compiler output is looked at, so a compile error is shown
        // while the program may already be running.
        Helper::resumeScript(held, nullptr);
        auto hasText = [&value](const char* key) {
            // The key is tested first because operator[] on a const JSON object requires that it
            // exists. The reply is captured by reference, so the lambda must not outlive this
            // call.
            return value.is_object() && value.contains(key) && value[key].is_string();
        };
        // A reply with "hex_path" shows nothing, even if it also has "stderr"; one with neither
        // text ends silently too.
        if (hasText("hex_path") || !hasText("stderr")) return;
        std::string message = value["stderr"].get<std::string>();
        const KDUser* user = currentUser();
        if (user && user->level != 0 && hasText("code")) message += "\n\n" + value["code"].get<std::string>();
        helper->showFailureAlert(held, message);
    };
}

KDValue* runStuduinoMini(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    Helper* helper = Helper::current();
    if (!helper) return nullptr;
    KDProgramHost& project = KDProgramHost::get();
    // Saving comes first because the document file on disk is what gets uploaded; unsaved changes
    // would be absent from the build.
    project.saveProject();
    if (KDDialogHelper* host = helper->dialogHost()) host->showBusy(translate("Loading"));
    script->setWaiting(true);
    // Once the claim succeeds, the failures below go through finishBuild, which leads to the
    // completion that hides the busy indicator. Their empty reply text does no harm, as a result
    // other than OK returns before the JSON is read.
    if (!helper->claimBuild(buildCompletion(helper, script))) return nullptr;
    if (!isSignedIn(currentUser())) {
        KDLog("Not signed in");
        helper->finishBuild(Helper::NOT_SIGNED_IN, "");
        return nullptr;
    }
    const std::string document = project.documentPath();
    if (!KDFileUtils::isFileExist(document)) {
        KDLog("File not found: %s", document.c_str());
        helper->finishBuild(Helper::INVALID_PARAMETERS, "");
        return nullptr;
    }
    KDHttpRequest* request =
        createRequest(KDHttpRequest::POST, Settings::getInstance()->apiBaseUrl + "/api/v1/arduino/studuino_mini");
    if (!request) {
        helper->finishBuild(Helper::INVALID_PARAMETERS, "");
        return nullptr;
    }
    request->addPart({KDHttpPart::FILE, "file", document});
    KDFileUtils::createDirectory(helper->buildDirectory);
    request->setDownloadPath(helper->buildDirectory + "/studuino_mini.json");
    request->tag = Helper::kTagBoardBuild;
    helper->sendRequest(request, true);
    return nullptr;
}

}  // namespace

const std::map<std::string, KDBuiltinTable::Builtin>& KDNetworkBuiltins::all() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The functions are local to this source, which makes an entry here the one way for a
    // new operation to be reached.
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {
        {"@downloadFile", downloadFile}, {"@uploadFile", uploadFile}, {"@saveData", saveData},
        {"@savedData", savedData},       {"@removeData", removeData}, {"@runStuduinoMini", runStuduinoMini},
    };
    return operations;
}
