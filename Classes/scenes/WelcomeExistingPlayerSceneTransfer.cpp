// Moving a user to another computer through the server: the hidden long presses of the user list open
// the upload menu of a user or the download menu; a passcode, typed or scanned, names the backup on the
// server. Uploads pack the user's folder on a worker and post it (directly, or in two steps through a
// presigned storage upload); a download looks the passcode up, fetches the archive into a fixed file of
// ours and installs it as a new user. The passcode never reaches the log.
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/2d/LayerColor.h"
#include "engine/2d/MenuItem.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Ref.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDUrl.h"
#include "foundation/Settings.h"
#include "platform/PlatformFunctions.h"
#include "scenes/KDScanButton.h"
#include "scenes/WelcomeExistingPlayerScene.h"
#include "services/KDHttpClient.h"
#include "services/KDHttpRequest.h"
#include "services/KDHttpResponse.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDMenuItem.h"

namespace {

const engine::Color3B darkText(30, 40, 34);

// A status of 0 or below counts as a failure, and so does everything from 300 up: 1, 200 and 299
// pass, while 0, 302 and 404 do not.
bool isGoodStatus(int status) { return status >= 1 && status <= 299; }

// The body as a JSON object; null for anything else.
nlohmann::json objectOf(KDHttpResponse* response) {
    // A null response becomes a null JSON value. contains() answers false on that, so
    // onHttpResponse can look for keys without testing the type of the body first.
    nlohmann::json body = response ? response->getBodyJson() : nlohmann::json();
    return body.is_object() ? body : nlohmann::json();
}

std::string errorTextOf(const nlohmann::json& body) {
    // The type is tested before get, which throws on a number or an object. A reply without a text
    // under "error" gives "", and the callers then add no second line to their message.
    if (body.is_object() && body.contains("error") && body["error"].is_string()) return body["error"].get<std::string>();
    return "";
}

}  // namespace

void WelcomeExistingPlayerScene::showTransferMenu(const std::string& name) {
    if (!KDHttpClient::getInstance()->isOnline()) {
        showTransferResult(translate("Error"), translate("No network"), false);
        return;
    }
    // The name alone decides the direction: with one the menu offers the upload of that user, with
    // an empty one it offers the download.
    const bool upload = !name.empty();
    std::vector<KDMenuItem> items;
    items.push_back({translate(upload ? "Upload" : "Download"), darkText, upload ? TRANSFER_UPLOAD : TRANSFER_DOWNLOAD});
    KDDialogBox::createMenu(
        frameLayer, this, "", "", items,
        [this, name, upload](engine::Ref* sender) {
            // The menu goes before the input dialog opens, since closeTopmost called later would
            // meet the new dialog on top. A sender that is no menu item ends with the menu closed
            // and nothing else opened.
            KDDialogBox::closeTopmost();
            if (dynamic_cast<engine::MenuItem*>(sender) == nullptr) return;
            const bool shown =
                upload ? showInputDialog(translate("Upload"), translate("Scan or input passcode to upload this user."), "", "",
                                         [this, name](const std::string& passcode) { startUpload(name, passcode); },
                                         PASSCODE_MAX_LENGTH)
                       : showInputDialog(translate("Download"), translate("Scan or input passcode to download a user."), "",
                                         "", [this](const std::string& passcode) { startDownload(passcode); },
                                         PASSCODE_MAX_LENGTH);
            // The name and the scan button belong to the box of the dialog just opened, so nothing
            // is added when the dialog was not shown.
            if (!shown || inputBox == nullptr) return;
            inputBox->setName("passcode");
            addScanButton(inputBox);
        },
        1, engine::Size(400, 0));
}

void WelcomeExistingPlayerScene::addScanButton(KDInputBox* box) {
    KDScanButton::addBeside(box, "scanPasscode", this, this);
}

void WelcomeExistingPlayerScene::onBarcode(const std::string& code) {
    hideBusy();
    // A scan only fills the box; the passcode still has to be confirmed in the dialog, and so
    // takes the same way as a typed one. An empty code leaves the text already there, and the box
    // may be gone by the time a code arrives.
    if (inputBox != nullptr && !code.empty()) inputBox->setText(code.substr(0, PASSCODE_MAX_LENGTH));
}

// ---- Upload ----

void WelcomeExistingPlayerScene::startUpload(const std::string& name, const std::string& passcode) {
    // Without a passcode the backup could never be fetched again.
    if (passcode.empty()) {
        KDLog("upload: no passcode");
        return;
    }
    // The indicator stays up through the packing and the requests until showTransferResult hides
    // it. When it cannot be shown, no transfer starts.
    if (!showBusy(translate("Uploading"))) return;
    // Saved before the worker starts, so that packing comes after the latest settings are written.
    // A name without a user object skips only this step.
    if (KDUser* user = KDSession::get().getUser(name)) user->saveSettings();
    // The thread keeps its own copies of both strings, so the references exportUserThread takes
    // outlive this call. The held reference keeps the scene alive while the worker packs.
    std::thread(exportUserThread, engine::holdRef(this), name, passcode).detach();
}

void WelcomeExistingPlayerScene::exportUserThread(std::shared_ptr<WelcomeExistingPlayerScene> scene,
                                                  const std::string& name, const std::string& passcode) {
    // The flag is the same setting that adds the "presign" part to the request. In that mode
    // uploadUserThread writes the archive again later, with false.
    const std::string archive = writeUserArchive(name, Settings::getInstance()->presignedPost);
    // The worker hands its reference over instead of copying it, so the scene is let go on the
    // main thread, after the request has been made there.
    engine::Director::performInMainThread([scene = std::move(scene), name, passcode, archive]() mutable {
        scene->requestUserBackup(name, passcode, archive);
        scene.reset();
    });
}

void WelcomeExistingPlayerScene::requestUserBackup(const std::string& name, const std::string& passcode,
                                                   const std::string& archivePath) {
    if (archivePath.empty()) {
        showTransferResult(translate("Upload"), translate("Upload: failed"), false);
        return;
    }
    Settings* settings = Settings::getInstance();
    // The backup travels without the signed-in user's API token.
    KDHttpClient* client = KDHttpClient::getInstance();
    client->setAppAndServer(settings->appId, settings->apiBaseUrl);
    KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::POST, settings->apiBaseUrl + "/api/v1/users/backup");
    request->addPart({KDHttpPart::FILE, "file", archivePath});
    // The passcode is what the backup is found by later: startDownload puts the same text into the
    // path of its lookup.
    request->addPart({KDHttpPart::TEXT, "token", passcode});
    if (settings->presignedPost) request->addPart({KDHttpPart::TEXT, "presign", "1"});
    if (KDUser* user = KDSession::get().getUser(name)) request->setUserObject(user);
    // The reply has no other record of the user: onHttpResponse takes the name from here when a
    // second step must pack the folder again.
    request->userString = name;
    // Both upload steps are POST requests; the tag lets only the reply to this one start the
    // presigned step.
    request->tag = BACKUP_REQUEST;
    client->send(request, this);
}

// The second step of a presigned upload, started by the reply to requestUserBackup. The form
// travels as text and is parsed again on the main thread.
void WelcomeExistingPlayerScene::uploadUserThread(std::shared_ptr<WelcomeExistingPlayerScene> scene,
                                                  const std::string& name, const std::string& presignedPost) {
    const std::string archive = writeUserArchive(name, false);
    engine::Director::performInMainThread([scene = std::move(scene), presignedPost, archive]() mutable {
        // An empty archive path never reaches uploadPresignedArchive. False means that no request
        // went out, so the failure is shown here; after true the result is left to onHttpResponse.
        if (archive.empty() || !scene->uploadPresignedArchive(presignedPost, archive)) {
            scene->showTransferResult(translate("Upload"), translate("Upload: failed"), false);
        }
        scene.reset();
    });
}

bool WelcomeExistingPlayerScene::uploadPresignedArchive(const std::string& presignedPost, const std::string& archivePath) {
    // With exceptions switched off, malformed text gives a discarded value, which the is_object()
    // test below turns into a plain false.
    const nlohmann::json post = nlohmann::json::parse(presignedPost, nullptr, false);
    if (!post.is_object() || !post.contains("url") || !post["url"].is_string() || !post.contains("fields") ||
        !post["fields"].is_object()) {
        return false;
    }
    const std::string url = post["url"].get<std::string>();
    if (!KDHttpClient::isSecureUrl(url)) {
        KDLog("upload: refused a storage address that is not https");
        return false;
    }
    std::map<std::string, std::string> fields;   // in ascending byte order of the names
    for (auto it = post["fields"].begin(); it != post["fields"].end(); ++it) {
        // One field that is not a string refuses the whole form, before any request exists.
        if (!it.value().is_string()) return false;
        fields[it.key()] = it.value().get<std::string>();
    }
    KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::POST, url);
    // The file goes last: storage services that take presigned forms commonly ignore fields that
    // follow it, and would then miss the signature or the key.
    for (const auto& field : fields) request->addPart({KDHttpPart::TEXT, field.first, field.second});
    request->addPart({KDHttpPart::FILE, "file", archivePath});
    // A storage host the server named gets none of the API's headers.
    request->withDefaultHeaders = false;
    request->tag = PRESIGNED_UPLOAD;
    KDHttpClient::getInstance()->send(request, this);
    return true;
}

// ---- Download ----

void WelcomeExistingPlayerScene::startDownload(const std::string& passcode) {
    if (passcode.empty()) return;
    if (!showBusy(translate("Downloading"))) return;
    const std::string base = Settings::getInstance()->apiBaseUrl + "/api/v1/users/backup/";
    // Encoded as one path segment, so that a "/" or "?" in the passcode does not change which
    // address is asked.
    KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::GET, base + urlEncodePathSegment(passcode));
    request->loggedUrl = base + "(passcode)";
    // The lookup's answer is a small JSON object held in memory, hence the limit. The archive
    // itself goes to a file in a request of its own.
    request->maxBodyBytes = KDHttpRequest::kMaxJsonBodyBytes;
    request->tag = PASSCODE_LOOKUP;
    KDHttpClient::getInstance()->send(request, this);
}

// True means only that the request was sent; onHttpResponse installs the archive later. False
// means nothing was sent, and the caller reports the failure.
bool WelcomeExistingPlayerScene::downloadUserArchive(const std::string& nickname, const std::string& url) {
    if (!KDHttpClient::isSecureUrl(url)) {
        KDLog("download: refused an archive address that is not https");
        return false;
    }
    const std::string caches = PlatformFunctions::cachesDirectory();
    if (caches.empty()) return false;
    // Our own name: the server's address never chooses where the body lands.
    const std::string path = caches + DOWNLOAD_FILE_NAME;
    // A file left by an earlier download must not be taken for the result of this one.
    KDFileUtils::removePath(path);
    KDHttpRequest* request = KDHttpRequest::create(KDHttpRequest::GET, url);
    request->userString = nickname;
    request->setDownloadPath(path);
    request->tag = ARCHIVE_DOWNLOAD;
    // A storage address may carry a signature in its query, which the log never shows.
    KDHttpClient::getInstance()->send(request, this);
    return true;
}

// ---- Replies and the result ----

void WelcomeExistingPlayerScene::onHttpResponse(KDHttpResponse* response) {
    if (response == nullptr || response->request == nullptr) return;
    KDHttpRequest* request = response->request;
    const int status = response->status;
    const nlohmann::json body = objectOf(response);
    // The method separates the directions: both upload steps are POST, the passcode lookup and the
    // archive download are GET.
    if (request->method == KDHttpRequest::POST) {
        if (request->tag == BACKUP_REQUEST && body.contains("presigned_post") && body["presigned_post"].is_object()) {
            const nlohmann::json& post = body["presigned_post"];
            if (post.contains("url") && post["url"].is_string() && post.contains("fields") && post["fields"].is_object()) {
                // No result is shown yet, so the busy indicator stays up for the second step.
                std::thread(uploadUserThread, engine::holdRef(this), request->userString, post.dump()).detach();
            } else {
                showTransferResult(translate("Upload"), translate("Upload: failed"), false);
            }
            return;
        }
        // Reached by the reply to a direct upload and by the storage host's reply to a presigned
        // one. A body that is not a JSON object adds no error text, and the status alone decides:
        // 204 reads as done, 403 as failed.
        std::string message = translate(isGoodStatus(status) ? "Upload: done" : "Upload: failed");
        const std::string error = errorTextOf(body);
        if (!error.empty()) message += "\n" + error;
        showTransferResult(translate("Upload"), message, false);
        return;
    }
    bool ok = isGoodStatus(status);
    std::string nickname;
    if (request->tag == PASSCODE_LOOKUP && body.contains("url") && body["url"].is_string() && body.contains("nickname") &&
        body["nickname"].is_string()) {
        std::string url = body["url"].get<std::string>();
        // An address on the API server may come as a bare path: "/files/a" becomes apiBaseUrl +
        // "/files/a" before the https test in downloadUserArchive.
        if (!url.empty() && url[0] == '/') url = Settings::getInstance()->apiBaseUrl + url;
        // When the archive request is on its way its own reply brings the result. Otherwise a
        // lookup answered with 200 still ends as a failed download.
        if (ok && downloadUserArchive(body["nickname"].get<std::string>(), url)) return;
        ok = false;
    } else if (request->tag == ARCHIVE_DOWNLOAD) {
        nickname = request->userString;
        // Only a complete, successful download is in the file; nothing else is installed.
        std::string installed;
        // A bad status skips the installation, but the downloaded file is removed in either case.
        ok = ok && installUserArchive(nickname, request->downloadPath, &installed);
        KDFileUtils::removePath(request->downloadPath);
    }
    std::string message;
    if (ok) {
        message = translate("Download: done");
        if (!nickname.empty()) message += "\n" + nickname;
    } else {
        message = translate("Download: failed");
        const std::string error = errorTextOf(body);
        if (!error.empty()) message += "\n" + error;
    }
    // Only a download reported as done asks for a reload on closing, to bring the new user into
    // the list; uploads pass false.
    showTransferResult(translate("Download"), message, ok);
}

void WelcomeExistingPlayerScene::showTransferResult(const std::string& title, const std::string& message,
                                                    bool reloadOnClose) {
    hideBusy();
    showDialog(
        title, message,
        [this, reloadOnClose](int) {
            closeDialog();
            if (!reloadOnClose) return;
            // The reload replaces the scene whose dialog is still running this callback, so it
            // waits for a later main-thread step. The extra reference keeps the scene alive until
            // then, and a scene that has left the screen is not reloaded.
            retain();
            engine::Director::performInMainThread([this] {
                if (isRunning()) reloadScene();
                release();
            });
        },
        {"OK"});
}
