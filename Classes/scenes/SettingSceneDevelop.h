// SettingSceneDevelop: the hidden developer settings, reached only by the start screen's hidden mascot
// sequence. One dialog titled "Development Settings": the API Base URL (from which the contest, classroom
// and spaces servers follow, KDServerEnvironments; typed or read from a QR code; https only, http only to
// this computer; left out in a partner edition), a fixed clock ("Mock time", YYYYMMDD-HHMMSS, kept in
// memory only), a URL of the application's own scheme to queue for opening ("Custom URL") and the
// diagnostic log switch ("Log"). OK stores them in the settings and "my-settings.json"; OK and the close
// button (which stores nothing) go back to a new start screen. Main thread only.
#pragma once
#include <string>

#include "platform/KDBarcodeDelegate.h"
#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}
class KDButton;
class KDInputBox;

class SettingSceneDevelop : public KDBaseScene, public KDBarcodeDelegate {
public:
    static engine::Scene* createScene();
    ~SettingSceneDevelop() override;

    bool init() override;
    const char* getSceneName() const override;
    void relayout() override;
    // A scanned code becomes the API Base URL when it is an address the screen accepts.
    void onBarcode(const std::string& code) override;

    void confirm();
    void finish();

    KDInputBox* apiUrlBox = nullptr;     // null in a partner edition
    KDInputBox* mockTimeBox = nullptr;
    KDInputBox* customUrlBox = nullptr;
    KDInputBox* logBox = nullptr;
    KDButton* okButton = nullptr;

private:
    SettingSceneDevelop() = default;
    void buildDialog();
    // Puts the address into the API box, or, when it is not one the screen accepts, says so and keeps
    // the box's former text.
    void takeApiUrl(const std::string& url, const std::string& former);
    void storeApiUrl();

    std::string shownApiUrl;   // the API box's last accepted text
};
