/*
 * Keeps the scene stack and drives each frame. Scene requests only edit the stack, move departing
 * scenes to a leaving list and set a flag; setNextScene, called from stepFrame after the scheduler
 * pass, does the exits, enters and cleanups. A scene holds one reference for each place it
 * occupies: the stack, the leaving list, the running slot. Workers post functions under a mutex
 * that destroyInstance also takes, so posting is closed before teardown begins.
 */
#include "engine/base/Director.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "engine/2d/Scene.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/AffineTransform.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/platform/GLView.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"

namespace engine {
namespace {

// Atomic: worker threads read it to reach the scheduler's run-on-main-thread queue.
std::atomic<Director*> instance{nullptr};
// Held while a worker posts through performInMainThread and while destroyInstance closes the posting.
std::mutex postingMutex;
// Guarded by postingMutex. Kept apart from instance, because during teardown posts are refused
// while getInstance must still return the director.
bool postingOpen = false;

// The functions performInMainThread dropped, kept unrun until destroyInstance lets go of them on the main
// thread: what they hold (a reference, an object whose destructor reaches the director) never goes on
// a worker. Guarded by postingMutex; never freed itself, so that none is let go after main returns.
std::vector<std::function<void()>>& droppedFunctions() {
    static auto* dropped = new std::vector<std::function<void()>>();
    return *dropped;
}

// Outside the lock: letting go of what a function holds may post again.
void letGoOfDroppedFunctions() {
    // Destroying one batch may drop further functions into the list, so this repeats until a swap
    // finds it empty.
    for (;;) {
        std::vector<std::function<void()>> dropped;
        {
            std::lock_guard<std::mutex> lock(postingMutex);
            dropped.swap(droppedFunctions());
        }
        if (dropped.empty()) return;
    }
}

// Uses up one reference to the scene. Cleanup comes before the release, which may free it.
void endScene(Scene* scene, bool wasRunning) {
    if (wasRunning) {
        scene->onExitTransitionDidStart();
        scene->onExit();
    }
    scene->cleanup();
    scene->release();
}

}  // namespace

Director* Director::getInstance() {
    Director* director = instance.load();
    if (director == nullptr) {
        director = new Director();
        // The pointer and the flag change under one lock, so a posting worker sees either no
        // director or one that takes posts.
        std::lock_guard<std::mutex> lock(postingMutex);
        instance.store(director);
        postingOpen = true;
    }
    return director;
}

bool Director::performInMainThread(std::function<void()> function) {
    // Held through the post, so destroyInstance cannot close posting and delete the scheduler
    // midway.
    std::lock_guard<std::mutex> lock(postingMutex);
    Director* director = instance.load();
    if (director == nullptr || !postingOpen) {
        if (function) droppedFunctions().push_back(std::move(function));
        return false;
    }
    director->_scheduler->performFunctionInCocosThread(std::move(function));
    return true;
}

void Director::destroyInstance() {
    Director* director = instance.load();
    if (director == nullptr) {
        letGoOfDroppedFunctions();
        return;
    }
    {
        // From here on workers' posts are dropped; the ending scenes still reach this director.
        std::lock_guard<std::mutex> lock(postingMutex);
        postingOpen = false;
    }
    if (director->_runningScene) {
        endScene(director->_runningScene, director->_runningScene->isRunning());
        director->_runningScene = nullptr;
    }
    // The running scene can sit in the stack too; each place has its own reference and so its own
    // endScene.
    for (Scene* scene : director->_scenesStack) endScene(scene, scene->isRunning());
    director->_scenesStack.clear();
    for (Scene* scene : director->_leavingScenes) endScene(scene, false);
    director->_leavingScenes.clear();
    // Objects released by the pool may autorelease others; a few rounds settle it.
    for (int round = 0; round < 8 && AutoreleasePool::getInstance()->size() > 0; ++round) {
        AutoreleasePool::getInstance()->clear();
    }
    director->_scheduler->removeAllFunctionsToBePerformedInCocosThread();
    // While the director still stands: a destructor among them may reach it.
    letGoOfDroppedFunctions();
    // instance still holds the pointer during the delete, so a destructor that calls getInstance
    // does not create a new director.
    delete director;
    {
        std::lock_guard<std::mutex> lock(postingMutex);
        instance = nullptr;
    }
    letGoOfDroppedFunctions();
}

Director::Director() {
    _scheduler = new Scheduler();
    _actionManager = new ActionManager();
    // Scheduling the action manager as an update makes the scheduler pass advance the actions too.
    _scheduler->scheduleUpdate(_actionManager, Scheduler::PRIORITY_ACTIONS, false);
    _eventDispatcher = new EventDispatcher();
}

Director::~Director() {
    _eventDispatcher->release();
    _scheduler->unscheduleUpdate(_actionManager);
    _actionManager->release();
    _scheduler->release();
}

bool Director::inStack(const Scene* scene) const {
    return std::find(_scenesStack.begin(), _scenesStack.end(), scene) != _scenesStack.end();
}

void Director::requestSwitch() { _switchPending = true; }

void Director::runWithScene(Scene* scene) {
    if (!_scenesStack.empty()) {
        replaceScene(scene);
        return;
    }
    pushScene(scene);
}

void Director::replaceScene(Scene* scene) {
    if (scene == nullptr) return;
    if (_scenesStack.empty()) {
        pushScene(scene);
        return;
    }
    if (_scenesStack.back() == scene) return;
    if (inStack(scene)) {
        log("Director::replaceScene: the scene is already on the stack");
        return;
    }
    scene->retain();
    // The stack's reference to the old top moves to the leaving list, so nothing is released here.
    _leavingScenes.push_back(_scenesStack.back());
    _scenesStack.back() = scene;
    requestSwitch();
}

void Director::pushScene(Scene* scene) {
    if (scene == nullptr) return;
    if (inStack(scene)) {
        log("Director::pushScene: the scene is already on the stack");
        return;
    }
    scene->retain();
    _scenesStack.push_back(scene);
    requestSwitch();
}

void Director::popScene() {
    if (_scenesStack.size() <= 1) {
        log("Director::popScene: only the root scene is left");
        return;
    }
    popScenesAbove(_scenesStack.size() - 1);
}

void Director::popToRootScene() { popScenesAbove(1); }

// Drops scenes until `level` remain: with three on the stack, popScene passes 2 and popToRootScene
// 1.
void Director::popScenesAbove(size_t level) {
    if (_scenesStack.size() <= level) return;
    while (_scenesStack.size() > level) {
        _leavingScenes.push_back(_scenesStack.back());
        _scenesStack.pop_back();
    }
    requestSwitch();
}

// Only the final top of the stack is compared with the running scene. If A runs and B is pushed
// and popped within one frame, A gets no exit or enter, and B is just cleaned up and released.
void Director::setNextScene() {
    // Cleared first, so a request made by the callbacks below sets it again for the next frame.
    _switchPending = false;
    Scene* next = _scenesStack.empty() ? nullptr : _scenesStack.back();
    std::vector<Scene*> cleaned;
    if (next != _runningScene) {
        if (Scene* previous = _runningScene) {
            _runningScene = nullptr;
            previous->onExitTransitionDidStart();
            previous->onExit();
            // A covered scene only exits; one that left the stack is also cleaned up, and noted so
            // that the leaving list does not repeat it.
            if (!inStack(previous)) {
                previous->cleanup();
                cleaned.push_back(previous);
            }
            previous->release();
        }
        _runningScene = next;
        if (next) {
            next->retain();
            next->onEnter();
            next->onEnterTransitionDidFinish();
        }
    }
    // Scenes that left the stack and are not on it again are done with.
    std::vector<Scene*> leaving;
    leaving.swap(_leavingScenes);
    for (Scene* scene : leaving) {
        bool done = std::find(cleaned.begin(), cleaned.end(), scene) != cleaned.end();
        // A scene replaced from its own onEnter is still the running one here, so its cleanup
        // waits for the next switch.
        if (!done && !inStack(scene) && scene != _runningScene) {
            scene->cleanup();
            cleaned.push_back(scene);
        }
        scene->release();
    }
}

void Director::setAnimationInterval(float seconds) {
    if (seconds > 0.0f) _animationInterval = seconds;
}

void Director::runAfterFrame(std::function<void()> callback) {
    if (callback) _afterFrame.push_back(std::move(callback));
}

void Director::stepFrame(float dt) {
    _frameStartMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    _deltaTime = dt;
    if (_inputPoller) _inputPoller();
    _scheduler->update(dt);
    // Requests made by input or timers above take effect before this frame is drawn.
    if (_switchPending) setNextScene();
    if (_runningScene) _runningScene->stepPhysics(dt);
    if (_onBeforeDraw) _onBeforeDraw();
    if (_runningScene) {
        if (_renderHook) {
            _renderHook(_runningScene);
        } else {
            _runningScene->visit(nullptr, AffineTransform::IDENTITY, 0);
        }
    }
    if (_onAfterDraw) _onAfterDraw();
    if (_presentHook) _presentHook();
    AutoreleasePool::getInstance()->clear();
    std::vector<std::function<void()>> afterFrame;
    // Swapped out, so a callback queued by another callback runs at the end of the next frame.
    afterFrame.swap(_afterFrame);
    _ranAfterFrame = !afterFrame.empty();
    for (auto& callback : afterFrame) callback();
    _frameStartMs = 0;
    if (_frameObserver) _frameObserver();
    // Counted last, so hooks and callbacks of the first frame still read 0.
    ++_totalFrames;
}

bool Director::isIdle() const {
    if (_switchPending || _frameDemands > 0 || _ranAfterFrame || !_afterFrame.empty()) return false;
    if (_scheduler->hasQueuedFunctions()) return false;
    // With the default 1/60 s interval, work due in 0.01 s prevents idling and work due in 0.5 s
    // does not.
    return secondsUntilWork() > double(_animationInterval);
}

double Director::secondsUntilWork() const {
    return std::min(_scheduler->secondsToNextTimer(), _actionManager->secondsUntilChange());
}

void Director::elapseIdleTime(double seconds) {
    // The negated test turns away NaN as well as zero and negative times.
    if (!(seconds > 0.0)) return;
    _scheduler->elapseTimers(seconds);
    if (_actionManager->hasRunningActions()) _actionManager->update(float(seconds));
}

Size Director::getWinSize() const {
    if (GLView* view = GLView::getCurrent()) return view->getDesignResolutionSize();
    return _winSize;
}

void Director::setOpenGLView(GLView* view) { GLView::setCurrent(view); }

GLView* Director::getOpenGLView() const { return GLView::getCurrent(); }

}  // namespace engine
