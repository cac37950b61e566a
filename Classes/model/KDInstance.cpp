/*
 * Runs the on-stage life of a character: an instance is created, gets a sprite, shows poses,
 * moves, scales, fades and finally leaves. Construction alone does not put an instance on the
 * stage; addToStage makes it live and findable by handle, and leave undoes that. Pose, position
 * and scale changes all feed m_bounds, which must be refreshed whenever one of its inputs changes.
 * Reference counts decide lifetime, while the global registries hold plain pointers that the
 * destructor has to remove. Scripts can also take turns on an instance through a re-entrant lock
 * with a queue.
 */
#include "model/KDInstance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/2d/DrawNode.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/Action.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "foundation/KDReferenceText.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "foundation/KDVariable.h"
#include "model/KDCharacter.h"
#include "model/KDEditorContext.h"
#include "model/KDInstanceFadeTo.h"
#include "model/KDPoseImage.h"
#include "model/KDStage.h"
#include "ui/KDDialogBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

// Handle to instance, without owning it. addToStage enters an instance, and leave or the
// destructor takes it out; duplicates kept as snapshots are not in here.
std::map<uint64_t, KDInstance*> liveInstances;

namespace {

// Starts at 1 because parseInstanceRef takes 0 to mean that the text names no instance.
uint64_t nextInstanceHandle = 1;

KDObject* findLiveObject(uint64_t handle) { return KDInstance::findLive(handle); }
// Every existing instance, live or not, so that a destroyed one leaves no pointer in a contact set.
std::set<KDInstance*> existingInstances;
constexpr int32_t kFrozenZ = 2000000000;
constexpr int kContinueItemTag = 1102;
constexpr int kStopItemTag = 1103;

// Falls back to 1 for a missing or non-positive quality, so the constructor can divide by the
// result. A quality of 2 gives a starting scale of 0.5.
float firstPoseQuality(const KDCharacter* character) {
    if (character->poses.empty()) return 1;
    float quality = character->poses.front()->quality;
    return quality > 0 ? quality : 1;
}

bool stageIsRunning(const KDStage* stage) { return stage && stage->running; }

}  // namespace

// ---- life cycle

KDInstance::KDInstance(KDCharacter* character, KDStage* stage)
    : m_character(character), m_stage(stage), m_handle(nextInstanceHandle++) {
    float quality = firstPoseQuality(character);
    m_scaleX = m_scaleY = 1 / quality;
    m_tag = character->tag;
    m_manualPose = character->manualPose;
    existingInstances.insert(this);
}

// Clears every plain pointer to this object before it goes: contact sets, the stage's backdrop and
// the sprite's user data. Actions are stopped while the sprite still exists, because the fade
// sequence holds a callback that uses this instance.
KDInstance::~KDInstance() {
    existingInstances.erase(this);
    for (KDInstance* other : existingInstances) other->m_contacts.erase(this);
    if (m_stage && m_stage->backdropInstance == this) m_stage->backdropInstance = nullptr;
    stopAction(m_fadeAction);
    stopAction(m_scaleAction);
    if (m_sprite) {
        m_sprite->setUserData(nullptr);
        m_sprite->release();
    }
    if (m_penNode) {
        m_penNode->removeFromParentAndCleanup(true);
        m_penNode->release();
    }
    for (auto& entry : m_variables) entry.second->release();
    if (m_snapshot) m_snapshot->release();
    auto found = liveInstances.find(m_handle);
    if (found != liveInstances.end() && found->second == this) liveInstances.erase(found);
}

// Returns null for a missing character or when too many instances are live. The size is widened to
// a signed type so that a negative limit compares correctly.
KDInstance* KDInstance::create(KDCharacter* character, KDStage* stage) {
    if (!character) return nullptr;
    KDEditorContext& editor = KDEditorContext::get();
    int32_t limit = editor.hasEditor() ? editor.maxInstances() : KDEditorContext::kDefaultMaxInstances;
    if (static_cast<int64_t>(liveInstances.size()) > limit) {
        int32_t characterId = character->getId();
        // The dialog runs later on the engine's thread, so it is given the id and the limit by
        // value, not a character pointer that might be gone by then.
        engine::Director::getInstance()->getScheduler()->performFunctionInCocosThread(
            [characterId, limit] { showLimitDialog(characterId, limit); });
        return nullptr;
    }
    return createPlaced(character, stage);
}

// Does not check the instance limit. addToStage takes the stage's own reference before the
// creator's is handed to the autorelease pool; a backdrop gets no such stage reference, so a
// caller that keeps the result must retain it.
KDInstance* KDInstance::createPlaced(KDCharacter* character, KDStage* stage) {
    KDInstance* instance = new KDInstance(character, stage);
    instance->addToStage();
    instance->autorelease();
    return instance;
}

void KDInstance::showLimitDialog(int32_t characterId, int32_t limit) {
    KDLog("max_instance_character=%d", characterId);
    KDEditorContext& editor = KDEditorContext::get();
    if (!editor.hasEditor()) return;
    // While one limit dialog is registered, further refusals are only logged. setLimitDialog at
    // the end is what makes this test work.
    if (editor.runMode() == 0 || editor.limitDialog()) {
        KDLog("busy");
        return;
    }
    std::vector<KDMenuItem> items{{translate("Continue"), engine::Color3B(30, 40, 34), kContinueItemTag},
                                  {translate("Stop"), engine::Color3B::RED, kStopItemTag}};
    KDDialogBox* dialog = KDDialogBox::createMenu(
        editor.dialogParent(), editor.dialogOpener(), translate("Oops!"),
        I18N::format(translate("Cannot create sprite more than %d1"), {limit}), items,
        [](engine::Ref* item) { KDEditorContext::get().onLimitDialogItem(item); }, 1, engine::Size::ZERO);
    if (!dialog) return;
    dialog->modal = true;
    dialog->swallowTouches = true;
    dialog->setCloseButton(-1);
    editor.setLimitDialog(dialog);
}

// Returns null once the instance has left, even if the object still exists, so code that keeps a
// handle cannot reach a departed instance.
KDInstance* KDInstance::findLive(uint64_t handle) {
    auto found = liveInstances.find(handle);
    return found == liveInstances.end() ? nullptr : found->second;
}

KDInstance* parseInstanceRef(const std::string& text) {
    uint64_t handle = instanceRefHandle(text);
    return handle == 0 ? nullptr : KDInstance::findLive(handle);
}

const char* KDInstance::getClassName() const { return "KDInstance"; }

std::string KDInstance::describe() const { return m_character ? m_character->getName() : std::string(); }

bool KDInstance::isBackdrop() const { return m_character->isStage; }

// Keeps one reference to the current sprite and gives up the one to the old. Passing the same
// sprite again changes nothing, and null just drops the sprite.
void KDInstance::replaceSprite(engine::Sprite* sprite) {
    if (sprite == m_sprite) return;
    if (sprite) {
        sprite->retain();
        // Window scripts find what stands on the stage by this name.
        sprite->setName(m_character->isStage ? std::string("stageBackdrop") : "instance:" + m_character->getName());
    }
    if (m_sprite) m_sprite->release();
    m_sprite = sprite;
}

// The order matters: the sprite and its outline must exist before the first pose is applied, since
// applying it resizes both. Only afterwards does the instance become live and join the stage.
void KDInstance::addToStage() {
    replaceSprite(engine::Sprite::create());
    m_frameOutline = nullptr;
    m_labelNode = nullptr;
    if (!m_character->isStage && !m_character->noSpriteFrame && !m_character->invisibleOnPalet) {
        m_frameOutline = engine::DrawNode::create(1);
        m_sprite->addChild(m_frameOutline);
    }
    // A stored index that no longer fits the character's poses falls back to the first one.
    if (!setPoseIndex(m_poseIndex)) setFirstPose();
    if (m_frameOutline) m_frameOutline->setVisible(!stageIsRunning(m_stage));
    m_character->addInstance(this);
    liveInstances[m_handle] = this;
    setReferenceLookup(&findLiveObject);   // reference texts name live instances from now on

    if (!isBackdrop()) {
        // The insert succeeds only for a newcomer, so the retain below happens once and matches
        // the single release in leave.
        if (m_stage && m_stage->instances.insert(this).second) {
            attachSprite(m_stage->spriteLayer);
            retain();
        }
        setPosition(engine::Vec2(m_x, m_y));
        KDEditorContext& editor = KDEditorContext::get();
        if (editor.hasEditor()) {
            int32_t z = m_z;
            // A z below 1 means that none has been chosen: with topZ 7 the instance goes to 8 and
            // topZ follows. A z of 1 or more, such as one copied by duplicate, is kept.
            if (z < 1) {
                z = std::max(editor.topZ() + 1, 1);
                editor.setTopZ(z);
            }
            setZ(z);
        }
        setScale(m_scaleX, m_scaleY);
        if (!m_manualPose) {
            ++m_poseFrame;
            if (m_nextPoseFrame <= m_poseFrame) nextPose();
        }
    } else if (m_stage) {
        m_stage->backdropInstance = this;
    }
    updateLabel(true);
}

// Takes the instance off the stage once; later calls return at once. The retain at the top keeps
// the object valid through the stage's release further down.
void KDInstance::leave() {
    if (m_left) return;
    retain();
    m_left = true;
    // Pending inputs are dropped unanswered: nothing calls back into a script of an instance that left.
    m_askCompletion = nullptr;
    m_labelEntryCompletion = nullptr;
    m_labelChoiceCompletion = nullptr;
    KDKeyboard::forgetDelegate(this);
    clearPen();
    // Persistent variables outlive the instance by being written into its snapshot. This must come
    // before the snapshot reference is given up.
    if (m_snapshot) {
        m_snapshot->copyVariablesFrom(this, true);
        m_snapshot->release();
        m_snapshot = nullptr;
    }
    m_character->removeInstance(this);
    if (m_stage) {
        if (!isBackdrop() && m_stage->instances.erase(this)) {
            attachSprite(nullptr);
            release();
        }
        if (m_stage->backdropInstance == this) m_stage->backdropInstance = nullptr;
    }
    auto found = liveInstances.find(m_handle);
    if (found != liveInstances.end() && found->second == this) liveInstances.erase(found);
    // The extra reference ends at the next drain, so that whoever asked this instance to leave may still
    // read it afterwards.
    autorelease();
}

// Works on a copied list, because leave erases entries from liveInstances and would disturb a loop
// running over it.
void KDInstance::leaveAll() {
    std::vector<KDInstance*> standing;
    for (auto& entry : liveInstances) standing.push_back(entry.second);
    for (KDInstance* instance : standing) instance->leave();
}

// Goes through existingInstances rather than the live ones, since snapshots and instances that
// have left also point to the stage. Call it before the stage is freed, as the destructor reads
// m_stage.
void KDInstance::forgetStage(const KDStage* stage) {
    for (KDInstance* instance : existingInstances) {
        if (instance->m_stage == stage) instance->m_stage = nullptr;
    }
}

// Makes an off-stage copy with its own handle and no sprite. It is not autoreleased, so the caller
// owns one reference, and setSnapshot adds another. The pose is copied as an index and takes
// effect when addToStage is called.
KDInstance* KDInstance::duplicate(const KDInstance& source) {
    KDInstance* twin = new KDInstance(source.m_character, source.m_stage);
    twin->m_tag = source.m_tag;
    twin->m_x = source.m_x;
    twin->m_y = source.m_y;
    twin->m_z = source.m_z;
    twin->m_width = source.m_width;
    twin->m_height = source.m_height;
    twin->m_scaleX = source.m_scaleX;
    twin->m_scaleY = source.m_scaleY;
    twin->m_angle = source.m_angle;
    twin->m_rotation = source.m_rotation;
    twin->m_alpha = source.m_alpha;
    twin->m_speed = source.m_speed;
    twin->m_poseFrame = source.m_poseFrame;
    twin->m_nextPoseFrame = source.m_nextPoseFrame;
    twin->m_manualPose = source.m_manualPose;
    twin->m_fontSize = source.m_fontSize;
    twin->m_stealth = source.m_stealth;
    twin->m_bounds = source.m_bounds;
    twin->m_poseIndex = source.m_poseIndex;
    twin->m_penSize = source.m_penSize;
    twin->m_penColor = source.m_penColor;
    twin->m_penOffset = source.m_penOffset;
    twin->m_penFontSize = source.m_penFontSize;
    twin->m_penAlignment = source.m_penAlignment;
    twin->m_penAnchor = source.m_penAnchor;
    twin->m_penAlpha = source.m_penAlpha;
    twin->m_label = source.m_label;
    twin->m_labelFontSize = source.m_labelFontSize;
    twin->m_labelColor = source.m_labelColor;
    twin->m_bgmVolume = source.m_bgmVolume;
    twin->m_effectVolume = source.m_effectVolume;
    twin->copyVariablesFrom(const_cast<KDInstance*>(&source), false);
    return twin;
}

void KDInstance::setSnapshot(KDInstance* twin) {
    if (twin == m_snapshot) return;
    if (twin) twin->retain();
    if (m_snapshot) m_snapshot->release();
    m_snapshot = twin;
}

// Copies are independent of the source's variables. A variable under the same key is replaced, and
// others already here stay. The tag is taken over even when only persistent variables are asked
// for.
void KDInstance::copyVariablesFrom(KDInstance* source, bool persistentOnly) {
    if (!source) return;
    if (source != this) m_tag = source->m_tag;
    for (auto& entry : source->m_variables) {
        if (persistentOnly && !entry.second->isPersistent()) continue;
        KDVariable* copy = entry.second->duplicate();
        // For a new key the slot starts out null; the map then keeps the duplicate's reference,
        // which the destructor releases.
        KDVariable*& slot = m_variables[entry.first];
        if (slot) slot->release();
        slot = copy;
        indexVariable(entry.first, copy);
    }
}

// Moves the sprite to another parent, or only detaches it when parent is null. Its own retained
// reference keeps the sprite alive in between.
void KDInstance::attachSprite(engine::Node* parent) {
    if (!m_sprite) return;
    stopAction(m_fadeAction);
    stopAction(m_scaleAction);
    m_sprite->removeFromParentAndCleanup(false);
    if (parent) parent->addChild(m_sprite);
}

// ---- poses

bool KDInstance::setPoseIndex(int index) {
    // On a bad index nothing is changed, and the false result lets addToStage choose the first
    // pose instead.
    if (index < 0 || index >= static_cast<int>(m_character->poses.size())) return false;
    m_poseIndex = index;
    m_pose = m_character->poses[index];
    if (!m_manualPose) {
        float fps = KDEditorContext::get().framesPerSecond();
        // Clamped before the conversion: a project's duration may be huge or not a number.
        const double frames = double(fps) * double(m_pose->duration);
        // At 60 frames per second a duration of 0.5 gives 30 frames, and 0.01 gives 0, raised to
        // 2. The minimum of 2 keeps a pose set in addToStage from being skipped by the frame step
        // that follows there.
        const double ahead = std::isnan(frames) ? 2.0 : std::max(std::trunc(frames), 2.0);
        // The sum is made in double and capped, so a late frame count cannot wrap round or
        // overflow the conversion.
        m_nextPoseFrame = static_cast<uint32_t>(std::min(double(m_poseFrame) + ahead, double(UINT32_MAX)));
    }
    applyPose();
    return true;
}

bool KDInstance::setFirstPose() { return setPoseIndex(0); }

// Wraps to the start: with 3 poses, index 2 is followed by 0. Fewer than two poses leave the
// picture as it is and return false.
bool KDInstance::nextPose() {
    int count = static_cast<int>(m_character->poses.size());
    if (count < 2) return false;
    int index = m_poseIndex + 1;
    return setPoseIndex(index >= count || index < 0 ? 0 : index);
}

// Rebuilds the sprite for the current pose and puts the stored position, alpha, scale and angle
// back on it. Size is read before setPosition, because the bounds are computed from it. A backdrop
// takes its own path and gets no outline or physics update.
void KDInstance::applyPose() {
    if (!m_sprite || !m_pose) return;
    Bounds before = m_bounds;
    replaceSprite(m_pose->createSprite(m_sprite));
    if (!m_sprite) return;
    m_sprite->setUserData(this);
    m_sprite->setPosition(m_x, m_y);
    m_sprite->setOpacity(m_alpha);
    m_sprite->setScale(m_scaleX, m_scaleY);
    setAngle(m_angle);
    m_width = m_sprite->getContentSize().width;
    m_height = m_sprite->getContentSize().height;

    if (isBackdrop()) {
        m_sprite->setScale(m_pose->scale);
        if (!m_stage) return;
        bool detached = m_sprite->getParent() == nullptr;
        if (detached) m_stage->backdropLayer->removeAllChildren();
        const engine::Size& stageSize = m_stage->getContentSize();
        m_sprite->setPosition(stageSize.width / 2, stageSize.height / 2);
        if (!m_pose->canFlipX && m_width > 0 && m_height > 0) {
            m_sprite->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
            // The larger ratio covers the whole stage: a 960 by 320 picture on a 480 by 320 stage
            // gives 0.5 and 1, so it is shown at 1 and overhangs at the sides.
            m_sprite->setScale(std::max(stageSize.width / m_width, stageSize.height / m_height));
        }
        if (detached) m_stage->backdropLayer->addChild(m_sprite);
        return;
    }
    setPosition(engine::Vec2(m_x, m_y));
    updateFrameOutline();
    // The body depends on the box, so it is rebuilt only if an edge moved.
    if (before.minX != m_bounds.minX || before.minY != m_bounds.minY || before.maxX != m_bounds.maxX ||
        before.maxY != m_bounds.maxY) {
        updatePhysicsBody();
    }
}

void KDInstance::updateFrameOutline() {
    if (!m_frameOutline || !m_pose) return;
    // Uses the unscaled size, because the outline is a child of the sprite and inherits its scale.
    drawShape(m_frameOutline, m_pose->getHitShape(), m_pose->hitShapeScaleX * m_width,
              m_pose->hitShapeScaleY * m_height);
    m_frameOutline->setPosition(m_width / 2, m_height / 2);
}

// ---- geometry

namespace {

// The box of a pose's extent around the anchor; a single point without a pose.
void spanAround(float position, const KDPoseImage* pose, float anchor, float extent, float& low, float& high) {
    // With position 100, anchor 0.5 and extent 40, the span runs from 80 to 120.
    low = pose ? position - anchor * extent : position;
    high = pose ? low + extent : position;
}

}  // namespace

// The box follows scale and anchor but not rotation.
void KDInstance::updateBoundsX() {
    float anchor = m_pose ? m_pose->anchorX : 0;
    spanAround(m_x, m_pose, anchor, m_scaleX * m_width, m_bounds.minX, m_bounds.maxX);
}

void KDInstance::updateBoundsY() {
    float anchor = m_pose ? m_pose->anchorY : 0;
    spanAround(m_y, m_pose, anchor, m_scaleY * m_height, m_bounds.minY, m_bounds.maxY);
}

void KDInstance::setPosition(const engine::Vec2& p) {
    m_x = p.x;
    m_y = p.y;
    if (m_sprite) {
        m_sprite->setPositionX(m_x);
        m_sprite->setPositionY(m_y);
    }
    updateBoundsX();
    updateBoundsY();
}

void KDInstance::setX(float x) {
    m_x = x;
    if (m_sprite) m_sprite->setPositionX(x);
    updateBoundsX();
}

void KDInstance::setY(float y) {
    m_y = y;
    if (m_sprite) m_sprite->setPositionY(y);
    updateBoundsY();
}

// The lower limit shrinks as pose quality rises: quality 2 allows 0.05. A tiny quality such as
// 0.005 would put it at 20, above the upper limit of 10, so the two are swapped, as std::clamp
// needs them in order. A value that is not a number becomes the lower limit, since clamping would
// let it through.
float KDInstance::clampScale(float s) const {
    float lower = 0.1f;
    if (m_pose && m_pose->quality > 0) lower = 0.1f / m_pose->quality;
    float upper = (m_character->manualScale == 2 || m_character->manualScale == 3) ? 800.0f : 10.0f;
    if (lower > upper) std::swap(lower, upper);
    if (std::isnan(s)) return lower;
    return std::clamp(s, lower, upper);
}

void KDInstance::setScale(float sx, float sy) {
    sx = clampScale(sx);
    sy = clampScale(sy);
    if (sx == m_scaleX && sy == m_scaleY) return;
    m_scaleX = sx;
    m_scaleY = sy;
    if (m_sprite) {
        m_sprite->setScale(sx, sy);
        // Children inherit the sprite's scale, so text is given the inverse to avoid being
        // stretched: with sx 2 and sy 1, a balloon gets 0.5 and 1. Returning false lets the search
        // go on to further matches.
        if (sx != sy) {
            float f = KDScaleFactors::fontScaleFactor();
            if (m_labelNode) m_labelNode->setScale((1 / sx) / f, (1 / sy) / f);
            m_sprite->enumerateChildren("//speech", [sx, sy](engine::Node* balloon) {
                balloon->setScale(1 / sx, 1 / sy);
                return false;
            });
        }
    }
    // The position is unchanged; the call is made to recompute the bounds for the new scale.
    if (!isBackdrop()) setPosition(engine::Vec2(m_x, m_y));
    updateFrameOutline();
}

void KDInstance::setZ(int z) {
    // The old value is tested, so a z above kFrozenZ is still accepted once and then stays for
    // good. Other values are raised to at least 1.
    if (m_z > kFrozenZ) {
        KDLog("ignore z=%d since m_z=%d", std::max(z, 1), m_z);
    } else {
        m_z = std::max(z, 1);
    }
    if (m_sprite) m_sprite->setLocalZOrder(m_z);
    if (m_penNode && m_stage && m_penNode->getParent() &&
        (m_penNode->getParent() == m_stage->backPenLayer || m_penNode->getParent() == m_stage->frontPenLayer)) {
        m_penNode->setLocalZOrder(m_z);
    }
}

// Stores the direction even without a pose, and applyPose uses it later. Depending on the pose,
// the sprite is then mirrored, rotated or left as it is. Angles that are not finite are ignored.
void KDInstance::setAngle(float degrees) {
    if (!std::isfinite(degrees)) return;
    m_angle = degrees;
    if (!m_pose || !m_sprite) return;
    if (m_pose->canFlipX) {
        float c = std::cos(degrees * static_cast<float>(M_PI) / 180.0f);
        // The tolerance keeps straight up and down from counting as left: the cosine of 90 degrees
        // comes out as a tiny negative number. At 180 degrees it is -1, and the sprite turns.
        bool facingLeft = c <= 0 && std::fabs(c) >= FLT_EPSILON;
        bool flip = facingLeft ? !m_pose->isFlippedX : m_pose->isFlippedX;
        // A pose turned by 90 or 270 degrees lies on its side, so mirroring it left to right on
        // screen means flipping the sprite's own vertical axis.
        if (std::fabs(std::cos(m_pose->rotation * static_cast<float>(M_PI) / 180.0f)) < FLT_EPSILON) {
            m_sprite->setFlippedY(flip);
        } else {
            m_sprite->setFlippedX(flip);
        }
    } else if (m_pose->autoRotate) {
        setRotation(degrees);
    }
}

void KDInstance::setRotation(float degrees) {
    if (!std::isfinite(degrees)) return;
    m_rotation = degrees;
    // The engine turns clockwise for positive degrees, while m_rotation counts counter-clockwise.
    if (m_sprite) m_sprite->setRotation(-degrees);
}

// The sprite's bounding box takes rotation into account; m_bounds, used when there is no sprite,
// does not.
bool KDInstance::containsPoint(const engine::Vec2& p) const {
    if (m_sprite) return m_sprite->getBoundingBox().containsPoint(p);
    return m_bounds.minX <= p.x && p.x <= m_bounds.maxX && m_bounds.minY <= p.y && p.y <= m_bounds.maxY;
}

// With fully set, a box sticking out is pushed back inside, and one larger than the stage is
// aligned to its left or bottom edge when it crosses that edge. Otherwise only a box wholly
// outside is moved, until 10 units show. Returns whether anything moved.
bool KDInstance::keepInsideStage(bool fully) {
    if (!m_stage) return false;
    float stageWidth = m_stage->getContentSize().width;
    float stageHeight = m_stage->getContentSize().height;
    float w = m_pose ? m_scaleX * m_width : 0;
    float h = m_pose ? m_scaleY * m_height : 0;
    float anchorX = m_pose ? m_pose->anchorX : 0;
    float anchorY = m_pose ? m_pose->anchorY : 0;
    float margin = fully ? 0 : 10;
    float minX = m_bounds.minX, maxX = m_bounds.maxX, minY = m_bounds.minY, maxY = m_bounds.maxY;
    float newMinX = minX, newMinY = minY;
    if (fully) {
        if (minX < 0) newMinX = 0;
        else if (maxX > stageWidth) newMinX = stageWidth - (maxX - minX);
        if (minY < 0) newMinY = 0;
        else if (maxY > stageHeight) newMinY = stageHeight - (maxY - minY);
    } else {
        if (maxX < 0) newMinX = margin - (maxX - minX);
        else if (minX > stageWidth) newMinX = stageWidth - margin;
        if (maxY < 0) newMinY = margin - (maxY - minY);
        else if (minY > stageHeight) newMinY = stageHeight - margin;
    }
    bool movedX = newMinX != minX, movedY = newMinY != minY;
    // Turns the new left edge back into an anchor position. On a stage 480 wide, a box from 470 to
    // 510 gets left edge 440, and with anchor 0.5 and width 40, x becomes 460.
    if (movedX) setX(newMinX + anchorX * w);
    if (movedY) setY(newMinY + anchorY * h);
    return movedX || movedY;
}

// ---- actions

void KDInstance::holdAction(engine::Action*& slot, engine::Action* action) {
    if (action == slot) return;
    if (action) action->retain();
    if (slot) slot->release();
    slot = action;
}

// A finished action has no target any more and is only released.
void KDInstance::stopAction(engine::Action*& slot) {
    if (slot && slot->getTarget()) slot->getTarget()->stopAction(slot);
    holdAction(slot, nullptr);
}

void KDInstance::setScaleAction(engine::Action* sequence) { holdAction(m_scaleAction, sequence); }

void KDInstance::fadeTo(uint8_t alpha, const std::function<void()>& completion, int tag, float duration) {
    // A fade that ended or was stopped elsewhere may still sit in the slot; emptying it lets a new
    // one start.
    if (m_fadeAction && !m_fadeAction->getTarget()) holdAction(m_fadeAction, nullptr);
    // A running fade wins: the new alpha is ignored, but the caller's completion still runs so
    // that nobody waits for it.
    if (m_fadeAction) {
        if (completion) completion();
        return;
    }
    if (duration > FLT_EPSILON && m_sprite) {
        KDInstanceFadeTo* fade = KDInstanceFadeTo::create(alpha, this, duration);
        if (fade) {
            auto done = engine::CallFunc::create([completion] {
                if (completion) completion();
            });
            // Captures this without retaining it, which is why the destructor stops the sequence
            // first.
            auto clear = engine::CallFunc::create([this] { holdAction(m_fadeAction, nullptr); });
            engine::Action* sequence = engine::Sequence::create(fade, done, clear, nullptr);
            sequence->setTag(tag);
            holdAction(m_fadeAction, m_sprite->runAction(sequence));
            return;
        }
    }
    // Without a sprite or a noticeable duration, the alpha is set at once and the completion runs
    // before this returns.
    m_alpha = alpha;
    if (m_sprite) m_sprite->setOpacity(alpha);
    if (completion) completion();
}

// ---- exclusive section

bool KDInstance::enterExclusiveSection(KDRunningScript* script) {
    // The owner may enter again, and each entry needs its own leave. Any other script is queued,
    // and false tells the caller that it does not hold the section.
    if (!m_lockOwner || m_lockOwner == script) {
        m_lockOwner = script;
        ++m_lockDepth;
        return true;
    }
    m_lockWaiters.push_back(script);
    return false;
}

// Returns the scripts to wake, in order of arrival, and only when the last entry is undone: at
// depth 2 the first call gives an empty list, the second the whole queue. Ownership is not passed
// on, so a woken script must enter again.
std::vector<KDRunningScript*> KDInstance::leaveExclusiveSection() {
    std::vector<KDRunningScript*> woken;
    if (!m_lockOwner) return woken;
    if (m_lockDepth > 0) --m_lockDepth;
    if (m_lockDepth > 0) return woken;
    m_lockOwner = nullptr;
    while (KDRunningScript* script = popWaitingProcessor()) woken.push_back(script);
    return woken;
}

// Removes the longest-waiting script; null on an empty queue is what ends the loop in
// leaveExclusiveSection.
KDRunningScript* KDInstance::popWaitingProcessor() {
    if (m_lockWaiters.empty()) return nullptr;
    KDRunningScript* script = m_lockWaiters.front();
    m_lockWaiters.pop_front();
    return script;
}
