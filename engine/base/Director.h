// Director: runs the scene stack frame by frame and owns the Scheduler, the ActionManager and the
// EventDispatcher. Scene requests (runWithScene, replaceScene, pushScene, popScene, popToRootScene)
// change the stack at once and take effect at the next frame's switch point, so the last request of
// a frame decides which scene runs. A covered scene gets onExit (its callbacks and actions pause) and,
// when uncovered, onEnter again; a scene that leaves the stack also gets cleanup.
//
// One frame (stepFrame):
//   input poller -> scheduler pass (timers, updates, actions, run-on-main-thread queue)
//   -> pending scene switch -> physics step of the running scene -> before-draw hook
//   -> render hook (default: visit the running scene without a renderer) -> after-draw hook
//   -> present hook -> autorelease pool cleared -> after-frame callbacks.
// Without a window the window size is 800 x 431 design points. Main thread only.
#pragma once
#include <functional>
#include <vector>

#include "engine/base/Size.h"

namespace engine {

class GLView;

class ActionManager;
class EventDispatcher;
class Scene;
class Scheduler;

class Director {
public:
    static Director* getInstance();
    // Ends every scene and releases the engine's objects; the next getInstance() starts afresh. The
    // functions still queued for the main thread, and those performInMainThread dropped, are destroyed
    // unrun (also when there is no director). Main thread.
    static void destroyInstance();
    // Queues the function on the scheduler's run-on-main-thread queue from any thread; never makes a
    // director. Once the director is gone (or while it is being destroyed) the function is dropped and
    // false returned, so a worker that outlives the director never reaches a freed scheduler. A dropped
    // function is kept unrun until destroyInstance destroys it on the main thread: what it holds through
    // an owner that lets go when destroyed (holdRef in Ref.h, a shared_ptr) is released there, never on
    // the worker.
    static bool performInMainThread(std::function<void()> function);

    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    void pushScene(Scene* scene);
    void popScene();               // the root scene stays: popping it is refused
    void popToRootScene();
    Scene* getRunningScene() const { return _runningScene; }

    void setAnimationInterval(float seconds);
    float getAnimationInterval() const { return _animationInterval; }
    // The window's loop calls stepFrame only while the animation runs (stopped when minimised).
    void startAnimation() { _animating = true; }
    void stopAnimation() { _animating = false; }
    bool isAnimating() const { return _animating; }

    void setOnBeforeDrawScene(std::function<void()> hook) { _onBeforeDraw = std::move(hook); }
    void setOnAfterDrawScene(std::function<void()> hook) { _onAfterDraw = std::move(hook); }
    // Replaceable points of the frame for the window and the renderer.
    void setInputPoller(std::function<void()> poller) { _inputPoller = std::move(poller); }
    void setRenderHook(std::function<void(Scene* runningScene)> hook) { _renderHook = std::move(hook); }
    void setPresentHook(std::function<void()> hook) { _presentHook = std::move(hook); }
    // Runs `callback` once at the very end of the current frame, after drawing and presenting.
    void runAfterFrame(std::function<void()> callback);
    // Called at the very end of every frame stepped, after the after-frame callbacks. Watching is no
    // work: an observer keeps no frame from being idle and wakes no sleeping loop.
    void setFrameObserver(std::function<void()> observer) { _frameObserver = std::move(observer); }

    Scheduler* getScheduler() const { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    // The design resolution of the current view; 800 x 431 while there is none.
    Size getWinSize() const;
    // The view the director draws into and reads input from (see GLView::setCurrent).
    void setOpenGLView(GLView* view);
    GLView* getOpenGLView() const;

    // Whether the next frame has nothing to do as far as the director knows: no scene switch, no
    // after-frame callback (queued, or run by the last frame), no function waiting for the main thread,
    // no demand for frames, and no timer due and no action changing anything within one interval. The
    // window's loop then sleeps until an event or the next timer (Application::run).
    bool isIdle() const;
    // The seconds until a timer is due or a running action changes something (0: at once).
    double secondsUntilWork() const;
    // Time that passed while the loop slept: the timers and the running actions move on by it (none of
    // them was to fire or change anything within it).
    void elapseIdleTime(double seconds);
    // Whoever needs every frame although nothing may move (a step loop of scripts, frame counters)
    // adds a demand while it does, and removes it once.
    void addFrameDemand() { ++_frameDemands; }
    void removeFrameDemand() {
        if (_frameDemands > 0) --_frameDemands;
    }

    void stepFrame(float dt);      // one whole frame
    // The steady clock's milliseconds at which the frame being stepped began, 0 outside stepFrame: a
    // phase late in the frame counts the frame's time from it.
    double getFrameStartMilliseconds() const { return _frameStartMs; }
    float getDeltaTime() const { return _deltaTime; }
    unsigned int getTotalFrames() const { return _totalFrames; }

private:
    Director();
    ~Director();
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    void requestSwitch();
    void setNextScene();
    void popScenesAbove(size_t level);
    bool inStack(const Scene* scene) const;

    Scheduler* _scheduler = nullptr;              // retained
    ActionManager* _actionManager = nullptr;      // retained
    EventDispatcher* _eventDispatcher = nullptr;  // retained
    std::vector<Scene*> _scenesStack;             // retained
    std::vector<Scene*> _leavingScenes;           // left the stack before running again; retained
    Scene* _runningScene = nullptr;               // retained
    bool _switchPending = false;
    float _animationInterval = 1.0f / 60.0f;
    bool _animating = true;
    float _deltaTime = 0.0f;
    double _frameStartMs = 0;
    unsigned int _totalFrames = 0;
    Size _winSize{800.0f, 431.0f};
    std::function<void()> _onBeforeDraw;
    std::function<void()> _onAfterDraw;
    std::function<void()> _inputPoller;
    std::function<void(Scene*)> _renderHook;
    std::function<void()> _presentHook;
    std::vector<std::function<void()>> _afterFrame;
    std::function<void()> _frameObserver;
    bool _ranAfterFrame = false;
    int _frameDemands = 0;
};

}  // namespace engine
