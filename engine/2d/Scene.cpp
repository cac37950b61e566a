/*
 * Sets up the root of a node tree with its size, a default camera and, on request, a physics
 * world. The world is an opaque pointer here: it is created, stepped and destroyed only through
 * the registered hooks.
 */
#include "engine/2d/Scene.h"

#include "engine/2d/Camera.h"
#include "engine/base/Director.h"

namespace engine {
namespace {

Scene::PhysicsHooks& physicsHooks() {
    // Being local to the function, the hooks are constructed on first use, so they can be set even
    // during static initialisation.
    static Scene::PhysicsHooks hooks;
    return hooks;
}

}  // namespace

void Scene::setPhysicsHooks(const PhysicsHooks& hooks) { physicsHooks() = hooks; }

const Scene::PhysicsHooks& Scene::getPhysicsHooks() { return physicsHooks(); }

Scene::Scene() {
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    _defaultCamera = Camera::create();
    // Adding the camera as a child keeps it alive; _defaultCamera is only a plain pointer to it.
    addChild(_defaultCamera);
}

Scene::~Scene() {
    // The nodes (and their bodies) go before the world they live in.
    removeAllChildrenWithCleanup(true);
    _defaultCamera = nullptr;
    if (_physicsWorld && physicsHooks().destroyWorld) physicsHooks().destroyWorld(_physicsWorld);
}

Scene* Scene::create() {
    auto* scene = new Scene();
    scene->init();
    scene->autorelease();
    return scene;
}

Scene* Scene::createWithSize(const Size& size) {
    auto* scene = new Scene();
    scene->initWithSize(size);
    scene->autorelease();
    return scene;
}

Scene* Scene::createWithPhysics() {
    auto* scene = new Scene();
    scene->initWithPhysics();
    scene->autorelease();
    return scene;
}

bool Scene::init() { return initWithSize(Director::getInstance()->getWinSize()); }

bool Scene::initWithSize(const Size& size) {
    setContentSize(size);
    return true;
}

bool Scene::initWithPhysics() {
    if (!init()) return false;
    // Without a createWorld hook this still succeeds, and stepPhysics then does nothing.
    if (_physicsWorld == nullptr && physicsHooks().createWorld) _physicsWorld = physicsHooks().createWorld(this);
    return true;
}

void Scene::stepPhysics(float dt) {
    if (_physicsWorld && physicsHooks().stepWorld) physicsHooks().stepWorld(_physicsWorld, dt);
}

}  // namespace engine
