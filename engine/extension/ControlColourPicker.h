// ControlColourPicker: picks a colour by hue, saturation and value. A square on the left shows the
// saturation (left to right) and value (bottom to top) of the current hue, a strip on the right the
// hues (red at the top, round to red at the bottom); both are drawn by the control itself, each with
// a marker at the current choice. Touching or dragging in either area changes the colour and sends
// the value-changed event; setColor changes it quietly. The hue is kept for greys and black.
// Main thread only.
#pragma once
#include "engine/extension/Control.h"

namespace engine {
namespace extension {

class ControlColourPicker : public Control {
public:
    static constexpr float AREA_SIZE = 130.0f;    // side of the saturation/value square
    static constexpr float HUE_GAP = 10.0f;
    static constexpr float HUE_WIDTH = 20.0f;

    static ControlColourPicker* create();
    bool init() override;

    void setColor(const Color3B& color) override;
    // getColor() of the node answers the picked colour.
    float getHue() const { return _hue; }                // degrees 0..360
    float getSaturation() const { return _saturation; }  // 0..1
    float getBrightness() const { return _brightness; }  // value, 0..1

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

protected:
    enum class Area { NONE, SATURATION_VALUE, HUE };

    ControlColourPicker() = default;
    Area areaAt(const Vec2& location) const;
    void pick(Area area, const Vec2& location);      // sets the colour from a point and reports it

    float _hue = 0.0f;
    float _saturation = 0.0f;
    float _brightness = 0.0f;
    Area _tracking = Area::NONE;
};

}  // namespace extension
}  // namespace engine
