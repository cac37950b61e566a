/*
 * Builds a grid of menu items with one prebuilt image per state, and steers a scrolling layer
 * around that grid. create lays the items out once and records the cell size; taps then go through
 * the engine's menu, after a check against the clipping ancestors. Arrow taps and keys turn into
 * scrollBy calls on the layer, the layer reports back through onScrollingLayerScrolled, and the
 * arrows are recomputed from its container position. The handlers made here hold the layer by
 * plain pointer, so it must outlive them.
 */
#include "ui/KDMenu.h"

#include <cmath>

#include "engine/2d/MenuItemSprite.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/Touch.h"
#include "engine/ui/Scale9Sprite.h"
#include "ui/KDButton.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSpriteUtils.h"

using engine::Node;
using engine::Size;
using engine::Vec2;
using KeyCode = engine::EventKeyboard::KeyCode;

namespace {

const engine::Color3B PRESSED_TINT(237, 237, 237);
constexpr uint8_t DIMMED_OPACITY = 60;
const Vec2 PARKED(-1000, -1000);
constexpr float PAGE_SECONDS = 0.5f;
constexpr float LINE_SECONDS = 0.1f;
constexpr float LINES_PER_PAGE = 5.0f;

}  // namespace

Node* KDMenu::createItemImage(const KDMenuItem& item, const Size& requested, engine::TextHAlignment alignment,
                              int state, float fontSize) {
    Size size = requested;
    // With a font size of 20 an item size of 0 x 0 becomes 400 x 40; a value given for one axis is
    // kept.
    if (size.width == 0) size.width = 20 * fontSize;
    if (size.height == 0) size.height = 2 * fontSize;

    Node* node = Node::create();
    node->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    node->setContentSize(size);
    node->setCascadeOpacityEnabled(true);

    const float r = KDScaleFactors::resourceScaleFactor();
    if (engine::ui::Scale9Sprite* background = createScale9Sprite("kuvo_button_radius16.png")) {
        // The art is sized in resource pixels and drawn at 1/r: at r = 2 a 400 x 40 item uses an
        // 800 x 80 sprite scaled by 0.5.
        background->setContentSize(size * r);
        background->setScale(1.0f / r);
        background->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        background->setPosition(size.width / 2, size.height / 2);
        if (state == SELECTED) background->setColor(PRESSED_TINT);
        node->addChild(background);
    }
    if (engine::Label* label = createSizedLabel(item.text, int(fontSize), Size::ZERO)) {
        switch (alignment) {
        case engine::TextHAlignment::LEFT:
            label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
            label->setPosition(fontSize, size.height / 2);
            break;
        case engine::TextHAlignment::RIGHT:
            label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
            label->setPosition(size.width - fontSize, size.height / 2);
            break;
        default:
            label->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
            label->setPosition(size.width / 2, size.height / 2);
            break;
        }
        label->setColor(item.color);
        node->addChild(label);
    }
    if (state == DISABLED) node->setOpacity(DIMMED_OPACITY);
    return node;
}

KDMenu* KDMenu::create(const std::vector<KDMenuItem>& items, const engine::ccMenuCallback& callback, int columns,
                       const Size& itemSize, engine::TextHAlignment alignment, float fontSize, float spacing) {
    if (items.empty()) return nullptr;
    columns = std::max(columns, 1);

    std::vector<engine::MenuItem*> menuItems;
    for (const KDMenuItem& item : items) {
        engine::MenuItemSprite* menuItem = engine::MenuItemSprite::create(
            createItemImage(item, itemSize, alignment, NORMAL, fontSize),
            createItemImage(item, itemSize, alignment, SELECTED, fontSize),
            createItemImage(item, itemSize, alignment, DISABLED, fontSize), callback);
        if (!menuItem) continue;
        menuItem->setTag(item.tag);
        menuItem->setName(item.text);   // what window scripts press it by
        if (item.userObject) menuItem->setUserObject(item.userObject);
        menuItems.push_back(menuItem);
    }
    if (menuItems.empty()) return nullptr;

    // Until autorelease the new menu belongs to this function, so a failed init has to delete it
    // directly.
    auto* menu = new KDMenu();
    if (!menu->initWithArray(menuItems)) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    menu->columns = columns;

    const int count = int(menuItems.size());
    // Rounds up, so a partly filled last row counts: 5 items in 2 columns give (5 + 1) / 2 = 3
    // rows.
    const int rows = (count + columns - 1) / columns;
    const Node* first = menuItems.front();
    // One cell size serves the whole grid because createItemImage sizes an item from itemSize and
    // fontSize, not from its text.
    menu->cellSize = Size(first->getContentSize().width * first->getScaleX() + spacing,
                          first->getContentSize().height * first->getScaleY() + spacing);
    const Size cell = menu->cellSize;
    for (int k = 0; k < count; ++k) {
        const int column = k % columns;
        const int row = k / columns;
        // Rows count from the top while y grows upward. With 410 x 50 cells, 2 columns and 3 rows,
        // k = 3 is column 1, row 1, and its centre lands at x = 410 + 205 = 615, y = 2 * 50 - 25 =
        // 75.
        menuItems[size_t(k)]->setPosition(float(column) * cell.width + cell.width / 2,
                                          float(rows - row) * cell.height - cell.height / 2);
    }
    menu->setIgnoreAnchorPointForPosition(false);
    menu->setAnchorPoint(Vec2::ZERO);
    menu->setPosition(Vec2::ZERO);
    menu->setContentSize(Size(float(columns) * cell.width, float(rows) * cell.height));
    menu->setCascadeOpacityEnabled(true);
    return menu;
}

KDMenu::~KDMenu() {
    // The dispatcher may still hold the listener, so it is taken out there before this menu gives
    // up its own reference.
    if (keyboardListener) {
        if (engine::EventDispatcher* dispatcher = getEventDispatcher()) dispatcher->removeEventListener(keyboardListener);
        keyboardListener->release();
    }
}

// The walk goes up to the root, so nested clipping layers must each contain the point. A node's
// bounding box is in its parent's space, which is why the touch is converted with the parent and a
// layer without one is skipped.
bool KDMenu::onTouchBegan(engine::Touch* touch, engine::Event* event) {
    if (!touch) return false;
    for (Node* ancestor = getParent(); ancestor; ancestor = ancestor->getParent()) {
        if (!dynamic_cast<KDClippingLayer*>(ancestor) || !ancestor->getParent()) continue;
        const Vec2 point = ancestor->getParent()->convertToNodeSpace(touch->getLocation());
        if (!ancestor->getBoundingBox().containsPoint(point)) return false;
    }
    return engine::Menu::onTouchBegan(touch, event);
}

void KDMenu::setEnabled(bool enabled) {
    engine::Menu::setEnabled(enabled);
    setOpacity(enabled ? 255 : DIMMED_OPACITY);
}

void KDMenu::onScrollingLayerScrolled(KDScrollingLayer* layer) { updateScrollArrows(layer); }

void KDMenu::updateScrollArrows(KDScrollingLayer* layer) {
    if (!layer || !layer->getParent() || !layer->container) return;
    Node* parent = layer->getParent();
    for (int tag = ARROW_HIDDEN_1; tag <= ARROW_UP; ++tag) {
        if (Node* arrow = parent->getChildByTag(tag)) arrow->setVisible(false);
    }
    const float s = layer->container->getScale();
    const float y = layer->container->getPositionY();
    const float viewHeight = layer->getContentSize().height;
    const float top = layer->contentBounds.origin.y;
    const float height = layer->contentBounds.size.height;
    const Size& area = parent->getContentSize();

    if (Node* down = parent->getChildByTag(ARROW_DOWN)) {
        // The container's y rises as the list moves up. With a view 300 high, a list of 500, scale
        // 1 and origin 0, y runs from 300 at the top to 500 at the end: at 300 this test holds and
        // the upper arrow's fails, at 500 it is the other way round.
        const bool moreBelow = (height - top) * s > y;
        down->setVisible(moreBelow);
        down->setPosition(moreBelow ? Vec2(area.width / 2, float(-arrowMargin)) : PARKED);
    }
    if (Node* up = parent->getChildByTag(ARROW_UP)) {
        const bool moreAbove = y > viewHeight - top * s;
        up->setVisible(moreAbove);
        up->setPosition(moreAbove ? Vec2(area.width / 2, area.height + float(arrowMargin)) : PARKED);
    }
}

void KDMenu::scrollForArrow(KDScrollingLayer* layer, int arrowTag, float pageHeight) {
    if (!layer) return;
    // Moving the container up uncovers what lies below, so down takes a positive y.
    if (arrowTag == ARROW_DOWN) layer->scrollBy(Vec2(0, pageHeight), PAGE_SECONDS);
    if (arrowTag == ARROW_UP) layer->scrollBy(Vec2(0, -pageHeight), PAGE_SECONDS);
}

bool KDMenu::scrollForKey(KDScrollingLayer* layer, KeyCode key) {
    if (!layer || !layer->getParent()) return false;
    const float page = layer->getParent()->getContentSize().height;
    switch (key) {
    case KeyCode::KEY_DOWN_ARROW:
    case KeyCode::KEY_DPAD_DOWN:
        layer->scrollBy(Vec2(0, page / LINES_PER_PAGE), LINE_SECONDS);
        return true;
    case KeyCode::KEY_UP_ARROW:
    case KeyCode::KEY_DPAD_UP:
        layer->scrollBy(Vec2(0, -page / LINES_PER_PAGE), LINE_SECONDS);
        return true;
    case KeyCode::KEY_PG_DOWN:
        layer->scrollBy(Vec2(0, page), PAGE_SECONDS);
        return true;
    case KeyCode::KEY_PG_UP:
        layer->scrollBy(Vec2(0, -page), PAGE_SECONDS);
        return true;
    default:
        return false;
    }
}

std::function<void(KDButton*)> KDMenu::arrowTapHandler(KDScrollingLayer* layer) {
    // The layer should have its parent by now; without one the captured page is 0 and a tap asks
    // for a move of 0.
    const float page = layer && layer->getParent() ? layer->getParent()->getContentSize().height : 0.0f;
    return [layer, page](KDButton* arrow) {
        if (arrow) scrollForArrow(layer, arrow->getTag(), page);
    };
}

void KDMenu::installKeyHandler(KDScrollingLayer* layer) {
    engine::EventListenerKeyboard* listener = engine::EventListenerKeyboard::create();
    listener->onKeyPressed = [layer](KeyCode key, engine::Event*) { scrollForKey(layer, key); };
    setKeyboardListener(listener);
}

// Passing null just removes the present listener. A new one is retained and then tied to this
// menu's place in the scene graph.
void KDMenu::setKeyboardListener(engine::EventListenerKeyboard* listener) {
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    if (keyboardListener) {
        if (dispatcher) dispatcher->removeEventListener(keyboardListener);
        keyboardListener->release();
    }
    keyboardListener = listener;
    if (!keyboardListener) return;
    keyboardListener->retain();
    if (dispatcher) dispatcher->addEventListenerWithSceneGraphPriority(keyboardListener, this);
}
