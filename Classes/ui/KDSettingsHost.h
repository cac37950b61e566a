// KDSettingsHost: what the shared settings dialogs of the base scene (network, tuning, volume, language,
// font) need from the application above the interface layer: the screen scale and the display factors,
// the language switch, the content catalogue, the usage log, the music manager and the text pages. The
// application installs one at start-up and keeps it for the run; while none is installed the dialogs
// skip these steps. The system font families come from the platform layer unless a host says otherwise
// (tests give their own list). Main thread only.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace engine {
class Scene;
}
class KDBgmManager;

class KDSettingsHost {
public:
    // The installed host, or null. Not owned; it must outlive its installation.
    static KDSettingsHost* getInstance();
    static void install(KDSettingsHost* host);

    virtual ~KDSettingsHost() = default;

    // The screen scale that the automatic display factors follow.
    virtual float computeScreenScale() = 0;
    // Puts the resource scale (1 or 2) and the font scale (1 or more) in force at once.
    virtual void applyScaleFactors(float resourceScale, float fontScale) = 0;
    // Switches the interface language to the engine's language code (nothing when it is the current one).
    virtual void setLanguage(int engineLanguageCode) = 0;
    // Rebuilds the content catalogue of the current user's project manager.
    virtual void reloadContents() = 0;
    // Queues one usage event of the current user for the next upload.
    virtual void logUsageEvent(const std::map<std::string, std::string>& fields) = 0;
    // The application's background-music manager, made on first request; null when none can be made.
    virtual KDBgmManager* getBgmManager() = 0;
    // The text page of that document name, ready to be pushed; null when pages cannot be shown.
    virtual engine::Scene* createTextPage(const std::string& page) = 0;
    // The family names of the installed fonts, in order, without vertical-writing ("@") variants; the
    // system's own list unless a host says otherwise.
    virtual std::vector<std::string> fontFamilies() { return systemFontFamilies(); }
    static std::vector<std::string> systemFontFamilies();
};
