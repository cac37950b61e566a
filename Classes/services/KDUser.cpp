#include "services/KDUser.h"

#include "app/AppDelegate.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "services/KDKpiManager.h"
#include "services/KDUsageManager.h"
#include "store/KDProjectManager.h"

KDUser::KDUser(const std::string& userName) : name(userName) {}

KDUser::~KDUser() {
    delete usageManager;
    if (projectManager) projectManager->release();
    if (kpiManager) kpiManager->release();
}

bool KDUser::loadSettings() { return true; }

bool KDUser::hasUsers() {
    if (appInstance == nullptr || appInstance->usersDirectory.empty()) return false;
    return !KDFileUtils::listDirectory(appInstance->usersDirectory).empty();
}

KDUsageManager* KDUser::getUsageManager() {
    if (usageManager) return usageManager;
    if (appInstance == nullptr) return nullptr;
    std::string folder = appInstance->getUserDirectory(name);
    if (folder.empty()) return nullptr;
    auto* manager = new KDUsageManager();
    if (!manager->open(folder)) {
        delete manager;
        return nullptr;
    }
    usageManager = manager;
    return usageManager;
}

KDKpiManager* KDUser::getKpiManager() {
    if (kpiManager) return kpiManager;
    if (appInstance == nullptr) return nullptr;
    std::string folder = appInstance->getUserDirectory(name);
    if (folder.empty()) return nullptr;
    auto* manager = new KDKpiManager();
    if (!manager->open(folder)) {
        manager->release();
        return nullptr;
    }
    kpiManager = manager;
    return kpiManager;
}

KDProjectManager* KDUser::getProjectManager() {
    if (projectManager == nullptr) projectManager = new KDProjectManager();
    return projectManager;
}

void KDUser::onMoviesFinished() { KDLog("KDUser::onMoviesFinished"); }

void KDUser::onMovieStarted(const std::string& movieName) { KDLog("KDUser::onMovieStarted: %s", movieName.c_str()); }
