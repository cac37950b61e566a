// KDButton: the one tappable widget. It wraps any node (its content, the one child it manages) and turns
// touches and right clicks on it into notifications to its delegate and callbacks: a press scales the
// content up, a release inside taps with the sound "se/put.m4a", a right-button release or an optional
// long press gives the second notification. Also the two factories of the standard button looks. Owned by
// its parent node; owners set the public fields directly. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "engine/2d/Layer.h"
#include "engine/base/Color3B.h"
#include "ui/KDButtonDelegate.h"

namespace engine {
class Event;
class EventListenerMouse;
class EventListenerTouchOneByOne;
class EventMouse;
class Touch;
}  // namespace engine

class KDButton : public engine::Layer {
public:
    using Callback = std::function<void(KDButton*)>;

    static KDButton* create(engine::Node* content);
    // A button placed by `anchor` like any node; its content is anchored the same way.
    static KDButton* createAnchored(engine::Node* content, const engine::Vec2& anchor);
    // Makes the node honour its anchor point and places it so that its scaled bounds start at (0,0).
    static void anchorContent(engine::Node* node, const engine::Vec2& anchor);
    // A nine-slice "kuvo_button_radius16.png" of `size` points tinted with `color`, showing the icon frame
    // when the sprite sheet has it, else the text, tinted with `textColor`. Anchored at its middle.
    static KDButton* createRoundedButton(const engine::Size& size, const std::string& iconFrameName, int fontSize,
                                         const std::string& text, const engine::Color3B& color,
                                         const engine::Color3B& textColor);
    // A white square "program_button_white.png" of `size` points with the icon in its middle, shrunk so that
    // its longer side is at most 0.6 x size. Anchored at its middle.
    static KDButton* createIconButton(engine::Node* icon, float size);

    ~KDButton() override;

    // Replaces the content; the button takes the content's scaled size at this moment.
    void setContent(engine::Node* content);
    engine::Node* getContent() const { return content; }
    void setCallback(const Callback& callback) { tapCallback = callback; }
    // Takes touches or not; a disabled button shows its content faded.
    void setEnabled(bool on);
    // Tells the delegate and the tap callback, without sound or animation.
    void notifyTapped();

    bool canConsume_(engine::Touch* touch) const;
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    void onTouchCancelled(engine::Touch* touch, engine::Event* event);
    void onMouseUp(engine::EventMouse* event);

    KDButtonDelegate* delegate = nullptr;
    Callback tapCallback;
    Callback rightClickCallback;
    float pressScale = 1.1f;
    float normalScale = 1.0f;
    float hitMargin = 0.0f;
    int32_t touchId = -1;
    bool pressed = false;
    bool enabled = true;
    bool selected = false;
    bool exclusive = false;
    engine::Node* content = nullptr;
    int64_t longPressMillis = 0;
    bool muted = false;
    engine::Vec2 basePosition;
    engine::EventListenerTouchOneByOne* touchListener = nullptr;   // retained
    engine::EventListenerMouse* mouseListener = nullptr;           // retained

private:
    KDButton() = default;
    void onLongPress();
    void scaleContentTo(float scale);
    void playTapSound() const;
    void notifyRightClicked();
    bool isHiddenByNestedButton(engine::Touch* touch) const;
};
