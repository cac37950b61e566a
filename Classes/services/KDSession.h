// KDSession: who is using the program: the current user and its classroom, the user objects by name,
// and the folders of the local users below the application's users folder. The application object is
// the real one and installs itself while it lives; until then (and in tests that install a plain one)
// there is no user and no user object. Main thread, except that getUser, getCurrentUser and the folder
// builders are also called by worker jobs (the application guards what they read).
#pragma once
#include <map>
#include <mutex>
#include <string>

class KDUser;

class KDSession {
public:
    KDSession() = default;
    virtual ~KDSession();
    KDSession(const KDSession&) = delete;
    KDSession& operator=(const KDSession&) = delete;

    // The installed session, or the one without a user.
    static KDSession& get();
    // Not owned; null puts the session without a user back.
    static void install(KDSession* session);
    // Puts the session without a user back when this one is installed.
    void uninstall();

    virtual std::string getUsername() const { return ""; }
    // The user object of the name, made on first use (it loads the user's settings file); null without an
    // application.
    virtual KDUser* getUser(const std::string& name) { (void)name; return nullptr; }
    // Drops the user object of the name, if one was made: its signed-in state ends first (timers stopped,
    // usage period closed, stores closed), then the session's reference goes.
    virtual void forgetUser(const std::string& name) { (void)name; }
    // Makes the name the current user's, remembered for the next start; "" leaves no user current.
    virtual void setUsername(const std::string& name) { (void)name; }
    // The user object of the current username; null when there is none.
    virtual KDUser* getCurrentUser() { return nullptr; }
    // The classroom of the current user, which names its assignments list; "" without one.
    virtual std::string getCurrentClassroomId() { return ""; }

    // The user's folder below the users folder; "" for a name that cannot be a folder name as it is
    // ("", ".", "..", a name over 255 bytes or with characters a file name cannot hold).
    virtual std::string getUserRootDirectory(const std::string& name);
    // The user's data folder; the current user's for "", the shared data folder without a current user;
    // "" below a refused name.
    std::string getUserDirectory(const std::string& name);

private:
    bool isSafeUserName(const std::string& name);

    std::mutex _safeNamesMutex;   // _safeNames
    std::map<std::string, bool> _safeNames;
};
