// WelcomeStartScene: the touch-to-start welcome screen, the first screen once the terms are agreed.
// So far a plain screen in the welcome colour. Main thread only.
#pragma once
#include <string>

#include "scenes/WelcomeScene.h"

namespace engine {
class Scene;
}

class WelcomeStartScene : public WelcomeScene {
public:
    static engine::Scene* createScene();

    const char* getSceneName() const override;
    void showHint() override;
    // The hint last shown, "" before any.
    const std::string& getShownHint() const { return _shownHint; }

private:
    WelcomeStartScene();

    std::string _shownHint;
};
