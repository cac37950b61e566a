/*
 * Builds a transparent layer of 180 by 64 points with two bars, a value label and an icon, and
 * changes its two text lines afterwards. Creation makes everything but the name line, which
 * setName builds anew on each call; the value label is made once, and setCount and setText only
 * change it. Labels and icon are children of the panel, not of the bars, so their positions are in
 * panel points. A label or icon that cannot be made stays null.
 */
#include "ui/KDStatusPanel.h"

#include <string>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Scale9Sprite.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

constexpr float PANEL_WIDTH = 180.0f;
constexpr float PANEL_HEIGHT = 64.0f;
constexpr float BAR_WIDTH = 164.0f;
constexpr float BAR_HEIGHT = 25.0f;
constexpr float BAR_X = 10.0f;
constexpr float UPPER_Y = 48.0f;
constexpr float LOWER_Y = 16.0f;
constexpr int FONT_SIZE = 20;
const Size LABEL_BOX(BAR_WIDTH - 10.0f, BAR_HEIGHT - 5.0f);
const engine::Color3B TEXT_COLOR(30, 40, 34);

// A bar in the panel's light tint with a grey line along its bottom, drawn at 1 / resource scale so that
// the nine-slice corners keep the art's pixel size.
engine::Node* createBar(float y) {
    // The content is k times larger and the node scaled by 1 / k: at k = 2 it is 328 by 50 and
    // shows as 164 by 25 points. The grey line is a child under the same scale, so its size needs
    // the factor too.
    const float k = KDScaleFactors::resourceScaleFactor();
    engine::Node* bar = createScale9Sprite("home_status_child.png");
    // The empty node keeps the bar from being null, since setText reads the upper bar's anchor
    // unchecked.
    if (!bar) bar = engine::Node::create();
    bar->setColor(engine::Color3B(237, 232, 219));
    bar->setContentSize(Size(BAR_WIDTH * k, BAR_HEIGHT * k));
    bar->setScale(1.0f / k);
    bar->addChild(engine::LayerColor::create(engine::Color4B(128, 128, 128, 255), BAR_WIDTH * k, 2.0f * k));
    bar->setAnchorPoint(Vec2(0.0f, 0.5f));
    bar->setPosition(BAR_X, y);
    return bar;
}

}  // namespace

KDStatusPanel* KDStatusPanel::create(const std::string& iconName) {
    auto* panel = new KDStatusPanel();
    if (!panel->initWithIcon(iconName)) {
        delete panel;
        return nullptr;
    }
    panel->autorelease();
    return panel;
}

bool KDStatusPanel::initWithIcon(const std::string& iconName) {
    if (!initWithColor(engine::Color4B(0, 0, 0, 0), PANEL_WIDTH, PANEL_HEIGHT)) return false;
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(Vec2(0.0f, 1.0f));

    upperBar = createBar(UPPER_Y);
    addChild(upperBar);
    lowerBar = createBar(LOWER_Y);
    addChild(lowerBar);

    valueLabel = createSizedLabel(" ", FONT_SIZE, LABEL_BOX, engine::TextHAlignment::RIGHT,
                                  engine::TextVAlignment::CENTER);
    if (valueLabel) {
        valueLabel->setColor(TEXT_COLOR);
        valueLabel->setAnchorPoint(Vec2(1.0f, 0.5f));
        valueLabel->setPosition(144.0f, LOWER_Y);
        addChild(valueLabel);
    }

    icon = createSprite(iconName.empty() ? "star_small.png" : iconName);
    if (icon && icon->getContentSize().height > 0.0f) {
        // Any image ends up 17.5 points high: a height of 35 gives the scale 0.5. The test above
        // keeps a zero height out of the division.
        icon->setScale(BAR_HEIGHT * 0.7f / icon->getContentSize().height);
        icon->setPosition(icon->getContentSize().width * icon->getScaleX() / 2.0f + 20.0f, LOWER_Y);
        addChild(icon);
    } else {
        icon = nullptr;
    }
    return true;
}

void KDStatusPanel::setName(const std::string& text) {
    if (nameLabel) nameLabel->removeFromParent();
    nameLabel = createSizedLabel(text, FONT_SIZE, LABEL_BOX, engine::TextHAlignment::LEFT,
                                 engine::TextVAlignment::CENTER);
    if (!nameLabel) return;
    nameLabel->setColor(TEXT_COLOR);
    nameLabel->setAnchorPoint(Vec2(0.0f, 0.5f));
    nameLabel->setPosition(20.0f, UPPER_Y);
    addChild(nameLabel);
}

void KDStatusPanel::setCount(int32_t count) {
    if (valueLabel) valueLabel->setString(std::to_string(count));
}

void KDStatusPanel::setText(const std::string& text) {
    if (!valueLabel) return;
    valueLabel->setString(text);
    valueLabel->setAnchorPoint(upperBar->getAnchorPoint());
    // Without a name line the text starts where the name line would.
    const float nameX = nameLabel ? nameLabel->getPositionX() : 20.0f;
    valueLabel->setHorizontalAlignment(nameLabel ? nameLabel->getHorizontalAlignment() : engine::TextHAlignment::LEFT);
    // With the name line at x 20 the text starts at 50.
    valueLabel->setPositionX(nameX + 30.0f);
}
