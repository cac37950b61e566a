/*
 * Passes the settings dialogs' requests on to the application object, the project manager, the
 * scale factor store and the user's usage log. The project manager and the current user are looked
 * up at each call, and a request that needs a missing one is dropped.
 */
#include "app/KDAppSettingsHost.h"

#include "app/AppDelegate.h"
#include "scenes/SettingSceneAbout.h"
#include "services/KDKpiManager.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "ui/KDBgmManager.h"
#include "ui/KDScaleFactors.h"

float KDAppSettingsHost::computeScreenScale() { return app.computeScreenScale(); }

void KDAppSettingsHost::applyScaleFactors(float resourceScale, float fontScale) {
    // The factors are held in two places, the application object and KDScaleFactors, and both must
    // change together.
    app.resourceScaleFactor = resourceScale;
    app.fontScaleFactor = fontScale;
    KDScaleFactors::setResourceScaleFactor(resourceScale);
    KDScaleFactors::setFontScaleFactor(fontScale);
}

void KDAppSettingsHost::setLanguage(int engineLanguageCode) { app.setLanguage(engineLanguageCode); }

void KDAppSettingsHost::reloadContents() {
    if (KDProjectManager* manager = app.getProjectManager()) manager->reloadContents();
}

// Dropped when the current user's usage log cannot be opened.
void KDAppSettingsHost::logUsageEvent(const std::map<std::string, std::string>& fields) {
    KDUser* user = app.getCurrentUser();
    KDKpiManager* manager = user ? user->getKpiManager() : nullptr;
    if (manager) manager->logEvent(fields);
}

KDBgmManager* KDAppSettingsHost::getBgmManager() {
    // Made at the first request and retained for the application object's pointer. When creation
    // fails the pointer stays null, so the next call tries again.
    if (!app.bgmManager) {
        app.bgmManager = KDBgmManager::create();
        if (app.bgmManager) app.bgmManager->retain();
    }
    return app.bgmManager;
}

engine::Scene* KDAppSettingsHost::createTextPage(const std::string& page) {
    return SettingSceneAbout::createScene("", page, false);
}
