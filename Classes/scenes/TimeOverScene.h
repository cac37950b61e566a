// TimeOverScene: pushed over the running screen when a student has used up the day's time. One dialog
// that cannot be closed says "That's all for today. Quit the app and go outside!" above a picture and the
// one button "Quit", which ends the program (the usage time counted so far is written first). Every frame
// it watches the calendar: on a new day it returns to the application's first screen and starts a new
// counting day. A teacher lifts the limit with the hidden 16-tap unlock gesture of the base scene: the
// day's counting starts again from zero and the screen beneath comes back. Main thread only.
#pragma once
#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}
class KDButton;

class TimeOverScene : public KDBaseScene {
public:
    static engine::Scene* createScene();

    bool init() override;
    void update(float dt) override;
    const char* getSceneName() const override;
    void relayout() override;
    void onUnlock() override;
    engine::Color4B getFrameColor() const override;

    KDButton* quitButton = nullptr;   // in the dialog

private:
    TimeOverScene() = default;
    // Leaves for the first screen when the local calendar date is no longer the counting day's.
    void checkDay();

    bool leaving = false;   // set once the day check has replaced the screens
};
