// KodaraScene: the coding screen. There is at most one, `currentKodaraScene`. While it is on screen it
// installs the director's two frame hooks: before drawing it clears the touch owner, after drawing it
// hands a frame to a running screen recording and runs the step loop of the project's scripts. A scene
// change asked for while it runs is deferred: the change becomes its return scene and sets its leave
// request, and the scene replaces itself with the return scene at the end of its next frame step, after
// the scripts of that frame. Its update counts the frame for the scripts' timers and checks the daily
// time limit. It owns the program editor (a child node). Main thread only.
#pragma once
#include <string>

#include "platform/KDMovieDelegate.h"
#include "runtime/KDScriptRunner.h"
#include "ui/KDBaseScene.h"

namespace engine {
class Scene;
}
class KDProgramEditor;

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

    // The after-draw step: a frame for the screen recording, the scripts' step loop, then, when asked
    // to leave, every script released and the return scene put in its place.
    void runtimeFrameHook();
    KDScriptRunner& getScriptRunner() { return _scriptRunner; }
    // The editor becomes a child of the scene; the previous one is removed.
    void setEditor(KDProgramEditor* editor);
    KDProgramEditor* getEditor() const { return _editor; }

    void onMoviesFinished() override;
    void onMovieStarted(const std::string& movieName) override;

private:
    KodaraScene();
    ~KodaraScene() override;

    engine::Scene* _returnScene = nullptr;   // retained
    bool _leaveRequested = false;
    KDProgramEditor* _editor = nullptr;   // a child node
    KDScriptRunner _scriptRunner;
};

extern KodaraScene* currentKodaraScene;
