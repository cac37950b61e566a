// Scene: the root of a node tree that the Director runs. Its content size is the window size, it ignores
// the anchor point for its position, and its first child is the default camera.
// A scene made with createWithPhysics() has a physics world once the physics module has installed its
// hooks (Scene::setPhysicsHooks); the Director steps it every frame after the pending scene switch and
// before the draw hooks. Main thread only.
#pragma once
#include <functional>

#include "engine/2d/Node.h"

namespace engine {

class Camera;
class PhysicsWorld;

class Scene : public Node {
public:
    // How the physics module plugs in: it makes and destroys the world of a scene and steps it.
    struct PhysicsHooks {
        std::function<PhysicsWorld*(Scene* scene)> createWorld;
        std::function<void(PhysicsWorld* world)> destroyWorld;   // when the scene goes, after its children
        std::function<void(PhysicsWorld* world, float dt)> stepWorld;
    };
    static void setPhysicsHooks(const PhysicsHooks& hooks);
    static const PhysicsHooks& getPhysicsHooks();

    static Scene* create();
    static Scene* createWithSize(const Size& size);
    static Scene* createWithPhysics();
    bool init() override;
    virtual bool initWithSize(const Size& size);
    virtual bool initWithPhysics();
    ~Scene() override;

    Camera* getDefaultCamera() const { return _defaultCamera; }
    PhysicsWorld* getPhysicsWorld() const { return _physicsWorld; }   // null without physics
    virtual void stepPhysics(float dt);                               // called by the Director each frame

protected:
    Scene();

    Camera* _defaultCamera = nullptr;   // owned as a child
    PhysicsWorld* _physicsWorld = nullptr;
};

}  // namespace engine
