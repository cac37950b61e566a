// HomeSceneCourseProject: the home tab of the projects of a course; quiet means that its list loads without the
// loading dialog. So far the least form: a plain screen that keeps what it was made with; a later issue grows it
// into the tab with its list. Main thread only.
#pragma once
#include <string>
#include <vector>

#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}

class HomeSceneCourseProject : public KDBaseScene {
public:
    static engine::Scene* createScene(const std::vector<std::string>& selectors, bool quiet);

    const char* getSceneName() const override;
    // The names of the lists it shows.
    const std::vector<std::string>& getSelectors() const { return _selectors; }
    bool isQuiet() const { return _quiet; }

private:
    HomeSceneCourseProject(const std::vector<std::string>& selectors, bool quiet);

    std::vector<std::string> _selectors;
    bool _quiet;
};
