// KDProgramHelper: the bridge from the block built-ins to the devices, the files and the server: the
// camera program, the file pickers, the barcode reader, the movie viewer, the display brightness, the
// accelerometer and the HTTP layer. A base of the program editor (one per open editor; the most recently
// made live one is `current()`). Every operation has one completion slot: a request while its slot is full
// is refused ("%s is busy") and its completion dropped uncalled; an answer completes its slot once and
// empties it; stopping the programs completes every full slot with INTERRUPTED. Owned by the program
// editor; main thread only (the movie viewer's notice is handed to the main thread).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/KDBarcodeDelegate.h"
#include "platform/KDCameraDelegate.h"
#include "platform/KDMovieDelegate.h"
#include "platform/KDPickFileDelegate.h"
#include "services/KDHttpDelegate.h"

namespace engine {
class EventListenerAcceleration;
class Node;
class RenderTexture;
}  // namespace engine
class KDDialogHelper;
class KDHttpRequest;
class KDProcessor;
class KDUser;
class KDValue;
class KDVariable;

class KDProgramHelper : public KDBarcodeDelegate,
                        public KDCameraDelegate,
                        public KDPickFileDelegate,
                        public KDHttpDelegate,
                        public KDMovieDelegate {
public:
    enum Result : int32_t {
        OK = 0,
        CANCELED = 1,
        INTERRUPTED = 2,
        NOT_SIGNED_IN = 3,
        INVALID_PARAMETERS = 4,
        SIZE_TOO_LARGE = 5,
        SERVER_ERROR = 6,
    };
    // One slot per operation; pickImage and pickMovie share Pick.
    enum Slot : int32_t {
        CaptureImageSlot = 0,
        SaveImageSlot,
        BarcodeSlot,
        FindProductSlot,
        RegisterProductSlot,
        CaptureMovieSlot,
        CapturePhotoSlot,
        PickSlot,
        UploadSlot,
        DownloadSlot,
        DownloadFileSlot,
        PlayMoviesSlot,
        BoardBuildSlot,
        SlotCount,
    };
    // Request tags of the replies this bridge receives.
    static constexpr int32_t kTagFindProduct = 4001;
    static constexpr int32_t kTagAttachmentList = 4002;
    static constexpr int32_t kTagDownloadFile = 4003;
    static constexpr int32_t kTagRegisterProduct = 5001;
    static constexpr int32_t kTagUpload = 5002;
    static constexpr int32_t kTagBoardBuild = 5003;
    static constexpr int32_t kTagPresignedUpload = 5004;
    // The action tag of throttled device requests on the coding scene.
    static constexpr int32_t kThrottleActionTag = 999;

    using Completion = std::function<void(Result)>;
    using TextCompletion = std::function<void(Result, const std::string&)>;
    using JsonCompletion = std::function<void(Result, const nlohmann::json&)>;
    // A reference on a waiting script held by a completion; let go when the last copy goes, so a
    // completion dropped uncalled never leaks its script.
    using ScriptHold = std::shared_ptr<KDProcessor>;

    KDProgramHelper();
    ~KDProgramHelper() override;

    // The most recently made helper that still exists; null when none.
    static KDProgramHelper* current();
    // The translated message of a result; "" for a value outside 0..6.
    static std::string resultMessage(int32_t result);
    // Retains the script until the hold goes.
    static ScriptHold holdScript(KDProcessor* script);

    // The project folder: sets the save-data and build folders ("<project>/savedata/", "<project>/build/").
    // The download and product folders follow the platform's caches folder.
    void setProjectDirectory(const std::string& projectDirectory);
    // Milliseconds of the wall clock, read by the request throttle; tests put their own clock here.
    void setClock(std::function<int64_t()> clock);

    // Slots. claim stores the completion when the slot is empty; a full slot logs
    // "KDProgramHelper::<operation> is busy" and drops the completion (false).
    bool claimSlot(Slot slot, const char* operation, TextCompletion completion);
    bool claimSlot(Slot slot, const char* operation, Completion completion);
    bool claimBuild(JsonCompletion completion);
    bool isSlotFull(Slot slot) const;
    // Calls and empties the slot; an empty slot ignores the answer.
    void completeSlot(Slot slot, Result result, const std::string& payload = "");
    void completeFindProduct(Result result, const std::string& jsonText);
    void completeRegisterProduct(Result result);
    // Also resumes the background music and the sound effects when the slot was full.
    void completeCaptureMovie(Result result, const std::string& path);
    // The board-build slot: an OK reply is parsed, "hex", "stderr" and "code" written to the build folder.
    void finishBuild(Result result, const std::string& reply);
    // Routes a JSON reply by its request's tag: attachment list, product or board build.
    void dispatchJsonReply(int32_t tag, Result result, const std::string& text);
    // Sends a request with this bridge as receiver; `pending` enters it in the in-flight set.
    void sendRequest(KDHttpRequest* request, bool pending);

    // Runs `start` on the coding scene after the throttle's delay (never inside the caller): after four
    // re-openings each within 1000 ms of the previous device answer, the next waits 5 seconds.
    void runThrottled(const std::function<void()>& start);
    // The saved-data files of a name: ".mp4", ".MOV", ".mov", ".png", ".jpg", ".jpeg", then no extension.
    std::vector<std::string> savedMediaFiles(const std::string& name) const;

    // Device operations of the built-ins.
    void captureImage(Completion completion);
    // Draws the text in red into the middle of the captured image.
    void writeImage(const std::string& text);
    // Saves the captured image as "<savedata>/<safe name>.png"; without a captured image the completion is
    // dropped ("no image").
    void saveImage(const std::string& name, Completion completion);
    void scanBarcode(TextCompletion completion);
    void capturePhoto(double width, double height, TextCompletion completion);
    void pickImage(double width, double height, TextCompletion completion);
    void captureMovie(TextCompletion completion);
    void pickMovie(TextCompletion completion);
    void playMovies(const std::vector<std::string>& movies, Completion completion);
    void startAccelerometer(float interval);
    // Product look-up and registration: the server when the user is signed in, else the user's store.
    void findProductByBarcode(const std::string& barcode, TextCompletion completion);
    void registerProductByBarcode(const std::string& barcode, const std::string& name, double price,
                                  const std::string& description, Completion completion);

    // What the programs' stop does to the bridge: every full slot completed with INTERRUPTED, the board
    // build finished, the accelerometer off and zeroed, the display brightness put back when a program
    // changed it, and the throttled requests that have not started yet cancelled.
    void stopDeviceOperations();
    // Sets the display brightness for a program (clamped to 0..1) and marks it for restoring.
    void setProgramBrightness(float level);

    // The failure alert: "Error" and the message, one "OK" button that resumes the held script; while
    // shown the script waits. Nothing is shown while another dialog is open (the script then waits).
    void showFailureAlert(const ScriptHold& script, const std::string& message);
    // The completions of the built-ins, each holding its script and touching it only while it is live and
    // not stopped. Resume: the script goes on. Alert: OK goes on, a failure shows the alert. Variable: the
    // local variable gets the payload text (also when cancelled) and becomes the block's value; with
    // `alert` a failure shows the alert instead. Server: "serverError" becomes 0 or 1; OK fills the
    // variable (when named; as JSON when asked) and goes on, a failure shows the alert or, silent, goes on.
    Completion resumeCompletion(KDProcessor* script);
    Completion alertCompletion(KDProcessor* script);
    TextCompletion variableCompletion(KDProcessor* script, const std::string& name, bool alert);
    TextCompletion serverCompletion(KDProcessor* script, const std::string& name, bool json, bool alert);
    // Lets a held script go on, with the value as its frame's result when given; nothing for a script that
    // has ended or stopped.
    static void resumeScript(const ScriptHold& script, KDValue* result);
    // The script's local variable of that name holding the text (parsed when `json`); null when the
    // script has ended or stopped.
    static KDVariable* setScriptVariable(const ScriptHold& script, const std::string& name, const std::string& text,
                                         bool json);

    // Hooks the program editor overrides.
    virtual void onAcceleration(float x, float y, float z);
    virtual void applyBrightness(float level);
    // The host of the failure alert; the running screen unless the editor says.
    virtual KDDialogHelper* dialogHost();
    // The project attribute "cameraEnabled" (2 forbids the camera and the image pickers).
    virtual int32_t cameraPermission() const { return -1; }
    // The movie flags: playing from the viewer's start notice to its finished notice; played from the first.
    virtual bool isPlayingMovies() const { return moviePlaying; }
    virtual bool hasPlayedMovies() const { return moviePlayed; }

    void onBarcode(const std::string& code) override;
    void onCameraImage(const std::string& path, bool autoLevel) override;
    void onPickFile(const std::string& path) override;
    void onHttpResponse(KDHttpResponse* response) override;
    void onMoviesFinished() override;
    void onMovieStarted(const std::string& movieName) override;

    std::string saveDataDirectory;
    std::string downloadDirectory;
    std::string productDirectory;
    std::string buildDirectory;
    engine::EventListenerAcceleration* accelerometerListener = nullptr;   // retained
    float acceleration[3] = {0.0f, 0.0f, 0.0f};
    bool accelerometerActive = false;
    float tiltAngle = 0.0f;
    float tiltScalar = 0.0f;
    bool brightnessChanged = false;
    uint64_t imageSaveTicket = 0;    // the latest picture save's; a stop moves it on
    uint64_t reencodingTicket = 0;   // the save whose written picture is being re-encoded, or 0
    float brightness = -1.0f;
    // The level the display had before the first change of a run; put back at stop.
    float brightnessAtStart = -1.0f;
    engine::RenderTexture* capturedImage = nullptr;   // retained
    std::set<KDHttpRequest*> pendingRequests;          // not owned; only counted
    int64_t lastAnswerTime = 0;
    std::vector<int64_t> quickIntervals;
    bool moviePlaying = false;
    bool moviePlayed = false;

private:
    int64_t now() const;
    KDUser* user() const;
    bool isSignedIn() const;
    engine::Node* throttleHost() const;
    // The camera and picker answers stamp the time and drop the cached texture of the path.
    void noteDeviceAnswer(const char* tag, const std::string& path);
    // Opens the camera or picker; a source this platform cannot serve is answered at once as cancelled.
    void startCamera(int source, int width, int height);
    // The movie file a program may play: one the pickers or the camera answered, or one inside the project
    // folder, the caches or the resources; "" otherwise.
    std::string confinedMovie(const std::string& movie) const;
    void openPicture(Slot slot, const char* operation, int source, double width, double height,
                     TextCompletion completion);
    // A stage picture written: re-encoded with a palette off the main thread, then finishImageSave. The
    // ticket names the save; only the save still current (neither stopped nor replaced) completes its slot.
    void onImageSaved(const std::string& path, uint64_t ticket);
    // Removes the picture again when the save-data folder outgrows the user's limit; completes the save.
    void finishImageSave(const std::string& path, uint64_t ticket);
    void sendProductRequest(int method, const std::string& url, int32_t tag, const std::string& barcode,
                            const std::string& body);
    void finishUploadStep(KDHttpRequest* request, const std::string& body);

    std::string _projectDirectory;
    std::set<std::string> _answeredMedia;   // paths the camera and the pickers answered
    std::function<int64_t()> _clock;
    TextCompletion _slots[SlotCount];
    JsonCompletion _buildCompletion;
};
