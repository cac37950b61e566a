// The physics bodies of instances, their contacts on the stage and the direction queries.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/2d/Sprite.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsShape.h"
#include "foundation/KDValue.h"
#include "support/InstanceTestSupport.h"

namespace instance_test {
namespace {

// The tests step the physics by hand and then drain the event queue to see what the contacts
// posted. Draining empties the queue, so it also separates one phase of a test from the next.
class KDInstancePhysicsTest : public InstanceTest {
protected:
    // A running stage whose characters listen to the three hit events.
    KDCharacter* listening(int32_t id, const engine::Size& size = engine::Size(100, 40)) {
        KDCharacter* made = character(id, {size});
        // The counters are set by hand to match the one registration per event made below.
        made->hitEnterListenerCount = made->hitStayListenerCount = made->hitExitListenerCount = 1;
        for (const char* event : {"~onHitEnter", "~onHitStay", "~onHitExit"}) {
            KDListenerManager::getInstance()->addListener(made, event, listener);
        }
        return made;
    }
    KDInstance* standing(KDCharacter* of, float x, float y) {
        KDInstance* instance = place(of, x, y);
        // The body is built after the instance has its place. It needs a running stage, otherwise
        // the instance ends up without a body and touches nothing.
        instance->updatePhysicsBody();
        return instance;
    }
    // The hit events queued since the last call, as "event character-id".
    // Sorted: the world names the two sides of a contact in either order.
    std::vector<std::string> drainEvents() {
        std::vector<std::string> events;
        // A null item means the queue is empty and ends the loop.
        while (auto item = KDListenerManager::getInstance()->popMessage()) {
            KDInstance* target = item->getTarget();
            events.push_back(item->getName() + " " +
                             (target ? std::to_string(target->getCharacter()->getId()) : std::string("-")));
        }
        std::sort(events.begin(), events.end());
        return events;
    }
    void SetUp() override {
        InstanceTest::SetUp();
        // Set before a test places anything, as updatePhysicsBody() gives no body while the stage
        // is stopped.
        stage->running = true;
    }

    // The bus only keeps the listener's address.
    int listenerSlot = 0;
    // The pointer serves as an identity. It points at an int and not at a KDBlock, so nothing may
    // read or call through it.
    KDBlock* const listener = reinterpret_cast<KDBlock*>(&listenerSlot);
};

TEST_F(KDInstancePhysicsTest, BodiesFollowTheHitShape) {
    KDCharacter* cat = character(10000001);
    KDInstance* instance = place(cat, 200, 200);
    instance->updatePhysicsBody();
    engine::PhysicsBody* box = instance->m_sprite->getPhysicsBody();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getContactTestBitmask(), 1);
    EXPECT_FALSE(box->isRotationEnabled());
    EXPECT_FALSE(box->isGravityEnabled());
    // The width and height of a box's corners.
    auto extent = [](engine::PhysicsShape* shape) {
        // The limits start far outside the shape, so the first point replaces all four.
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (const engine::Vec2& p : shape->getPoints()) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        return engine::Size(maxX - minX, maxY - minY);
    };
    EXPECT_EQ(extent(box->getFirstShape()), engine::Size(100, 40));

    // The factor applies to the width alone: 100 becomes 50 and 40 stays. The change to the pose
    // is followed by updatePhysicsBody(), and the body is fetched again from the sprite because
    // the update may replace it.
    cat->poses[0]->hitShapeScaleX = 0.5f;
    instance->updatePhysicsBody();
    EXPECT_EQ(extent(instance->m_sprite->getPhysicsBody()->getFirstShape()), engine::Size(50, 40));

    cat->poses[0]->hitShapeScaleX = 1;
    // Hit shape 1 is a circle. Its radius is half the shorter side of the 100 x 40 pose, so 20 and
    // not 50.
    cat->poses[0]->setHitShape(1);
    instance->updatePhysicsBody();
    engine::PhysicsShape* circle = instance->m_sprite->getPhysicsBody()->getFirstShape();
    EXPECT_EQ(circle->getType(), engine::PhysicsShape::Type::CIRCLE);
    EXPECT_FLOAT_EQ(circle->getRadius(), 20);

    // Hit shape 4 is a triangle, recognised by its three points.
    cat->poses[0]->setHitShape(4);
    instance->updatePhysicsBody();
    EXPECT_EQ(instance->m_sprite->getPhysicsBody()->getFirstShape()->getPoints().size(), 3u);

    // Assigning stealth removes or restores the body at once, with no call to updatePhysicsBody()
    // from the test.
    instance->setVariable("stealth", KDValue::create()->setString("1"));
    EXPECT_EQ(instance->m_sprite->getPhysicsBody(), nullptr);
    instance->setVariable("stealth", KDValue::create()->setString("0"));
    EXPECT_NE(instance->m_sprite->getPhysicsBody(), nullptr);

    // Stopping the stage takes the body away at the next update. Without a body even the instance
    // itself does not count as touched.
    stage->running = false;
    instance->updatePhysicsBody();
    EXPECT_EQ(instance->m_sprite->getPhysicsBody(), nullptr);
    EXPECT_FALSE(instance->collidesWith(instance));
}

TEST_F(KDInstancePhysicsTest, ContactsPostEnterStayAndExit) {
    KDInstance* cat = standing(listening(10000001), 200, 200);
    // The two are 50 apart and each is 100 wide, so they overlap from the start and the first step
    // reports the contact to both sides.
    KDInstance* dog = standing(listening(10000002), 250, 200);
    KDInstance::stepPhysicsNow();
    EXPECT_EQ(drainEvents(), (std::vector<std::string>{"~onHitEnter 10000001", "~onHitEnter 10000002"}));
    EXPECT_EQ(cat->m_contacts.count(dog), 1u);
    EXPECT_TRUE(cat->collidesWith(dog));

    // Two frames with two listening instances give four stay events.
    stage->update(1 / 60.0f);
    stage->update(1 / 60.0f);
    EXPECT_EQ(drainEvents().size(), 4u);   // hit-stay for both, every frame

    // 400 apart is well beyond the width of 100, so the next step ends the contact and both sets
    // forget each other.
    dog->setPosition(engine::Vec2(600, 200));
    KDInstance::stepPhysicsNow();
    EXPECT_EQ(drainEvents(), (std::vector<std::string>{"~onHitExit 10000001", "~onHitExit 10000002"}));
    EXPECT_TRUE(cat->m_contacts.empty());

    stage->running = false;
    // Back at the place where the two touched before. With the stage stopped, neither the step nor
    // the update may post anything.
    dog->setPosition(engine::Vec2(250, 200));
    KDInstance::stepPhysicsNow();
    stage->update(1 / 60.0f);
    EXPECT_TRUE(drainEvents().empty());
}

TEST_F(KDInstancePhysicsTest, AProbingCloneGetsNoEnterEvent) {
    KDCharacter* cats = listening(10000001);
    KDInstance* parent = standing(cats, 200, 200);
    // The bystander is 60 from the parent and will be 55 from the clone, so it overlaps both.
    KDInstance* bystander = standing(listening(10000002), 260, 200);
    KDInstance::stepPhysicsNow();
    // Throws away the enter events of parent and bystander, so that what is drained later comes
    // from the clone's step.
    drainEvents();

    KDInstance* clone = standing(cats, 205, 200);
    // Clone and parent record each other as contacts, but neither hears of it. Both share the id
    // 10000001, so an event for either one would show up in the list below.
    clone->stepPhysicsWith(parent);
    EXPECT_EQ(clone->m_contacts.count(parent), 1u);
    EXPECT_EQ(parent->m_contacts.count(clone), 1u);
    // The probe mark is gone after the step; left on, it would keep later enter events from the
    // clone.
    EXPECT_FALSE(clone->m_probe);
    EXPECT_EQ(drainEvents(), std::vector<std::string>{"~onHitEnter 10000002"});   // the bystander only
    EXPECT_EQ(bystander->m_contacts.count(clone), 1u);
}

TEST_F(KDInstancePhysicsTest, HitQueriesPruneWhatNoLongerTouches) {
    KDCharacter* cats = listening(10000001);
    KDCharacter* dogs = listening(10000002);
    KDInstance* cat = standing(cats, 200, 200);
    KDInstance* dog = standing(dogs, 250, 200);
    // The kitten is 60 from the cat and touches it, but 110 from the dog and does not. That is why
    // the cat alone is told when the kitten leaves.
    KDInstance* kitten = standing(cats, 140, 200);
    KDInstance::stepPhysicsNow();
    EXPECT_EQ(cat->getHitInstances(dogs), std::vector<KDInstance*>{dog});
    EXPECT_EQ(cat->m_contacts.size(), 2u);   // the kitten stays though not asked for

    drainEvents();
    kitten->leave();
    EXPECT_EQ(drainEvents(), std::vector<std::string>{"~onHitExit 10000001"});   // the cat hears the kitten went
    // Puts an instance that has left back into the set by hand, to show that the query itself
    // removes such entries.
    cat->m_contacts.insert(kitten);
    // Null asks for instances of any character, so the kitten is missing because it was pruned and
    // not because of a filter.
    EXPECT_EQ(cat->getHitInstances(nullptr), std::vector<KDInstance*>{dog});
    EXPECT_EQ(cat->m_contacts.count(kitten), 0u);
}

TEST_F(KDInstancePhysicsTest, NearestSkipsTheBackdropTheCallerAndThoseWhoLeft) {
    KDInstance* backdrop = KDInstance::create(character(KDCharacter::kStageId, {engine::Size(800, 431)}), stage);
    KDCharacter* cats = character(10000001);
    KDInstance* self = place(cats, 0, 0);
    KDInstance* gone = place(cats, 1, 0);
    // This one and the next are both 5 away from the caller (3, 4, 5), while the one that left is
    // 1 away and would win if it still counted. The set lists the later one first, so listing
    // order does not settle the tie.
    KDInstance* near = place(cats, 3, 4);
    KDInstance* alsoNear = place(cats, -3, -4);
    gone->leave();
    KDInstance::InstanceSet candidates{backdrop, self, gone, alsoNear, near};
    EXPECT_EQ(KDInstance::findNearest(self, candidates), near);   // of equally near, the first made
    // With the caller and those who left taken out, no candidate remains and the result is null.
    EXPECT_EQ(KDInstance::findNearest(self, {self, gone}), nullptr);
}

TEST_F(KDInstancePhysicsTest, DirectionsTowardsAndOffSurfaces) {
    struct Bounce { float nx, ny, angle, result; };
    // With the normal (0, 1), heading down at 270 turns into 90, and 315 into 45. A direction that
    // already leads away from the surface is kept: 90 stays 90, and 200 off (0, -1) stays the same
    // direction, written as -160. A zero normal reflects nothing, so 270 comes back as -90.
    // Results lie between -180 and 180.
    for (const Bounce& b : {Bounce{0, 1, 270, 90}, Bounce{0, 1, 315, 45}, Bounce{0, 1, 90, 90},
                            Bounce{0, -1, 200, -160}, Bounce{0, 0, 270, -90}}) {
        EXPECT_NEAR(KDInstance::reflectAngle(engine::Vec2(b.nx, b.ny), b.angle), b.result, 1e-4)
            << b.nx << "," << b.ny << " " << b.angle;
    }
    KDCharacter* cats = character(10000001);
    KDInstance* self = place(cats, 100, 100);
    struct Towards { float x, y, angle; };
    // The y axis points up: from (100, 100) the target at (100, 20) is straight below and gives
    // -90, the one on the left 180 and the one on the right 0.
    for (const Towards& t : {Towards{100, 20, -90}, Towards{20, 100, 180}, Towards{200, 100, 0}}) {
        self->turnTowards(place(cats, t.x, t.y));
        EXPECT_FLOAT_EQ(self->m_angle, t.angle);
    }
    self->turnTowards(nullptr);
    EXPECT_FLOAT_EQ(self->m_angle, 0);
}

}  // namespace
}  // namespace instance_test
