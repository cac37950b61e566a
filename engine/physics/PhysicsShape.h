// PhysicsShape: one circle, box or convex polygon of a PhysicsBody, given in the body's frame: the
// centre of its node's content, before the node's world scale and rotation. The body resizes and turns
// the shape with its node, so a change of scale needs no new shape. Bit masks decide which contacts are
// reported: shapes A and B report when (A.category & B.contactTest) or (B.category & A.contactTest).
// Owned (retained) by its body; main thread only.
#pragma once
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/physics/PhysicsMaterial.h"

struct cpShape;

namespace engine {

class PhysicsBody;

class PhysicsShape : public Ref {
public:
    enum class Type { CIRCLE, BOX, POLYGON };

    // Autoreleased. A polygon needs 3 or more points making a convex outline (any winding).
    static PhysicsShape* createCircle(float radius, const PhysicsMaterial& material = PHYSICSSHAPE_MATERIAL_DEFAULT,
                                      const Vec2& offset = Vec2::ZERO);
    static PhysicsShape* createBox(const Size& size, const PhysicsMaterial& material = PHYSICSSHAPE_MATERIAL_DEFAULT,
                                   const Vec2& offset = Vec2::ZERO);
    static PhysicsShape* createPolygon(const Vec2* points, int count,
                                       const PhysicsMaterial& material = PHYSICSSHAPE_MATERIAL_DEFAULT,
                                       const Vec2& offset = Vec2::ZERO);
    ~PhysicsShape() override;

    Type getType() const { return _type; }
    PhysicsBody* getBody() const { return _body; }
    const PhysicsMaterial& getMaterial() const { return _material; }
    float getRadius() const { return _radius; }                    // circles; unscaled
    const std::vector<Vec2>& getPoints() const { return _points; }  // boxes and polygons; unscaled, offset applied

    void setCategoryBitmask(int bitmask) { _categoryBitmask = bitmask; }
    int getCategoryBitmask() const { return _categoryBitmask; }
    void setContactTestBitmask(int bitmask) { _contactTestBitmask = bitmask; }
    int getContactTestBitmask() const { return _contactTestBitmask; }
    void setCollisionBitmask(int bitmask) { _collisionBitmask = bitmask; }
    int getCollisionBitmask() const { return _collisionBitmask; }

    // Whether the two shapes overlap where their nodes stand now. False unless both belong to bodies.
    bool collideWith(PhysicsShape* other);
    bool reportsContactWith(const PhysicsShape* other) const;

private:
    friend class PhysicsBody;
    friend class PhysicsWorld;

    PhysicsShape(Type type, const PhysicsMaterial& material);
    bool attachTo(PhysicsBody* body);       // makes the Chipmunk shape on the body's Chipmunk body
    void detach();
    // Maps the shape by the linear part (a b c d) of its node's world transform.
    void applyLinearTransform(float a, float b, float c, float d);
    cpShape* getCpShape() const { return _cpShape; }

    Type _type;
    PhysicsMaterial _material;
    float _radius = 0.0f;
    Vec2 _offset;
    std::vector<Vec2> _points;
    PhysicsBody* _body = nullptr;           // not retained: the body owns the shape
    cpShape* _cpShape = nullptr;
    int _categoryBitmask = -1;
    int _contactTestBitmask = 0;
    int _collisionBitmask = -1;
};

}  // namespace engine
