/*
 * Turns horizontal drags of a knob into values. The knob's x, from 0 to the node's width, stands
 * for 0 to maxValue: placeOf maps a value to x, and the move and end handlers map x back.
 * draggedKnob is set from an accepted touch until its end or cancel, and the later handlers do
 * nothing without it. A drag leaves the stored value alone until release, so a cancelled drag can
 * put the knob back.
 */
#include "ui/KDSeekBar.h"

#include <algorithm>

#include "engine/2d/Sprite.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/ui/Scale9Sprite.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

KDSeekBar* KDSeekBar::create(const Size& size, const std::string& barFrame) {
    auto* seekBar = new KDSeekBar();
    seekBar->autorelease();
    if (!seekBar->init()) return nullptr;
    seekBar->setContentSize(size);

    seekBar->touchListener = engine::EventListenerTouchOneByOne::create();
    seekBar->touchListener->setSwallowTouches(true);
    seekBar->touchListener->onTouchBegan = [seekBar](engine::Touch* t, engine::Event* e) {
        return seekBar->onTouchBegan(t, e);
    };
    seekBar->touchListener->onTouchMoved = [seekBar](engine::Touch* t, engine::Event* e) {
        seekBar->onTouchMoved(t, e);
    };
    seekBar->touchListener->onTouchEnded = [seekBar](engine::Touch* t, engine::Event* e) {
        seekBar->onTouchEnded(t, e);
    };
    seekBar->touchListener->onTouchCancelled = [seekBar](engine::Touch* t, engine::Event* e) {
        seekBar->onTouchCancelled(t, e);
    };
    seekBar->getEventDispatcher()->addEventListenerWithSceneGraphPriority(seekBar->touchListener, seekBar);

    const float s = KDScaleFactors::resourceScaleFactor();
    const Vec2 middle(size.width * 0.5f, size.height * 0.5f);
    seekBar->bar = createScale9Sprite(barFrame.empty() ? "program_seek_bar.png" : barFrame);
    if (seekBar->bar) {
        // Sized up by s and scaled down by the same factor, so it covers the node's width and half
        // its height. With s = 2, a 200 by 40 node gets a 400 by 40 bar shown at 200 by 20.
        seekBar->bar->setContentSize(Size(size.width, size.height * 0.5f) * s);
        seekBar->bar->setScale(1.0f / s);
        seekBar->bar->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        seekBar->bar->setPosition(middle);
        seekBar->addChild(seekBar->bar);
    }
    seekBar->knob = createSprite("program_seek_circle.png");
    if (seekBar->knob) {
        const float knobHeight = seekBar->knob->getContentSize().height;
        if (knobHeight > 0) seekBar->knob->setScale(size.height / knobHeight);
        seekBar->knob->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        seekBar->knob->setPosition(middle);
        seekBar->addChild(seekBar->knob);
    }
    return seekBar;
}

KDSeekBar::~KDSeekBar() {
    // The listener's lambdas hold a plain pointer to this node, so the listener must not outlive
    // it.
    if (touchListener) {
        if (engine::EventDispatcher* dispatcher = getEventDispatcher()) dispatcher->removeEventListener(touchListener);
    }
}

float KDSeekBar::placeOf(float v) const {
    const float width = getContentSize().width;
    // Keeps a zero maxValue out of the division below. With width 200 and maxValue 10, a value of
    // 2.5 lands at x = 50.
    if (maxValue <= 0) return 0;
    return std::max(0.0f, std::min(width * v / maxValue, width));
}

void KDSeekBar::setValue(float v) {
    // The negated range test also refuses NaN, which fails both comparisons.
    if (!(v >= 0 && v <= maxValue)) return;
    if (knob) knob->setPositionX(placeOf(v));
    value = v;
}

bool KDSeekBar::onTouchBegan(engine::Touch* touch, engine::Event*) {
    if (!touch || !enabled || !knob || !knob->isVisible()) return false;
    // The knob's bounding box is in this node's coordinates, hence the conversion. A press on the
    // bar beside the knob is not claimed.
    if (!knob->getBoundingBox().containsPoint(convertTouchToNodeSpace(touch))) return false;
    draggedKnob = knob;
    return true;
}

void KDSeekBar::onTouchMoved(engine::Touch* touch, engine::Event*) {
    if (!draggedKnob || !touch) return;
    const float width = getContentSize().width;
    const float x = std::max(0.0f, std::min(convertTouchToNodeSpace(touch).x, width));
    draggedKnob->setPositionX(x);
    if (callback && width > 0) callback(maxValue * x / width);
}

void KDSeekBar::onTouchEnded(engine::Touch*, engine::Event*) {
    if (!draggedKnob) return;
    const float width = getContentSize().width;
    // Cleared first, so the drag is already over when the callback runs. The value comes from the
    // knob's last place, not from the release point.
    draggedKnob = nullptr;
    if (callback && width > 0) {
        value = maxValue * (knob->getPositionX() / width);
        callback(value);
    }
}

void KDSeekBar::onTouchCancelled(engine::Touch*, engine::Event*) {
    if (!draggedKnob) return;
    draggedKnob->setPositionX(placeOf(value));
    draggedKnob = nullptr;
}
