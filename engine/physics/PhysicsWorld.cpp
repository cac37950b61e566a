/*
 * Runs Chipmunk for one scene and turns its callbacks into PhysicsContact events. The scene hooks
 * create, step and delete a world; update places the bodies at their nodes, steps the space and
 * then calls deliverContacts. Chipmunk calls onBegin and onSeparate while the space is locked, so
 * they queue instead of dispatching, and listeners run later, when bodies may be added or removed.
 * Taking a body out also triggers onSeparate, which is why removeBody delivers too.
 */
#include "engine/physics/PhysicsWorld.h"

#include <chipmunk/chipmunk.h>

#include <algorithm>
#include <deque>

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/physics/PhysicsShape.h"

namespace engine {
namespace {

// Marks the Chipmunk arbiters whose beginning was reported, so that only they report separation.
char s_reported;

}  // namespace

struct PhysicsWorld::Space {
    // A contact waiting for delivery; shapes and bodies stay alive until it has been delivered.
    struct Pending {
        PhysicsShape* a;
        PhysicsShape* b;
        PhysicsBody* bodyA;
        PhysicsBody* bodyB;
        PhysicsContact::EventCode code;
    };

    cpSpace* space = nullptr;
    std::deque<Pending> pending;

    // The bodies are recorded here because a shape may be detached before delivery; release must
    // drop exactly the references taken now.
    void queue(PhysicsShape* a, PhysicsShape* b, PhysicsContact::EventCode code) {
        Pending p{a, b, a->getBody(), b->getBody(), code};
        for (Ref* r : {static_cast<Ref*>(p.a), static_cast<Ref*>(p.b), static_cast<Ref*>(p.bodyA),
                       static_cast<Ref*>(p.bodyB)}) {
            if (r) r->retain();
        }
        pending.push_back(p);
    }

    static void release(const Pending& p) {
        for (Ref* r : {static_cast<Ref*>(p.a), static_cast<Ref*>(p.b), static_cast<Ref*>(p.bodyA),
                       static_cast<Ref*>(p.bodyB)}) {
            if (r) r->release();
        }
    }

    // Chipmunk calls this once when two shapes start to touch, so masks changed during the touch
    // count only from the next one.
    static cpBool onBegin(cpArbiter* arbiter, cpSpace*, cpDataPointer data) {
        CP_ARBITER_GET_SHAPES(arbiter, first, second);
        auto* a = static_cast<PhysicsShape*>(cpShapeGetUserData(first));
        auto* b = static_cast<PhysicsShape*>(cpShapeGetUserData(second));
        if (a && b && a->reportsContactWith(b)) {
            cpArbiterSetUserData(arbiter, &s_reported);
            static_cast<Space*>(data)->queue(a, b, PhysicsContact::EventCode::BEGIN);
        }
        return cpFalse;   // contacts only: Chipmunk never resolves the collision
    }

    static void onSeparate(cpArbiter* arbiter, cpSpace*, cpDataPointer data) {
        // The mark, not the masks, decides: a reported beginning gets its separation even if the
        // masks have changed since.
        if (cpArbiterGetUserData(arbiter) != &s_reported) return;
        cpArbiterSetUserData(arbiter, nullptr);
        CP_ARBITER_GET_SHAPES(arbiter, first, second);
        auto* a = static_cast<PhysicsShape*>(cpShapeGetUserData(first));
        auto* b = static_cast<PhysicsShape*>(cpShapeGetUserData(second));
        if (a && b) static_cast<Space*>(data)->queue(a, b, PhysicsContact::EventCode::SEPARATE);
    }
};

// Initialising this constant at program start is what installs the hooks.
const bool PhysicsWorld::s_sceneHooksInstalled = PhysicsWorld::installSceneHooks();

bool PhysicsWorld::installSceneHooks() {
    Scene::PhysicsHooks hooks;
    hooks.createWorld = [](Scene* scene) { return new PhysicsWorld(scene); };
    hooks.destroyWorld = [](PhysicsWorld* world) { delete world; };
    hooks.stepWorld = [](PhysicsWorld* world, float dt) {
        if (world->_autoStep) world->update(dt);
    };
    Scene::setPhysicsHooks(hooks);
    return true;
}

PhysicsWorld::PhysicsWorld(Scene* scene) : _scene(scene), _space(std::make_unique<Space>()) {
    _space->space = cpSpaceNew();
    cpCollisionHandler* handler = cpSpaceAddDefaultCollisionHandler(_space->space);
    handler->beginFunc = &Space::onBegin;
    handler->separateFunc = &Space::onSeparate;
    handler->userData = _space.get();
}

PhysicsWorld::~PhysicsWorld() {
    // The scene is going away: nothing is delivered any more.
    _destroying = true;
    // Removal still triggers onSeparate, so it must come before cpSpaceFree; with _destroying set,
    // what it queues is dropped.
    removeAllBodies();
    for (const Space::Pending& p : _space->pending) Space::release(p);
    _space->pending.clear();
    cpSpaceFree(_space->space);
}

void PhysicsWorld::step(float delta) {
    if (_autoStep) {
        log("PhysicsWorld::step: switch auto-stepping off first");
        return;
    }
    update(delta);
}

void PhysicsWorld::update(float delta) {
    if (delta <= 0.0f) return;
    std::vector<PhysicsBody*> bodies = _bodies;
    for (PhysicsBody* body : bodies) body->syncFromNode();
    cpSpaceStep(_space->space, delta);
    deliverContacts();
}

void PhysicsWorld::addBody(PhysicsBody* body) {
    if (!body || body->_world == this) return;
    // Retained before the old world lets go: a body held only there goes from 1 reference to 2 and
    // back to 1, not to 0.
    body->retain();
    if (body->_world) body->_world->removeBody(body);
    body->_world = this;
    _bodies.push_back(body);
    // Chipmunk indexes a shape when it is added, so place and size must be right first.
    body->syncFromNode();
    cpSpaceAddBody(_space->space, body->getCpBody());
    for (PhysicsShape* shape : body->getShapes()) addShapeToSpace(shape);
}

void PhysicsWorld::addShapeToSpace(PhysicsShape* shape) {
    if (shape->getCpShape() && !cpShapeGetSpace(shape->getCpShape())) cpSpaceAddShape(_space->space, shape->getCpShape());
}

void PhysicsWorld::removeBody(PhysicsBody* body) {
    auto it = std::find(_bodies.begin(), _bodies.end(), body);
    if (!body || body->_world != this || it == _bodies.end()) return;
    _bodies.erase(it);
    for (PhysicsShape* shape : body->getShapes()) {
        if (shape->getCpShape() && cpShapeGetSpace(shape->getCpShape())) cpSpaceRemoveShape(_space->space, shape->getCpShape());
    }
    cpSpaceRemoveBody(_space->space, body->getCpBody());
    // Cleared before delivery, so listeners see the body as outside and can add it to a world
    // again.
    body->_world = nullptr;
    deliverContacts();
    // Inside a listener deliverContacts returns at once; the queue's own references then keep a
    // touching body until its separation goes out.
    body->release();
}

// Reads the end of the list afresh each time, since removeBody erases and its listeners may change
// the list.
void PhysicsWorld::removeAllBodies() {
    while (!_bodies.empty()) removeBody(_bodies.back());
}

void PhysicsWorld::deliverContacts() {
    if (_destroying) {
        for (const Space::Pending& p : _space->pending) Space::release(p);
        _space->pending.clear();
        return;
    }
    if (_delivering) return;   // the outer delivery loop takes what a listener caused
    _delivering = true;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    while (!_space->pending.empty()) {
        Space::Pending p = _space->pending.front();
        // Taken off first, so entries a listener causes go behind the rest: with A and B waiting,
        // a removal during A sends its separation after B.
        _space->pending.pop_front();
        PhysicsContact contact(p.a, p.b, p.code);
        dispatcher->dispatchEvent(&contact);
        Space::release(p);
    }
    _delivering = false;
}

}  // namespace engine
