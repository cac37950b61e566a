// KodaraScene: the coding screen. There is at most one, `currentKodaraScene`. A scene change asked for
// while it runs is deferred: the change becomes its return scene and sets its leave request, and the
// scene replaces itself with the return scene at the end of its next frame step (the director's
// after-draw hook). Its update checks the daily time limit. Main thread only.
#pragma once
#include <string>

#include "platform/KDMovieDelegate.h"
#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}

class KodaraScene : public KDBaseScene, public KDMovieDelegate {
public:
    static engine::Scene* createScene();

    const char* getSceneName() const override;
    engine::Color4B getWindowColor() const override;
    bool initWithSize(const engine::Size& size) override;
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    engine::Scene* getReturnScene() const { return _returnScene; }
    // Retains the scene and releases the previous one.
    void setReturnScene(engine::Scene* scene);
    bool isLeaveRequested() const { return _leaveRequested; }
    void requestLeave() { _leaveRequested = true; }

    // The after-draw step: leaves for the return scene when asked to.
    void runtimeFrameHook();

    void onMoviesFinished() override;
    void onMovieStarted(const std::string& movieName) override;

private:
    KodaraScene();
    ~KodaraScene() override;

    engine::Scene* _returnScene = nullptr;   // retained
    bool _leaveRequested = false;
};

extern KodaraScene* currentKodaraScene;
