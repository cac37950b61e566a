// PhysicsBody: the contact shape of one node. It never moves by itself: before every world step and
// every shape test it takes its node's world transform, with its origin at the centre of the node's
// content and the node's world scale and rotation applied to its shapes. Bodies only report contacts
// and never push each other, so mass, rotation and gravity settings are kept but change nothing.
// A node holds its body; the world of the node's scene holds it while the node is in that scene.
// Main thread only.
#pragma once
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/physics/PhysicsMaterial.h"

struct cpBody;

namespace engine {

class Node;
class PhysicsShape;
class PhysicsWorld;

class PhysicsBody : public Ref {
public:
    // Autoreleased; each but create() holds one shape.
    static PhysicsBody* create();
    static PhysicsBody* createCircle(float radius, const PhysicsMaterial& material = PHYSICSSHAPE_MATERIAL_DEFAULT,
                                     const Vec2& offset = Vec2::ZERO);
    static PhysicsBody* createBox(const Size& size, const PhysicsMaterial& material = PHYSICSSHAPE_MATERIAL_DEFAULT,
                                  const Vec2& offset = Vec2::ZERO);
    static PhysicsBody* createPolygon(const Vec2* points, int count,
                                      const PhysicsMaterial& material = PHYSICSSHAPE_MATERIAL_DEFAULT,
                                      const Vec2& offset = Vec2::ZERO);
    ~PhysicsBody() override;

    // Retains the shape; a shape already on a body (or a null one) is refused. New shapes take the
    // body's bit masks when they were set on the body.
    PhysicsShape* addShape(PhysicsShape* shape);
    void removeAllShapes();
    const std::vector<PhysicsShape*>& getShapes() const { return _shapes; }
    PhysicsShape* getFirstShape() const { return _shapes.empty() ? nullptr : _shapes.front(); }

    void setDynamic(bool dynamic) { _dynamic = dynamic; }
    bool isDynamic() const { return _dynamic; }
    void setRotationEnable(bool enable) { _rotationEnabled = enable; }
    bool isRotationEnabled() const { return _rotationEnabled; }
    void setGravityEnable(bool enable) { _gravityEnabled = enable; }
    bool isGravityEnabled() const { return _gravityEnabled; }

    // Set on every shape of the body and on shapes added later.
    void setCategoryBitmask(int bitmask);
    void setContactTestBitmask(int bitmask);
    void setCollisionBitmask(int bitmask);
    int getCategoryBitmask() const { return _categoryBitmask; }
    int getContactTestBitmask() const { return _contactTestBitmask; }
    int getCollisionBitmask() const { return _collisionBitmask; }

    // The node the body follows (not retained). Set by whoever attaches the body to the node, and
    // cleared before that node goes away.
    void setNode(Node* node) { _node = node; }
    Node* getNode() const { return _node; }

    PhysicsWorld* getWorld() const { return _world; }
    void removeFromWorld();           // reports the separation of its contacts first

private:
    friend class PhysicsShape;
    friend class PhysicsWorld;

    PhysicsBody();
    void syncFromNode();              // places the body and its shapes where the node stands now
    cpBody* getCpBody() const { return _cpBody; }

    cpBody* _cpBody = nullptr;
    std::vector<PhysicsShape*> _shapes;   // retained
    Node* _node = nullptr;
    PhysicsWorld* _world = nullptr;
    bool _dynamic = true;
    bool _rotationEnabled = true;
    bool _gravityEnabled = true;
    int _categoryBitmask = -1;
    int _contactTestBitmask = 0;
    int _collisionBitmask = -1;
    bool _masksSet = false;
    float _linear[4] = {1.0f, 0.0f, 0.0f, 1.0f};  // the node's world scale and rotation the shapes have now
};

}  // namespace engine
