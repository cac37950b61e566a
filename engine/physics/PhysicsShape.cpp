/*
 * Stores a shape's unscaled geometry and builds the matching Chipmunk shape from it. A body calls
 * attachTo first, which sets _body and _cpShape together, then applyLinearTransform when the
 * node's scale or rotation changes; detach clears both and can be repeated. Each transform starts
 * again from the stored radius, offset and points, so successive changes do not add up.
 */
#include "engine/physics/PhysicsShape.h"

#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_unsafe.h>

#include <cmath>

#include "engine/physics/PhysicsBody.h"

namespace engine {

PhysicsShape::PhysicsShape(Type type, const PhysicsMaterial& material) : _type(type), _material(material) {}

PhysicsShape::~PhysicsShape() { detach(); }

PhysicsShape* PhysicsShape::createCircle(float radius, const PhysicsMaterial& material, const Vec2& offset) {
    auto* shape = new PhysicsShape(Type::CIRCLE, material);
    shape->_radius = radius;
    shape->_offset = offset;
    shape->autorelease();
    return shape;
}

PhysicsShape* PhysicsShape::createBox(const Size& size, const PhysicsMaterial& material, const Vec2& offset) {
    auto* shape = new PhysicsShape(Type::BOX, material);
    const float w = size.width / 2, h = size.height / 2;
    // Size 40 by 20 without offset gives the corners (-20, -10), (20, -10), (20, 10), (-20, 10).
    shape->_points = {offset + Vec2(-w, -h), offset + Vec2(w, -h), offset + Vec2(w, h), offset + Vec2(-w, h)};
    shape->_offset = offset;
    shape->autorelease();
    return shape;
}

PhysicsShape* PhysicsShape::createPolygon(const Vec2* points, int count, const PhysicsMaterial& material,
                                          const Vec2& offset) {
    if (points == nullptr || count < 3) return nullptr;
    auto* shape = new PhysicsShape(Type::POLYGON, material);
    for (int i = 0; i < count; ++i) shape->_points.push_back(points[i] + offset);
    shape->_offset = offset;
    shape->autorelease();
    return shape;
}

// Gives the same answer from either side and ignores the collision masks. With the defaults, -1 &
// 0 is 0 both ways, so nothing is reported until one shape has a contact test mask.
bool PhysicsShape::reportsContactWith(const PhysicsShape* other) const {
    return other && ((_categoryBitmask & other->_contactTestBitmask) || (other->_categoryBitmask & _contactTestBitmask));
}

bool PhysicsShape::collideWith(PhysicsShape* other) {
    if (!other || !_cpShape || !other->_cpShape) return false;
    _body->syncFromNode();
    if (other->_body != _body) other->_body->syncFromNode();
    // The cached geometry must be recomputed after the sync, or the test would use the bodies'
    // earlier positions.
    cpShapeCacheBB(_cpShape);
    cpShapeCacheBB(other->_cpShape);
    return cpShapesCollide(_cpShape, other->_cpShape).count > 0;
}

bool PhysicsShape::attachTo(PhysicsBody* body) {
    _body = body;
    cpBody* cp = body->getCpBody();
    if (_type == Type::CIRCLE) {
        _cpShape = cpCircleShapeNew(cp, _radius, cpv(_offset.x, _offset.y));
    } else {
        std::vector<cpVect> verts;
        for (const Vec2& p : _points) verts.push_back(cpv(p.x, p.y));
        _cpShape = cpPolyShapeNew(cp, static_cast<int>(verts.size()), verts.data(), cpTransformIdentity, 0.0);
    }
    if (!_cpShape) {
        _body = nullptr;
        return false;
    }
    cpShapeSetUserData(_cpShape, this);
    cpShapeSetElasticity(_cpShape, _material.restitution);
    cpShapeSetFriction(_cpShape, _material.friction);
    return true;
}

void PhysicsShape::detach() {
    if (_cpShape) {
        if (cpSpace* space = cpShapeGetSpace(_cpShape)) cpSpaceRemoveShape(space, _cpShape);
        cpShapeFree(_cpShape);
        _cpShape = nullptr;
    }
    _body = nullptr;
}

void PhysicsShape::applyLinearTransform(float a, float b, float c, float d) {
    if (!_cpShape) return;
    // A node scaled to nothing keeps a speck of a shape rather than a degenerate one.
    if (std::fabs(a * d - b * c) < 1e-8f) {
        // A box 40 wide becomes 0.004 wide. One flat axis is enough: scale (0, 1) has determinant
        // 0.
        a = d = 1e-4f;
        b = c = 0.0f;
    }
    auto map = [&](const Vec2& p) { return cpv(a * p.x + c * p.y, b * p.x + d * p.y); };
    if (_type == Type::CIRCLE) {
        // A circle cannot become an ellipse, so it keeps the scaled area: radius 10 under scale
        // (2, 8) becomes 10 * sqrt(16) = 40. fabs admits mirrored nodes, whose determinant is
        // negative.
        cpCircleShapeSetRadius(_cpShape, _radius * std::sqrt(std::fabs(a * d - b * c)));
        cpCircleShapeSetOffset(_cpShape, map(_offset));
    } else {
        std::vector<cpVect> verts;
        for (const Vec2& p : _points) verts.push_back(map(p));
        // Chipmunk builds the convex hull of these points, so the winding that a mirrored node
        // reverses does not matter.
        cpPolyShapeSetVerts(_cpShape, static_cast<int>(verts.size()), verts.data(), cpTransformIdentity);
    }
}

}  // namespace engine
