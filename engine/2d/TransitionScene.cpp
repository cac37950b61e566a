/*
 * Holds references to two scenes and draws one of them in its own place, chosen by
 * _showingInScene. The subclass's effect flips that flag and finally calls finish(), which passes
 * the incoming scene to the director.
 */
#include "engine/2d/TransitionScene.h"

#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"

namespace engine {

TransitionScene* TransitionScene::create(float duration, Scene* scene) {
    auto* transition = new TransitionScene();
    if (!transition->initWithDuration(duration, scene)) {
        delete transition;
        return nullptr;
    }
    transition->autorelease();
    return transition;
}

bool TransitionScene::initWithDuration(float duration, Scene* scene) {
    if (scene == nullptr || !Scene::init()) return false;
    Scene* running = Director::getInstance()->getRunningScene();
    // The running scene cannot be a transition's target as well as its source.
    if (running == scene) return false;
    // Negative durations become 0.
    _duration = duration > 0.0f ? duration : 0.0f;
    _inScene = scene;
    _inScene->retain();
    _outScene = running;
    if (_outScene) _outScene->retain();
    return true;
}

TransitionScene::~TransitionScene() {
    if (_inScene) _inScene->release();
    if (_outScene) _outScene->release();
}

void TransitionScene::hideOutShowIn() { _showingInScene = true; }

void TransitionScene::finish() {
    // Repeated calls must not request the replacement twice.
    if (_finished) return;
    _finished = true;
    _showingInScene = true;
    Director::getInstance()->replaceScene(_inScene);
}

void TransitionScene::onEnter() {
    Director::getInstance()->getEventDispatcher()->setEnabled(false);
    Scene::onEnter();
}

void TransitionScene::onExit() {
    Scene::onExit();
    Director::getInstance()->getEventDispatcher()->setEnabled(true);
}

void TransitionScene::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) {
    // Without a scene running at creation, _outScene is null and nothing is drawn until the
    // switch.
    Scene* shown = _showingInScene ? _inScene : _outScene;
    if (shown) shown->visit(renderer, transform, flags);
}

}  // namespace engine
