// KDAppContext: what the layers below the application need of it: the data folders and every path below
// them, the current user and its name, the language, the device identifier, the scene switch, the daily
// time limit, the queue of URLs to open and the movie listeners. The application object is the real one
// and installs itself while it lives; until then (and in tests that install a plain one) there is no user,
// no folder, English, no device id and no scene change. The path builders stand here, on the folders and
// the answers of the virtual functions. Main thread, except that the path builders, getCurrentUser and
// getDeviceId are also called by worker jobs (the application guards what they read).
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace engine {
class Scene;
}
class KDCharacter;
class KDMovieDelegate;
class KDProjectDatabase;
class KDUser;

class KDAppContext {
public:
    KDAppContext() = default;
    virtual ~KDAppContext();
    KDAppContext(const KDAppContext&) = delete;
    KDAppContext& operator=(const KDAppContext&) = delete;

    // The installed context, or the one that answers "no application".
    static KDAppContext& get();
    // Not owned; null puts the empty context back.
    static void install(KDAppContext* context);
    // Whether a context other than the empty one is installed.
    static bool hasApplication();
    // Puts the empty context back when this one is installed.
    void uninstall();

    // ---- answered by the application
    virtual std::string getUsername() const { return ""; }
    // The user object of the name, made on first use (it loads the user's settings file); null without an
    // application. Main thread.
    virtual KDUser* getUser(const std::string& name) { (void)name; return nullptr; }
    // Makes the name the current user's, remembered for the next start; "" leaves no user current.
    virtual void setUsername(const std::string& name) { (void)name; }
    // The user object of the current username; null when there is none.
    virtual KDUser* getCurrentUser() { return nullptr; }
    // The classroom of the current user, which names its assignments list; "" without one.
    virtual std::string getCurrentClassroomId() { return ""; }
    virtual std::string getDeviceId() { return deviceId; }
    // The projects database of the downloaded public works in the shared data folder; null without one.
    virtual KDProjectDatabase* getSharedProjectDatabase() { return nullptr; }
    // Scene changes; false when no change is made.
    virtual bool switchToScene(engine::Scene* scene) { (void)scene; return false; }
    // The home tab that shows the catalogue's content of that name; quiet loads its list without the
    // loading dialog.
    virtual bool openContent(const std::string& name, bool quiet) { (void)name; (void)quiet; return false; }
    // Shows the time-over screen when a student has used up the day's time.
    virtual void checkTimeLimit() {}
    // Screens that a lower layer opens but does not know, made by the application; null without one.
    virtual engine::Scene* createHomeScene() { return nullptr; }
    virtual engine::Scene* createCharacterEditorScene(KDCharacter* character, const std::string& directory,
                                                      bool canEditPoses) {
        (void)character;
        (void)directory;
        (void)canEditPoses;
        return nullptr;
    }
    // The sound editor of the character's sounds, new ones made in `resourceDirectory`.
    virtual engine::Scene* createSoundEditorScene(KDCharacter* character, const std::string& resourceDirectory) {
        (void)character;
        (void)resourceDirectory;
        return nullptr;
    }

    // ---- data folders: made when missing
    void setUsersDirectory(const std::string& path);
    void setUserDataDirectory(const std::string& path);

    // ---- language: "ja" for Japanese, else "en"
    std::string getLanguageCode() const;

    // ---- URLs handed to the running program, opened by a new home scene
    // Removes the oldest queued URL into `url`; false when the queue is empty.
    bool takeQueuedUrl(std::string& url);

    // ---- movie listeners, told by the application when movies start and finish
    void addMovieDelegate(KDMovieDelegate* delegate);
    void removeMovieDelegate(KDMovieDelegate* delegate);

    // ---- paths. A user name or classroom id that cannot be a file name as it is ("", ".", "..", or a
    // text with characters a file name cannot hold) gives "", and so does every path below it.
    virtual std::string getUserRootDirectory(const std::string& name);
    // The user's data folder; the current user's for "", the shared data folder without a current user.
    std::string getUserDirectory(const std::string& name);
    std::string getProjectListPath(const std::string& kind);
    static bool isPublicKind(const std::string& kind);
    std::string getProjectsDirectory(const std::string& kind);
    std::string getProjectDirectory(int32_t projectId, const std::string& kind);
    std::string getSnapshotsDirectory();
    std::string getSnapshotPath(int32_t projectId);
    static std::string getProjectJsonPath(const std::string& projectDirectory);
    static std::string getLocalizedProjectJsonPath(const std::string& projectDirectory, const std::string& code);
    // The language variant while the language is Japanese and the variant exists, else the document.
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

    std::string deviceId;
    int language = 0;                     // the engine's language code; 9 is Japanese
    std::string usersDirectory;
    std::string userDataDirectory;        // the shared data folder
    std::deque<std::string> urlQueue;
    std::set<KDMovieDelegate*> movieDelegates;

private:
    bool isSafePathName(const std::string& name);
    std::string japaneseVariantOr(const std::string& variant, const std::string& document) const;

    std::mutex _safeNamesMutex;          // _safeNames
    std::map<std::string, bool> _safeNames;
};
