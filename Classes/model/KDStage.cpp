/*
 * Runs the stage's input and its work per frame. Touches, wheel, keys and physics contacts arrive
 * through listeners set up in the constructor and, depending on `running`, become messages on the
 * KDListenerManager or direct edits of instances. A touch gesture passes from began through moved
 * to ended, sharing `gestureMode`, `touchedInstance`, the finger ids and the last points, until
 * endGesture makes it idle again. Contacts fill the m_contacts of the instances, which update
 * reads to repeat the stay message. The stage holds a reference to the instances in its set and
 * another to the touched one, and the destructor gives them back.
 */
#include "model/KDStage.h"

#include <algorithm>
#include <cmath>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerMouse.h"
#include "engine/events/EventListenerTouchAllAtOnce.h"
#include "engine/events/EventMouse.h"
#include "engine/events/Touch.h"
#include "engine/physics/EventListenerPhysicsContact.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/physics/PhysicsShape.h"
#include "foundation/KDKeyTables.h"
#include "model/KDListenerManager.h"
#include "foundation/KDLog.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/KDVariable.h"
#include "model/KDEditorContext.h"
#include "model/KDInstance.h"
#include "model/KDModelContext.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDTouchOwner.h"

KDStage* currentStage = nullptr;

namespace {

// Both border values serve isDraggedOut: the first is the width of the band along the edges, the
// second the step a finger must exceed inside that band.
constexpr float kBorder = 16;
constexpr float kBorderMove = 4;
constexpr float kDragDistance = 5;
constexpr int kSpaceKeyCode = 59;

void post(const std::string& name, KDInstance* target, const std::vector<KDValue*>& arguments = {}) {
    KDListenerManager::getInstance()->postMessage(name, target, arguments);
}

// Goes from shape to body to node to the node's user data, and gives null as soon as a link is
// missing. The cast is unchecked, so a node with a physics body must carry a KDInstance or null as
// its user data.
KDInstance* instanceOfShape(engine::PhysicsShape* shape) {
    engine::PhysicsBody* body = shape ? shape->getBody() : nullptr;
    engine::Node* node = body ? body->getNode() : nullptr;
    return node ? static_cast<KDInstance*>(node->getUserData()) : nullptr;
}

// The topmost instance at the point: the greatest z, and of equal z the later in set order.
KDInstance* topmostAt(const std::set<KDInstance*, KDCharacter::ByHandle>& instances, const engine::Vec2& p) {
    // The >= makes the later of two equals win: for z values 3, 7, 7 the third instance is
    // returned. The result is null when nothing is hit and is not retained here, so a caller that
    // keeps it must retain it.
    KDInstance* best = nullptr;
    int64_t bestZ = -1;
    for (KDInstance* instance : instances) {
        if (instance->containsPoint(p) && instance->m_z >= bestZ) {
            best = instance;
            bestZ = instance->m_z;
        }
    }
    return best;
}

}  // namespace

KDStage::KDStage(engine::Node* frameLayer) : frameLayer(frameLayer) {
    currentStage = this;
    // A failed init leaves the layers and listeners null, which is why the destructor tests each
    // of them before removing it.
    if (!engine::ClippingLayer::init()) return;
    startTimeMs = currentTimeMillis();
    setContentSize(engine::Size(kWidth, kHeight));
    backdropLayer = engine::Node::create();
    backdropLayer->setContentSize(getContentSize());
    // The z orders fix the drawing order: backdrop 0, back pen 1, sprites 2, front pen 3, info
    // label 5. The pen layers and the label are added later, so their numbers must keep fitting
    // between and above these.
    addChild(backdropLayer, 0);
    spriteLayer = engine::Node::create();
    spriteLayer->setContentSize(getContentSize());
    addChild(spriteLayer, 2);

    auto* touches = engine::EventListenerTouchAllAtOnce::create();
    // The callbacks capture the bare `this`, so the listeners must not outlive the stage; the
    // destructor removes them.
    touches->onTouchesBegan = [this](const std::vector<engine::Touch*>& t, engine::Event* e) { onTouchesBegan(t, e); };
    touches->onTouchesMoved = [this](const std::vector<engine::Touch*>& t, engine::Event* e) { onTouchesMoved(t, e); };
    touches->onTouchesEnded = [this](const std::vector<engine::Touch*>& t, engine::Event* e) { onTouchesEnded(t, e); };
    touches->onTouchesCancelled = [this](const std::vector<engine::Touch*>& t, engine::Event* e) {
        onTouchesCancelled(t, e);
    };
    auto* mouse = engine::EventListenerMouse::create();
    mouse->onMouseScroll = [this](engine::EventMouse* e) { onMouseScroll(e); };
    auto* keyboard = engine::EventListenerKeyboard::create();
    keyboard->onKeyPressed = [this](engine::EventKeyboard::KeyCode code, engine::Event* e) { onKeyPressed(code, e); };
    keyboard->onKeyReleased = [this](engine::EventKeyboard::KeyCode code, engine::Event* e) {
        onKeyReleased(code, e);
    };
    auto* contacts = engine::EventListenerPhysicsContact::create();
    contacts->onContactBegin = [this](engine::PhysicsContact& contact) { return onContactBegin(contact); };
    contacts->onContactSeparate = [this](engine::PhysicsContact& contact) { onContactSeparate(contact); };
    _touchListener = touches;
    _mouseListener = mouse;
    _keyboardListener = keyboard;
    _contactListener = contacts;
    for (engine::EventListener* listener : {_touchListener, _mouseListener, _keyboardListener, _contactListener}) {
        _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
    }
    scheduleUpdate();
}

KDStage::~KDStage() {
    if (spriteLayer) removeChild(spriteLayer, true);
    if (backdropLayer) removeChild(backdropLayer, true);
    for (engine::EventListener* listener : {_touchListener, _mouseListener, _keyboardListener, _contactListener}) {
        if (listener) _eventDispatcher->removeEventListener(listener);
    }
    if (touchedInstance) touchedInstance->release();
    // Instances that outlive the stage (their characters, snapshots, dialogs or scripts still hold them,
    // live or not) must not reach it any more.
    KDInstance::forgetStage(this);
    // The set is emptied into a local one first, so code run by a release finds `instances` empty
    // and cannot disturb this loop. m_stage is cleared before the release because the instance may
    // be gone after it.
    std::set<KDInstance*, KDCharacter::ByHandle> standing;
    standing.swap(instances);
    for (KDInstance* instance : standing) {
        if (instance->m_stage == this) instance->m_stage = nullptr;
        instance->release();
    }
    if (currentStage == this) currentStage = nullptr;
}

// ---- per frame

void KDStage::update(float) {
    // Works on a copy of the set, since a posted message or a pose change that adds or removes an
    // instance would otherwise invalidate the loop's iterator.
    std::vector<KDInstance*> standing(instances.begin(), instances.end());
    for (KDInstance* instance : standing) {
        // The listener count spares the bus a message nobody waits for. Contacts matter in run
        // mode only, while the pose counter below advances in edit mode too.
        if (running && !instance->m_contacts.empty() && instance->getCharacter()->hitStayListenerCount > 0) {
            post("~onHitStay", instance);
        }
        if (!instance->m_manualPose) {
            // The counter is raised before the comparison, so with m_poseFrame 9 and
            // m_nextPoseFrame 10 the pose changes in this very frame.
            ++instance->m_poseFrame;
            if (instance->m_nextPoseFrame <= instance->m_poseFrame) instance->nextPose();
        }
    }
}

void KDStage::setInfoText(const std::string& text) {
    // The label is made on the first text that is not empty. Once it exists, an empty text just
    // blanks it, and if its creation failed the next call tries again.
    if (!infoLabel) {
        if (text.empty()) return;
        infoLabel = createSizedLabel(text, 8, engine::Size::ZERO);
        if (!infoLabel) return;
        infoLabel->enableOutline(engine::Color4B(30, 40, 34, 255), 1);
        infoLabel->setColor(engine::Color3B::WHITE);
        // Anchored by its top left corner, so longer text grows right and down from a point 4
        // units inside the stage's corner.
        infoLabel->setAnchorPoint(engine::Vec2(0, 1));
        infoLabel->setPosition(4, getContentSize().height - 4);
        infoLabel->setOpacity(200);
        addChild(infoLabel, 5);
        return;
    }
    infoLabel->setString(text);
}

engine::Node* KDStage::getBackPenLayer() {
    if (!backPenLayer) {
        backPenLayer = engine::Node::create();
        backPenLayer->setContentSize(getContentSize());
        addChild(backPenLayer, 1);
    }
    return backPenLayer;
}

engine::Node* KDStage::getFrontPenLayer() {
    if (!frontPenLayer) {
        frontPenLayer = engine::Node::create();
        frontPenLayer->setContentSize(getContentSize());
        addChild(frontPenLayer, 3);
    }
    return frontPenLayer;
}

// ---- touches

bool KDStage::mayMoveByHand(const KDInstance* instance) const {
    // The character's lock binds students only; for other users the instance stays movable even
    // when noManualMove is set.
    return !(instance->getCharacter()->noManualMove && KDModelContext::get().userIsStudent());
}

void KDStage::onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event*) {
    KDEditorContext& editor = KDEditorContext::get();
    // While another owner holds the touch, the stage starts no gesture. It claims ownership only
    // after the checks below, so an event with a finger outside the stage is dropped as a whole
    // and claims nothing.
    if (touchOwner && touchOwner != this) return;
    if (!running && editor.viewMode() == 1) return;
    if (touches.empty()) return;
    std::vector<engine::Vec2> points;
    const engine::Size& size = getContentSize();
    for (engine::Touch* touch : touches) {
        engine::Vec2 p = convertToNodeSpace(touch->getLocation());
        if (p.x < 0 || p.x > size.width || p.y < 0 || p.y > size.height) return;
        points.push_back(p);
    }
    touchOwner = this;
    if (touches.size() > 2 || gestureMode == 2) return;

    KDInstance* found = nullptr;
    if (gestureMode == 0) {
        // The first finger that hits an instance leads the gesture, whatever its place in the
        // list. If touches[0] lies on empty stage and touches[1] on a sprite, touches[1] becomes
        // the first finger and, in edit mode, touches[0] then becomes the second finger of a
        // pinch.
        for (size_t i = 0; i < touches.size() && !found; ++i) {
            found = topmostAt(instances, points[i]);
            if (!found) continue;
            // Retained before the old one is released: were both the same instance, releasing
            // first could destroy it.
            found->retain();
            if (touchedInstance) touchedInstance->release();
            touchedInstance = found;
            firstTouchId = touches[i]->getID();
            touchStartPoint = lastFirstPoint = points[i];
            gestureMode = 1;
            canMoveTouched = mayMoveByHand(found);
        }
    }
    if (found && !running && canMoveTouched && found->m_z != editor.topZ() - 1) {
        // Raises the instance above the highest z known to the editor and records the new top, so
        // the next raise goes higher still. The max keeps the z at 1 or more: a topZ of 4 gives 5,
        // a topZ of -3 gives 1.
        int32_t top = std::max(editor.topZ() + 1, 1);
        editor.setTopZ(top);
        found->setZ(top);
    }
    if (!running) {
        if (gestureMode != 1) return;
        // Any finger other than the first turns the hold into a pinch, whether it came down in the
        // same event or later. The distance and scales of this moment are kept as the base from
        // which onTouchesMoved computes.
        for (size_t i = 0; i < touches.size(); ++i) {
            if (touches[i]->getID() == firstTouchId) continue;
            secondTouchId = touches[i]->getID();
            lastSecondPoint = pinchStartSecond = points[i];
            pinchStartFirst = lastFirstPoint;
            pinchStartScaleX = touchedInstance->m_scaleX;
            pinchStartScaleY = touchedInstance->m_scaleY;
            gestureMode = 2;
            return;
        }
        return;
    }
    touchPoint = points[0];
    // Tests touchedInstance and not `found`, so a further finger that comes down while an instance
    // is held is reported for that instance again.
    if (touchedInstance) {
        post("~onTapEnter", touchedInstance);
        editor.onHintEvent(5);
    } else {
        post("~onTapStage", nullptr);
    }
    post("~onTapSomewhere", nullptr);
}

float KDStage::pinchScale(float startScale, float ratio, float size, float minExtent, float maxExtent) {
    float factor = 1;
    if (ratio > 1.2f) factor = ratio - 0.2f;
    else if (ratio < 0.8f) factor = ratio + 0.2f;
    float value = startScale * factor;
    // Written as a negated comparison so that a NaN size is caught as well as zero and negative
    // ones; the start scale is then returned unclamped.
    if (!(size > 0) || !std::isfinite(value)) return startScale;
    float lower = minExtent / size, upper = maxExtent / size;
    // std::clamp requires its lower bound not to exceed the upper one, so extents given in reverse
    // are swapped.
    if (lower > upper) std::swap(lower, upper);
    return std::clamp(value, lower, upper);
}

void KDStage::onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event*) {
    KDEditorContext& editor = KDEditorContext::get();
    if (!running && editor.viewMode() == 1) return;
    if (touches.empty()) return;
    // Updated before the edit checks, so touchPoint follows the finger in run mode too, where the
    // rest of the method is skipped.
    touchPoint = convertToNodeSpace(touches[0]->getLocation());
    if (gestureMode == 0 || !touchedInstance || running || !canMoveTouched || editor.isProjectLocked()) return;

    // A finger missing from this event keeps its last known point, so a pinch still has both ends
    // when only one finger moves.
    engine::Vec2 first = lastFirstPoint, second = lastSecondPoint;
    for (engine::Touch* touch : touches) {
        if (touch->getID() == firstTouchId) first = convertToNodeSpace(touch->getLocation());
        else if (touch->getID() == secondTouchId) second = convertToNodeSpace(touch->getLocation());
    }
    KDInstance* instance = touchedInstance;
    int32_t manualScale = instance->getCharacter()->manualScale;
    // Moves by the finger's step and not to its position, so the instance keeps its offset from
    // the finger. After a pinch, `pinched` blocks moving until the gesture ends, or the finger
    // left over would drag the instance along.
    if (gestureMode == 1 && !pinched) {
        instance->setPosition(engine::Vec2(instance->m_x, instance->m_y) + (first - lastFirstPoint));
        editor.setDropOverlayVisible(true);
    } else if (gestureMode == 2 && manualScale != 0) {
        float startDistance = pinchStartFirst.getDistance(pinchStartSecond);
        const engine::Size& size = getContentSize();
        if (startDistance > 0) {
            // The ratio is measured against the start of the pinch and applied to the start scale,
            // so rounding does not build up from event to event.
            float ratio = first.getDistance(second) / startDistance;
            // A manualScale of 3 changes the height alone, 2 the width alone, and other nonzero
            // values set both axes to the scale computed from the width.
            if (manualScale == 3) {
                if (instance->m_height > 0) {
                    float s = pinchScale(pinchStartScaleY, ratio, instance->m_height, 10, 1.5f * size.height);
                    instance->setScale(instance->m_scaleX, s);
                }
            } else if (instance->m_width > 0) {
                float s = pinchScale(pinchStartScaleX, ratio, instance->m_width, 10, 1.5f * size.width);
                instance->setScale(s, manualScale == 2 ? instance->m_scaleY : s);
            }
        }
    }
    lastFirstPoint = first;
    lastSecondPoint = second;
}

// A point beyond the edge is always out, and one at least 16 inside never is. In the band between,
// the finger must still be moving: on the 800 wide stage a release at x 790 counts as out when the
// previous point was x 785, a step of 5, but not when it was x 788.
bool KDStage::isDraggedOut(const engine::Vec2& point, const engine::Vec2& previousPoint) const {
    const engine::Size& size = getContentSize();
    if (point.x < 0 || point.x > size.width || point.y < 0 || point.y > size.height) return true;
    if (point.x >= kBorder && point.x <= size.width - kBorder && point.y >= kBorder &&
        point.y <= size.height - kBorder) {
        return false;
    }
    return std::fabs(point.x - previousPoint.x) > kBorderMove || std::fabs(point.y - previousPoint.y) > kBorderMove;
}

void KDStage::endGesture() {
    gestureMode = 0;
    firstTouchId = -1;
    pinched = false;
    if (touchedInstance) {
        // The member is cleared before the release, since that may drop the last reference and no
        // code run by it should find the old pointer.
        KDInstance* instance = touchedInstance;
        touchedInstance = nullptr;
        instance->release();
    }
}

void KDStage::onTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event*) {
    KDEditorContext& editor = KDEditorContext::get();
    if (!running && editor.viewMode() == 1) return;
    // An idle gesture means that no instance was caught, so only the exit messages of a stage tap
    // are due, and those only in run mode.
    if (gestureMode == 0) {
        if (running) {
            post("~onTapStageExit", nullptr);
            post("~onTapSomewhereExit", nullptr);
        }
        return;
    }
    if (editor.isDropOverlayVisible()) editor.setDropOverlayVisible(false);
    bool firstEnded = false, secondEnded = false;
    for (engine::Touch* touch : touches) {
        if (touch->getID() == firstTouchId) firstEnded = true;
        if (touch->getID() == secondTouchId) secondEnded = true;
    }
    KDInstance* instance = touchedInstance;
    if (!instance) {
        endGesture();
        return;
    }
    KDCharacter* character = instance->getCharacter();
    if (!running && gestureMode == 1) {
        int32_t grid = editor.gridSize();
        if (grid != 0) {
            // Integer division finds the grid cell and half a cell is added to reach its middle:
            // with grid 40, an x of 95 gives 2 * 40 + 20 = 100.
            auto snap = [grid](float v) { return (static_cast<int32_t>(v) / grid) * grid + grid / 2; };
            instance->setPosition(engine::Vec2(static_cast<float>(snap(instance->m_x)),
                                               static_cast<float>(snap(instance->m_y))));
        }
        KDLog("move_instance=%d(%s)(%.0f,%.0f)", character->getId(), character->getName().c_str(), instance->m_x,
              instance->m_y);
    }
    if (gestureMode == 2) {
        KDLog("scale_instance=%d(%s)(%.2f)", character->getId(), character->getName().c_str(), instance->m_scaleX);
    }
    // A pinch ends finger by finger. If fingers 3 and 5 pinch and 3 lifts, the mode falls to 1 and
    // 5 becomes the first finger; when 5 lifts, the mode reaches 0 and the gesture ends. Because
    // `pinched` stays set meanwhile, the last lift comes through here again and is not taken for a
    // tap or a removal.
    if (!running && (gestureMode == 2 || pinched)) {
        pinched = true;
        if (firstEnded) {
            --gestureMode;
            firstTouchId = -1;
        }
        if (secondEnded) {
            --gestureMode;
            secondTouchId = -1;
        }
        if (firstTouchId == -1 && secondTouchId != -1) {
            firstTouchId = secondTouchId;
            secondTouchId = -1;
            // The promoted finger brings its own last point along; with the old one, the next step
            // would be measured from the lifted finger.
            lastFirstPoint = lastSecondPoint;
        }
        if (gestureMode > 0) return;
        endGesture();
        return;
    }
    if (gestureMode != 1) {
        endGesture();
        return;
    }
    if (!running && mayMoveByHand(instance)) {
        for (engine::Touch* touch : touches) {
            // The previous point is the last one followed by onTouchesMoved, so the test sees the
            // step between it and the release.
            if (!isDraggedOut(convertToNodeSpace(touch->getLocation()), lastFirstPoint)) continue;
            editor.onHintEvent(1);
            KDLog("remove_instance=%d(%s)", character->getId(), character->getName().c_str());
            // The gesture's own reference keeps the instance valid through leave; endGesture gives
            // it up afterwards.
            instance->leave();
            playEffect("se/cancel.m4a");
            endGesture();
            return;
        }
    }
    // A distance of 5 on either axis makes a drag: ending 4 right and 3 up of the start is still a
    // tap, 5 right is a drag.
    engine::Vec2 moved = touchStartPoint - lastFirstPoint;
    bool drag = std::fabs(moved.x) >= kDragDistance || std::fabs(moved.y) >= kDragDistance;
    if (drag) {
        if (running) post("~onDrag", instance);
        else editor.startInstanceEvent("~onDrag", instance);
    } else {
        // Set before the tap is announced, so a handler that reads touchPoint gets the place of
        // the release.
        if (!touches.empty()) touchPoint = convertToNodeSpace(touches[0]->getLocation());
        if (running) {
            post("~onTap", instance);
            post("~onTapSomewhereExit", nullptr);
        } else {
            editor.startInstanceEvent("~onTap", instance);
        }
    }
    endGesture();
}

void KDStage::onTouchesCancelled(const std::vector<engine::Touch*>& touches, engine::Event* event) {
    onTouchesEnded(touches, event);
}

// ---- mouse wheel

void KDStage::onMouseScroll(engine::Event* event) {
    // The type is tested first because the cast to EventMouse below is unchecked.
    if (!event || event->getType() != engine::Event::Type::MOUSE) return;
    auto* mouse = static_cast<engine::EventMouse*>(event);
    if (running || KDEditorContext::get().viewMode() == 1) return;
    // An instance held by a finger or button takes the wheel even when the pointer is over another
    // one.
    KDInstance* target = touchedInstance;
    if (!target) target = topmostAt(instances, convertToNodeSpace(mouse->getLocation()));
    if (!target) return;
    if (target->getCharacter()->manualScale == 0 || !mayMoveByHand(target)) return;
    // Both axes receive the value computed from the x scale: at 1.0, a negative scroll gives 1.2
    // and a positive one 0.8.
    float s = target->m_scaleX;
    if (mouse->getScrollY() > 0) s -= 0.2f;
    else if (mouse->getScrollY() < 0) s += 0.2f;
    target->setScale(s, s);
}

// ---- keys

void KDStage::onKeyPressed(engine::EventKeyboard::KeyCode code, engine::Event* event) {
    postKeyEvent(kKeyPressedEventPrefix, code, event);
}

void KDStage::onKeyReleased(engine::EventKeyboard::KeyCode code, engine::Event* event) {
    postKeyEvent(kKeyReleasedEventPrefix, code, event);
}

void KDStage::postKeyEvent(const char* prefix, engine::EventKeyboard::KeyCode code, engine::Event* event) {
    if (!running) return;
    int32_t keyCode = static_cast<int32_t>(code);
    // Aliased codes are folded into one before the lookup, so both keys raise the same message.
    // Code 0 and codes without a name are dropped.
    auto alias = keyCodeAliases().find(keyCode);
    if (alias != keyCodeAliases().end()) keyCode = alias->second;
    if (keyCode == 0 || keyNamesByCode().count(keyCode) == 0) return;
    KDVariable* pressedKey = KDVariable::getPooled();
    pressedKey->reset();
    pressedKey->setName("pressedKey", KDVariable::LOCAL);
    pressedKey->autorelease();
    pressedKey->setString(keyCode == kSpaceKeyCode ? " " : keyCodeLabel(keyCode));
    std::string eventPrefix = prefix;
    KDListenerManager* bus = KDListenerManager::getInstance();
    // The message for any key goes out first and its result is ignored; only an accepted message
    // for this particular key stops the event from travelling on.
    bus->postMessage(eventPrefix + kKeycodeRefPrefix + "Any", nullptr, {pressedKey});
    bool accepted = bus->postMessage(eventPrefix + makeKeycodeRef(keyCode), nullptr, {pressedKey});
    if (accepted && event) event->stopPropagation();
}

// ---- contacts

bool KDStage::onContactBegin(engine::PhysicsContact& contact) {
    KDInstance* a = instanceOfShape(contact.getShapeA());
    KDInstance* b = instanceOfShape(contact.getShapeB());
    if (!a || !b || a == b || !running) return false;
    // Both sides are handled alike, each with its own contact set. The insert reports whether the
    // partner is new, so several touching shapes of one pair raise a single enter message. A probe
    // records the contact but stays silent.
    for (auto [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
        bool added = self->m_contacts.insert(other).second;
        if (added && !self->m_probe && self->getCharacter()->hitEnterListenerCount > 0) post("~onHitEnter", self);
    }
    return false;
}

void KDStage::onContactSeparate(engine::PhysicsContact& contact) {
    KDInstance* a = instanceOfShape(contact.getShapeA());
    KDInstance* b = instanceOfShape(contact.getShapeB());
    if (!a || !b || a == b || !running) return;
    // One pair of shapes has parted, but the instances may still touch through others; as long as
    // they collide, the contact and its stay messages go on.
    if (!a->hasLeft() && !b->hasLeft() && a->collidesWith(b)) return;
    for (auto [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
        if (self->hasLeft()) continue;
        // Only a contact that was recorded raises the exit message, so a second separation of the
        // same pair is silent.
        bool erased = self->m_contacts.erase(other) > 0;
        if (erased && self->getCharacter()->hitExitListenerCount > 0) post("~onHitExit", self);
    }
}
