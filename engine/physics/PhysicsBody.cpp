/*
 * Keeps a Chipmunk body and its shapes in step with a node. addShape has the PhysicsShape make its
 * Chipmunk shape and puts it in the world's space if the body is already in one. syncFromNode
 * later copies the node's place into the Chipmunk body and its scale and rotation into the shapes.
 * The Chipmunk body itself is not turned, so rotation lives in the shapes' geometry.
 */
#include "engine/physics/PhysicsBody.h"

#include <chipmunk/chipmunk.h>

#include "engine/2d/Node.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {
namespace {

// Bodies follow their nodes: Chipmunk never changes their velocity.
void keepVelocity(cpBody*, cpVect, cpFloat, cpFloat) {}

// A null shape, such as a refused polygon of two points, still gives a body, only an empty one.
PhysicsBody* withShape(PhysicsBody* body, PhysicsShape* shape) {
    if (shape) body->addShape(shape);
    return body;
}

}  // namespace

PhysicsBody::PhysicsBody() {
    _cpBody = cpBodyNew(1.0, INFINITY);
    cpBodySetUserData(_cpBody, this);
    cpBodySetVelocityUpdateFunc(_cpBody, &keepVelocity);
}

PhysicsBody::~PhysicsBody() {
    removeFromWorld();
    for (PhysicsShape* shape : _shapes) {
        // Detached before cpBodyFree, since the Chipmunk shapes point at the Chipmunk body; a
        // shape retained elsewhere lives on without a body.
        shape->detach();
        shape->release();
    }
    cpBodyFree(_cpBody);
}

PhysicsBody* PhysicsBody::create() {
    auto* body = new PhysicsBody();
    body->autorelease();
    return body;
}

PhysicsBody* PhysicsBody::createCircle(float radius, const PhysicsMaterial& material, const Vec2& offset) {
    return withShape(create(), PhysicsShape::createCircle(radius, material, offset));
}

PhysicsBody* PhysicsBody::createBox(const Size& size, const PhysicsMaterial& material, const Vec2& offset) {
    return withShape(create(), PhysicsShape::createBox(size, material, offset));
}

PhysicsBody* PhysicsBody::createPolygon(const Vec2* points, int count, const PhysicsMaterial& material,
                                        const Vec2& offset) {
    return withShape(create(), PhysicsShape::createPolygon(points, count, material, offset));
}

PhysicsShape* PhysicsBody::addShape(PhysicsShape* shape) {
    if (!shape || shape->getBody() || !shape->attachTo(this)) return nullptr;
    shape->retain();
    _shapes.push_back(shape);
    // Once one mask setter has run, a new shape takes all three: after setCategoryBitmask(2) alone
    // it gets 2, 0 and -1, whatever it had.
    if (_masksSet) {
        shape->setCategoryBitmask(_categoryBitmask);
        shape->setContactTestBitmask(_contactTestBitmask);
        shape->setCollisionBitmask(_collisionBitmask);
    }
    shape->applyLinearTransform(_linear[0], _linear[1], _linear[2], _linear[3]);
    if (_world) _world->addShapeToSpace(shape);
    return shape;
}

void PhysicsBody::removeAllShapes() {
    PhysicsWorld* world = _world;
    // The world may hold the last reference, so this one keeps the body alive between removeBody
    // and addBody.
    retain();
    if (world) world->removeBody(this);
    for (PhysicsShape* shape : _shapes) {
        shape->detach();
        shape->release();
    }
    _shapes.clear();
    if (world) world->addBody(this);
    release();
}

void PhysicsBody::setCategoryBitmask(int bitmask) {
    _categoryBitmask = bitmask;
    _masksSet = true;
    for (PhysicsShape* shape : _shapes) shape->setCategoryBitmask(bitmask);
}

void PhysicsBody::setContactTestBitmask(int bitmask) {
    _contactTestBitmask = bitmask;
    _masksSet = true;
    for (PhysicsShape* shape : _shapes) shape->setContactTestBitmask(bitmask);
}

void PhysicsBody::setCollisionBitmask(int bitmask) {
    _collisionBitmask = bitmask;
    _masksSet = true;
    for (PhysicsShape* shape : _shapes) shape->setCollisionBitmask(bitmask);
}

void PhysicsBody::removeFromWorld() {
    if (_world) _world->removeBody(this);
}

void PhysicsBody::syncFromNode() {
    if (!_node) return;
    const AffineTransform t = _node->getNodeToWorldTransform();
    const Size& size = _node->getContentSize();
    // A 40 by 20 node moved to (100, 50), unscaled, puts the body at (120, 60).
    const Vec2 centre = t.apply(Vec2(size.width / 2, size.height / 2));
    cpBodySetPosition(_cpBody, cpv(centre.x, centre.y));
    // cpSpaceStep still moves bodies by their velocity, so zero holds this one on its node.
    cpBodySetVelocity(_cpBody, cpvzero);
    // Plain movement leaves the linear part equal, and the shapes are then not mapped again.
    if (t.a != _linear[0] || t.b != _linear[1] || t.c != _linear[2] || t.d != _linear[3]) {
        _linear[0] = t.a;
        _linear[1] = t.b;
        _linear[2] = t.c;
        _linear[3] = t.d;
        for (PhysicsShape* shape : _shapes) shape->applyLinearTransform(t.a, t.b, t.c, t.d);
    }
}

}  // namespace engine
