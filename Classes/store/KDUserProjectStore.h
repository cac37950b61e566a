// KDUserProjectStore: the account requests' view of a user's project store (KDUserProjects), answered
// from the projects database of the user's project manager. The application object owns one and
// installs it while it lives. Main thread.
#pragma once
#include "services/KDUserProjects.h"

class KDProjectDatabase;

class KDUserProjectStore : public KDUserProjects {
public:
    bool findClassroom(KDUser* user, const std::string& id, std::string& name, std::string& description) override;
    void saveClassroom(KDUser* user, const std::string& id, const std::string& name,
                       const std::string& description) override;
    int64_t getClassroomUpdatedAt(KDUser* user, const std::string& id) override;
    bool importSignInProjects(KDUser* user, const nlohmann::json& projects) override;
    // One works request for all the ids through the user's project manager (its pending list completion
    // completed as canceled first, its query reset), whose reply downloads every work it lists. The
    // completion hears false when the list or an archive could not be had from the server (an offline
    // request among them), or when the manager's completions were canceled meanwhile.
    bool fetchAssignmentWorks(KDUser* user, const std::vector<int32_t>& projectIds,
                              std::function<void(bool ok)> completion) override;

private:
    // Null when the user has no projects database.
    static KDProjectDatabase* databaseOf(KDUser* user);
};
