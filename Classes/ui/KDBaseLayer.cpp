/*
 * Sets up a hosted panel: it is sized and placed first, then attached to the content layer if
 * there is one.
 */
#include "ui/KDBaseLayer.h"

KDBaseLayer::KDBaseLayer(engine::Node* frameLayer, engine::Node* contentLayer)
    : frameLayer(frameLayer), contentLayer(contentLayer) {}

bool KDBaseLayer::initWithSize(const engine::Size& size) {
    if (!engine::Layer::init()) return false;
    setContentSize(size);
    setAnchorPoint(engine::Vec2(0.0f, 0.0f));
    setPosition(0.0f, 0.0f);
    if (contentLayer) contentLayer->addChild(this);
    return true;
}
