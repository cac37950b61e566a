// WelcomeScene: the base of the welcome screens on which a user is chosen or created. While one of them
// runs, the application object refuses to switch scenes. Main thread only.
#pragma once
#include "ui/KDBaseScene.h"

class WelcomeScene : public KDBaseScene {
public:
    const char* getSceneName() const override;
    engine::Color4B getFrameColor() const override;

protected:
    WelcomeScene();
};
