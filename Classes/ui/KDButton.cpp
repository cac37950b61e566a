/*
 * Turns touches and mouse releases on a wrapped node into taps and right clicks. An accepted touch
 * sets touchId, which stays set until the release or a long press ends it; the later handlers do
 * nothing while it is negative. Between the two, pressed follows whether the finger is over the
 * content. Exclusive buttons also claim the shared touchOwner, which makes other buttons refuse
 * new touches. Handlers may remove the button, so the notifying methods retain it while they run.
 */
#include "ui/KDButton.h"

#include <algorithm>

#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/ScaleTo.h"
#include "engine/actions/Sequence.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerMouse.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/EventMouse.h"
#include "engine/events/Touch.h"
#include "engine/ui/Scale9Sprite.h"
#include "ui/KDClippingLayer.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"
#include "ui/KDTouchOwner.h"

using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

// The scale action runs on the content and the long-press wait on the button itself; the tags let
// each be stopped without touching other actions.
constexpr int SCALE_ACTION_TAG = 0x4b44b001;
constexpr int LONG_PRESS_ACTION_TAG = 0x4b44b002;
constexpr float SCALE_SECONDS = 0.1f;
const char TAP_SOUND[] = "se/put.m4a";

}  // namespace

KDButton* KDButton::create(Node* content) {
    auto* button = new KDButton();
    button->autorelease();
    if (!button->init()) return nullptr;
    // Null content is allowed: canConsume_ then refuses each touch until setContent supplies a
    // node.
    button->setContent(content);

    // Retained: leaving the stage frees listeners the dispatcher holds alone, and the destructor must not
    // remove a new listener that took a freed one's address.
    button->touchListener = engine::EventListenerTouchOneByOne::create();
    button->touchListener->retain();
    // Touches are not swallowed, so other listeners see them too. That is why nested buttons and
    // exclusive presses are sorted out in onTouchBegan.
    button->touchListener->setSwallowTouches(false);
    button->touchListener->onTouchBegan = [button](engine::Touch* t, engine::Event* e) {
        return button->onTouchBegan(t, e);
    };
    button->touchListener->onTouchMoved = [button](engine::Touch* t, engine::Event* e) { button->onTouchMoved(t, e); };
    button->touchListener->onTouchEnded = [button](engine::Touch* t, engine::Event* e) { button->onTouchEnded(t, e); };
    button->touchListener->onTouchCancelled = [button](engine::Touch* t, engine::Event* e) {
        button->onTouchCancelled(t, e);
    };
    button->mouseListener = engine::EventListenerMouse::create();
    button->mouseListener->retain();
    button->mouseListener->onMouseUp = [button](engine::EventMouse* e) { button->onMouseUp(e); };

    engine::EventDispatcher* dispatcher = button->getEventDispatcher();
    dispatcher->addEventListenerWithSceneGraphPriority(button->touchListener, button);
    dispatcher->addEventListenerWithSceneGraphPriority(button->mouseListener, button);
    return button;
}

KDButton* KDButton::createAnchored(Node* content, const Vec2& anchor) {
    // The content is anchored by hand first, because setContent does so itself only once the
    // button honours its own anchor point, which is switched on below. Content set later is then
    // anchored by setContent.
    anchorContent(content, anchor);
    KDButton* button = create(content);
    if (!button) return nullptr;
    button->setIgnoreAnchorPointForPosition(false);
    button->setAnchorPoint(anchor);
    return button;
}

void KDButton::anchorContent(Node* node, const Vec2& anchor) {
    if (!node) return;
    node->setIgnoreAnchorPointForPosition(false);
    node->setAnchorPoint(anchor);
    const Size& size = node->getContentSize();
    // A node of 100 x 40 at scale 0.5 with anchor (0.5, 0.5) is placed at (25, 10), so it covers
    // (0, 0) to (50, 20).
    node->setPosition(anchor.x * size.width * node->getScaleX(), anchor.y * size.height * node->getScaleY());
}

KDButton* KDButton::createRoundedButton(const Size& size, const std::string& iconFrameName, int fontSize,
                                        const std::string& text, const engine::Color3B& color,
                                        const engine::Color3B& textColor) {
    const float s = KDScaleFactors::resourceScaleFactor();
    Node* background = createScale9Sprite("kuvo_button_radius16.png");
    if (!background) background = Node::create();   // missing art: the caption still shows and takes taps
    background->setColor(color);
    // The background is laid out s times larger and scaled back by 1/s. With s = 2, a size of 100
    // x 50 becomes 200 x 100 shown at 0.5, so children of the background must use the enlarged
    // coordinates: the centre is (100, 50) and font size 20 becomes 40.
    background->setContentSize(size * s);
    background->setScale(1.0f / s);

    const int h = int(float(fontSize) * s);
    if (Node* centre = createFrameSpriteOrLabel(iconFrameName, h, text, h)) {
        centre->setColor(textColor);
        centre->setPosition(size.width / 2 * s, size.height / 2 * s);
        background->addChild(centre);
    }
    KDButton* button = createAnchored(background, Vec2::ANCHOR_MIDDLE);
    // Window scripts press a button by its caption, or by its icon when it has none.
    if (button) button->setName(text.empty() ? iconFrameName.substr(0, iconFrameName.rfind(".png")) : text);
    return button;
}

KDButton* KDButton::createIconButton(Node* icon, float size) {
    const float s = KDScaleFactors::resourceScaleFactor();
    Node* node = Node::create();
    node->setContentSize(Size(size, size));
    // The background and icon sit 2 points below the true middle: size 50 gives (25, 23).
    const Vec2 centre(size / 2, size / 2 - 2);

    if (engine::ui::Scale9Sprite* background = createScale9Sprite("program_button_white.png")) {
        background->setContentSize(Size(size, size) * s);
        background->setScale(size / background->getContentSize().width);
        background->setPosition(centre);
        node->addChild(background);
    }
    if (icon) {
        icon->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        icon->setPosition(centre);
        const engine::Rect box = icon->getBoundingBox();
        const float limit = 0.6f * size;
        // The test uses the icon's displayed size, but the new scale replaces the old one and so
        // comes from the unscaled size. For size 50 the limit is 30: a 60 x 40 icon gets scale 0.5
        // and shows as 30 x 20. Smaller icons are not enlarged.
        if (box.size.width > limit || box.size.height > limit) {
            const Size& contentSize = icon->getContentSize();
            icon->setScale(limit / std::max(contentSize.width, contentSize.height));
        }
        node->addChild(icon);
    }
    return createAnchored(node, Vec2::ANCHOR_MIDDLE);
}

KDButton::~KDButton() {
    // A stale owner pointer would make onTouchBegan of other buttons refuse their touches.
    if (touchOwner == this) touchOwner = nullptr;
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    for (engine::EventListener* listener : {static_cast<engine::EventListener*>(touchListener),
                                            static_cast<engine::EventListener*>(mouseListener)}) {
        // Both are null when init() failed, since create() returns before making them.
        if (!listener) continue;
        if (dispatcher) dispatcher->removeEventListener(listener);
        listener->release();
    }
}

void KDButton::setContent(Node* newContent) {
    if (content && content->getParent()) content->removeFromParent();
    content = newContent;
    if (!content) return;
    content->setCascadeOpacityEnabled(true);
    // Press and release animate to multiples of this one value, so the content should have the
    // same scale on both axes and must be scaled before it is set.
    normalScale = content->getScaleX();
    const Size& size = content->getContentSize();
    setContentSize(Size(size.width * content->getScaleX(), size.height * content->getScaleY()));
    addChild(content);
    // Replaced content needs this to start at the button's origin again, since its size may differ
    // from the old one.
    if (!isIgnoreAnchorPointForPosition()) anchorContent(content, getAnchorPoint());
}

// The flag is checked when a touch begins; a press already under way still ends normally.
void KDButton::setEnabled(bool on) {
    enabled = on;
    if (content) content->setOpacity(on ? 255 : 60);
}

void KDButton::notifyTapped() {
    retain();   // a handler may remove the button from its parent
    if (delegate) delegate->onButtonTapped(this);
    if (tapCallback) tapCallback(this);
    release();
}

// Compares in the button's own space, where the content's bounding box includes its current scale,
// so the area grows with the press animation. hitMargin is the total added per axis: with 10, a
// box from 0 to 50 reaches from -5 to 55.
bool KDButton::canConsume_(engine::Touch* touch) const {
    if (!touch || !content) return false;
    const Vec2 point = convertToNodeSpace(touch->getLocation());
    engine::Rect box = content->getBoundingBox();
    if (hitMargin != 0.0f) {
        box.origin.x -= hitMargin / 2;
        box.origin.y -= hitMargin / 2;
        box.size.width += hitMargin;
        box.size.height += hitMargin;
    }
    return box.containsPoint(point);
}

bool KDButton::isHiddenByNestedButton(engine::Touch* touch) const {
    bool hidden = false;
    enumerateChildren("//.*", [&](Node* child) {
        const auto* inner = dynamic_cast<KDButton*>(child);
        // Returning true ends the search, so a hit is not overwritten by the next child. Any
        // nested button under the touch counts, whether enabled or not.
        hidden = inner && inner->canConsume_(touch);
        return hidden;
    });
    return hidden;
}

// Returning false means this touch brings no move or end events here. The state is changed only
// after all the checks pass, so a refused touch leaves nothing to undo.
bool KDButton::onTouchBegan(engine::Touch* touch, engine::Event*) {
    if (!enabled) return false;
    if (touchOwner && touchOwner != this) return false;
    if (!canConsume_(touch)) return false;
    if (isHiddenByNestedButton(touch)) return false;
    if (!KDClippingLayer::isVisibleThroughClipping(this, touch->getLocation())) return false;

    if (exclusive) touchOwner = this;
    scaleContentTo(normalScale * pressScale);
    touchId = touch->getID();
    pressed = true;
    // A long press left from an earlier touch must not fire during this one.
    stopActionByTag(LONG_PRESS_ACTION_TAG);
    if (longPressMillis > 0) {
        // The wait is in seconds: 500 milliseconds become 0.5. Sliding off the button does not
        // restart it; onLongPress checks pressed when it fires.
        engine::Action* wait = engine::Sequence::create(engine::DelayTime::create(float(longPressMillis) / 1000.0f),
                                                        engine::CallFunc::create([this] { onLongPress(); }));
        wait->setTag(LONG_PRESS_ACTION_TAG);
        runAction(wait);
    }
    return true;
}

void KDButton::onTouchMoved(engine::Touch* touch, engine::Event*) {
    if (touchId < 0) return;
    const bool inside = canConsume_(touch);
    // Sliding off undoes the press look but keeps the touch, so sliding back presses again.
    if (!inside && pressed) {
        scaleContentTo(normalScale);
        pressed = false;
    } else if (inside && !pressed) {
        scaleContentTo(normalScale * pressScale);
        pressed = true;
    }
}

void KDButton::onTouchEnded(engine::Touch* touch, engine::Event*) {
    // A long press has already ended this touch, so lifting the finger must not tap as well.
    if (touchId < 0) return;
    retain();   // a handler may remove the button from its parent
    scaleContentTo(normalScale);
    // The place of the release decides, so a finger that slid off and came back still taps.
    if (canConsume_(touch)) {
        playTapSound();
        if (delegate) delegate->onButtonTapped(this);
        if (tapCallback) tapCallback(this);
    }
    // Cleared after the handlers have run, which is safe only because of the retain above.
    touchId = -1;
    if (exclusive) touchOwner = nullptr;
    release();
}

void KDButton::onTouchCancelled(engine::Touch* touch, engine::Event* event) {
    // Deliberately the same as a release: a cancelled touch over the button still taps it.
    onTouchEnded(touch, event);
}

void KDButton::onLongPress() {
    // The wait may outlast its touch: a release has set touchId to -1, and a finger that slid off
    // has cleared pressed.
    if (touchId < 0 || !pressed) return;
    if (exclusive) touchOwner = nullptr;
    // Reset before notifying, so that the coming onTouchEnded returns at once.
    touchId = -1;
    pressed = false;
    scaleContentTo(normalScale);
    playTapSound();
    notifyRightClicked();
}

void KDButton::onMouseUp(engine::EventMouse* event) {
    if (!event || event->getMouseButton() != engine::EventMouse::MouseButton::BUTTON_RIGHT || !content) return;
    const Vec2 point = convertToNodeSpace(event->getLocation());
    if (!content->getBoundingBox().containsPoint(point)) return;
    playTapSound();
    notifyRightClicked();
}

void KDButton::scaleContentTo(float scale) {
    if (!content) return;
    // A quick release would otherwise leave the press and release animations running against each
    // other.
    content->stopActionByTag(SCALE_ACTION_TAG);
    engine::Action* action = engine::ScaleTo::create(SCALE_SECONDS, scale);
    action->setTag(SCALE_ACTION_TAG);
    content->runAction(action);
}

void KDButton::playTapSound() const {
    if (!muted) playEffect(TAP_SOUND);
}

void KDButton::notifyRightClicked() {
    retain();   // a handler may remove the button from its parent
    if (delegate) delegate->onButtonRightClicked(this);
    if (rightClickCallback) rightClickCallback(this);
    release();
}
