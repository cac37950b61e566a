/*
 * Lays nodes out in a fixed-column grid inside a scroll layer that sits over a replaceable
 * background panel. Adding an item picks its index, parks an item already there, and computes the
 * cell from the index; the scroll content is then fitted to that cell's row and shown from its
 * top. Cells have negative y because the container's origin is kept at the top edge of the visible
 * area, so rows grow downwards from there. The item list and the index map share raw pointers
 * whose nodes live as children of the container.
 */
#include "home/HomeSelector.h"

#include <algorithm>

#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Scale9Sprite.h"
#include "ui/KDButton.h"
#include "ui/KDClippingLayer.h"
#include "ui/KDDialogBox.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"

using engine::Size;
using engine::Vec2;

namespace {

// Space above the first row and below each row.
constexpr float rowGap = 20.0f;
const engine::Color3B arrowGreen(2, 182, 135);

}  // namespace

HomeSelector::HomeSelector(engine::Node* frameLayer, engine::Node* contentLayer)
    : KDBaseLayer(frameLayer, contentLayer) {}

HomeSelector::~HomeSelector() { removeAllItems(); }

bool HomeSelector::initWithSize(const Size& size) {
    if (!KDBaseLayer::initWithSize(size)) return false;
    setBackgroundColor(engine::Color4B(246, 246, 246, 255));
    scrollLayer = KDScrollingLayer::create(size.width, size.height);
    scrollLayer->contentBounds = engine::Rect(0, 0, size.width, size.height);
    // Scrolling starts off both ways; setScrollContentHeight turns the vertical one on once the
    // content is taller than the view.
    scrollLayer->scrollsHorizontally = false;
    scrollLayer->scrollsVertically = false;
    scrollLayer->setPosition(0, 0);
    addChild(scrollLayer, 100);
    return true;
}

// The panel is built for the current content size, so it has to be made again after a size change;
// the colour is kept for onResize to do that.
void HomeSelector::setBackgroundColor(const engine::Color4B& color) {
    const Size& size = getContentSize();
    auto* panel = new KDClippingLayer();
    panel->init();
    panel->autorelease();
    panel->setContentSize(size);
    panel->addChild(engine::LayerColor::create(color, size.width, size.height));
    if (engine::ui::Scale9Sprite* strip = createScale9Sprite("kuvo_rect_navi.png")) {
        const float s = KDScaleFactors::resourceScaleFactor();
        // The size is multiplied by s and the node scaled by 1/s, so the strip still measures 5 by
        // height + 4: with s = 2 it is 10 wide at scale 0.5. At x = -3 it reaches from -3 to 2.
        strip->setContentSize(Size(5, size.height + 4) * s);
        strip->setScale(1.0f / s);
        strip->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        strip->setPosition(-3, 0);
        panel->addChild(strip);
    }
    if (background) background->removeFromParent();
    background = panel;
    addChild(panel, 0);
    backgroundColor = color;
}

void HomeSelector::setItemsPerPage(int n) { itemsPerPage = n > 1 ? n : 1; }

float HomeSelector::getFooterHeight() const { return 0.0f; }

// Shares the width left over equally between the columns and both sides. With width 960, three
// columns and items 300 by 200, spacing is (960 - 900) / 4 = 15; index 4 is row 1, column 1, so
// its centre is at x = 15 + 150 + 315 = 480 and y = -(20 + 100 + 220) = -340.
void HomeSelector::layoutItem(engine::Node* item, int index) {
    const float width = getContentSize().width;
    const int n = std::max(1, columns);
    const float w = item->getContentSize().width * item->getScaleX();
    const float h = item->getContentSize().height * item->getScaleY();
    const float spacing = (width - n * w) / (n + 1);
    const int row = index / n;
    const int col = index % n;
    item->setPosition(spacing + w / 2 + col * (w + spacing), -(rowGap + h / 2 + row * (h + rowGap)));
    const float visible = scrollLayer->getContentSize().height;
    // For row 1 of 200 high items this is 20 + 2 * 220 = 460, raised to the visible height if that
    // is larger. The footer is added after that, so a footer above 0 makes the grid scroll even
    // when its rows fit.
    setScrollContentHeight(std::max(rowGap + (row + 1) * (h + rowGap), visible) + getFooterHeight());
    if (!item->getParent()) scrollLayer->container->addChild(item);
}

void HomeSelector::setScrollContentHeight(float height) {
    const Size& visible = scrollLayer->getContentSize();
    scrollLayer->contentBounds = engine::Rect(0, 0, visible.width, height);
    scrollLayer->scrollsVertically = visible.height < height;
    // Puts the container's origin at the top edge, which also undoes any scrolling; a scroll
    // position to be restored must be set after the last item is laid out.
    scrollLayer->container->setPosition(0, visible.height);
}

int HomeSelector::firstFreeIndex() const {
    if (itemsByIndex.empty()) return 0;
    const int count = static_cast<int>(itemsByIndex.size());
    // Keys are distinct and not negative, so a highest key of count - 1 means 0 to count - 1 are
    // all in use. With keys 0, 1 and 3 the test fails (3 is not 2) and the loop returns 2.
    if (itemsByIndex.rbegin()->first == count - 1) return count;
    int expected = 0;
    for (const auto& entry : itemsByIndex) {
        if (entry.first != expected) return expected;
        ++expected;
    }
    return count;
}

bool HomeSelector::addItem(engine::Node* item, int index) {
    if (index < 0) index = firstFreeIndex();
    auto taken = itemsByIndex.find(index);
    // The replaced item leaves the index map but stays in items and in the container, so
    // removeAllItems still finds it.
    if (taken != itemsByIndex.end()) taken->second->setPosition(PARKED_POSITION, PARKED_POSITION);
    layoutItem(item, index);
    items.push_back(item);
    itemsByIndex[index] = item;
    return true;
}

void HomeSelector::removeAllItems() {
    for (engine::Node* item : items) item->removeFromParent();
    items.clear();
    itemsByIndex.clear();
}

void HomeSelector::setContentSize(const Size& size) {
    engine::Layer::setContentSize(size);
    // scrollLayer is null until initWithSize makes it; before that only the layer's own size
    // changes.
    if (!scrollLayer) return;
    scrollLayer->setContentSize(size);
    scrollLayer->scrollsVertically = scrollLayer->getContentSize().height < scrollLayer->contentBounds.size.height;
    scrollLayer->container->setPosition(0, scrollLayer->getContentSize().height);
}

void HomeSelector::onResize(const Size& size) {
    setContentSize(size);
    // Runs after setContentSize because the new panel takes its size from the selector. Alpha 0
    // means no colour was given, so there is no panel to rebuild.
    if (backgroundColor.a != 0) setBackgroundColor(backgroundColor);
    scrollLayer->setContentSize(size);
    scrollLayer->scrollsVertically = size.height < scrollLayer->contentBounds.size.height;
    scrollLayer->container->setPosition(0, size.height);
}

KDButton* HomeSelector::createPageButton(const Size& size, bool flipped) {
    engine::Node* node = engine::Node::create();
    node->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    node->setContentSize(size);
    if (engine::ui::Scale9Sprite* face = createScale9Sprite("kuvo_button_radius16.png")) {
        const float s = KDScaleFactors::resourceScaleFactor();
        face->setColor(arrowGreen);
        face->setContentSize(size * s);
        face->setScale(1.0f / s);
        face->setPosition(size.width / 2, size.height / 2);
        node->addChild(face);
    }
    if (engine::Sprite* arrow = createSprite("home_button_arrow.png")) {
        arrow->setFlippedX(flipped);
        // Makes the arrow half the button's width and keeps its proportions: a 120 wide image on a
        // 60 wide button gets scale 0.25 and shows 30 wide.
        arrow->setScale(size.width * 0.5f / arrow->getContentSize().width);
        arrow->setPosition(size.width / 2, size.height / 2 + 2);
        node->addChild(arrow);
    }
    return KDButton::createAnchored(node, Vec2::ANCHOR_MIDDLE);
}
