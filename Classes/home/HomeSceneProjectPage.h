// HomeSceneProjectPage: the home page that lists the projects of named lists: a course's, a quest's, a
// sample set's (with the school and collaboration contents) or the shared works' featured and liked lists.
// Its kind says which; its scene name is the kind's ("HomeSceneCourseProject", "HomeSceneQuestProject",
// "HomeSceneSampleProject", "HomeSceneSharedProject"). Quiet means that its list loads without the loading
// dialog. So far the tab frame with its back button home, keeping what it was made with; a later issue adds
// each kind's list. Owned by its engine scene; main thread only.
#pragma once
#include <string>
#include <vector>

#include "home/HomeTabProjectScene.h"

namespace engine {
class Scene;
}

class HomeSceneProjectPage : public HomeTabProjectScene {
public:
    enum class Kind { Course, Quest, Sample, Shared };

    static engine::Scene* createScene(Kind kind, const std::vector<std::string>& selectors, bool quiet);

    bool init() override;
    const char* getSceneName() const override;
    Kind getKind() const { return _kind; }
    // The names of the lists it shows.
    const std::vector<std::string>& getSelectors() const { return _selectors; }
    bool isQuiet() const { return _quiet; }

private:
    HomeSceneProjectPage(Kind kind, const std::vector<std::string>& selectors, bool quiet);

    Kind _kind;
    std::vector<std::string> _selectors;
    bool _quiet;
};
