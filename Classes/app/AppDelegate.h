// AppDelegate: the application object. It runs the start-up sequence, keeps the users and the current
// one, the language, the data folders, the display scale factors, the shared projects database and the
// queue of URLs to open, makes the screens the lower layers open and switches scenes. It is the
// application context, the session and the screen opener, and installs itself as each while it lives.
// `appInstance` points to the one object, set by the entry point before anything else runs. Main thread,
// except that getUser, getCurrentUser and getDeviceId are also called by worker jobs (the users map, the
// current name and the identifier cache are guarded for them).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/KDInstanceLock.h"
#include "editor/KDScreenOpener.h"
#include "engine/base/Size.h"
#include "engine/platform/Application.h"
#include "foundation/KDAppContext.h"
#include "services/KDSession.h"
#include "store/KDSharedProjects.h"

namespace engine {
class Scene;
class Scheduler;
}

class KDAppHost;
class KDAppModelContext;
class KDBgmManager;
class KDProjectManager;
class KDUser;
class KDUserProjectStore;

class AppDelegate : public engine::Application, public KDAppContext, public KDSession, public KDScreenOpener {
public:
    static constexpr float designWidth = 800.0f;
    static constexpr float designHeight = 431.0f;
    static constexpr const char* applicationFont = "font/rounded-x-mplus-1p-bold.ttf";

    // The host answers the start-up's questions to the desktop; null means the real desktop.
    // Not owned; it must outlive the object.
    explicit AppDelegate(KDAppHost* host = nullptr);
    ~AppDelegate() override;

    // Command line: every argument after the program name, in order, as the URL it names.
    void queueArguments(int argc, const char* const* argv);
    // An argument as a URL: an absolute path, or a path that exists below the working folder, becomes a
    // "file://" URL of its absolute path; a text that is no valid URL reference becomes "file:///" and
    // the text with "\" turned into "/"; anything else stays as it is.
    static std::string urlForArgument(const std::string& argument, const std::string& workingDirectory);

    // Start-up (false ends the program), background and foreground.
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    // The names of the start-up steps taken by the last applicationDidFinishLaunching, in order.
    const std::vector<std::string>& getStartupSteps() const { return _startupSteps; }

    // Display. (0, 0) stands for the frame size and also recomputes both scale factors.
    void updateDesignResolution(float width, float height);
    float computeScreenScale() const;
    // The design size for a frame: the whole 800 x 431 reference, widened or heightened to its aspect.
    static engine::Size designSizeForFrame(const engine::Size& frame);
    static float screenScaleForFrame(const engine::Size& frame);
    engine::Scene* createFirstScene();

    // Users.
    KDUser* getUser(const std::string& name) override;
    KDUser* getCurrentUser() override;
    std::string getCurrentClassroomId() override;
    void setUsername(const std::string& name) override;
    std::string getUsername() const override;
    void forgetUser(const std::string& name) override;
    // The current user's project manager; null when there is no current user object.
    KDProjectManager* getProjectManager();

    // Language and agreement.
    void setLanguage(int engineLanguageCode);
    static void loadCatalogue(int engineLanguageCode);
    bool isAgreed();

    // The device identifier: from the hardware address of the first physical network interface.
    std::string getDeviceId() override;
    // The identifier for the interfaces of a /sys/class/net folder; "" when none qualifies.
    static std::string deviceIdFromInterfaces(const std::string& netFolder);

    // Forgets every downloaded public work: its folders and its rows in the shared projects database.
    void clearDownloadedWorks();

    // Scenes and application events.
    bool switchToScene(engine::Scene* scene) override;
    // Opens the home tab that shows the catalogue's content of that name (the home screen for a name the
    // catalogue does not know); quiet loads its list without the loading dialog. switchToScene's result.
    bool openContent(const std::string& name, bool quiet) override;
    void checkTimeLimit() override;
    engine::Scene* createHomeScene() override;
    engine::Scene* createCharacterEditorScene(KDCharacter* character, const std::string& directory,
                                              bool canEditPoses) override;
    engine::Scene* createSoundEditorScene(KDCharacter* character, const std::string& resourceDirectory) override;
    // Files and URLs handed to the running program: queued, then opened by a new home scene.
    void openFiles(int count, const char* const* paths);
    bool openUrl(const std::string& url);

    std::map<std::string, KDUser*> users; // one reference held for each; guarded by the users lock
    float fontScaleFactor = 1.0f;
    float resourceScaleFactor = 2.0f;
    float brightness = 0.0f;
    KDBgmManager* bgmManager = nullptr;   // one reference held; made by the volume dialog

private:
    static constexpr int showRequestTimeoutMilliseconds = 2000;
    void recordStep(const char* step) { _startupSteps.emplace_back(step); }
    bool checkApplicationFont();
    std::string chooseDataRoot(const std::string& writablePath);
    void postUrlQueueStep();
    // The scene that openContent switches to.
    engine::Scene* createContentScene(const std::string& name, bool quiet);

    KDAppHost* _host;
    std::unique_ptr<KDAppHost> _desktopHost;
    std::unique_ptr<KDAppModelContext> _modelContext;   // installed while the object lives
    std::unique_ptr<KDUserProjectStore> _userProjects;  // installed while the object lives
    KDSharedProjects _sharedProjects;                   // installed while the object lives
    std::string _username;
    mutable std::mutex _usersMutex;      // users, _username
    std::vector<std::string> _startupSteps;
    KDInstanceLock _instanceLock;   // held from the choice of the data folder until the object goes
    engine::Scheduler* _showRequests = nullptr;   // retained: the scheduler of the show-request timer
};

extern AppDelegate* appInstance;
// The cache folder below the writable path at start-up, and the documents folder below the data root.
extern std::string cachesDirectory;
extern std::string documentsDirectory;
