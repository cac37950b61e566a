#include "services/KDUser.h"

#include "app/AppDelegate.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDLog.h"
#include "foundation/Settings.h"
#include "services/KDKpiManager.h"
#include "services/KDProductDatabase.h"
#include "services/KDUsageManager.h"
#include "store/KDAttachmentDatabase.h"
#include "store/KDProjectManager.h"

KDUser::KDUser(const std::string& userName) : name(userName) {}

KDUser::~KDUser() {
    delete usageManager;
    delete productDatabase;
    delete attachmentDatabase;
    if (projectManager) projectManager->release();
    if (kpiManager) kpiManager->release();
}

bool KDUser::loadSettings() {
    appId = Settings::getInstance()->appId;
    return true;
}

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

KDProductDatabase* KDUser::getProductDatabase() {
    if (productDatabase) return productDatabase;
    if (appInstance == nullptr) return nullptr;
    std::string folder = appInstance->getUserDirectory(name);
    if (folder.empty()) return nullptr;
    auto* database = new KDProductDatabase();
    if (!database->open(folder)) {
        delete database;
        return nullptr;
    }
    productDatabase = database;
    return productDatabase;
}

KDProjectManager* KDUser::getProjectManager() {
    if (projectManager == nullptr) projectManager = new KDProjectManager();
    return projectManager;
}

void KDUser::onMoviesFinished() { KDLog("KDUser::onMoviesFinished"); }

void KDUser::onMovieStarted(const std::string& movieName) { KDLog("KDUser::onMovieStarted: %s", movieName.c_str()); }

KDAttachmentDatabase* KDUser::getAttachmentDatabase() {
    if (attachmentDatabase) return attachmentDatabase;
    if (appInstance == nullptr || appInstance->userDataDirectory.empty()) return nullptr;
    auto* database = new KDAttachmentDatabase();
    if (!database->open(appInstance->userDataDirectory)) {
        delete database;
        return nullptr;
    }
    attachmentDatabase = database;
    return attachmentDatabase;
}

std::string KDUser::getAppId() const {
    const std::string& parental = Settings::getInstance()->parentalControl.app_id;
    if (!parental.empty()) return parental;
    return serverAppId.empty() ? appId : serverAppId;
}
