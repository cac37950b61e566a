/*
 * Opens a list of rows beside an anchor node and reports the value of the row that is tapped.
 * show() closes the open box, and init() measures the rows, picks the side of the anchor and
 * builds panel, scroll layer and rows. Touches reach the box's own listener, which forwards them
 * to the scroll layer; that layer calls back through the delegate methods, which remember the
 * pressed row, drop it when the finger travels and report it on release. currentSelectBox tracks
 * the one open box, and close() gives up the reference that show() created.
 */
#include "ui/KDSelectBox.h"

#include <algorithm>
#include <cmath>

#include "engine/2d/LayerColor.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/KDObject.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSelectBoxItem.h"
#include "ui/KDSpriteUtils.h"

using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

// Compared in the scroll layer's own points: on a panel scaled to 0.5, 10 points are 5 in the
// box's coordinates.
constexpr float TAP_SLOP = 10.0f;

// The product of the scales from the anchor's parent up to and including `top`; 0 when `top` is not
// above the anchor.
float scaleBetween(const Node* anchor, const Node* top) {
    float s = 1.0f;
    for (const Node* node = anchor->getParent(); node; node = node->getParent()) {
        s *= node->getScale();
        if (node == top) return s;
    }
    return 0.0f;
}

}  // namespace

KDSelectBox* KDSelectBox::show(Node* parent, Node* anchor, KDObject* object, const std::vector<KDSelectBoxItem*>& items,
                               SelectCallback onSelect, CloseCallback onClose) {
    // The earlier box's onClose runs here, before the new box exists.
    close();
    auto* box = new KDSelectBox();
    if (!box->init(parent, anchor, object, items)) {
        // A plain delete fits because init() fails only before it retains the anchor or object or
        // joins the parent.
        delete box;
        return nullptr;
    }
    box->onSelect = std::move(onSelect);
    box->onClose = std::move(onClose);
    currentSelectBox = box;
    return box;
}

void KDSelectBox::close() {
    KDSelectBox* box = currentSelectBox;
    if (!box) return;
    // Cleared before the callback, so a close() made from inside onClose returns at once instead
    // of recursing.
    currentSelectBox = nullptr;
    if (box->onClose) box->onClose(box->anchor, box->object);
    box->removeFromParent();
    // Gives up the reference from new, but not immediately: close() can run inside the box's own
    // touch handlers, which still have to return through this object.
    box->autorelease();
}

KDSelectBox::~KDSelectBox() {
    if (currentSelectBox == this) currentSelectBox = nullptr;
    if (touchListener) {
        if (engine::EventDispatcher* dispatcher = getEventDispatcher()) dispatcher->removeEventListener(touchListener);
    }
    if (anchor) anchor->release();
    if (object) object->release();
}

bool KDSelectBox::init(Node* parentNode, Node* anchorNode, KDObject* ownerObject,
                       const std::vector<KDSelectBoxItem*>& rows) {
    if (!parentNode || !anchorNode || !anchorNode->getParent() || !engine::Layer::init()) return false;
    const float s = scaleBetween(anchorNode, parentNode);
    // Zero means the anchor is not below the parent, and it would also break the divisions by s
    // further down.
    if (s <= 0) return false;

    parent = parentNode;
    anchor = anchorNode;
    anchor->retain();
    object = ownerObject;
    if (object) object->retain();
    items = rows;
    pressedItem = nullptr;
    touchStart = Vec2::ZERO;

    const Size area = parent->getContentSize();
    setContentSize(area);
    setAnchorPoint(Vec2::ZERO);
    touchListener = engine::EventListenerTouchOneByOne::create();
    touchListener->setSwallowTouches(true);
    touchListener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    touchListener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    touchListener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener, this);
    // One above the highest sibling, so the box is drawn over them all: children at 0 and 5 put it
    // at 6.
    int z = 0;
    for (const Node* child : parent->getChildren()) z = std::max(z, child->getLocalZOrder());
    parent->addChild(this, z + 1);

    float maxW = 0;
    float total = 0;
    for (const KDSelectBoxItem* row : items) {
        if (!row) continue;
        maxW = std::max(maxW, row->getContentSize().width);
        total += row->getContentSize().height;
    }

    const engine::Rect box = anchor->getBoundingBox();
    const Node* anchorParent = anchor->getParent();
    const Vec2 bl = parent->convertToNodeSpace(anchorParent->convertToWorldSpace(Vec2(box.getMinX(), box.getMinY())));
    const Vec2 tr = parent->convertToNodeSpace(anchorParent->convertToWorldSpace(Vec2(box.getMaxX(), box.getMaxY())));
    // Example with s = 1, area height 600 and an anchor from y 200 to 240: 360 above, 200 below. A
    // total of 150 fits below, giving y = 50. A total of 300 goes above at y = 240, and a total of
    // 500 also goes above but is cut to 360 and scrolls.
    const float roomAbove = (area.height - tr.y) / s;
    const float roomBelow = bl.y / s;

    // Both sides of the fit test are in the list's own (unscaled) points.
    const bool below = roomBelow > roomAbove || total < roomBelow;
    const float room = below ? roomBelow : roomAbove;
    const float h = std::max(0.0f, std::min(room, total));
    const float y = below ? bl.y - h * s : tr.y;
    float x = bl.x;
    // Shifts a list that would cross the right edge: in a 320 wide area, a 100 wide list at x =
    // 250 with s = 1 moves to 220. The clamp to 0 comes last, so a list wider than the area keeps
    // its left edge visible.
    if (x + s * maxW > area.width) x = area.width - s * maxW;
    x = std::max(0.0f, x);

    panel = engine::Layer::create();
    panel->setAnchorPoint(Vec2::ZERO);
    panel->setContentSize(Size(maxW, h));
    panel->setScale(s);
    panel->setPosition(x, y);
    addChild(panel);

    scrollLayer = KDScrollingLayer::create(maxW, h);
    scrollLayer->delegate = this;
    scrollLayer->contentBounds = engine::Rect(0, 0, maxW, total);
    // The container's origin is put at the view's top edge, h, and the rows hang below it at
    // negative y.
    scrollLayer->container->setPosition(0, h);
    scrollLayer->setPosition(Vec2::ZERO);
    scrollLayer->scrollsVertically = total >= room;
    // The box hands its own touches to the list; the list's listener would see them a second time.
    getEventDispatcher()->removeEventListener(scrollLayer->touchListener);
    panel->addChild(scrollLayer);

    if (engine::ui::Scale9Sprite* frame = createScale9Sprite("kuvo_frame_project.png")) {
        const float r = KDScaleFactors::resourceScaleFactor();
        frame->setContentSize(panel->getContentSize() * r);
        frame->setScale(1.0f / r);
        frame->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        frame->setPosition(maxW / 2, h / 2);
        // The plain background goes only when the frame image could be made. The field is nulled
        // because removal may destroy the layer it points to.
        if (scrollLayer->background) {
            scrollLayer->background->removeFromParent();
            scrollLayer->background = nullptr;
        }
        scrollLayer->addChild(frame, -1);
    }

    // Rows are placed by their top-left corner: heights 40, 40 and 30 give y 0, -40 and -80. Null
    // rows are skipped here as in the measuring loop, so the stack ends exactly at -total.
    float rowY = 0;
    for (KDSelectBoxItem* row : items) {
        if (!row) continue;
        row->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
        row->setPosition(0, rowY);
        scrollLayer->container->addChild(row);
        rowY -= row->getContentSize().height;
    }
    return true;
}

bool KDSelectBox::onTouchBegan(engine::Touch* touch, engine::Event* event) {
    if (!touch) return false;
    pressedItem = nullptr;
    const Vec2 p = panel->convertTouchToNodeSpace(touch);
    const Size& size = panel->getContentSize();
    if (p.x >= 0 && p.x <= size.width && p.y >= 0 && p.y <= size.height) {
        scrollLayer->handleTouchesBegan({touch}, event);
    } else {
        close();
    }
    // Claimed even when the touch closed the box, so that the swallowing listener keeps that tap
    // from the nodes underneath.
    return true;
}

void KDSelectBox::onTouchMoved(engine::Touch* touch, engine::Event* event) {
    if (touch) scrollLayer->handleTouchesMoved({touch}, event);
}

void KDSelectBox::onTouchEnded(engine::Touch* touch, engine::Event* event) {
    if (touch) scrollLayer->handleTouchesEnded({touch}, event);
    // Cleared after forwarding, because onScrollingLayerTouchEnded needs the pressed row to report
    // it.
    pressedItem = nullptr;
}

bool KDSelectBox::onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) {
    if (!layer || !touch) return false;
    const Vec2 p = layer->convertTouchToNodeSpace(touch);
    const float width = layer->getContentSize().width;
    for (KDSelectBoxItem* row : items) {
        if (!row) continue;
        const Vec2 q = row->convertTouchToNodeSpace(touch);
        // No row counts as pressed without an onSelect. The bounds are inclusive and the loop runs
        // on, so a touch exactly on a shared edge goes to the later row.
        if (q.x >= 0 && q.x <= width && q.y >= 0 && q.y <= row->getContentSize().height && onSelect) {
            pressedItem = row;
            touchStart = p;
        }
    }
    // The touch is not taken, so the same press can still become a scroll.
    return false;
}

bool KDSelectBox::onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) {
    if (!pressedItem || !layer || !touch) return false;
    // Measured in the layer's coordinates, since the rows themselves move while scrolling. Only
    // vertical travel counts: exactly 10 points is still a tap, 11 drops the row, and moving back
    // does not restore it.
    if (std::fabs(layer->convertTouchToNodeSpace(touch).y - touchStart.y) > TAP_SLOP) pressedItem = nullptr;
    return false;
}

bool KDSelectBox::onScrollingLayerTouchEnded(KDScrollingLayer*, engine::Touch*) {
    if (!pressedItem || !onSelect) return false;
    // The value and the callback are copied to locals, so the call does not depend on the row or
    // the onSelect member staying unchanged while it runs.
    const std::string value = pressedItem->value;
    pressedItem = nullptr;
    retain();   // onSelect usually closes the box
    SelectCallback select = onSelect;
    select(anchor, object, value);
    release();
    return false;
}
