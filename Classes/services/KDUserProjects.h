// KDUserProjects: what a user object's account requests need of the user's project store: the classrooms
// rows of the user's projects database (a classroom's name and description survive there across logins,
// with the time its assignments were last fetched) and the fetch of the shared works that classroom
// assignments point to. The project layer installs the real one at start; until then no row exists and
// no works can be fetched. Main thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class KDUser;

class KDUserProjects {
public:
    virtual ~KDUserProjects() = default;

    // The installed one, or the one without rows.
    static KDUserProjects& get();
    // Not owned; null puts the one without rows back.
    static void install(KDUserProjects* projects);

    // False, leaving the texts as they were, when the classroom has no row.
    virtual bool findClassroom(KDUser* user, const std::string& id, std::string& name, std::string& description) {
        (void)user, (void)id, (void)name, (void)description;
        return false;
    }
    // Updates the row of the id, or inserts one.
    virtual void saveClassroom(KDUser* user, const std::string& id, const std::string& name,
                               const std::string& description) {
        (void)user, (void)id, (void)name, (void)description;
    }
    // When the classroom's assignments were last fetched; 0 without a row.
    virtual int64_t getClassroomUpdatedAt(KDUser* user, const std::string& id) {
        (void)user, (void)id;
        return 0;
    }
    // The projects of a sign-in reply (its "projects" array) taken into the user's own list when the user
    // has none yet; false when nothing was imported.
    virtual bool importSignInProjects(KDUser* user, const nlohmann::json& projects) {
        (void)user, (void)projects;
        return false;
    }
    // Fetches and downloads the shared works of the ids; the completion runs once, on the main thread
    // after this call returned, with whether they arrived. False, never calling it, when no request can
    // be made (such as while the user is not signed in).
    virtual bool fetchAssignmentWorks(KDUser* user, const std::vector<int32_t>& projectIds,
                                      std::function<void(bool ok)> completion) {
        (void)user, (void)projectIds, (void)completion;
        return false;
    }
};
