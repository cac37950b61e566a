/*
 * Turns circular drags around the centre into a value between a minimum and a maximum, shown by a
 * progress dial and a rotating thumb. onTouchMoved measures the angle swept since the last point
 * and passes the new value to setValue, which clamps it, redraws the dial through updateDial and
 * then sends the event. The range setters also end in setValue, so the value stays inside the
 * range. Both ends must differ, since updateDial divides by their distance.
 */
#include "engine/extension/ControlPotentiometer.h"

#include <algorithm>
#include <cmath>

#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Sprite.h"
#include "engine/events/Touch.h"

namespace engine {
namespace extension {
namespace {

// Clockwise angle in degrees from the direction centre->from to the direction centre->to, in (-180, 180].
float clockwiseDegrees(const Vec2& centre, const Vec2& from, const Vec2& to) {
    // With x passed before y, atan2 measures from straight up and grows clockwise.
    float a = std::atan2(to.x - centre.x, to.y - centre.y);
    float b = std::atan2(from.x - centre.x, from.y - centre.y);
    float angle = (a - b) * 180.0f / 3.14159265358979f;
    // The difference of two angles can jump by a full turn where they cross straight down. Going
    // from 170 to -170 degrees gives -340, which becomes the true step of 20.
    if (angle > 180.0f) angle -= 360.0f;
    if (angle <= -180.0f) angle += 360.0f;
    return angle;
}

}  // namespace

ControlPotentiometer* ControlPotentiometer::create(const std::string& backgroundFile, const std::string& progressFile,
                                                   const std::string& thumbFile) {
    Sprite* track = Sprite::create(backgroundFile);
    Sprite* progressSprite = Sprite::create(progressFile);
    Sprite* thumb = Sprite::create(thumbFile);
    if (!track || !progressSprite || !thumb) return nullptr;
    auto* potentiometer = new ControlPotentiometer();
    if (!potentiometer->initWithTrackSprite_ProgressTimer_ThumbSprite(track, ProgressTimer::create(progressSprite),
                                                                      thumb)) {
        delete potentiometer;
        return nullptr;
    }
    potentiometer->autorelease();
    return potentiometer;
}

bool ControlPotentiometer::initWithTrackSprite_ProgressTimer_ThumbSprite(Sprite* trackSprite,
                                                                         ProgressTimer* progressTimer,
                                                                         Sprite* thumbSprite) {
    // The parts are checked before Control::init, so a missing one fails before the touch listener
    // is created and registered.
    if (!trackSprite || !progressTimer || !thumbSprite || !Control::init()) return false;
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(trackSprite->getContentSize());
    const Vec2 centre(_contentSize.width / 2.0f, _contentSize.height / 2.0f);
    _trackSprite = trackSprite;
    _progressTimer = progressTimer;
    _thumbSprite = thumbSprite;
    for (Node* part : {static_cast<Node*>(_trackSprite), static_cast<Node*>(_progressTimer),
                       static_cast<Node*>(_thumbSprite)}) {
        part->setAnchorPoint(Vec2(0.5f, 0.5f));
        part->setPosition(centre);
        addChild(part);
    }
    // The parts must be in their fields by now, because updateDial sets the percentage and the
    // rotation on them.
    updateDial();
    return true;
}

void ControlPotentiometer::setValue(float value) {
    // Clamping needs the minimum not to exceed the maximum, which the two range setters see to.
    _value = std::clamp(value, _minimumValue, _maximumValue);
    updateDial();
    // Sent on every call, even if the value is unchanged, and after the dial is updated, so
    // handlers find value and display in step.
    sendActionsForControlEvents(EventType::VALUE_CHANGED);
}

void ControlPotentiometer::setMinimumValue(float minimumValue) {
    _minimumValue = minimumValue;
    // Pushes the other end away to keep the range above zero. With a maximum of 10, a new minimum
    // of 15 moves the maximum to 16, and a value of 10 is then raised to 15.
    if (_minimumValue >= _maximumValue) _maximumValue = _minimumValue + 1.0f;
    // Clamps the old value to the new range and redraws the dial, so changing the range also sends
    // the value-changed event.
    setValue(_value);
}

void ControlPotentiometer::setMaximumValue(float maximumValue) {
    _maximumValue = maximumValue;
    // The mirror case: the minimum is pushed to one below the new maximum.
    if (_maximumValue <= _minimumValue) _minimumValue = _maximumValue - 1.0f;
    setValue(_value);
}

void ControlPotentiometer::setCounterClockwise(bool counterClockwise) {
    _counterClockwise = counterClockwise;
    if (_progressTimer) {
        _progressTimer->setReverseDirection(counterClockwise);
        _progressTimer->setRotation(counterClockwise ? 90.0f : 0.0f);
    }
    // The thumb's rotation changes sign with the direction, so it is set again although the value
    // is the same. No event is sent.
    updateDial();
}

void ControlPotentiometer::updateDial() {
    // In a range of 0 to 10, value 2.5 gives 0.25: the dial shows 25 percent and the thumb stands
    // at 90 degrees, or -90 when counter-clockwise.
    const float fraction = (_value - _minimumValue) / (_maximumValue - _minimumValue);
    if (_progressTimer) _progressTimer->setPercentage(fraction * 100.0f);
    if (_thumbSprite) _thumbSprite->setRotation((_counterClockwise ? -360.0f : 360.0f) * fraction);
}

void ControlPotentiometer::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    if (_thumbSprite) _thumbSprite->setOpacity(enabled ? 255 : 128);
}

// Narrows the base's bounding box to the circle that fits inside the control, so its corners do
// not react. Comparing squares saves the root.
bool ControlPotentiometer::isTouchInside(Touch* touch) const {
    const Vec2 location = getTouchLocation(touch);
    const float dx = location.x - _contentSize.width / 2.0f, dy = location.y - _contentSize.height / 2.0f;
    const float radius = std::min(_contentSize.width, _contentSize.height) / 2.0f;
    return dx * dx + dy * dy <= radius * radius;
}

bool ControlPotentiometer::onTouchBegan(Touch* touch, Event*) {
    if (!isTouchInside(touch) || !_enabled || !_visible || !hasVisibleParents()) return false;
    // The first move is measured from here, so taking hold of the dial at some other angle does
    // not make the value jump.
    _previousLocation = getTouchLocation(touch);
    setSelected(true);
    _thumbSprite->setColor(Color3B::GRAY);
    return true;
}

void ControlPotentiometer::onTouchMoved(Touch* touch, Event*) {
    const Vec2 location = getTouchLocation(touch);
    const Vec2 centre(_contentSize.width / 2.0f, _contentSize.height / 2.0f);
    // A single step of more than half a turn reads as the shorter way round, in the opposite
    // direction.
    float angle = clockwiseDegrees(centre, _previousLocation, location);
    if (_counterClockwise) angle = -angle;
    // Stored even when the value is stuck at an end of the range, so turning back takes effect at
    // once and the excess need not be unwound.
    _previousLocation = location;
    // A full turn covers the whole range: in 0 to 10, a quarter turn adds 2.5. A move straight
    // towards or away from the centre that gives angle 0 sends no event.
    if (angle != 0.0f) setValue(_value + angle / 360.0f * (_maximumValue - _minimumValue));
}

void ControlPotentiometer::onTouchEnded(Touch*, Event*) {
    // Undoes the grey tint from onTouchBegan; a cancelled touch comes through here too and keeps
    // the value reached so far.
    _thumbSprite->setColor(Color3B::WHITE);
    setSelected(false);
}

void ControlPotentiometer::onTouchCancelled(Touch* touch, Event* event) { onTouchEnded(touch, event); }

}  // namespace extension
}  // namespace engine
