// HomeSceneSharedProject: the shared works tab showing the featured works ("featured") or the works the
// user liked ("favorites") in the frame of the shared works tab. Back walks down the project manager's
// query stack to the list shown before. Made only while sharing is allowed; owned by its engine scene;
// main thread only.
#pragma once
#include <string>
#include <vector>

#include "home/HomeTabProjectScene.h"

namespace engine {
class Scene;
}
class HomeProjectSelectorShared;

class HomeSceneSharedProject : public HomeTabProjectScene {
public:
    // The home screen while sharing is not allowed.
    static engine::Scene* createScene(const std::vector<std::string>& selectors, bool quiet);

    bool init() override;
    const char* getSceneName() const override;
    void reloadScene() override;
    void onParentalControlChanged() override;
    bool refreshStatus() override;
    void goBack() override;

    const std::vector<std::string>& getSelectors() const { return selectors; }
    // Whether its list loads without the loading dialog.
    bool isQuiet() const { return _quiet; }

    std::vector<std::string> selectors;
    HomeProjectSelectorShared* list = nullptr;

private:
    HomeSceneSharedProject(const std::vector<std::string>& names, bool quiet);

    bool _quiet;
};
