// HomeSceneMine: the home tab of the user's own works; quiet means that its list loads without the loading dialog.
// So far the least form: a plain screen that keeps what it was made with; a later issue grows it into the tab with
// its list. Main thread only.
#pragma once
#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}

class HomeSceneMine : public KDBaseScene {
public:
    static engine::Scene* createScene(bool quiet);

    const char* getSceneName() const override;
    bool isQuiet() const { return _quiet; }

private:
    explicit HomeSceneMine(bool quiet);

    bool _quiet;
};
