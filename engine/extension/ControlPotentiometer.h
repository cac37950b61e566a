// ControlPotentiometer: a round dial. A track image, a radial progress over it that shows the value
// and a thumb that turns with it; dragging round the centre turns the value (clockwise up from the top
// unless set to count counter-clockwise from the right, one full turn = the whole range), reported with
// the value-changed event on every change. The value is clamped to [minimum, maximum] (0 and 1 until
// set). Main thread only.
#pragma once
#include <string>

#include "engine/extension/Control.h"

namespace engine {

class ProgressTimer;
class Sprite;

namespace extension {

class ControlPotentiometer : public Control {
public:
    // The three images through the texture cache; null when one cannot be read.
    static ControlPotentiometer* create(const std::string& backgroundFile, const std::string& progressFile,
                                        const std::string& thumbFile);
    virtual bool initWithTrackSprite_ProgressTimer_ThumbSprite(Sprite* trackSprite, ProgressTimer* progressTimer,
                                                               Sprite* thumbSprite);

    void setValue(float value);
    float getValue() const { return _value; }
    void setMinimumValue(float minimumValue);
    float getMinimumValue() const { return _minimumValue; }
    void setMaximumValue(float maximumValue);
    float getMaximumValue() const { return _maximumValue; }
    // Counter-clockwise: the progress starts at the right and grows counter-clockwise, and so does a drag.
    void setCounterClockwise(bool counterClockwise);
    bool isCounterClockwise() const { return _counterClockwise; }

    ProgressTimer* getProgressTimer() const { return _progressTimer; }
    Sprite* getThumbSprite() const { return _thumbSprite; }
    Sprite* getTrackSprite() const { return _trackSprite; }

    void setEnabled(bool enabled) override;
    // Inside the circle of the smaller half side around the centre.
    bool isTouchInside(Touch* touch) const override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

protected:
    ControlPotentiometer() = default;
    void updateDial();

    Sprite* _trackSprite = nullptr;        // children
    ProgressTimer* _progressTimer = nullptr;
    Sprite* _thumbSprite = nullptr;
    float _value = 0.0f;
    float _minimumValue = 0.0f;
    float _maximumValue = 1.0f;
    bool _counterClockwise = false;
    Vec2 _previousLocation;
};

}  // namespace extension
}  // namespace engine
