// WelcomeConfirmPlayerScene: the parents' confirmation, shown once after a new user has been made and
// chosen: the new user's name on a plate and the question whether a parent or teacher wants to look at
// the settings. "Yes" records the device's choice of special content for the user and opens the parental
// limits screen, which goes on to the home screen; "No" goes to the home screen through a fade; the back
// button and Escape return to the user list, which shows the new user. A reload lands on a new start
// screen. Main thread only.
#pragma once
#include "scenes/WelcomeScene.h"

namespace engine {
class Scene;
}
class KDButton;

class WelcomeConfirmPlayerScene : public WelcomeScene {
public:
    static engine::Scene* createScene();

    bool init() override;
    const char* getSceneName() const override;

    void onYes();
    void onNo();

    KDButton* yesButton = nullptr;
    KDButton* noButton = nullptr;

private:
    WelcomeConfirmPlayerScene();
};
