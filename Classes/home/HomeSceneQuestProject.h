// HomeSceneQuestProject: the home tab of the projects of a quest; quiet means that its list loads without the
// loading dialog. So far the tab frame with its back button home, keeping what it was made with; a later issue adds
// its list. Main thread only.
#pragma once
#include <string>
#include <vector>

#include "home/HomeTabProjectScene.h"

namespace engine {
class Scene;
}

class HomeSceneQuestProject : public HomeTabProjectScene {
public:
    static engine::Scene* createScene(const std::vector<std::string>& selectors, bool quiet);

    bool init() override;
    const char* getSceneName() const override;
    // The names of the lists it shows.
    const std::vector<std::string>& getSelectors() const { return _selectors; }
    bool isQuiet() const { return _quiet; }

private:
    HomeSceneQuestProject(const std::vector<std::string>& selectors, bool quiet);

    std::vector<std::string> _selectors;
    bool _quiet;
};
