/*
 * Runs the slow operations a script can start, such as camera, pickers, barcode, movies, stage
 * pictures, product requests and board builds, and hands back their answers. A start method claims
 * a slot with the caller's completion and launches the work; a device, engine or HTTP callback
 * later empties that slot and calls the completion. Work queued on the scene or the scheduler
 * carries a life token, so it does nothing once the helper is gone. stopDeviceOperations answers
 * whatever is still open, after which late callbacks find their slots empty. The factories at the
 * end build the completions that store a result, resume a waiting script or show it an alert.
 */
#include "runtime/KDProgramHelper.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "engine/2d/RenderTexture.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/Sequence.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/AffineTransform.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/events/Acceleration.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerAcceleration.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Renderer.h"
#include "engine/textures/TextureCache.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "foundation/KDLog.h"
#include "foundation/KDPathUtils.h"
#include "foundation/KDUrl.h"
#include "foundation/KDVariable.h"
#include "foundation/Settings.h"
#include "model/KDStage.h"
#include "platform/KDMovieListeners.h"
#include "platform/PlatformFunctions.h"
#include "platform/recompressPng.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDProcessorStackState.h"
#include "services/KDHttpClient.h"
#include "services/KDHttpRequest.h"
#include "services/KDHttpResponse.h"
#include "services/KDProductDatabase.h"
#include "services/KDSession.h"
#include "services/KDUser.h"
#include "store/KDProjectTaskQueue.h"
#include "ui/KDBaseScene.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDSpriteUtils.h"


namespace {

// An opening at most this long after the last device answer counts as quick in runThrottled.
constexpr int64_t kQuickAnswerMilliseconds = 1000;
constexpr size_t kQuickOpeningsBeforeDelay = 4;
constexpr float kThrottleDelaySeconds = 5.0f;
constexpr int kCustomCameraPhoto = 7;
constexpr int kCustomCameraMovie = 8;
// Applies in finishImageSave when there is no current user to take a limit from.
constexpr int32_t kDefaultUploadLimitMegabytes = 20;

// Holds the helpers in order of construction without owning them. The constructor adds and the
// destructor removes, so the last entry is the newest helper still alive. Being a local static,
// the list is built on first use.
std::vector<KDProgramHelper*>& liveHelpers() {
    static std::vector<KDProgramHelper*> helpers;
    return helpers;
}

// The movie viewer's notices go through this one object that lives for the whole run: the movie
// listeners hear them first (they keep the editor's movie flags), then the current helper, if any.
class MovieRelay : public KDMovieDelegate {
public:
    void onMoviesFinished() override {
        KDMovieListeners::get().onMoviesFinished();
        if (KDProgramHelper* helper = KDProgramHelper::current()) helper->onMoviesFinished();
    }
    void onMovieStarted(const std::string& movieName) override {
        KDMovieListeners::get().onMovieStarted(movieName);
        if (KDProgramHelper* helper = KDProgramHelper::current()) helper->onMovieStarted(movieName);
    }
};

MovieRelay movieRelay;

int64_t wallClockMilliseconds() {
    struct timeval time {};
    gettimeofday(&time, nullptr);
    // Seconds are widened to 64 bits before the multiplication, which a 32-bit type could not
    // hold. For example, 12 s and 345678 µs give 12345.
    return static_cast<int64_t>(time.tv_sec) * 1000 + time.tv_usec / 1000;
}

bool isTextMember(const nlohmann::json& object, const char* key) {
    // The order of the tests matters: reading a key from a constant JSON object requires that the
    // key is there, so contains has to come first.
    return object.is_object() && object.contains(key) && object[key].is_string();
}

std::string withApiBase(const std::string& url) {
    // A path such as "/files/1" is relative to the server and gets the base address in front; an
    // empty or complete address is returned unchanged.
    if (!url.empty() && url[0] == '/') return Settings::getInstance()->apiBaseUrl + url;
    return url;
}

engine::Size viewFrameSize() {
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    // Without a view the picture sizes are still worked out, against a fixed 800 x 431 window.
    return view ? view->getFrameSize() : engine::Size(800.0f, 431.0f);
}

// A requested picture side: truncated, at least 1 (below 2 gives 1), at most the window's side.
int pictureSide(double requested, float limit) {
    // NaN is replaced first: it would slip past the comparison below, and converting it to int is
    // undefined. With a limit of 800, a request of 1.9 gives 1, 640.7 gives 640 and 5000 gives
    // 800.
    double side = std::isnan(requested) ? 0.0 : std::trunc(requested);
    if (side < 2.0) return 1;
    return static_cast<int>(std::min(side, static_cast<double>(limit)));
}

int64_t directorySize(const std::string& folder) {
    int64_t total = 0;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    for (const std::string& entry : PlatformFunctions::listDirectory(folder)) {
        long size = files->getFileSize(folder + "/" + entry);
        // Only positive sizes are added, so a negative size reported for an entry cannot lower the
        // total.
        if (size > 0) total += size;
    }
    return total;
}

}  // namespace

KDProgramHelper::KDProgramHelper() {
    const std::string caches = PlatformFunctions::cachesDirectory();
    downloadDirectory = caches + "/download/";
    productDirectory = caches + "/product/";
    liveHelpers().push_back(this);
}

KDProgramHelper::~KDProgramHelper() {
    auto& helpers = liveHelpers();
    // From here current() returns the next newest helper, or nullptr if this was the last one.
    helpers.erase(std::remove(helpers.begin(), helpers.end(), this), helpers.end());
    if (accelerometerListener) {
        engine::Director::getInstance()->getEventDispatcher()->removeEventListener(accelerometerListener);
        accelerometerListener->release();
        accelerometerListener = nullptr;
    }
    // Throttled openings run as actions on the scene, which can outlive the helper, so they are
    // stopped here by their tag.
    if (engine::Node* host = throttleHost()) host->stopAllActionsByTag(kThrottleActionTag);
    if (capturedImage) capturedImage->release();
}

KDProgramHelper* KDProgramHelper::current() {
    auto& helpers = liveHelpers();
    return helpers.empty() ? nullptr : helpers.back();
}

std::string KDProgramHelper::resultMessage(int32_t result) {
    // Indexed by the result code, so the texts must stay in the order of the Result values, with
    // SERVER_ERROR last. A code outside that range gives an empty text.
    static const char* const messages[] = {"OK",           "Canceled",        "Interrupted",  "Not signed in",
                                           "Invalid parameters", "Size too large.", "Server error"};
    if (result < 0 || result > SERVER_ERROR) return "";
    return translate(messages[result]);
}

// Retains the script once and releases it when the last copy of the hold goes. Completions are
// copied freely, and each copy shares that one retain, so the script object outlasts a pending
// request. A null script gives an empty hold, which the functions taking a hold ignore.
KDProgramHelper::ScriptHold KDProgramHelper::holdScript(KDProcessor* script) {
    if (!script) return nullptr;
    script->retain();
    return ScriptHold(script, [](KDProcessor* held) { held->release(); });
}

void KDProgramHelper::setProjectDirectory(const std::string& projectDirectory) {
    saveDataDirectory = projectDirectory + "/savedata/";
    buildDirectory = projectDirectory + "/build/";
    _projectDirectory = projectDirectory;
}

void KDProgramHelper::setClock(std::function<int64_t()> clock) { _clock = std::move(clock); }

// An empty clock function falls back to the wall clock, so setClock with an empty function
// restores it.
int64_t KDProgramHelper::now() const { return _clock ? _clock() : wallClockMilliseconds(); }

KDUser* KDProgramHelper::user() const { return KDSession::get().getCurrentUser(); }

bool KDProgramHelper::isSignedIn() const {
    KDUser* current = user();
    return current && current->signedIn;
}

// Slots --------------------------------------------------------------------------------------------

bool KDProgramHelper::claimSlot(Slot slot, const char* operation, TextCompletion completion) {
    // The board build is refused here because its completion takes JSON and is kept apart in
    // _buildCompletion; claimBuild is its way in.
    if (slot < 0 || slot >= SlotCount || slot == BoardBuildSlot) return false;
    if (_slots[slot]) {
        KDLog("KDProgramHelper::%s is busy", operation);
        return false;
    }
    // A non-empty entry is what marks the slot as taken, so a caller without a completion gets one
    // that does nothing instead of an empty function.
    _slots[slot] = completion ? std::move(completion) : [](Result, const std::string&) {};
    return true;
}

bool KDProgramHelper::claimSlot(Slot slot, const char* operation, Completion completion) {
    // The wrapper drops the payload so that both kinds of completion fit the same slot array. The
    // caller's completion is tested inside it, because the wrapper itself is never empty.
    return claimSlot(slot, operation, [completion](Result result, const std::string&) {
        if (completion) completion(result);
    });
}

bool KDProgramHelper::claimBuild(JsonCompletion completion) {
    if (_buildCompletion) {
        KDLog("KDProgramHelper::buildStuduinoMini is busy");
        return false;
    }
    // As with the slots, a non-empty function marks the build as running, so a missing completion
    // is replaced by one that does nothing.
    _buildCompletion = completion ? std::move(completion) : [](Result, const nlohmann::json&) {};
    return true;
}

bool KDProgramHelper::isSlotFull(Slot slot) const {
    if (slot == BoardBuildSlot) return static_cast<bool>(_buildCompletion);
    return slot >= 0 && slot < SlotCount && static_cast<bool>(_slots[slot]);
}

// Answers the request in a slot at most once. An empty slot ignores the call, which lets callers
// such as onCameraImage and stopDeviceOperations complete several slots without asking which of
// them is open.
void KDProgramHelper::completeSlot(Slot slot, Result result, const std::string& payload) {
    if (slot == BoardBuildSlot) {
        finishBuild(result, payload);
        return;
    }
    if (slot < 0 || slot >= SlotCount || !_slots[slot]) return;
    // Emptied before the call: the completion may start the next request of the same slot.
    TextCompletion completion = std::move(_slots[slot]);
    // A moved-from std::function may still hold something, so the slot is emptied explicitly;
    // otherwise it could go on looking taken.
    _slots[slot] = nullptr;
    completion(result, payload);
}

void KDProgramHelper::completeFindProduct(Result result, const std::string& jsonText) {
    completeSlot(FindProductSlot, result, jsonText);
}

void KDProgramHelper::completeRegisterProduct(Result result) { completeSlot(RegisterProductSlot, result); }

void KDProgramHelper::completeCaptureMovie(Result result, const std::string& path) {
    // A photo or picked picture also passes through here by way of onCameraImage. Leaving early
    // keeps those answers from resuming music and effects that no movie capture had paused.
    if (!_slots[CaptureMovieSlot]) return;
    completeSlot(CaptureMovieSlot, result, path);
    engine::audio::SimpleAudioEngine* audio = engine::audio::SimpleAudioEngine::getInstance();
    audio->resumeBackgroundMusic();
    audio->resumeAllEffects();
}

void KDProgramHelper::finishBuild(Result result, const std::string& reply) {
    if (!_buildCompletion) return;
    JsonCompletion completion = std::move(_buildCompletion);
    // Emptied before the completion is called, so that the completion can claim the next build.
    _buildCompletion = nullptr;
    if (result != OK) {
        // A build that failed or was interrupted answers a null JSON value and writes no files.
        completion(result, nlohmann::json());
        return;
    }
    nlohmann::json value = parseJson(reply);
    stringifyJsonScalars(value);
    if (value.is_object()) {
        if (isTextMember(value, "hex")) {
            const std::string hexPath = buildDirectory + "/project.hex";
            PlatformFunctions::writeString(hexPath, value["hex"].get<std::string>());
            // The texts stay in the reply and are also written to the build folder; "hex_path" is
            // added so that the completion can find the written hex file.
            value["hex_path"] = hexPath;
        }
        if (isTextMember(value, "stderr")) {
            PlatformFunctions::writeString(buildDirectory + "/stderr.txt", value["stderr"].get<std::string>());
        }
        if (isTextMember(value, "code")) {
            PlatformFunctions::writeString(buildDirectory + "/code.txt", value["code"].get<std::string>());
        }
    }
    completion(OK, value);
}

void KDProgramHelper::dispatchJsonReply(int32_t tag, Result result, const std::string& text) {
    if (tag == kTagAttachmentList) {
        // The answer is the address of the first list element that has a text "url"; later ones
        // are ignored. If the reply is no list, or no element qualifies, the address stays empty.
        std::string url;
        nlohmann::json list = parseJson(text);
        if (list.is_array()) {
            for (const nlohmann::json& element : list) {
                if (isTextMember(element, "url")) {
                    url = withApiBase(element["url"].get<std::string>());
                    break;
                }
            }
        }
        completeSlot(DownloadSlot, result, url);
    } else if (tag == kTagFindProduct || tag == kTagRegisterProduct) {
        completeRegisterProduct(result);
        completeFindProduct(result, text);
    } else if (tag == kTagBoardBuild) {
        finishBuild(result, text);
    }
}

void KDProgramHelper::sendRequest(KDHttpRequest* request, bool pending) {
    if (!request) return;
    // Only requests sent as pending are recorded; onHttpResponse takes them out again when their
    // reply arrives.
    if (pending) pendingRequests.insert(request);
    KDHttpClient::getInstance()->send(request, this);
}

// Replies ------------------------------------------------------------------------------------------

void KDProgramHelper::onHttpResponse(KDHttpResponse* response) {
    if (!response || !response->request) return;
    KDHttpRequest* request = response->request;
    KDLog("HttpResponse: statusCode=%d waitingCount=%d", response->status, static_cast<int>(pendingRequests.size()));
    // Erasing a request that was not sent as pending changes nothing, so replies need no test
    // here.
    pendingRequests.erase(request);
    // A status of 0 or below counts as a failure just like 300 and above; 200 and 204 both pass.
    const bool ok = response->status >= 1 && response->status <= 299;

    // Requests without a download path belong to the upload. Its first step reads the reply body
    // in finishUploadStep; its second is recognised by the tag, and by then userString holds the
    // address to answer with, not the local file.
    if (request->downloadPath.empty()) {
        if (request->tag == kTagPresignedUpload) {
            completeSlot(UploadSlot, ok ? OK : SERVER_ERROR, request->userString);
        } else if (!ok) {
            completeSlot(UploadSlot, SERVER_ERROR);
        } else {
            finishUploadStep(request, response->getBodyString());
        }
        return;
    }

    // A reply is routed by the request it answers: a downloaded file may have any name, ".json" too.
    const std::string& path = request->downloadPath;
    const bool jsonReply = request->tag == kTagAttachmentList || request->tag == kTagFindProduct ||
                           request->tag == kTagRegisterProduct || request->tag == kTagBoardBuild;
    if (ok) {
        KDLog("HttpResponse: path=%s ext=%s", path.c_str(), fileExtensionOf(path).c_str());
        if (jsonReply) {
            std::string text;
            if (!KDFileUtils::readFile(path, text)) text.clear();
            dispatchJsonReply(request->tag, OK, text);
        } else if (request->tag == kTagDownloadFile) {
            // The texture cache is keyed by path, so without this a picture downloaded again to
            // the same path could still be shown from its old texture.
            engine::TextureCache::getInstance()->removeTextureForKey(path);
            completeSlot(DownloadFileSlot, OK, path);
        }
    } else if (jsonReply) {
        // A failure takes the same route as a success, with an empty text, so that the slot
        // belonging to the tag is still answered and freed.
        dispatchJsonReply(request->tag, SERVER_ERROR, "");
    } else if (request->tag == kTagDownloadFile) {
        completeSlot(DownloadFileSlot, SERVER_ERROR);
    }
}

void KDProgramHelper::finishUploadStep(KDHttpRequest* request, const std::string& body) {
    nlohmann::json reply = parseJson(body);
    std::string url = isTextMember(reply, "url") ? withApiBase(reply["url"].get<std::string>()) : "";
    // Without a presigned form there is no second step: the upload counts as finished and the
    // server's own address is the answer.
    if (!(reply.is_object() && reply.contains("presigned_post") && reply["presigned_post"].is_object())) {
        completeSlot(UploadSlot, OK, url);
        return;
    }
    // The second step: the file itself goes to the storage the server named.
    const nlohmann::json& post = reply["presigned_post"];
    // In the first step userString holds the path of the file to send. The request created below
    // uses the same member for the final address, so the two must not be mixed up.
    const std::string localFile = request->userString;
    if (!KDFileUtils::isFileExist(localFile)) {
        KDLog("File not found: %s", localFile.c_str());
        completeSlot(UploadSlot, INVALID_PARAMETERS);
        return;
    }
    if (!isTextMember(post, "url") || !post.contains("fields") || !post["fields"].is_object()) {
        KDLog("Not presigned");
        completeSlot(UploadSlot, SERVER_ERROR);
        return;
    }
    const std::string target = post["url"].get<std::string>();
    KDHttpRequest* upload = KDHttpRequest::create(KDHttpRequest::POST, target);
    if (!upload) {
        KDLog("Failed to create request: %s", target.c_str());
        completeSlot(UploadSlot, INVALID_PARAMETERS);
        return;
    }
    // The server's form fields go in ahead of the file part, since storage services that take such
    // forms commonly disregard fields after the file. Fields that are not text are skipped.
    for (const auto& field : post["fields"].items()) {
        if (field.value().is_string()) upload->addPart({KDHttpPart::TEXT, field.key(), field.value().get<std::string>()});
    }
    upload->addPart({KDHttpPart::FILE, "file", localFile});
    // The tag and userString bring the reply back to UploadSlot: onHttpResponse answers with this
    // address once the storage has accepted the file.
    upload->tag = kTagPresignedUpload;
    upload->userString = url;
    sendRequest(upload, false);
}

// Device answers ------------------------------------------------------------------------------------

void KDProgramHelper::noteDeviceAnswer(const char* tag, const std::string& path) {
    // runThrottled measures from this moment how soon the next opening follows.
    lastAnswerTime = now();
    KDLog("@@@ %s(%s)", tag, path.c_str());
    if (!path.empty()) {
        // A new recording may reuse the path of an earlier one, so the texture cached for that
        // path has to go.
        engine::TextureCache::getInstance()->removeTextureForKey(path);
        // Remembered so that confinedMovie lets a script play this file even if it lies outside
        // the project folder.
        _answeredMedia.insert(path);
    }
}

void KDProgramHelper::onBarcode(const std::string& code) {
    lastAnswerTime = now();
    completeSlot(BarcodeSlot, code.empty() ? CANCELED : OK, code);
}

void KDProgramHelper::onCameraImage(const std::string& answer, bool) {
    noteDeviceAnswer("KDProgramHelper::onCameraImage", answer);
    // A camera program that ended without a picture answers the path of the missing file: a cancel.
    const std::string path = KDFileUtils::isFileExist(answer) ? answer : "";
    const Result result = path.empty() ? CANCELED : OK;
    // Photo, movie and picture picking can all end in this callback, which does not say which of
    // them was meant. Each slot gets the same answer, and those that are empty ignore it.
    completeSlot(CapturePhotoSlot, result, path);
    completeCaptureMovie(result, path);
    completeSlot(PickSlot, result, path);
}

void KDProgramHelper::onPickFile(const std::string& path) {
    noteDeviceAnswer("KDProgramHelper::onPickFile", path);
    completeSlot(PickSlot, path.empty() ? CANCELED : OK, path);
}

void KDProgramHelper::onMoviesFinished() {
    moviePlaying = false;
    // The flag changes at once, but the answer is handed to the scheduler. The helper may be
    // destroyed before that runs, so the token is tested before the members are touched.
    std::weak_ptr<void> alive = lifeToken();
    engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([this, alive] {
        if (!alive.expired()) completeSlot(PlayMoviesSlot, OK);
    });
}

void KDProgramHelper::onMovieStarted(const std::string&) {
    moviePlaying = true;
    moviePlayed = true;
}

// Throttle -----------------------------------------------------------------------------------------

engine::Node* KDProgramHelper::throttleHost() const {
    // The program's own screen is preferred; otherwise the engine's running scene carries the
    // action, and that may be null.
    if (KDBaseScene* screen = KDBaseScene::getRunningScene()) return screen;
    return engine::Director::getInstance()->getRunningScene();
}

void KDProgramHelper::runThrottled(const std::function<void()>& start) {
    // Slows down a script that keeps reopening device screens right after each answer. With gaps
    // of 300, 200, 500 and 100 ms the four openings start without delay and fill the list; a fifth
    // quick one clears the list and waits five seconds. A gap of exactly 1000 ms is still quick,
    // while 1001 ms clears the count.
    const int64_t delta = now() - lastAnswerTime;
    float delay = 0.0f;
    if (delta <= kQuickAnswerMilliseconds) {
        if (quickIntervals.size() >= kQuickOpeningsBeforeDelay) {
            quickIntervals.clear();
            delay = kThrottleDelaySeconds;
        } else {
            quickIntervals.push_back(delta);
        }
    } else {
        quickIntervals.clear();
    }
    engine::Node* host = throttleHost();
    if (!host) return;
    std::weak_ptr<void> alive = lifeToken();
    auto opening = engine::Sequence::create(engine::DelayTime::create(delay), engine::CallFunc::create([alive, start] {
        if (!alive.expired()) start();
    }));
    // The tag lets stopDeviceOperations and the destructor cancel an opening that is still
    // waiting.
    opening->setTag(kThrottleActionTag);
    host->runAction(opening);
}

// Finds the saved files with this name, in the order of the extension list, so .mp4 comes before
// .png. The empty extension covers a name that already ends in its own. The name passes through
// makeSafeFileName as in saveImage, so both arrive at the same file.
std::vector<std::string> KDProgramHelper::savedMediaFiles(const std::string& name) const {
    static const char* const extensions[] = {".mp4", ".MOV", ".mov", ".png", ".jpg", ".jpeg", ""};
    std::vector<std::string> found;
    const std::string stem = saveDataDirectory + "/" + makeSafeFileName(name);
    for (const char* extension : extensions) {
        if (KDFileUtils::isFileExist(stem + extension)) found.push_back(stem + extension);
    }
    return found;
}

// Stage images --------------------------------------------------------------------------------------

void KDProgramHelper::captureImage(Completion completion) {
    KDLog("@@@ %s", "KDProgramHelper::captureImage");
    if (!claimSlot(CaptureImageSlot, "captureImage", std::move(completion))) return;
    KDBaseScene* scene = KDBaseScene::getRunningScene();
    // A scene whose captureCallback is set is already taking a picture, so this request is
    // cancelled. The slot was claimed first, which means the answer has to go through
    // completeSlot.
    if (!scene || scene->captureCallback) {
        completeSlot(CaptureImageSlot, CANCELED);
        return;
    }
    // Remembered so that the callback shows the buttons again only if they were hidden here.
    const bool hasSideButtons = scene->scrapButton || scene->buildButton;
    if (hasSideButtons) scene->setScrapAndBuildButtonsVisible(false);
    if (currentStage) currentStage->setClippingEnabled(false);
    std::weak_ptr<void> alive = lifeToken();
    scene->captureScene([this, alive, scene, hasSideButtons](engine::RenderTexture* texture) {
        if (hasSideButtons) scene->setScrapAndBuildButtonsVisible(true);
        if (currentStage) currentStage->setClippingEnabled(true);
        if (alive.expired()) return;
        if (capturedImage) capturedImage->release();
        capturedImage = texture;
        // writeImage and saveImage use the texture after this callback has ended, so the helper
        // keeps its own retain until the next capture or the destructor.
        if (capturedImage) capturedImage->retain();
        completeSlot(CaptureImageSlot, OK);
        KDLog("captured w=%.0f", texture && texture->getSprite() ? texture->getSprite()->getContentSize().width : 0.0f);
    });
}

void KDProgramHelper::writeImage(const std::string& text) {
    KDLog("@@@ %s(%s)", "KDProgramHelper::writeImage", text.c_str());
    if (!capturedImage) {
        KDLog("no image");
        return;
    }
    engine::Label* label = createSizedLabel(text, 80, engine::Size(800.0f, 431.0f), engine::TextHAlignment::CENTER,
                                            engine::TextVAlignment::CENTER);
    if (!label) return;
    // Without a sprite the size falls back to that of an empty Size, and the label is centred on
    // that.
    const engine::Size size = capturedImage->getSprite() ? capturedImage->getSprite()->getContentSize() : engine::Size();
    label->setPosition(engine::Vec2(size.width / 2, size.height / 2));
    label->setColor(engine::Color3B(255, 0, 0));
    // The label belongs to no scene, so it is drawn by hand. What is visited between begin and end
    // lands in the captured texture, and a later saveImage therefore includes the text.
    capturedImage->begin();
    label->visit(engine::Renderer::getCurrent(), engine::AffineTransform::IDENTITY, 0);
    capturedImage->end();
}

void KDProgramHelper::saveImage(const std::string& name, Completion completion) {
    KDLog("@@@ %s(%s)", "KDProgramHelper::saveImage", name.c_str());
    if (!capturedImage) {
        KDLog("no image");
        return;
    }
    if (!claimSlot(SaveImageSlot, "saveImage", std::move(completion))) return;
    // Each save gets its own number. A later save or a stop raises the counter, so callbacks of
    // the earlier save no longer match and leave the slot alone.
    const uint64_t ticket = ++imageSaveTicket;
    // The file of this save is not written yet, so a stop from now on has to report it as
    // interrupted.
    reencodingTicket = 0;
    KDFileUtils::createDirectory(saveDataDirectory);
    const std::string path = saveDataDirectory + "/" + makeSafeFileName(name) + ".png";
    // The file is about to be overwritten, and its cached texture would go on showing the earlier
    // picture.
    if (KDFileUtils::isFileExist(path)) engine::TextureCache::getInstance()->removeTextureForKey(path);
    std::weak_ptr<void> alive = lifeToken();
    bool started = capturedImage->saveToFile(path, engine::Image::Format::PNG, true,
                                             [this, alive, path, ticket](engine::RenderTexture*, const std::string&) {
                                                 if (!alive.expired()) onImageSaved(path, ticket);
                                             });
    // If the save could not be started, the slot is answered here so that it does not stay taken.
    if (!started) completeSlot(SaveImageSlot, INVALID_PARAMETERS);
}

void KDProgramHelper::onImageSaved(const std::string& path, uint64_t ticket) {
    // A save that a stop interrupted, or that a later save has replaced, answers nothing any more.
    const bool current = ticket == imageSaveTicket;
    // The engine calls back also when the file could not be written.
    if (!KDFileUtils::isFileExist(path)) {
        if (current) completeSlot(SaveImageSlot, INVALID_PARAMETERS);
        return;
    }
    // Choosing the palette of a whole stage takes long: it runs on the store's worker (behind any task on
    // the project's folders), so that the window keeps answering, a stop press included, meanwhile.
    if (current) reencodingTicket = ticket;
    std::weak_ptr<void> alive = lifeToken();
    // The worker touches only the path. The helper's members are used after the return to the main
    // thread, and only if the token shows it is still alive.
    const bool posted = KDProjectTaskQueue::shared().post([this, alive, path, ticket] {
        recompressPng(path);
        engine::Director::performInMainThread([this, alive, path, ticket] {
            if (!alive.expired()) finishImageSave(path, ticket);
        });
    });
    // If the queue does not accept the task, the same two steps run here, in the same order, while
    // the caller waits.
    if (posted) return;
    recompressPng(path);
    finishImageSave(path, ticket);
}

void KDProgramHelper::finishImageSave(const std::string& path, uint64_t ticket) {
    const bool current = ticket == imageSaveTicket;
    if (current) reencodingTicket = 0;
    KDUser* owner = user();
    // The limit is widened to 64 bits before multiplying, since 2048 MB would already overflow 32
    // bits. The default of 20 MB gives 20971520 bytes.
    const int64_t limit = static_cast<int64_t>(owner ? owner->maxUploadMbytes : kDefaultUploadLimitMegabytes) *
                          1048576;
    // Measured after recompression, so the new picture counts with its final size. If the folder
    // is over the limit, the new file is removed and the older ones stay. This holds for an
    // interrupted or replaced save too; only the answer is left out then.
    if (directorySize(saveDataDirectory) > limit) {
        KDFileUtils::removePath(path);
        if (current) completeSlot(SaveImageSlot, SIZE_TOO_LARGE);
        return;
    }
    if (current) completeSlot(SaveImageSlot, OK);
    KDLog("saved %s", path.c_str());
}

// Camera, pickers, barcode, movies ------------------------------------------------------------------

void KDProgramHelper::openPicture(Slot slot, const char* operation, int source, double width, double height,
                                  TextCompletion completion) {
    if (!claimSlot(slot, operation, std::move(completion))) return;
    const engine::Size frame = viewFrameSize();
    const int w = pictureSide(width, frame.width);
    const int h = pictureSide(height, frame.height);
    // The start may run seconds later. Capturing the helper directly is acceptable because
    // runThrottled tests the life token before it calls the function.
    runThrottled([this, source, w, h] { startCamera(source, w, h); });
}

void KDProgramHelper::startCamera(int source, int width, int height) {
    // The customized camera is not available here: its request is answered at once as cancelled.
    if (source == kCustomCameraPhoto || source == kCustomCameraMovie) {
        onCameraImage("", false);
        return;
    }
    PlatformFunctions::pickImage(this, source, width, height);
}

void KDProgramHelper::capturePhoto(double width, double height, TextCompletion completion) {
    KDUser* current = user();
    // Without a current user the platform's camera is used.
    const int source = current && current->useCustomizedCamera ? kCustomCameraPhoto : PlatformFunctions::kSourceCamera;
    openPicture(CapturePhotoSlot, "capturePhoto", source, width, height, std::move(completion));
}

// Shares PickSlot with pickMovie, so only one of the two pickers can be open at a time.
void KDProgramHelper::pickImage(double width, double height, TextCompletion completion) {
    openPicture(PickSlot, "pickImage", PlatformFunctions::kSourcePictureFile, width, height, std::move(completion));
}

void KDProgramHelper::captureMovie(TextCompletion completion) {
    if (!claimSlot(CaptureMovieSlot, "captureMovie", std::move(completion))) return;
    KDUser* current = user();
    const int source = current && current->useCustomizedCamera ? kCustomCameraMovie : PlatformFunctions::kSourceMovieFile;
    const engine::Size frame = viewFrameSize();
    // Each side is capped on its own: a window of 800 x 431 gives 320 x 320, and one of 300 x 500
    // gives 300 x 320.
    const int w = static_cast<int>(std::min(frame.width, 320.0f));
    const int h = static_cast<int>(std::min(frame.height, 320.0f));
    runThrottled([this, source, w, h] {
        // Sound is paused only when the camera really opens, not during a throttle delay.
        // completeCaptureMovie resumes it with the answer, a cancel or a stop included.
        engine::audio::SimpleAudioEngine* audio = engine::audio::SimpleAudioEngine::getInstance();
        audio->pauseBackgroundMusic();
        audio->pauseAllEffects();
        startCamera(source, w, h);
    });
}

void KDProgramHelper::pickMovie(TextCompletion completion) {
    if (!claimSlot(PickSlot, "pickMovie", std::move(completion))) return;
    runThrottled([this] { PlatformFunctions::pickMedia(this, PlatformFunctions::kMediaMovie); });
}

void KDProgramHelper::scanBarcode(TextCompletion completion) {
    if (!claimSlot(BarcodeSlot, "scanBarcode", std::move(completion))) return;
    runThrottled([this] { PlatformFunctions::scanBarcode(this); });
}

// Decides which file a script may play. A path the device itself answered is accepted while the
// file exists; others must be resolved by confinedMediaFile against the project folder. An empty
// result means the movie is refused.
std::string KDProgramHelper::confinedMovie(const std::string& movie) const {
    if (_answeredMedia.count(movie) && KDFileUtils::isFileExist(movie)) return movie;
    std::vector<std::string> folders;
    if (!_projectDirectory.empty()) folders.push_back(_projectDirectory);
    return confinedMediaFile(movie, folders);
}

void KDProgramHelper::playMovies(const std::vector<std::string>& movies, Completion completion) {
    if (!claimSlot(PlayMoviesSlot, "playMovies", std::move(completion))) return;
    std::vector<std::string> allowed;
    for (const std::string& movie : movies) {
        const std::string file = confinedMovie(movie);
        if (file.empty()) {
            KDLog("KDProgramHelper::playMovies: not a movie of the project: %s", movie.c_str());
        } else {
            allowed.push_back(file);
        }
    }
    // Refused movies are left out and the rest still play. Only when none remains is the request
    // answered, as cancelled.
    if (allowed.empty()) {
        completeSlot(PlayMoviesSlot, CANCELED);
        return;
    }
    // The relay is passed instead of the helper because playback can go on after the helper is
    // gone; the relay then looks up whichever helper is current.
    PlatformFunctions::showHints(allowed, &movieRelay);
}

// Accelerometer and brightness -----------------------------------------------------------------------

void KDProgramHelper::startAccelerometer(float) {
    // One registration serves until the next stop, which clears the flag; a second start in
    // between changes nothing.
    if (accelerometerActive) {
        KDLog("Accelerometer is busy");
        return;
    }
    accelerometerActive = true;
    if (!accelerometerListener) {
        accelerometerListener = engine::EventListenerAcceleration::create([this](engine::Acceleration* sample, engine::Event*) {
            onAcceleration(static_cast<float>(sample->x), static_cast<float>(sample->y), static_cast<float>(sample->z));
        });
        // The retain keeps the listener alive when a stop takes it off the dispatcher, so the next
        // start can register the same object again. The destructor removes it before releasing it,
        // because its function uses the helper.
        accelerometerListener->retain();
    }
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(accelerometerListener, 1);
}

void KDProgramHelper::onAcceleration(float x, float y, float z) {
    const float sample[3] = {x, y, z};
    // A sample with all three values below -1000 is stored as it is, without smoothing, and leaves
    // the tilt angle and scalar unchanged.
    if (x < -1000.0f && y < -1000.0f && z < -1000.0f) {
        for (int i = 0; i < 3; ++i) acceleration[i] = sample[i];
        return;
    }
    for (int i = 0; i < 3; ++i) {
        // Smooths the reading by keeping nine tenths of the old value and adding a tenth of the
        // new one. Starting at 0, a steady 1.0 gives about 0.1, 0.19 and 0.271.
        acceleration[i] = static_cast<float>(static_cast<double>(acceleration[i]) * 0.8999999985098839 +
                                             static_cast<double>(sample[i] * 0.1f));
    }
    // The angle comes from the raw sample, not the smoothed one. atan2 yields -180 to 180 degrees,
    // and negative angles are moved up by a full turn: x = 0, y = -1 gives -90 and so 270.
    float angle = std::fmod(static_cast<float>(std::atan2(y, x) * 180.0 / M_PI), 360.0f);
    if (angle < 0.0f) angle += 360.0f;
    tiltAngle = angle;
    // The length of the sample in the x-y plane, without z: x = 0.6 and y = 0.8 give 1.
    tiltScalar = std::sqrt(x * x + y * y);
}

void KDProgramHelper::applyBrightness(float) {}

void KDProgramHelper::setProgramBrightness(float level) {
    if (!brightnessChanged) {
        // Asked only before the first change after a stop. Later on, the display would report a
        // level set by the program, and the user's own level could not be restored.
        PlatformFunctions::getDisplayBrightness([this](float start) { brightnessAtStart = start; });
    }
    brightnessChanged = true;
    // NaN is handled apart because clamp would let it through; otherwise 1.7 becomes 1 and -0.2
    // becomes 0.
    brightness = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f);
    PlatformFunctions::setDisplayBrightness(brightness);
}

// Ends whatever the program has running on the device or the server. Completing the slots answers
// each open request and frees it; replies that arrive later find the slot empty and are ignored.
void KDProgramHelper::stopDeviceOperations() {
    completeSlot(CaptureImageSlot, INTERRUPTED);
    // A picture already written is kept: only its palette is still being chosen, so the save has not failed.
    completeSlot(SaveImageSlot, reencodingTicket != 0 && reencodingTicket == imageSaveTicket ? OK : INTERRUPTED);
    // Raised only after the comparison above has used it. From here on, the callbacks of the
    // running save carry an outdated ticket and cannot answer a save started later.
    ++imageSaveTicket;
    reencodingTicket = 0;
    completeSlot(BarcodeSlot, INTERRUPTED);
    completeRegisterProduct(INTERRUPTED);
    completeFindProduct(INTERRUPTED, "");
    // If a movie capture was open, this also resumes the paused music and effects.
    completeCaptureMovie(INTERRUPTED, "");
    completeSlot(CapturePhotoSlot, INTERRUPTED);
    completeSlot(PickSlot, INTERRUPTED);
    completeSlot(UploadSlot, INTERRUPTED);
    completeSlot(DownloadSlot, INTERRUPTED);
    completeSlot(DownloadFileSlot, INTERRUPTED);
    completeSlot(PlayMoviesSlot, INTERRUPTED);
    finishBuild(INTERRUPTED, "");
    if (accelerometerListener) {
        engine::Director::getInstance()->getEventDispatcher()->removeEventListener(accelerometerListener);
    }
    for (float& component : acceleration) component = 0.0f;
    accelerometerActive = false;
    if (brightnessChanged) {
        // A level below 0 is not a usable brightness and is not put back.
        if (brightnessAtStart >= 0.0f) PlatformFunctions::setDisplayBrightness(brightnessAtStart);
        brightnessChanged = false;
    }
    // Without this, an opening still in its throttle delay would bring up the camera or a picker
    // after the stop.
    if (engine::Node* host = throttleHost()) host->stopAllActionsByTag(kThrottleActionTag);
}

// Products -----------------------------------------------------------------------------------------

void KDProgramHelper::findProductByBarcode(const std::string& barcode, TextCompletion completion) {
    if (!claimSlot(FindProductSlot, "findProductByBarcode", std::move(completion))) return;
    // A signed-in user's lookup goes to the server and is answered later by onHttpResponse.
    // Otherwise the local database answers before this method returns, so callers must be ready
    // for their completion to run inside the call.
    if (isSignedIn()) {
        sendProductRequest(KDHttpRequest::GET,
                           Settings::getInstance()->apiBaseUrl + "/api/v1/products/barcode?ean13=" + urlEncode(barcode),
                           kTagFindProduct, barcode, "");
        return;
    }
    KDUser* current = user();
    KDProductDatabase* products = current ? current->getProductDatabase() : nullptr;
    KDProductDatabase::Product product = products ? products->findProductByBarcode(barcode) : KDProductDatabase::Product();
    // A product whose barcode differs from the request counts as not found. The empty barcode is
    // refused separately, because it would match a product that has none.
    if (!products || product.barcode != barcode || barcode.empty()) {
        completeFindProduct(INVALID_PARAMETERS, "");
        return;
    }
    // The price is turned into text, so 120 is answered as "120".
    nlohmann::json found = {{"description", product.description},
                            {"name", product.name},
                            {"price", std::to_string(product.price)}};
    completeFindProduct(OK, serializeJson(found));
}

void KDProgramHelper::registerProductByBarcode(const std::string& barcode, const std::string& name, double price,
                                               const std::string& description, Completion completion) {
    if (!claimSlot(RegisterProductSlot, "registerProductByBarcode", std::move(completion))) return;
    // Checked ahead of both routes: JSON has no way to write NaN or infinity, and converting them
    // to a 32-bit integer is undefined.
    if (!std::isfinite(price)) {
        KDLog("KDProgramHelper::registerProductByBarcode: price is not a number");
        completeRegisterProduct(INVALID_PARAMETERS);
        return;
    }
    if (isSignedIn()) {
        // The server receives the price with its fraction; only the local database below stores
        // whole numbers.
        nlohmann::json body = {{"description", description}, {"ean13", barcode}, {"name", name}, {"price", price}};
        sendProductRequest(KDHttpRequest::POST, Settings::getInstance()->apiBaseUrl + "/api/v1/products/barcode",
                           kTagRegisterProduct, barcode, serializeJson(body));
        return;
    }
    KDUser* current = user();
    KDProductDatabase* products = current ? current->getProductDatabase() : nullptr;
    KDProductDatabase::Product product;
    product.barcode = barcode;
    product.name = name;
    const double truncated = std::trunc(price);
    // The limits are tested before the conversion, which is undefined outside the 32-bit range. So
    // 99.9 becomes 99, -1.5 becomes -1 and 3000000000 becomes 2147483647.
    product.price = truncated >= 2147483647.0 ? INT32_MAX : truncated <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(truncated);
    product.description = description;
    completeRegisterProduct(products && products->storeProduct(product) ? OK : INVALID_PARAMETERS);
}

void KDProgramHelper::sendProductRequest(int method, const std::string& url, int32_t tag, const std::string& barcode,
                                         const std::string& body) {
    KDHttpRequest* request = KDHttpRequest::create(static_cast<uint32_t>(method), url);
    if (!request) {
        KDLog("Failed to create request: %s", url.c_str());
        // No reply will come for a request that was not created, so the slot belonging to the tag
        // is answered here and does not stay taken.
        if (tag == kTagFindProduct) {
            completeFindProduct(INVALID_PARAMETERS, "");
        } else {
            completeRegisterProduct(INVALID_PARAMETERS);
        }
        return;
    }
    KDFileUtils::createDirectory(productDirectory);
    // Setting a download path also decides the routing: onHttpResponse treats requests without one
    // as part of an upload. The barcode is script text and is made into a safe file name first.
    request->setDownloadPath(productDirectory + "/" + makeSafeFileName(barcode) + ".json");
    // The lookup passes an empty body and so gets no content type.
    if (!body.empty()) {
        request->headers["content-type"] = "application/json; charset=utf-8";
        request->body = body;
    }
    request->tag = tag;
    sendRequest(request, false);
}

// Completion behaviours -----------------------------------------------------------------------------

KDDialogHelper* KDProgramHelper::dialogHost() { return KDBaseScene::getRunningScene(); }

void KDProgramHelper::showFailureAlert(const ScriptHold& script, const std::string& message) {
    if (!script || !script->isLive() || script->stopped) return;
    KDDialogHelper* host = dialogHost();
    // The script stays paused while the alert is open; the button handlers below clear this.
    script->setWaiting(true);
    if (!host) return;
    // The copy goes into the dialog's functions and keeps the script retained until they are
    // destroyed.
    ScriptHold held = script;
    const bool shown = host->showDialog(
        translate("Error"), message,
        [held, host](int) {
            held->setWaiting(false);
            // The hook, if one is set, closes the dialog in place of the host.
            if (KDProcessor::closeEditorDialog) {
                KDProcessor::closeEditorDialog();
            } else {
                host->closeDialog();
            }
        },
        {translate("OK")}, 300, 16, 14, 0);
    if (!shown || !host->primaryDialog) return;
    host->primaryDialog->setStopButton([held, host](KDButton*) {
        held->setWaiting(false);
        if (KDBaseScene* screen = KDBaseScene::getRunningScene()) {
            // The run buttons may not exist yet. They are created so that this button can pass on
            // a tap to the real stop button and follow the same path as a normal stop.
            if (!screen->stopButton) screen->createRunButtons();
            if (screen->stopButton) screen->stopButton->notifyTapped();
        }
        // Closing is left to the scheduler so that the dialog is not taken down inside the handler
        // of its own button.
        engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread([host] { host->closeDialog(); });
    });
}

// Lets a waiting script go on, with an optional result for its current frame. A script that has
// ended or was stopped meanwhile is left untouched, so late answers do no work on it.
void KDProgramHelper::resumeScript(const ScriptHold& script, KDValue* result) {
    if (!script || !script->isLive() || script->stopped) return;
    if (result) {
        // Stored before the wait is cleared, so the value is in place when the script continues.
        if (KDProcessorStackState* frame = script->getCurrentFrame()) frame->setResult(result);
    }
    script->setWaiting(false);
    if (KDProcessor::closeEditorDialog) KDProcessor::closeEditorDialog();
}

KDVariable* KDProgramHelper::setScriptVariable(const ScriptHold& script, const std::string& name,
                                               const std::string& text, bool json) {
    // An empty name stores nothing and returns nullptr, which resumeScript takes as no result.
    if (!script || !script->isLive() || script->stopped || name.empty()) return nullptr;
    KDVariable* variable = script->findOrCreateLocalVariable(name);
    if (!variable) return nullptr;
    if (json) {
        variable->setJsonText(text);
    } else {
        variable->setString(text);
    }
    return variable;
}

KDProgramHelper::Completion KDProgramHelper::resumeCompletion(KDProcessor* script) {
    ScriptHold held = holdScript(script);
    // The outcome is ignored: the script continues after a failure or a cancel just as after a
    // success.
    return [held](Result) { resumeScript(held, nullptr); };
}

KDProgramHelper::Completion KDProgramHelper::alertCompletion(KDProcessor* script) {
    ScriptHold held = holdScript(script);
    return [this, held](Result result) {
        if (result == OK) {
            resumeScript(held, nullptr);
        } else {
            // The script stays waiting here and goes on when the alert is closed.
            showFailureAlert(held, resultMessage(result));
        }
    };
}

KDProgramHelper::TextCompletion KDProgramHelper::variableCompletion(KDProcessor* script, const std::string& name,
                                                                    bool alert) {
    ScriptHold held = holdScript(script);
    return [this, held, name, alert](Result result, const std::string& payload) {
        // With alert set, a failure leaves the variable as it was. Without it, the payload is
        // stored whatever the result, so a cancel that carries no payload sets the variable to an
        // empty text.
        if (alert && result != OK) {
            showFailureAlert(held, resultMessage(result));
            return;
        }
        resumeScript(held, setScriptVariable(held, name, payload, false));
    };
}

KDProgramHelper::TextCompletion KDProgramHelper::serverCompletion(KDProcessor* script, const std::string& name,
                                                                  bool json, bool alert) {
    ScriptHold held = holdScript(script);
    return [this, held, name, json, alert](Result result, const std::string& payload) {
        // "serverError" is set on both outcomes, 0 for OK and 1 otherwise, before the script
        // resumes, so the script can test it in its next step. For a script that has ended the
        // variable comes back null and is skipped.
        KDVariable* serverError = setScriptVariable(held, "serverError", "", false);
        if (serverError) serverError->setNumber(false, result == OK ? 0 : 1);
        if (result != OK) {
            if (alert) {
                showFailureAlert(held, resultMessage(result));
            } else {
                resumeScript(held, nullptr);
            }
            return;
        }
        // The variable is written first, as the argument of the call, and then becomes the
        // operation's result. With an empty name there is no result and the script simply goes on.
        resumeScript(held, setScriptVariable(held, name, payload, json));
    };
}
