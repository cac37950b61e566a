// KDInstance: the physics body of an instance and the queries on its contacts.
#include <cfloat>
#include <cmath>

#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsWorld.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDPoseImage.h"
#include "model/KDStage.h"

namespace {

constexpr float kDegrees = 180.0f / static_cast<float>(M_PI);

bool isLive(const KDInstance* instance) {
    auto found = liveInstances.find(instance->getHandle());
    return found != liveInstances.end() && found->second == instance;
}

// Tries each pair of shapes and stops at the first that touches; a body without shapes collides
// with nothing.
bool bodiesCollide(engine::PhysicsBody* a, engine::PhysicsBody* b) {
    for (engine::PhysicsShape* shapeA : a->getShapes()) {
        for (engine::PhysicsShape* shapeB : b->getShapes()) {
            if (shapeA->collideWith(shapeB)) return true;
        }
    }
    return false;
}

// Runs one step of almost no length, so contacts are recomputed while bodies hardly move. Does
// nothing without a running scene or a physics world.
void stepRunningWorld() {
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    engine::PhysicsWorld* world = scene ? scene->getPhysicsWorld() : nullptr;
    if (!world) return;
    // Automatic stepping is off only around the manual step; restoring the former setting keeps a
    // world that was stepped by hand that way.
    bool autoStep = world->isAutoStep();
    world->setAutoStep(false);
    world->step(FLT_EPSILON);
    world->setAutoStep(autoStep);
}

}  // namespace

// The old body goes first, so a stopped stage, stealth or an unknown hit shape leaves the sprite
// with no body at all.
void KDInstance::updatePhysicsBody() {
    if (!m_sprite || !m_pose || !m_stage || isBackdrop()) return;
    // Taken before the old body is detached, so that the last line decides by the contacts held
    // with that body.
    bool hadContacts = !m_contacts.empty();
    if (m_sprite->getPhysicsBody()) m_sprite->setPhysicsBody(nullptr);
    if (!m_stage->running || m_stealth) return;

    float w = m_sprite->getContentSize().width * m_pose->hitShapeScaleX;
    float h = m_sprite->getContentSize().height * m_pose->hitShapeScaleY;
    engine::PhysicsBody* body = nullptr;
    auto triangle = [](const engine::Vec2& a, const engine::Vec2& b, const engine::Vec2& c) {
        engine::Vec2 points[3] = {a, b, c};
        return engine::PhysicsBody::createPolygon(points, 3);
    };
    switch (m_pose->getHitShape()) {
        case 0: body = engine::PhysicsBody::createBox(engine::Size(w, h)); break;
        // The circle fits the shorter side: an area of 40 by 60 gives a radius of 20.
        case 1: body = engine::PhysicsBody::createCircle(std::min(w, h) / 2); break;
        // Corners are relative to the body's centre. The four triangles point to +y, -y, +x and -x
        // in turn.
        case 2: body = triangle({0, h / 2}, {-w / 2, -h / 2}, {w / 2, -h / 2}); break;
        case 3: body = triangle({0, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}); break;
        case 4: body = triangle({w / 2, 0}, {-w / 2, h / 2}, {-w / 2, -h / 2}); break;
        case 5: body = triangle({-w / 2, 0}, {w / 2, h / 2}, {w / 2, -h / 2}); break;
        default: return;
    }
    if (!body) return;
    body->setContactTestBitmask(1);
    body->setRotationEnable(false);
    body->setGravityEnable(false);
    body->setDynamic(true);
    m_sprite->setPhysicsBody(body);
    if (hadContacts) stepPhysicsNow();
}

void KDInstance::stepPhysicsNow() { stepRunningWorld(); }

// Both instances carry the probe mark for exactly one step; with a null other, this instance alone
// does.
void KDInstance::stepPhysicsWith(KDInstance* other) {
    if (other) other->m_probe = true;
    m_probe = true;
    stepRunningWorld();
    m_probe = false;
    if (other) other->m_probe = false;
}

bool KDInstance::collidesWith(KDInstance* other) const {
    if (!other || !m_sprite || !other->m_sprite) return false;
    engine::PhysicsBody* mine = m_sprite->getPhysicsBody();
    engine::PhysicsBody* theirs = other->m_sprite->getPhysicsBody();
    return mine && theirs && bodiesCollide(mine, theirs);
}

// Also prunes m_contacts: entries that fail the recheck are erased for good. A colliding instance
// of another character is left out of the result but stays in the set; a null character accepts
// all.
std::vector<KDInstance*> KDInstance::getHitInstances(KDCharacter* character) {
    std::vector<KDInstance*> hits;
    for (auto it = m_contacts.begin(); it != m_contacts.end();) {
        KDInstance* other = *it;
        if (other && isLive(other) && collidesWith(other)) {
            if (!character || other->m_character == character) hits.push_back(other);
            ++it;
        } else {
            it = m_contacts.erase(it);
        }
    }
    return hits;
}

// Compares squared distances, which sort like real ones. A null self measures from the origin, the
// first candidate met wins a tie, and null means that none qualified.
KDInstance* KDInstance::findNearest(KDInstance* self, const InstanceSet& candidates) {
    KDInstance* best = nullptr;
    float bestDistance = 0;
    for (KDInstance* candidate : candidates) {
        if (!candidate || candidate == self || !isLive(candidate)) continue;
        if (!candidate->m_character || candidate->m_character->isStage) continue;
        float dx = self ? candidate->m_x - self->m_x : candidate->m_x;
        float dy = self ? candidate->m_y - self->m_y : candidate->m_y;
        float distance = dx * dx + dy * dy;
        if (!best || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

void KDInstance::turnTowards(KDInstance* other) {
    if (!other) return;
    float a = std::atan2(other->m_y - m_y, other->m_x - m_x) * kDegrees;
    if (std::fabs(a) < FLT_EPSILON) a = 0;
    setAngle(a);
}

// Mirrors the direction only when it runs against the normal n, or along the surface; otherwise it
// is kept. Dividing by the squared length lets n have any length but zero. With n = (0, 1) and -45
// degrees, k is 0.707 and t is 1.414, so dy turns from -0.707 to 0.707 and the result is 45.
float KDInstance::reflectAngle(const engine::Vec2& n, float angle) {
    float radians = angle / kDegrees;
    float dx = std::cos(radians), dy = std::sin(radians);
    float k = -(n.x * dx + n.y * dy);
    float lengthSquared = n.x * n.x + n.y * n.y;
    float result;
    if (k >= 0 && lengthSquared != 0) {
        float t = 2 * k / lengthSquared;
        result = std::atan2(dy + t * n.y, dx + t * n.x) * kDegrees;
    } else {
        result = std::atan2(dy, dx) * kDegrees;
    }
    if (std::fabs(result) < FLT_EPSILON) result = 0;
    return result;
}
