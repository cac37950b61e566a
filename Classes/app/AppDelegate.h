// AppDelegate: the application object. It runs the start-up sequence, keeps the users and the current
// one, the language, the data folders and every path below them, the display scale factors, the movie
// listeners and the queue of URLs to open, and switches scenes. `appInstance` points to the one object,
// set by the entry point before anything else runs. Main thread, except that the path builders, getUser
// and getDeviceId are also called by worker jobs (the users map, the current name and the identifier
// cache are guarded for them).
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/KDInstanceLock.h"
#include "platform/KDMovieDelegate.h"
#include "engine/base/Size.h"
#include "engine/platform/Application.h"

namespace engine {
class Scene;
}

class KDAppHost;
class KDAppModelContext;
class KDBgmManager;
class KDProjectDatabase;
class KDProjectManager;
class KDUser;

class AppDelegate : public engine::Application, public KDMovieDelegate {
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
    KDUser* getUser(const std::string& name);
    KDUser* getCurrentUser();
    void setUsername(const std::string& name);
    std::string getUsername() const;
    // The current user's project manager; null when there is no current user object.
    KDProjectManager* getProjectManager();
    void setUsersDirectory(const std::string& path);
    void setUserDataDirectory(const std::string& path);

    // Language and agreement.
    void setLanguage(int engineLanguageCode);
    static void loadCatalogue(int engineLanguageCode);
    std::string getLanguageCode() const;
    bool isAgreed();

    // The device identifier: from the hardware address of the first physical network interface.
    std::string getDeviceId();
    // The identifier for the interfaces of a /sys/class/net folder; "" when none qualifies.
    static std::string deviceIdFromInterfaces(const std::string& netFolder);

    // Paths. A user name or classroom id that cannot be a file name as it is ("", ".", "..", or a text
    // with characters a file name cannot hold) gives "", and so does every path below it.
    std::string getUserRootDirectory(const std::string& name);
    std::string getUserDirectory(const std::string& name);
    std::string getProjectListPath(const std::string& kind);
    static bool isPublicKind(const std::string& kind);
    std::string getProjectsDirectory(const std::string& kind);
    std::string getProjectDirectory(int32_t projectId, const std::string& kind);
    std::string getSnapshotsDirectory();
    std::string getSnapshotPath(int32_t projectId);
    static std::string getProjectJsonPath(const std::string& projectDirectory);
    static std::string getLocalizedProjectJsonPath(const std::string& projectDirectory, const std::string& code);
    std::string findProjectJsonPath(const std::string& projectDirectory) const;
    static std::string getBackupJsonPath(const std::string& projectDirectory);
    static std::string getLocalizedBackupJsonPath(const std::string& projectDirectory, const std::string& code);
    std::string findBackupJsonPath(const std::string& projectDirectory) const;
    static std::string getOriginalJsonPath(const std::string& projectDirectory);
    static std::string getAssignmentJsonPath(const std::string& projectDirectory);
    static std::string getThumbnailPath(const std::string& projectDirectory);
    static std::string getBackgroundsDirectory(const std::string& projectDirectory);
    static std::string getCharactersDirectory(const std::string& projectDirectory);
    static std::string getSoundsDirectory(const std::string& projectDirectory);
    static std::string getSaveDataDirectory(const std::string& projectDirectory);
    // The projects database of the downloaded public works in the shared data folder, opened on first
    // need; null when it cannot be opened (the next call tries again).
    KDProjectDatabase* getSharedProjectDatabase();
    // Forgets every downloaded public work: its folders and its rows in the shared projects database.
    void clearDownloadedWorks();

    // Scenes and application events.
    bool switchToScene(engine::Scene* scene);
    // Opens the home tab that shows the catalogue's content of that name (the home screen for a name the
    // catalogue does not know); quiet loads its list without the loading dialog. switchToScene's result.
    bool openContent(const std::string& name, bool quiet);
    void checkTimeLimit();
    // Files and URLs handed to the running program: queued, then opened by a new home scene.
    void openFiles(int count, const char* const* paths);
    bool openUrl(const std::string& url);
    // Removes the oldest queued URL into `url`; false when the queue is empty.
    bool takeQueuedUrl(std::string& url);
    void addMovieDelegate(KDMovieDelegate* delegate);
    void removeMovieDelegate(KDMovieDelegate* delegate);
    void onMoviesFinished() override;
    void onMovieStarted(const std::string& movieName) override;

    std::string deviceId;
    int language = 0;                     // the engine's language code; 9 is Japanese
    std::map<std::string, KDUser*> users; // one reference held for each; guarded by the users lock
    std::string usersDirectory;
    std::string userDataDirectory;
    float fontScaleFactor = 1.0f;
    float resourceScaleFactor = 2.0f;
    float brightness = 0.0f;
    std::set<KDMovieDelegate*> movieDelegates;
    std::deque<std::string> urlQueue;
    KDProjectDatabase* sharedProjectDatabase = nullptr;   // owned; made on first need
    KDBgmManager* bgmManager = nullptr;   // one reference held; made by the volume dialog

private:
    void recordStep(const char* step) { _startupSteps.emplace_back(step); }
    bool checkApplicationFont();
    std::string chooseDataRoot(const std::string& writablePath);
    void postUrlQueueStep();
    // The scene that openContent switches to.
    engine::Scene* createContentScene(const std::string& name, bool quiet);
    void forEachMovieDelegate(const std::function<void(KDMovieDelegate*)>& report);
    bool isSafePathName(const std::string& name);
    // The language variant while the language is Japanese and the variant exists, else the document.
    std::string japaneseVariantOr(const std::string& variant, const std::string& document) const;

    KDAppHost* _host;
    std::unique_ptr<KDAppHost> _desktopHost;
    std::unique_ptr<KDAppModelContext> _modelContext;   // installed while the object lives
    std::string _username;
    mutable std::mutex _usersMutex;      // users, _username
    std::mutex _safeNamesMutex;          // _safeNames
    std::map<std::string, bool> _safeNames;
    std::vector<std::string> _startupSteps;
    KDInstanceLock _instanceLock;   // held from the choice of the data folder until the object goes
};

extern AppDelegate* appInstance;
// The cache folder below the writable path at start-up, and the documents folder below the data root.
extern std::string cachesDirectory;
extern std::string documentsDirectory;
