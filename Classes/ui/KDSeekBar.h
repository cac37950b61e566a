// KDSeekBar: the horizontal slider: a nine-slice bar with a round knob that the user drags to pick a
// value between 0 and `maxValue`. The owner gets the value through one callback on every move of a
// drag and once more at its release, when the value is also stored. Owned by the node tree; owners set
// `enabled` and `maxValue` and tint `bar` and `knob` directly. Main thread only.
#pragma once
#include <functional>
#include <string>

#include "engine/2d/Node.h"

namespace engine {
class Event;
class EventListenerTouchOneByOne;
class Sprite;
class Touch;
namespace ui {
class Scale9Sprite;
}
}  // namespace engine

class KDSeekBar : public engine::Node {
public:
    // The bar "program_seek_bar.png" for an empty frame name; the knob "program_seek_circle.png" stands
    // in the middle until setValue. Autoreleased.
    static KDSeekBar* create(const engine::Size& size, const std::string& barFrame);
    ~KDSeekBar() override;

    // Moves the knob to the value's place and stores it; a value outside 0..maxValue is ignored. The
    // callback is not called.
    void setValue(float v);
    void setCallback(std::function<void(float)> newCallback) { callback = std::move(newCallback); }

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    void onTouchCancelled(engine::Touch* touch, engine::Event* event);

    bool enabled = true;
    float maxValue = 1.0f;
    float value = 0.0f;
    std::function<void(float)> callback;
    engine::ui::Scale9Sprite* bar = nullptr;
    engine::Sprite* knob = nullptr;
    engine::Sprite* draggedKnob = nullptr;
    engine::EventListenerTouchOneByOne* touchListener = nullptr;

private:
    KDSeekBar() = default;
    float placeOf(float v) const;
};
