/*
 * Checks the default settings of a physics shape and its direct overlap test, collideWith. Bodies
 * are attached to nodes in a physics scene, but no frame is stepped: the tests move or scale a
 * node and ask again at once, so the answer must come from where the node stands at that moment.
 */
#include "engine/physics/PhysicsShape.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsWorld.h"

using namespace engine;

namespace {

class PhysicsShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = Scene::createWithPhysics();
        // The scene is never run by the director, so this reference keeps it alive; TearDown gives
        // it back before the director goes.
        scene->retain();
        ASSERT_NE(scene->getPhysicsWorld(), nullptr);
    }

    void TearDown() override {
        scene->release();
        Director::destroyInstance();
    }

    // A node centred at `centre` with `body`; returns the body's first shape.
    PhysicsShape* place(const Vec2& centre, const Size& size, PhysicsBody* body) {
        Node* node = Node::create();
        node->setContentSize(size);
        node->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        node->setPosition(centre);
        scene->addChild(node);
        body->setNode(node);
        scene->getPhysicsWorld()->addBody(body);
        return body->getFirstShape();
    }

    Scene* scene = nullptr;
};

TEST_F(PhysicsShapeTest, DefaultMaterialAndMasks) {
    PhysicsBody* body = PhysicsBody::createBox(Size(10, 10));
    PhysicsShape* shape = body->getFirstShape();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->getType(), PhysicsShape::Type::BOX);
    EXPECT_FLOAT_EQ(shape->getMaterial().density, 0.1f);
    EXPECT_FLOAT_EQ(shape->getMaterial().restitution, 0.5f);
    EXPECT_FLOAT_EQ(shape->getMaterial().friction, 0.5f);
    // -1 has every bit set, so the shape belongs to all categories, while a contact test mask of 0
    // selects none.
    EXPECT_EQ(shape->getCategoryBitmask(), -1);
    EXPECT_EQ(shape->getContactTestBitmask(), 0);
    EXPECT_EQ(shape->getBody(), body);
}

TEST_F(PhysicsShapeTest, CollideWithTestsTheRealOutlineWhereTheNodesStandNow) {
    // Around (100, 100) the corners are (100, 120), (80, 80) and (120, 80). The probe at (84, 114)
    // reaches right to 86, but at its lower edge, 112, the left slope is already at 96, so only
    // the bounding boxes overlap. Likewise the probe at (311, 111) has its nearest corner at (309,
    // 109), about 12.7 from the circle's centre with a radius of 10.
    const Vec2 up[] = {Vec2(0, 20), Vec2(-20, -20), Vec2(20, -20)};
    PhysicsShape* triangle = place(Vec2(100, 100), Size(40, 40), PhysicsBody::createPolygon(up, 3));
    PhysicsShape* circle = place(Vec2(300, 100), Size(20, 20), PhysicsBody::createCircle(10));

    struct Case { const char* what; Vec2 at; bool collides; };
    for (const Case& c : {Case{"inside the triangle", Vec2(100, 100), true},
                          Case{"in its box but beside its slope", Vec2(84, 114), false},
                          Case{"below its base", Vec2(100, 76), false},
                          Case{"on the circle", Vec2(305, 100), true},
                          Case{"in the circle's box, off its rim", Vec2(311, 111), false}}) {
        SCOPED_TRACE(c.what);
        PhysicsShape* probe = place(c.at, Size(4, 4), PhysicsBody::createBox(Size(4, 4)));
        EXPECT_EQ(probe->collideWith(triangle) || probe->collideWith(circle), c.collides);
        // The same question with the roles swapped must give the same answer.
        EXPECT_EQ(triangle->collideWith(probe) || circle->collideWith(probe), c.collides);
        probe->getBody()->getNode()->setPosition(600, 400);
        EXPECT_FALSE(probe->collideWith(triangle) || probe->collideWith(circle)) << "follows its node at once";
        scene->getPhysicsWorld()->removeBody(probe->getBody());
    }
}

TEST_F(PhysicsShapeTest, ACircleGrowsWithItsNodesScale) {
    PhysicsShape* circle = place(Vec2(100, 100), Size(20, 20), PhysicsBody::createCircle(10));
    PhysicsShape* box = place(Vec2(125, 100), Size(4, 4), PhysicsBody::createBox(Size(4, 4)));
    EXPECT_FALSE(circle->collideWith(box));
    // The circle ends at 110 and the box starts at 123; a radius of 10 * 2.5 = 25 moves the
    // circle's edge to 125.
    circle->getBody()->getNode()->setScale(2.5f);
    EXPECT_TRUE(circle->collideWith(box));
}

}  // namespace
