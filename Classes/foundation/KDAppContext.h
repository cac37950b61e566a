// KDAppContext: what only the application can answer to the layers below it: its data folders, the
// language, the device identifier, the scene switch, the daily time limit and the queue of URLs handed
// to the running program. The application object is the real one and installs itself while it lives;
// until then (and in tests that install a plain one) there is no folder, English, no device id and no
// scene change. Who is using the program is the session's (services), where the projects live the
// store's, the screens the application makes the editor's opener, the movie listeners the platform's.
// Main thread, except that getDeviceId and the folders are also read by worker jobs.
#pragma once
#include <deque>
#include <string>

namespace engine {
class Scene;
}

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
    virtual std::string getDeviceId() { return deviceId; }
    // Scene changes; false when no change is made.
    virtual bool switchToScene(engine::Scene* scene) { (void)scene; return false; }
    // Shows the time-over screen when a student has used up the day's time.
    virtual void checkTimeLimit() {}

    // ---- data folders: made when missing
    void setUsersDirectory(const std::string& path);
    void setUserDataDirectory(const std::string& path);

    // ---- language: "ja" for Japanese, else "en"
    std::string getLanguageCode() const;

    // ---- URLs handed to the running program, opened by a new home scene
    // Removes the oldest queued URL into `url`; false when the queue is empty.
    bool takeQueuedUrl(std::string& url);

    std::string deviceId;
    int language = 0;                     // the engine's language code; 9 is Japanese
    std::string usersDirectory;
    std::string userDataDirectory;        // the shared data folder
    std::deque<std::string> urlQueue;
};
