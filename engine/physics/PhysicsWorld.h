// PhysicsWorld: finds the contacts between the bodies of one physics scene (Scene::createWithPhysics)
// with Chipmunk2D. Each frame the Director steps it while auto-stepping is on; with auto-stepping off,
// step() runs one step at once. A step first moves every body to where its node stands, then reports
// the contacts that began and ended as PhysicsContact events, before the step returns. Bodies never
// push each other. Owned by its scene; main thread only.
#pragma once
#include <memory>
#include <vector>

#include "engine/base/Vec2.h"

namespace engine {

class PhysicsBody;
class PhysicsShape;
class Scene;

class PhysicsWorld {
public:
    ~PhysicsWorld();

    Scene* getScene() const { return _scene; }

    // Kept for the scene's owner; bodies follow their nodes, so gravity moves nothing.
    void setGravity(const Vec2& gravity) { _gravity = gravity; }
    const Vec2& getGravity() const { return _gravity; }

    void setAutoStep(bool autoStep) { _autoStep = autoStep; }
    bool isAutoStep() const { return _autoStep; }
    // One step now; refused (logged) while auto-stepping is on. Any delta above 0 works.
    void step(float delta);

    // Retains the body; a body in another world leaves that one first.
    void addBody(PhysicsBody* body);
    // Reports the separation of the body's contacts, then releases it.
    void removeBody(PhysicsBody* body);
    void removeAllBodies();
    const std::vector<PhysicsBody*>& getAllBodies() const { return _bodies; }

private:
    friend class PhysicsBody;
    struct Space;

    explicit PhysicsWorld(Scene* scene);
    static bool installSceneHooks();
    void update(float delta);
    void addShapeToSpace(PhysicsShape* shape);
    void deliverContacts();

    static const bool s_sceneHooksInstalled;

    Scene* _scene;
    std::unique_ptr<Space> _space;
    Vec2 _gravity{0.0f, -98.0f};
    bool _autoStep = true;
    std::vector<PhysicsBody*> _bodies;   // retained
    bool _delivering = false;
    bool _destroying = false;
};

}  // namespace engine
