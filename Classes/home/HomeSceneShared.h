// HomeSceneShared: the home tab of the recently shared works ("works"), which may start with a search by
// title, nickname and report token or by project ids; quiet means that its list loads without the loading
// dialog. Three buttons at the bottom right lead to the liked works, the featured works (each a
// HomeSceneSharedProject) and the Open dialog, where the address of a work's landing page (typed, or read
// from a QR code by the camera program) opens that work. Back walks down the project manager's query stack.
// Made only while sharing is allowed; owned by its engine scene; main thread only.
#pragma once
#include <string>
#include <vector>

#include "home/HomeTabProjectScene.h"
#include "platform/KDBarcodeDelegate.h"

namespace engine {
class Scene;
}
class HomeProjectSelectorShared;

class HomeSceneShared : public HomeTabProjectScene, public KDBarcodeDelegate {
public:
    // The home screen while sharing is not allowed.
    static engine::Scene* createScene(bool quiet, const std::string& title, const std::string& nickname,
                                      const std::string& reportToken, const std::vector<int>& projectIds);
    // The parental control's sharing value when it is set, else the user's own setting.
    static bool isSharingAllowed();
    // The token of a work's landing address (".../contents/TOKEN/landing"); "" for any other text.
    static std::string landingToken(const std::string& text);

    bool init() override;
    // Starts the list's loading (or its search) the first time the tab is on screen.
    void onEnterTransitionDidFinish() override;
    const char* getSceneName() const override;
    void reloadScene() override;
    void onParentalControlChanged() override;
    void relayout() override;
    bool refreshStatus() override;
    void onBarcode(const std::string& code) override;

    // The Open dialog, and what its "OK" does with the text.
    void showOpenDialog();
    void openUrl(const std::string& text);
    void showError(const std::string& title, const std::string& message);
    // The other lists of the tab.
    void switchToList(const std::string& name);
    void goBack() override;

    bool isQuiet() const { return _quiet; }
    // The search it was made with.
    const std::string& getTitle() const { return _title; }
    const std::string& getNickname() const { return _nickname; }
    const std::string& getReportToken() const { return _reportToken; }
    const std::vector<int>& getProjectIds() const { return _projectIds; }

    HomeProjectSelectorShared* list = nullptr;
    std::vector<KDButton*> sideButtons;

private:
    HomeSceneShared(bool quiet, const std::string& title, const std::string& nickname, const std::string& reportToken,
                    const std::vector<int>& projectIds);
    void addSideButtons();
    void startScan();

    bool _quiet;
    std::string _title;
    std::string _nickname;
    std::string _reportToken;
    std::vector<int> _projectIds;
    bool _listStarted = false;
};
