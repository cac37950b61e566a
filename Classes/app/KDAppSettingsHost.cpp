#include "app/KDAppSettingsHost.h"

#include "app/AppDelegate.h"
#include "foundation/Settings.h"
#include "ui/KDBgmManager.h"
#include "ui/KDScaleFactors.h"

float KDAppSettingsHost::computeScreenScale() { return app.computeScreenScale(); }

void KDAppSettingsHost::applyScaleFactors(float resourceScale, float fontScale) {
    app.resourceScaleFactor = resourceScale;
    app.fontScaleFactor = fontScale;
    KDScaleFactors::setResourceScaleFactor(resourceScale);
    KDScaleFactors::setFontScaleFactor(fontScale);
}

void KDAppSettingsHost::setLanguage(int engineLanguageCode) { app.setLanguage(engineLanguageCode); }

// The project manager keeps no content map of its own yet, so the catalogue it would refill from is
// what is reloaded.
void KDAppSettingsHost::reloadContents() { Settings::getInstance()->loadContents(); }

// The usage log arrives with the accounts services; until then the event is dropped.
void KDAppSettingsHost::logUsageEvent(const std::map<std::string, std::string>&) {}

KDBgmManager* KDAppSettingsHost::getBgmManager() {
    if (!app.bgmManager) {
        app.bgmManager = KDBgmManager::create();
        if (app.bgmManager) app.bgmManager->retain();
    }
    return app.bgmManager;
}

// The text pages arrive with the information scenes; until then the help buttons open nothing.
engine::Scene* KDAppSettingsHost::createTextPage(const std::string&) { return nullptr; }
