// KDAppSettingsHost: the application object's answers to the base scene's settings dialogs (display
// factors, language, content catalogue, music manager, usage log, text pages). The application object
// makes one at start-up, installs it and uninstalls it when it goes. Main thread only.
#pragma once
#include "ui/KDSettingsHost.h"

class AppDelegate;

class KDAppSettingsHost : public KDSettingsHost {
public:
    explicit KDAppSettingsHost(AppDelegate& app) : app(app) {}

    float computeScreenScale() override;
    void applyScaleFactors(float resourceScale, float fontScale) override;
    void setLanguage(int engineLanguageCode) override;
    void reloadContents() override;
    void logUsageEvent(const std::map<std::string, std::string>& fields) override;
    KDBgmManager* getBgmManager() override;
    engine::Scene* createTextPage(const std::string& page) override;

private:
    AppDelegate& app;
};
