/*
 * Carries out the operations by which a script moves, turns, scales, fades and poses its instance
 * and asks about edges, touches and hits. Most of them work on the script's own instance and
 * return null when it has none. Several names can share one function, which tells them apart by
 * the name it is passed. Fading and scaling set the script waiting and wake it through its id once
 * the effect is over. The hit tests also leave their findings in the script's local variables
 * "hitInstances" and "hitInstance".
 */
#include "runtime/KDMotionBuiltins.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/2d/Sprite.h"
#include "engine/actions/Action.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/Sequence.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDCharacter.h"
#include "model/KDEditorContext.h"
#include "model/KDInstance.h"
#include "model/KDInstanceScaleTo.h"
#include "model/KDPoseImage.h"
#include "model/KDStage.h"
#include "runtime/KDBuiltinArguments.h"
#include "runtime/KDProcessor.h"

namespace {

using Arguments = std::vector<KDValue*>;
using Frame = KDProcessorStackState;
using Bounds = KDInstance::Bounds;

// Searching backwards from position 0 compares only the start of the text, so a long text is not
// scanned.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The number as the frame's own result: no value waits for the end of the frame to be released.
KDValue* number(Frame* frame, double value) { return KDBuiltinArguments::number(frame, value); }

float floatAt(const Arguments& arguments, size_t position) { return KDMotionBuiltins::floatAt(arguments, position); }

// The stage of the open project, else the one the script's instance stands on.
KDStage* shownStage(const KDProcessor* script) {
    if (currentStage) return currentStage;
    return script->instance ? script->instance->getStage() : nullptr;
}

engine::Size shownStageSize(const KDProcessor* script) {
    const KDStage* stage = shownStage(script);
    // Without a stage the size is zero, so the edge operations read 0 instead of failing.
    return stage ? stage->getContentSize() : engine::Size::ZERO;
}

// ---- stage and sprite geometry

KDValue* screenEdge(KDProcessor* script, const std::string& name, Arguments&, Frame* frame) {
    const engine::Size size = shownStageSize(script);
    if (name == "@screenRight") return number(frame, size.width);
    if (name == "@screenTop") return number(frame, size.height);
    // Left and bottom are both 0, the origin of the stage. On a stage of 480 by 320, right gives
    // 480 and top 320.
    return number(frame, 0);
}

KDValue* characterEdge(KDProcessor* script, const std::string& name, Arguments&, Frame* frame) {
    const KDInstance* self = script->instance;
    if (!self) return nullptr;
    engine::Rect box;
    // The sprite's box is preferred. Without a sprite the box starts at the low corner of the
    // stored bounds and takes the size of the pose, or no size when there is no pose either.
    if (self->m_sprite) {
        box = self->m_sprite->getBoundingBox();
    } else {
        const engine::Size size = self->m_pose ? self->m_pose->getSize() : engine::Size::ZERO;
        box = engine::Rect(self->m_bounds.minX, self->m_bounds.minY, size.width, size.height);
    }
    if (name == "@characterLeft") return number(frame, box.getMinX());
    if (name == "@characterRight") return number(frame, box.getMaxX());
    if (name == "@characterTop") return number(frame, box.getMaxY());
    // Reached by "@characterBottom", the one name of the four not tested above.
    return number(frame, box.getMinY());
}

KDValue* touchPosition(KDProcessor* script, const std::string& name, Arguments&, Frame* frame) {
    const KDStage* stage = shownStage(script);
    if (!stage) return number(frame, 0);
    // Any name other than "@touchX" reads the y coordinate.
    return number(frame, name == "@touchX" ? stage->touchPoint.x : stage->touchPoint.y);
}

// Bits of the sides on which the box crosses the stage: 1 left, 2 right, 4 bottom, 8 top.
KDValue* outsideOfStage(KDProcessor* script, const std::string& name, Arguments&, Frame* frame) {
    const KDInstance* self = script->instance;
    if (!self) return nullptr;
    const engine::Size size = shownStageSize(script);
    const Bounds& b = self->m_bounds;
    int bits = 0;
    // This name tests the side of the box nearest each edge; the other tests the far side, so the
    // box must have left completely. With x from -10 to 30 the first gives 1 and the second 0;
    // with x from -50 to -20 both give 1. Bits add up at a corner: left and top together give 9. A
    // box that exactly meets an edge is not outside.
    if (name == "@isOutSideOfStage") {
        bits = (b.minX < 0 ? 1 : 0) | (b.maxX > size.width ? 2 : 0) | (b.minY < 0 ? 4 : 0) |
               (b.maxY > size.height ? 8 : 0);
    } else {
        bits = (b.maxX < 0 ? 1 : 0) | (b.minX > size.width ? 2 : 0) | (b.maxY < 0 ? 4 : 0) |
               (b.minY > size.height ? 8 : 0);
    }
    return number(frame, bits);
}

KDValue* nearTouchPoint(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    const KDInstance* self = script->instance;
    const KDStage* stage = shownStage(script);
    if (!self || !stage) return nullptr;
    const double distance = KDBuiltinArguments::numberAt(arguments, 0);
    const double dx = double(self->m_x) - stage->touchPoint.x;
    const double dy = double(self->m_y) - stage->touchPoint.y;
    // Squares are compared, which saves the root. The limit itself is excluded: an offset of 30
    // and 40 with a distance of 50 compares 2500 with 2500 and gives false. A distance of 0 is
    // therefore never met.
    return KDBuiltinArguments::boolean(dx * dx + dy * dy < distance * distance);
}

// ---- movement

KDValue* moveTo(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    if (script->instance) script->instance->moveTo(engine::Vec2(floatAt(arguments, 0), floatAt(arguments, 1)));
    return nullptr;
}

KDValue* forward(KDProcessor* script, const std::string& name, Arguments& arguments, Frame*) {
    KDInstance* self = script->instance;
    if (!self) return nullptr;
    // Only "@forwardN" reads an argument; "@forward" goes by the instance's own speed.
    self->forward(name == "@forwardN" ? floatAt(arguments, 0) : self->m_speed);
    return nullptr;
}

KDValue* moveInsideStage(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    if (script->instance) script->instance->keepInsideStage(true);
    return nullptr;
}

// One axis of the wrap: a box wholly below 0 moves to start at the far edge, one wholly beyond the far
// edge to end at 0. False when the box is at least partly on the stage.
bool wrapAxis(float& position, float& low, float& high, float far, float extent, float anchor, bool hasPose) {
    // With far 480, extent 40 and anchor 0.5, a box ending at -5 gets low 480, high 520 and
    // position 500. The new box only meets the edge, and since both tests are strict, the next
    // call does not throw it back.
    if (high < 0) {
        low = far;
        high = hasPose ? far + extent : far;
        position = hasPose ? far + anchor * extent : far;
        return true;
    }
    // The mirror case: the same box starting at 495 gets low -40, high 0 and position -20. Without
    // a pose the box shrinks to the point at the edge.
    if (low > far) {
        high = 0;
        low = hasPose ? -extent : 0;
        position = hasPose ? -extent + anchor * extent : 0;
        return true;
    }
    return false;
}

KDValue* warpStage(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    KDInstance* self = script->instance;
    if (!self || !self->getStage()) return nullptr;
    // Uses the stage the instance stands on, not the one shownStage() would prefer.
    const engine::Size size = self->getStage()->getContentSize();
    const KDPoseImage* pose = self->m_pose;
    Bounds& b = self->m_bounds;
    // wrapAxis() writes the position and bounds straight into the instance, so the sprite has to
    // be moved here to match, and only when this axis has wrapped.
    if (wrapAxis(self->m_x, b.minX, b.maxX, size.width, self->m_scaleX * self->m_width, pose ? pose->anchorX : 0,
                 pose != nullptr) &&
        self->m_sprite) {
        self->m_sprite->setPositionX(self->m_x);
    }
    // Checked apart from x, so a box beyond a corner wraps on both axes in one call.
    if (wrapAxis(self->m_y, b.minY, b.maxY, size.height, self->m_scaleY * self->m_height,
                 pose ? pose->anchorY : 0, pose != nullptr) &&
        self->m_sprite) {
        self->m_sprite->setPositionY(self->m_y);
    }
    return nullptr;
}

KDValue* bringToFront(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    KDInstance* self = script->instance;
    if (!self) return nullptr;
    KDEditorContext& editor = KDEditorContext::get();
    // Computed in 64 bits, so the step above the highest 32-bit value cannot overflow; it is then
    // capped at that value. A top of 7 gives 8, and a negative top gives 1.
    const int64_t raised = std::max<int64_t>(1, int64_t(editor.topZ()) + 1);
    const int32_t z = int32_t(std::min<int64_t>(raised, std::numeric_limits<int32_t>::max()));
    // Remembered as the new top, so that the next instance brought forward goes above this one.
    editor.setTopZ(z);
    self->setZ(z);
    return nullptr;
}

// ---- bouncing and turning

KDValue* bounceAtEdge(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    KDInstance* self = script->instance;
    if (!self || !self->getStage()) return nullptr;
    const engine::Size size = self->getStage()->getContentSize();
    const Bounds& b = self->m_bounds;
    // The normals point from the edge into the stage. A box crossing both sides at once, being
    // wider than the stage, is turned by the left edge only.
    if (b.minX < 0) {
        self->setAngle(KDInstance::reflectAngle(engine::Vec2(1, 0), self->m_angle));
    } else if (b.maxX > size.width) {
        self->setAngle(KDInstance::reflectAngle(engine::Vec2(-1, 0), self->m_angle));
    }
    // Tested independently of x: in a corner the instance reflects twice, the second time from the
    // angle set by the first.
    if (b.minY < 0) {
        self->setAngle(KDInstance::reflectAngle(engine::Vec2(0, 1), self->m_angle));
    } else if (b.maxY > size.height) {
        self->setAngle(KDInstance::reflectAngle(engine::Vec2(0, -1), self->m_angle));
    }
    return nullptr;
}

// Reflects off the first touching instance; the shape of the boxes' overlap tells which side was met.
KDValue* bounceAtHit(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    KDInstance* self = script->instance;
    if (!self) return nullptr;
    const std::vector<KDInstance*> touching = self->getHitInstances(nullptr);
    if (touching.empty()) return nullptr;
    const Bounds& a = self->m_bounds;
    const Bounds& o = touching.front()->m_bounds;
    // The vector runs from the other box's centre to this one's, so the normal points away from
    // what was hit.
    const float dx = (a.minX + a.maxX) / 2 - (o.minX + o.maxX) / 2;
    const float dy = (a.minY + a.maxY) / 2 - (o.minY + o.maxY) / 2;
    const float overlapWidth = std::min(a.maxX, o.maxX) - std::max(a.minX, o.minX);
    const float overlapHeight = std::min(a.maxY, o.maxY) - std::max(a.minY, o.minY);
    engine::Vec2 normal(dx, dy);
    // A flat overlap means top or bottom was met, a narrow one a side. An overlap of 40 by 5
    // passes, as 40 exceeds 15, and keeps only the vertical part. One of 5 by 40 keeps only the
    // horizontal part, and one of 10 by 10 keeps the slanted line between the centres.
    if (overlapWidth > 3 * overlapHeight) {
        normal = engine::Vec2(0, dy);
    } else if (3 * overlapWidth < overlapHeight) {
        normal = engine::Vec2(dx, 0);
    }
    // Only the direction of the normal matters, so its length is taken out before reflecting.
    self->setAngle(KDInstance::reflectAngle(normal.getNormalized(), self->m_angle));
    return nullptr;
}

KDValue* angleToNearest(KDProcessor* script, const std::string& name, Arguments& arguments, Frame*) {
    KDInstance* self = script->instance;
    if (!self) return nullptr;
    KDInstance* nearest = nullptr;
    // This name searches among the targets its argument describes; the other searches all live
    // instances.
    if (name == "@angleToNearest2") {
        nearest = script->findNearestTarget(KDBuiltinArguments::valueAt(arguments, 0));
    } else if (!KDBuiltinArguments::isStageScript(script)) {
        KDInstance::InstanceSet candidates;
        for (const auto& entry : liveInstances) candidates.insert(entry.second);
        nearest = KDInstance::findNearest(self, candidates);
    }
    // Also called with null, when no target was found or when "@angleToNearest" runs in a stage
    // script.
    self->turnTowards(nearest);
    return nullptr;
}

// ---- poses

KDValue* nextPose(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    if (script->instance) script->instance->nextPose();
    return nullptr;
}

KDValue* setPoseIndex(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    const KDValue* value = KDBuiltinArguments::valueAt(arguments, 0);
    if (!script->instance || !value) return nullptr;
    // Scripts count poses from 1, so 1 selects index 0, while 0 gives -1 and is ignored. The
    // subtraction is done in 64 bits so that the lowest integer does not wrap round to a large
    // index.
    const int64_t index = int64_t(value->getInt()) - 1;
    if (index >= 0 && index <= std::numeric_limits<int>::max()) script->instance->setPoseIndex(int(index));
    return nullptr;
}

KDValue* setPose(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    KDInstance* self = script->instance;
    if (!self) return nullptr;
    const std::string& text = KDBuiltinArguments::textAt(arguments, 0);
    // A text with the pose prefix is matched by id, any other by name. The first match in the
    // character's order wins, and without a match the pose stays as it is.
    const bool byId = startsWith(text, kPoseRefPrefix);
    const int32_t id = byId ? parsePoseRef(text) : 0;
    const std::vector<KDPoseImage*>& poses = self->getCharacter()->poses;
    for (size_t i = 0; i < poses.size(); ++i) {
        if (byId ? poses[i]->getId() == id : poses[i]->getName() == text) {
            self->setPoseIndex(int(i));
            break;
        }
    }
    return nullptr;
}

// ---- fading and scaling

// Clears the waiting flag of the script with the id while it is live.
std::function<void()> resumer(const KDProcessor* script) {
    // The id is captured and not the pointer: the script may have ended before the effect does,
    // and then the lookup finds nothing and the call does nothing.
    const uint32_t id = script->getId();
    return [id] {
        if (KDProcessor* waiting = KDProcessor::findLive(id)) waiting->setWaiting(false);
    };
}

KDValue* fade(KDProcessor* script, const std::string& name, Arguments& arguments, Frame*) {
    KDInstance* self = script->instance;
    if (!self) return nullptr;
    // Set before the fade starts, so that a completion called during fadeTo() is not undone by
    // setting the flag afterwards.
    script->setWaiting(true);
    self->fadeTo(name == "@showN" ? 255 : 0, resumer(script), int(script->getId()), floatAt(arguments, 0));
    return nullptr;
}

// Adds an amount to both scales over a number of seconds; the arguments are the seconds and then
// the amount.
KDValue* scaleBy(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    KDInstance* self = script->instance;
    if (!self) return nullptr;
    script->setWaiting(true);
    const std::function<void()> done = resumer(script);
    const float seconds = floatAt(arguments, 0);
    float amount = floatAt(arguments, 1);
    // The amount is divided by the pose's quality: 0.5 at a quality of 2 changes the scale by
    // 0.25.
    if (self->m_pose && self->m_pose->quality > 0) amount /= self->m_pose->quality;
    // An action without a target no longer runs on any node. It is dropped here, or it would block
    // each later scaling.
    if (self->m_scaleAction && !self->m_scaleAction->getTarget()) self->setScaleAction(nullptr);
    // One scaling at a time: while another runs, this request is skipped and its script goes on at
    // once.
    if (self->m_scaleAction) {
        done();
        return nullptr;
    }
    // The amount is added, not multiplied: a scale of 1 with 0.5 aims at 1.5, within what
    // clampScale() allows.
    const float sx = self->clampScale(self->m_scaleX + amount);
    const float sy = self->clampScale(self->m_scaleY + amount);
    if (seconds > FLT_EPSILON && self->m_sprite) {
        if (KDInstanceScaleTo* scale = KDInstanceScaleTo::create(self, seconds, sx, sy)) {
            // Runs in order: the scaling, the wake-up of the script, then clearing the stored
            // action so that the next request is accepted. The closing null ends the argument
            // list.
            engine::Action* sequence = engine::Sequence::create(
                scale, engine::CallFunc::create(done),
                engine::CallFunc::create([self] { self->setScaleAction(nullptr); }), nullptr);
            sequence->setTag(int(script->getId()));
            self->setScaleAction(self->m_sprite->runAction(sequence));
            return nullptr;
        }
    }
    // Without a sprite, a duration or an action, the new scale is applied in one step and the
    // script woken at once.
    self->setScale(sx, sy);
    done();
    return nullptr;
}

// ---- hit tests

nlohmann::json referencesOf(const std::vector<KDInstance*>& instances) {
    // Starts as an explicit array, so that no instances are written as an empty list and not as
    // null.
    nlohmann::json references = nlohmann::json::array();
    for (const KDInstance* instance : instances) references.push_back(makeInstanceRef(instance->getHandle()));
    return references;
}

// Writes "hitInstances" and "hitInstance" and gives the result: the reference of `found`, or the empty text.
KDValue* reportHits(KDProcessor* script, const std::vector<KDInstance*>& all, const KDInstance* found,
                    const KDInstance* shown) {
    // Takes two instances because the result and the variable may differ: `found` decides the
    // returned text, `shown` what "hitInstance" holds. hitWith() makes use of this.
    if (KDVariable* list = script->findOrCreateLocalVariable("hitInstances")) list->setJson(referencesOf(all));
    if (KDVariable* one = script->findOrCreateLocalVariable("hitInstance")) {
        one->setString(shown ? makeInstanceRef(shown->getHandle()) : "");
    }
    return KDBuiltinArguments::text(found ? makeInstanceRef(found->getHandle()) : "");
}

KDValue* hitWithSomething(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    if (!script->instance) return nullptr;
    const std::vector<KDInstance*> touching = script->instance->getHitInstances(nullptr);
    const KDInstance* first = touching.empty() ? nullptr : touching.front();
    return reportHits(script, touching, first, first);
}

KDValue* hitWith(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    KDInstance* self = script->instance;
    if (!self) return nullptr;
    const std::string& target = KDBuiltinArguments::textAt(arguments, 0);
    // A single instance is checked against the recorded contacts. When it is not among them, the
    // call returns the empty text before reportHits(), so the local variables keep their earlier
    // values.
    if (startsWith(target, kInstanceRefPrefix)) {
        KDInstance* other = parseInstanceRef(target);
        if (!other || !self->m_contacts.count(other)) return KDBuiltinArguments::text("");
        return reportHits(script, {other}, other, other);
    }
    const bool byCharacter = startsWith(target, kCharacterRefPrefix);
    // A target that names neither an instance, a character nor a tag gives the empty text and
    // leaves the variables alone.
    if (!byCharacter && !startsWith(target, kTagRefPrefix)) return KDBuiltinArguments::text("");
    KDCharacter* character = nullptr;
    if (byCharacter) {
        character = KDProcessor::findCharacterById(parseCharacterRef(target));
        if (!character) return KDBuiltinArguments::text("");
    }
    // The tag is what follows the prefix. It stays empty in the character case, where it is not
    // read.
    const std::string tag = byCharacter ? "" : target.substr(std::char_traits<char>::length(kTagRefPrefix));
    const std::vector<KDInstance*> touching = self->getHitInstances(nullptr);
    const KDInstance* match = nullptr;
    for (const KDInstance* other : touching) {
        if (byCharacter ? other->getCharacter() == character : other->m_tag == tag) {
            match = other;
            break;
        }
    }
    // "hitInstances" receives everything touched, not just the matches. When nothing matches, the
    // result is empty but "hitInstance" still names the first instance touched.
    return reportHits(script, touching, match, match ? match : touching.empty() ? nullptr : touching.front());
}

bool boxesOverlap(const Bounds& a, const Bounds& b) {
    // Edges count as overlap: a box ending at 10 meets one starting at 10.
    return a.maxX >= b.minX && a.minX <= b.maxX && a.maxY >= b.minY && a.minY <= b.maxY;
}

// Whether self would overlap an instance of the character if it stood at (x, y); self stays where it is.
KDValue* hitOnPositionWith(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    KDInstance* self = script->instance;
    if (!self) return nullptr;
    const std::string& target = KDBuiltinArguments::textAt(arguments, 2);
    // Only a character reference is accepted here; tags and single instances give the empty text.
    KDCharacter* character =
        startsWith(target, kCharacterRefPrefix) ? KDProcessor::findCharacterById(parseCharacterRef(target)) : nullptr;
    if (!character) return KDBuiltinArguments::text("");
    std::vector<KDInstance*> hits;
    // A stage script is never moved for the test. It still reports, with an empty list.
    if (!KDBuiltinArguments::isStageScript(script)) {
        // The instance is really moved, because the test reads its bounds, and then put back.
        // Nothing may leave the function between the two moves, or it would stay at the trial
        // position.
        const engine::Vec2 saved(self->m_x, self->m_y);
        self->setPosition(engine::Vec2(floatAt(arguments, 0), floatAt(arguments, 1)));
        for (KDInstance* other : character->instances) {
            // The instance itself is among those of its own character and would always overlap, so
            // it is passed over, as are stage instances.
            if (other == self || !other->getCharacter() || other->getCharacter()->isStage) continue;
            if (boxesOverlap(self->m_bounds, other->m_bounds)) hits.push_back(other);
        }
        self->setPosition(saved);
    }
    const KDInstance* first = hits.empty() ? nullptr : hits.front();
    return reportHits(script, hits, first, first);
}

// ---- other queries

KDValue* isStarted(KDProcessor*, const std::string&, Arguments&, Frame*) {
    return KDBuiltinArguments::boolean(KDEditorContext::get().runMode() == 1);
}

KDValue* isInactive(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    for (const KDProcessor* other : KDProcessor::getLiveProcessors()) {
        // One other live script on the same instance is enough for false; the asking script does
        // not count.
        if (other != script && other->instance == script->instance) return KDBuiltinArguments::boolean(false);
    }
    return KDBuiltinArguments::boolean(true);
}

KDValue* selfInstance(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    if (!script->instance) return nullptr;
    return KDBuiltinArguments::text(makeInstanceRef(script->instance->getHandle()));
}

}  // namespace

float KDMotionBuiltins::floatAt(const std::vector<KDValue*>& arguments, size_t position) {
    const double value = KDBuiltinArguments::numberAt(arguments, position);
    // Clamping lets a NaN through, so it is turned into 0 first.
    if (std::isnan(value)) return 0;
    // Converting a double beyond the range of float is undefined, so it is limited first: 1e300
    // and infinity both become FLT_MAX.
    return float(std::clamp(value, double(-FLT_MAX), double(FLT_MAX)));
}

const std::map<std::string, KDBuiltinTable::Builtin>& KDMotionBuiltins::all() {
    // Where names share a function, the last of them is handled by its fall-through case. A
    // further name entered for the same function would silently act as that one until the function
    // tests for it.
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {
        {"@screenLeft", screenEdge},
        {"@screenRight", screenEdge},
        {"@screenTop", screenEdge},
        {"@screenBottom", screenEdge},
        {"@characterLeft", characterEdge},
        {"@characterRight", characterEdge},
        {"@characterTop", characterEdge},
        {"@characterBottom", characterEdge},
        {"@touchX", touchPosition},
        {"@touchY", touchPosition},
        {"@isStarted", isStarted},
        {"@isInactive", isInactive},
        {"@hitWith", hitWith},
        {"@hitOnPositionWith", hitOnPositionWith},
        {"@hitWithSomething", hitWithSomething},
        {"@bringToFront", bringToFront},
        {"@selfInstance", selfInstance},
        {"@isOutSideOfStage", outsideOfStage},
        {"@isFullyOutSideOfStage", outsideOfStage},
        {"@gotToTouchPoint", nearTouchPoint},
        {"@moveToInsideStage", moveInsideStage},
        {"@moveTo", moveTo},
        {"@warpStage", warpStage},
        {"@forward", forward},
        {"@forwardN", forward},
        {"@hideN", fade},
        {"@showN", fade},
        {"@scaleByN", scaleBy},
        {"@nextPose", nextPose},
        {"@setPose", setPose},
        {"@setPoseIndex", setPoseIndex},
        {"@bounceAtEdge", bounceAtEdge},
        {"@bounceAtHit", bounceAtHit},
        {"@angleToNearest", angleToNearest},
        {"@angleToNearest2", angleToNearest},
    };
    return operations;
}
