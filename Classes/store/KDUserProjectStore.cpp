#include "store/KDUserProjectStore.h"

#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"

KDProjectDatabase* KDUserProjectStore::databaseOf(KDUser* user) {
    KDProjectManager* manager = KDProjectManager::forUser(user);
    return manager ? manager->projectDatabase : nullptr;
}

bool KDUserProjectStore::findClassroom(KDUser* user, const std::string& id, std::string& name,
                                       std::string& description) {
    KDProjectDatabase* database = databaseOf(user);
    if (!database) return false;
    KDProjectDatabase::Classroom row = database->findClassroomById(id);
    if (row.id.empty()) return false;
    name = row.name;
    description = row.description;
    return true;
}

void KDUserProjectStore::saveClassroom(KDUser* user, const std::string& id, const std::string& name,
                                       const std::string& description) {
    KDProjectDatabase* database = databaseOf(user);
    if (!database) return;
    const KDProjectDatabase::Classroom row{id, name, description};
    if (database->findClassroomById(id).id.empty()) {
        database->insertClassroom(row);
    } else {
        database->updateClassroom(row);
    }
}

int64_t KDUserProjectStore::getClassroomUpdatedAt(KDUser* user, const std::string& id) {
    KDProjectDatabase* database = databaseOf(user);
    return database ? database->getClassroomUpdatedAt(id) : 0;
}

bool KDUserProjectStore::importSignInProjects(KDUser* user, const nlohmann::json& projects) {
    KDProjectManager* manager = KDProjectManager::forUser(user);
    return manager && manager->importSignInProjects(projects);
}
