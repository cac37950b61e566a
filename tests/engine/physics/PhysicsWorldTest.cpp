/*
 * Checks which contacts a physics world reports, and when, in a scene run by the Director. Nodes
 * with bodies are placed on a stage, stepping a frame lets the world compare them, and a listener
 * writes each begin and separate to a list of strings that the tests compare as a whole.
 * Positions, scales and rotations are changed between frames, so a change is normally seen only
 * after the next step; removing a body is the exception.
 */
#include "engine/physics/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/physics/EventListenerPhysicsContact.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/physics/PhysicsShape.h"

using namespace engine;

namespace {

// A running physics scene whose contacts are written to `events` as "begin A B" / "separate A B"
// (node names, in name order).
class PhysicsWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = Scene::createWithPhysics();
        world = scene->getPhysicsWorld();
        ASSERT_NE(world, nullptr);
        // Without gravity, bodies stay where the tests put them and contacts change only through
        // the tests' own moves.
        world->setGravity(Vec2::ZERO);
        stage = Node::create();
        scene->addChild(stage);
        Director::getInstance()->runWithScene(scene);

        auto* listener = EventListenerPhysicsContact::create();
        listener->onContactBegin = [this](PhysicsContact& contact) {
            events.push_back("begin " + names(contact));
            return false;
        };
        listener->onContactSeparate = [this](PhysicsContact& contact) { events.push_back("separate " + names(contact)); };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, stage);
        frame();
    }

    void TearDown() override { Director::destroyInstance(); }

    static void frame(int count = 1) {
        for (int i = 0; i < count; ++i) Director::getInstance()->stepFrame(1.0f / 60.0f);
    }

    static std::string names(PhysicsContact& contact) {
        std::string a = contact.getShapeA()->getBody()->getNode()->getName();
        std::string b = contact.getShapeB()->getBody()->getNode()->getName();
        // Which of the two shapes comes first is not for the tests to know, so sorting the names
        // gives one fixed text per pair.
        return a < b ? a + " " + b : b + " " + a;
    }

    // A node of the given content size centred at `centre`, carrying `body` set up as sprites are.
    Node* place(const std::string& name, const Vec2& centre, const Size& size, PhysicsBody* body,
                Node* parent = nullptr) {
        Node* node = Node::create();
        node->setName(name);
        node->setContentSize(size);
        node->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        node->setPosition(centre);
        (parent ? parent : stage)->addChild(node);
        // The default mask of 0 would report nothing; 1 matches the default category, which has
        // all bits set.
        body->setContactTestBitmask(1);
        body->setRotationEnable(false);
        body->setGravityEnable(false);
        body->setDynamic(true);
        body->setNode(node);
        world->addBody(body);
        return node;
    }

    Node* placeBox(const std::string& name, const Vec2& centre, const Size& size, Node* parent = nullptr) {
        return place(name, centre, size, PhysicsBody::createBox(size), parent);
    }

    // These three are plain pointers without a reference of their own; they are valid until
    // TearDown destroys the director.
    Scene* scene = nullptr;
    PhysicsWorld* world = nullptr;
    Node* stage = nullptr;
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST_F(PhysicsWorldTest, OverlappingBoxesBeginOnceAndSeparateWhenOneMovesAway) {
    placeBox("A", Vec2(100, 100), Size(40, 40));
    Node* b = placeBox("B", Vec2(130, 110), Size(40, 40));
    // Three frames of steady overlap must give one begin, not three.
    frame(3);
    EXPECT_EQ(events, (Events{"begin A B"}));

    b->setPosition(300, 110);
    frame(3);
    EXPECT_EQ(events, (Events{"begin A B", "separate A B"}));

    b->setPosition(110, 100);
    frame();
    EXPECT_EQ(events, (Events{"begin A B", "separate A B", "begin A B"}));
}

TEST_F(PhysicsWorldTest, ContactTestBitmasksDecideWhatIsReported) {
    struct Case { int maskA; int categoryB; int maskB; bool reported; };
    // A contact is reported if either body's mask shares a bit with the other's category. A's
    // category stays at its default of -1. With maskA 2, category 1 gives 2 & 1 = 0 and no report,
    // while category 3 gives 2 & 3 = 2 and a report.
    for (const Case& c : {Case{0, -1, 0, false}, Case{1, -1, 0, true}, Case{0, -1, 1, true}, Case{2, 1, 0, false},
                          Case{2, 3, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.maskA << " " << c.categoryB << " " << c.maskB);
        world->removeAllBodies();
        // Cleared after the bodies are removed, because a removal can itself report a separation.
        events.clear();
        auto* bodyA = PhysicsBody::createBox(Size(20, 20));
        auto* bodyB = PhysicsBody::createBox(Size(20, 20));
        place("A", Vec2(100, 100), Size(20, 20), bodyA);
        place("B", Vec2(105, 100), Size(20, 20), bodyB);
        // Has to follow place(), which sets both masks to 1.
        bodyA->setContactTestBitmask(c.maskA);
        bodyB->setContactTestBitmask(c.maskB);
        bodyB->setCategoryBitmask(c.categoryB);
        frame();
        EXPECT_EQ(events.size(), c.reported ? 1u : 0u);
    }
}

TEST_F(PhysicsWorldTest, BodiesFollowTheDisplayedScaleAndRotationOfTheirNodes) {
    Node* a = placeBox("A", Vec2(100, 100), Size(20, 20));
    placeBox("B", Vec2(140, 100), Size(20, 20));
    frame();
    EXPECT_TRUE(events.empty());

    // The edges only touch at 130, and that already counts as a contact.
    a->setScale(3.0f);   // half width 30 reaches B's left edge at 130
    frame();
    EXPECT_EQ(events, (Events{"begin A B"}));
    a->setScale(1.0f);
    frame();
    EXPECT_EQ(events, (Events{"begin A B", "separate A B"}));

    events.clear();
    Node* bar = placeBox("Bar", Vec2(300, 100), Size(100, 4));
    placeBox("C", Vec2(300, 140), Size(10, 10));
    frame();
    EXPECT_TRUE(events.empty());
    // Lying flat, the bar covers 98 to 102 in height and C starts at 135; upright it reaches from
    // 50 to 150.
    bar->setRotation(90.0f);
    frame();
    EXPECT_EQ(events, (Events{"begin Bar C"}));

    events.clear();
    Node* parent = Node::create();
    parent->setPosition(500, 100);
    stage->addChild(parent);
    placeBox("Inner", Vec2(0, 0), Size(20, 20), parent);
    placeBox("D", Vec2(540, 100), Size(20, 20));
    frame();
    EXPECT_TRUE(events.empty());
    // Inner's own scale stays 1. Its half width of 10 grows to 30 through the parent, from 500 to
    // D's left edge at 530, so the scales of parent nodes must count, too.
    parent->setScale(3.0f);
    frame();
    EXPECT_EQ(events, (Events{"begin D Inner"}));
}

TEST_F(PhysicsWorldTest, AnImmediateStepInsideAFrameReportsTheContactOfABodyAddedInThatFrame) {
    placeBox("A", Vec2(100, 100), Size(40, 40));
    frame();
    Events seenInsideTheFrame;
    // With a delay of 0 the function runs inside the next frame, before the test reads the result.
    // It captures local variables by reference, so it must have run before this test returns.
    stage->scheduleOnce(
        [&](float) {
            placeBox("Clone", Vec2(100, 100), Size(40, 40));
            world->step(FLT_EPSILON);   // refused while auto-stepping
            EXPECT_TRUE(events.empty());
            const bool autoStep = world->isAutoStep();
            // A manual step works only with auto-stepping off. The old setting is put back at once
            // so that the frame still makes its own step, which the last check needs.
            world->setAutoStep(false);
            // The smallest of steps: contacts are found while next to no time passes for the
            // bodies.
            world->step(FLT_EPSILON);
            world->setAutoStep(autoStep);
            seenInsideTheFrame = events;
        },
        0.0f, "clone");
    frame(3);
    EXPECT_EQ(seenInsideTheFrame, (Events{"begin A Clone"}));
    EXPECT_EQ(events, (Events{"begin A Clone"})) << "the frame's own step does not report it again";
}

TEST_F(PhysicsWorldTest, RemovingABodyReportsItsSeparationAtOnce) {
    placeBox("A", Vec2(100, 100), Size(40, 40));
    Node* b = placeBox("B", Vec2(110, 100), Size(40, 40));
    placeBox("C", Vec2(300, 100), Size(40, 40));
    frame();
    ASSERT_EQ(events, (Events{"begin A B"}));

    // Bodies are listed in the order they were added, so index 1 is B; the assertion below
    // confirms it.
    PhysicsBody* body = world->getAllBodies()[1];
    ASSERT_EQ(body->getNode(), b);
    world->removeBody(body);
    // No frame lies between the removal and this check, so the separation must be reported from
    // within removeBody; the frame that follows must not repeat it.
    EXPECT_EQ(events, (Events{"begin A B", "separate A B"}));
    frame();
    EXPECT_EQ(events.size(), 2u);
}

}  // namespace
