// WelcomeScene: the base of the welcome screens, shown before a user has been chosen: the green frame at
// the design size and the version label in the bottom-left corner of the window. A change of language,
// font, network or scale made on a welcome screen lands on a new start screen. While one of them runs,
// the application object refuses to switch scenes, so the welcome screens replace each other through the
// director. The plain welcome screen of createScene is where the start screen leads until the user
// screens stand. Main thread only.
#pragma once
#include "ui/KDBaseScene.h"

namespace engine {
class Label;
class Scene;
}  // namespace engine

class WelcomeScene : public KDBaseScene {
public:
    static engine::Scene* createScene();

    bool init() override;
    const char* getSceneName() const override;
    // Replaces the running scene with a new start screen, without a transition.
    void reloadScene() override;
    void relayout() override;
    engine::Color4B getFrameColor() const override;

    // The application's version, 12 points from the window's left edge and 8 from its bottom.
    bool addVersionLabel();

    engine::Label* versionLabel = nullptr;   // a child of the frame layer

protected:
    WelcomeScene();

private:
    void placeVersionLabel();
};
