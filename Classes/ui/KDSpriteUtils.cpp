#include "ui/KDSpriteUtils.h"

#include <algorithm>
#include <cmath>

#include "engine/2d/DrawNode.h"
#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/FadeTo.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Color4F.h"
#include "engine/base/Rect.h"
#include "engine/events/Touch.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDInterfaceTables.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"

using engine::Node;
using engine::Size;
using engine::Sprite;
using engine::Vec2;

namespace {

std::string customSpriteFolder() {
    return KDScaleFactors::resourceScaleFactor() == 1.0f ? "custom/sprites-1x" : "custom/sprites";
}

}  // namespace

bool isTouchInside(const Node* node, const engine::Touch* touch) {
    if (!node || !touch) return false;
    const Vec2 lowerLeft = node->convertToWorldSpace(Vec2(0, 0));
    const Size& size = node->getContentSize();
    const Vec2 upperRight = node->convertToWorldSpace(Vec2(size.width, size.height));
    const engine::Rect rect(lowerLeft, Size(upperRight.x - lowerLeft.x, upperRight.y - lowerLeft.y));
    return rect.containsPoint(touch->getLocation());
}

Sprite* createSprite(const std::string& name) {
    if (engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
        return Sprite::createWithSpriteFrame(frame);
    }
    return Sprite::create(customSpriteFolder() + "/" + name);
}

Node* createTiledSprite(const std::string& name, const Size& size, const engine::Color3B& tint) {
    Sprite* base = createSprite(name);
    if (!base) return nullptr;
    const float s = 1.0f / KDScaleFactors::resourceScaleFactor();
    const Size tile = base->getContentSize() * s;
    if (tile.width <= 0.0f || tile.height <= 0.0f) return nullptr;
    const int rows = int(std::ceil(size.height / tile.height));
    const int cols = int(std::ceil(size.width / tile.width));
    Node* node = Node::create();
    engine::SpriteFrame* frame = base->getSpriteFrame();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            Sprite* sprite = Sprite::createWithSpriteFrame(frame);
            if (!sprite) continue;
            sprite->setAnchorPoint(Vec2(0, 0));
            sprite->setColor(tint);
            sprite->setOpacity(255);
            sprite->setScale(s);
            sprite->setPosition(c * tile.width, r * tile.height);
            node->addChild(sprite);
        }
    }
    node->setContentSize(Size(cols * tile.width, rows * tile.height));
    return node;
}

Sprite* createLogoSprite() {
    const std::string language = interfaceIsJapanese() ? "ja" : "en";
    if (Sprite* logo = Sprite::create(customSpriteFolder() + "/logo-" + language + ".png")) return logo;
    return Sprite::create(customSpriteFolder() + "/logo.png");
}

engine::ui::Scale9Sprite* createScale9Sprite(const std::string& name) {
    engine::Rect insets;
    if (!nineSliceInsetsFor(name, KDScaleFactors::resourceScaleFactor(), insets)) return nullptr;
    return engine::ui::Scale9Sprite::createWithSpriteFrameName(name, insets);
}

Node* addTwinkles(Node* node, float d, float relativeSize) {
    if (!node) return nullptr;
    const Size& size = node->getContentSize();
    const float m = std::max(size.width, size.height) * relativeSize;
    for (float fy : {0.2f, 0.8f}) {
        for (float fx : {0.2f, 0.8f}) {
            Sprite* twinkle = createSprite("twinkle.png");
            if (!twinkle) continue;
            twinkle->setAnchorPoint(Vec2(0.5f, 0.5f));
            twinkle->setPosition(fx * size.width, fy * size.height);
            if (twinkle->getContentSize().width > 0.0f) twinkle->setScale(m / twinkle->getContentSize().width);
            twinkle->setOpacity(0);
            engine::ActionInterval* shine =
                fx == fy ? static_cast<engine::ActionInterval*>(engine::Sequence::create(
                               engine::DelayTime::create(5 * d), engine::FadeTo::create(d, 255),
                               engine::DelayTime::create(3 * d), engine::FadeTo::create(d, 0)))
                         : static_cast<engine::ActionInterval*>(engine::Sequence::create(
                               engine::FadeTo::create(d, 255), engine::DelayTime::create(3 * d),
                               engine::FadeTo::create(d, 0), engine::DelayTime::create(5 * d)));
            twinkle->runAction(engine::RepeatForever::create(shine));
            node->addChild(twinkle);
        }
    }
    return node;
}

Node* createChildStatusBadge(const std::string& text, float fontSize) {
    float k = KDScaleFactors::resourceScaleFactor();
    if (fontSize < 12.0f && fontSize > 0.0f) k *= 12.0f / fontSize;
    engine::Label* label = createSizedLabel(text, int(fontSize), Size::ZERO);
    const float w = getLabelSize(label).width;
    Node* badge = Node::create();
    badge->setContentSize(Size(w + 2 * fontSize, 2 * fontSize));
    badge->setAnchorPoint(Vec2(0.5f, 0.5f));
    const Vec2 centre(badge->getContentSize().width / 2, badge->getContentSize().height / 2);
    if (engine::ui::Scale9Sprite* background = createScale9Sprite("home_status_child.png")) {
        background->setContentSize(badge->getContentSize() * k);
        background->setColor(engine::Color3B(244, 47, 90));
        background->setScale(1.0f / k);
        background->setPosition(centre);
        badge->addChild(background);
    }
    if (label) {
        label->setAnchorPoint(Vec2(0.5f, 0.5f));
        label->setPosition(centre);
        badge->addChild(label);
    }
    return badge;
}

void applyBrightnessShader(Sprite* sprite, float brightness) {
    if (sprite) sprite->setBrightness(brightness);
}

void setBrightness(Node* node, float brightness) {
    auto* sprite = dynamic_cast<Sprite*>(node);
    if (sprite && sprite->hasBrightness()) sprite->setBrightness(brightness);
}

void drawShape(engine::DrawNode* drawNode, int kind, float width, float height) {
    if (!drawNode) return;
    drawNode->clear();
    const float hw = width / 2, hh = height / 2;
    const engine::Color4F& black = engine::Color4F::BLACK;
    auto triangle = [&](Vec2 a, Vec2 b, Vec2 c) {
        drawNode->drawLine(a, b, black);
        drawNode->drawLine(b, c, black);
        drawNode->drawLine(c, a, black);
    };
    switch (kind) {
        case 0: drawNode->drawRect(Vec2(-hw, -hh), Vec2(hw, hh), black); break;
        case 1: drawNode->drawCircle(Vec2(0, 0), std::min(width, height) / 2, 0.0f, 60, false, black); break;
        case 2: triangle(Vec2(0, hh), Vec2(-hw, -hh), Vec2(hw, -hh)); break;
        case 3: triangle(Vec2(0, -hh), Vec2(-hw, hh), Vec2(hw, hh)); break;
        case 4: triangle(Vec2(hw, 0), Vec2(-hw, hh), Vec2(-hw, -hh)); break;
        case 5: triangle(Vec2(-hw, 0), Vec2(hw, hh), Vec2(hw, -hh)); break;
        default: break;
    }
}
