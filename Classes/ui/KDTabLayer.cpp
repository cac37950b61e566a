/*
 * Keeps an ordered list of owned tab items and shows them as a strip of square tabs above the page
 * of the selected one. layoutTabs rebuilds the strip from the list and shows that page, so a new
 * item or selection appears once it runs. Each tab node points to its item through its user data,
 * and the item's tag holds an x position that gives its order. Touches arrive through the scroll
 * layer's callbacks: a tap selects, a long press can start edit mode, where tabs are dragged.
 * Leaving edit mode sorts the list by tag and lays it out again.
 */
#include "ui/KDTabLayer.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/Sequence.h"
#include "engine/events/Touch.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/I18N.h"
#include "foundation/KDLog.h"
#include "foundation/KDRandom.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDMenuItem.h"
#include "ui/KDResizeDelegate.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"
#include "ui/KDTabItem.h"

using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

const engine::Color3B MARK_COLOR(224, 224, 64);
const engine::Color3B PLUS_COLOR(2, 182, 135);
const engine::Color3B DELETE_COLOR(255, 0, 0);
constexpr int TAB_Z = 100;
constexpr int MARK_Z = 1;
constexpr uint8_t DIMMED_OPACITY = 60;
constexpr float LONG_PRESS_SECONDS = 1.0f;
constexpr float WIGGLE_SECONDS = 0.1f;
constexpr float DRAG_START_DISTANCE = 16.0f;
constexpr float REST_DISTANCE = 1.0f;
// Compared with a squared length, so it means 10 points. The wiggle moves a tab by at most 2
// points on each axis, a squared length of 8, and so never counts as being out of place.
constexpr float SETTLED_DISTANCE_SQUARED = 100.0f;
const char TAP_SOUND[] = "se/put.m4a";
const char DELETE_SOUND[] = "se/broken.m4a";

void dimBadge(Node* tab, bool active) {
    auto* badge = dynamic_cast<KDButton*>(tab->getChildByTag(KDTabLayer::DELETE_BADGE_TAG));
    // Tabs laid out without onTabRemoved have no badge, and setTabMode passes in every child of
    // the strip, so finding none is normal.
    if (!badge) return;
    badge->setVisible(active);
    badge->enabled = active;
    if (badge->content) badge->content->setOpacity(active ? 255 : DIMMED_OPACITY);
}

}  // namespace

KDTabLayer* KDTabLayer::create(const Size& size, float tabSize) {
    auto* layer = new KDTabLayer();
    if (!layer->engine::Layer::init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    layer->tabSize = tabSize;
    // The margin is taken off both sides of the icon: a tabSize of 60 gives a margin of 6 and an
    // icon of 48.
    layer->tabMargin = 0.1f * tabSize;
    layer->setPosition(Vec2::ZERO);
    layer->setContentSize(size);

    layer->scrollLayer = KDScrollingLayer::create(size.width, tabSize);
    layer->scrollLayer->contentBounds = engine::Rect(0, size.height - tabSize, size.width, tabSize);
    layer->scrollLayer->setPosition(0, size.height - tabSize);
    layer->scrollLayer->scrollsHorizontally = false;
    layer->scrollLayer->scrollsVertically = false;
    // Tabs stand at y 0 of the container: keep them inside the strip even before a tab is selected.
    layer->scrollLayer->container->setPosition(Vec2::ZERO);
    layer->scrollLayer->delegate = layer;
    layer->addChild(layer->scrollLayer, 2);

    const float r = KDScaleFactors::resourceScaleFactor();
    layer->selectionMark = createScale9Sprite("kuvo_rect_radius8.png");
    if (layer->selectionMark) {
        // layoutTabs takes the mark out of the strip and puts it back, and without this reference
        // it would be destroyed in between. The destructor gives the reference back.
        layer->selectionMark->retain();
        layer->selectionMark->setContentSize(Size(tabSize, tabSize) * r);
        layer->selectionMark->setScale(1.0f / r);
        layer->selectionMark->setColor(MARK_COLOR);
    }
    return layer;
}

KDTabLayer::~KDTabLayer() {
    for (KDTabItem* item : items) delete item;
    items.clear();
    if (addButton) {
        addButton->removeFromParent();
        addButton->release();
    }
    if (selectionMark) {
        selectionMark->removeFromParent();
        selectionMark->release();
    }
}

void KDTabLayer::setColor(const engine::Color3B& color) {
    if (selectionMark) {
        selectionMark->setColor(color);
        selectionMark->setAnchorPoint(Vec2(0.5f, 0.6f));
        const float scale = selectionMark->getScale();
        // Dividing by the scale turns points into content units: with tabSize 60 and scale 0.5 the
        // content is 120 by 132 and shows as 60 by 66. The anchor at 0.6 of that height sits at y
        // 30, so the mark spans -9.6 to 56.4 and reaches below the strip towards the page in the
        // same colour.
        selectionMark->setContentSize(Size(tabSize / scale, 1.1f * tabSize / scale));
    }
    if (pageBackground) pageBackground->removeFromParent();
    const Size& size = getContentSize();
    pageBackground = engine::LayerColor::create(engine::Color4B(color.r, color.g, color.b, 255), size.width,
                                                size.height - tabSize);
    pageBackground->setPosition(Vec2::ZERO);
    addChild(pageBackground, 1);
}

void KDTabLayer::setAddButton(std::function<KDTabItem*()> callback) {
    // The button is built on the first call only; later calls just exchange the callback. It is
    // not added to the strip here: layoutTabs does that, and only while a callback is set.
    if (!addButton) {
        Node* face = Node::create();
        const float side = tabSize - 10;
        face->setContentSize(Size(side, side));
        if (engine::Sprite* plate = createSprite("kuvo_button_white.png")) {
            const float width = plate->getContentSize().width;
            if (width > 0) plate->setScale(side / width);
            plate->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
            plate->setPosition(side / 2, side / 2);
            face->addChild(plate);
        }
        if (engine::Label* plus = createSizedLabel("+", int(tabSize * 0.5f), Size::ZERO)) {
            plus->setColor(PLUS_COLOR);
            plus->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
            plus->setPosition(side / 2 - 1, side / 2 + 2);
            face->addChild(plus);
        }
        KDButton::anchorContent(face, Vec2::ANCHOR_MIDDLE);
        addButton = KDButton::create(face);
        if (addButton) {
            addButton->setIgnoreAnchorPointForPosition(false);
            addButton->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
            addButton->retain();
            addButton->delegate = this;
            addButton->setLocalZOrder(TAB_Z);
        }
    }
    addTabCallback = std::move(callback);
}

// Compares addresses without reading the item, so delayed callbacks can ask about a pointer whose
// item may have been deleted.
bool KDTabLayer::holds(const KDTabItem* item) const {
    return item && std::find(items.begin(), items.end(), item) != items.end();
}

// Takes ownership of a new item and appends it. The first item becomes the selected one, and a
// later new item leaves the selection alone. Adding an item that is already held only selects it,
// because a second entry would be deleted twice by the destructor.
void KDTabLayer::addTab(KDTabItem* item) {
    if (!item) return;
    if (items.empty()) selectedItem = item;
    if (holds(item)) {
        selectedItem = item;
        return;
    }
    items.push_back(item);
}

void KDTabLayer::removeTab(KDTabItem* item) {
    if (!item) return;
    // The listener runs first, while the item is still alive; the pointer is invalid once this
    // method returns.
    if (onTabRemoved) onTabRemoved(item);
    if (Node* tab = scrollLayer->container->getChildByTag(item->tag)) {
        if (tab->getUserData() == item) {
            if (draggingTab == tab) draggingTab = nullptr;
            if (pressedTab == tab) pressedTab = nullptr;
            tab->removeFromParent();
        }
    }
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
    delete item;
}

void KDTabLayer::addDeleteBadge(Node* tab) {
    engine::Sprite* cross = createSprite("button_delete.png");
    if (!cross) return;
    KDButton* badge = KDButton::create(cross);
    if (!badge) return;
    badge->delegate = this;
    badge->setVisible(false);
    // The badge starts hidden and disabled; startWiggle turns it on in edit mode. Its tag is how
    // dimBadge and onButtonTapped recognise it.
    badge->enabled = false;
    cross->setOpacity(DIMMED_OPACITY);
    badge->setTag(DELETE_BADGE_TAG);
    const Size& size = badge->getContentSize();
    badge->setPosition(tabSize - size.width / 2, tabSize - size.height / 2);
    badge->pressScale = 1.5f;
    tab->addChild(badge);
}

void KDTabLayer::layoutTabs() {
    engine::Layer* container = scrollLayer->container;
    // The button and the mark are kept between layouts: take them out without dropping their listeners.
    if (addButton && addButton->getParent()) addButton->removeFromParentAndCleanup(false);
    if (selectionMark && selectionMark->getParent()) selectionMark->removeFromParentAndCleanup(false);
    container->removeAllChildren();
    // The pressed and dragged tabs were among the removed nodes.
    draggingTab = nullptr;
    pressedTab = nullptr;

    // The first slot stays empty. With a tabSize of 60 the tabs stand at 60, 120, 180 and so on.
    float x = tabSize;
    const float view = scrollLayer->getContentSize().width;
    const float iconSide = tabSize - 2 * tabMargin;
    for (KDTabItem* item : items) {
        Node* icon = item->createIcon(Size(iconSide, iconSide));
        // An item without an icon gets no tab and uses up no slot.
        if (!icon) continue;
        // An item may hand out the same icon node each time, and a node can have only one parent.
        if (icon->getParent()) icon->removeFromParentAndCleanup(false);
        icon->setPosition(tabSize / 2, tabSize / 2);
        icon->setTag(ICON_TAG);
        engine::Layer* tab = engine::Layer::create();
        tab->setContentSize(Size(tabSize, tabSize));
        tab->setPosition(x, 0);
        tab->setUserData(item);
        tab->addChild(icon);
        // Tabs can be deleted only when the owner listens for removals, so otherwise there is no
        // badge.
        if (onTabRemoved) addDeleteBadge(tab);
        item->tag = int(x);
        tab->setTag(int(x));
        container->addChild(tab, TAB_Z);
        if (item == selectedItem) {
            if (selectionMark) {
                selectionMark->setPosition(x + tabSize / 2, tabSize / 2);
                container->addChild(selectionMark, MARK_Z);
            }
            const float cx = container->getPositionX();
            if (x > view + cx || -cx > x) {
                container->setPosition(view - x - tabSize, 0);
            } else {
                container->setPosition(0, 0);
            }
            showTabContent(item);
        }
        x += tabSize;
    }
    if (addTabCallback && addButton) {
        addButton->setPosition(x + tabSize / 2, tabSize / 2);
        container->addChild(addButton, TAB_Z);
        x += tabSize;
    }
    // The width covers the empty first slot, the tabs and the add button's slot: three tabs of 60
    // with the button give 60 + 180 + 60 = 300, and the strip scrolls only if the view is
    // narrower.
    scrollLayer->contentBounds = engine::Rect(0, 0, x, 0);
    scrollLayer->scrollsHorizontally = view < x;
    if (onTabsLaidOut) onTabsLaidOut(selectedItem);
}

void KDTabLayer::showTabContent(KDTabItem* item) {
    const Size& size = getContentSize();
    Node* content = item->createContent(Size(size.width, size.height - tabSize));
    // Without a new page the current one stays. A page that comes back as the same node is neither
    // removed nor added again.
    if (!content) return;
    if (currentContent && currentContent != content) currentContent->removeFromParent();
    content->setPosition(Vec2::ZERO);
    if (!content->getParent()) addChild(content, 10);
    currentContent = content;
}

void KDTabLayer::resize(const Size& size) {
    setContentSize(size);
    const Size page(size.width, size.height - tabSize);
    scrollLayer->setContentSize(Size(size.width, tabSize));
    scrollLayer->contentBounds =
        engine::Rect(0, size.height - tabSize, scrollLayer->contentBounds.size.width, tabSize);
    scrollLayer->setPosition(0, size.height - tabSize);
    if (pageBackground) pageBackground->setContentSize(page);
    if (auto* resizable = dynamic_cast<KDResizeDelegate*>(currentContent)) resizable->onResize(page);
}

void KDTabLayer::setTabMode(int mode) {
    KDLog("%s(%d)", "KDTabLayer::setTabMode", mode);
    if (mode == tabMode) return;
    tabMode = mode;
    engine::Layer* container = scrollLayer->container;
    if (mode == NORMAL_MODE) {
        if (selectionMark) selectionMark->setVisible(true);
        for (Node* child : container->getChildren()) {
            // Stopping the wiggle can leave a tab up to 2 points off its slot on each axis;
            // endEditMode calls layoutTabs afterwards, which puts the tabs back exactly.
            child->stopActionByTag(WIGGLE_ACTION_TAG);
            dimBadge(child, false);
        }
    } else if (mode == EDIT_MODE) {
        // The mark does not follow tabs that change places, so it is hidden until edit mode ends.
        if (selectionMark) selectionMark->setVisible(false);
        for (Node* child : container->getChildren()) {
            // Only tabs carry user data; the mark and the add button have none and stay still.
            if (child->getUserData()) startWiggle(child);
        }
    }
}

void KDTabLayer::startWiggle(Node* tab) {
    // Each jitter of -2 to 2 points is added to this fixed position, not to the current one, so
    // the tab never drifts. The tab must therefore stand in its slot when the wiggle starts.
    const Vec2 base = tab->getPosition();
    tab->stopActionByTag(WIGGLE_ACTION_TAG);
    engine::Action* wiggle = engine::RepeatForever::create(engine::Sequence::create(
        engine::CallFunc::create([tab, base] {
            std::uniform_int_distribution<int> jitter(0, 4);
            const int dy = jitter(randomEngine()) - 2;
            const int dx = jitter(randomEngine()) - 2;
            tab->setPosition(base + Vec2(float(dx), float(dy)));
        }),
        engine::DelayTime::create(WIGGLE_SECONDS)));
    wiggle->setTag(WIGGLE_ACTION_TAG);
    tab->runAction(wiggle);
    dimBadge(tab, true);
}

// Sorts the tabs by their present x and hands out slots in that order. The dragged tab is not
// moved, but its place is counted and leaves a gap. With tabs at 60, 120 and 180 and the first
// dragged to 130, the second moves to 60, slot 120 stays free and the third keeps 180. With no
// dragged tab, every tab is sent to its slot.
void KDTabLayer::rearrangeTabs(float duration, Node* dragged) {
    if (rearranging && !dragged) return;
    rearranging = true;
    // A copy is sorted, so the container's own child order is untouched.
    std::vector<Node*> children = scrollLayer->container->getChildren();
    std::stable_sort(children.begin(), children.end(),
                     [](const Node* a, const Node* b) { return a->getPositionX() < b->getPositionX(); });
    float x = tabSize;
    for (Node* child : children) {
        auto* item = static_cast<KDTabItem*>(child->getUserData());
        if (!item) continue;
        if (child != dragged) {
            item->tag = int(x);
            const Vec2 slot(x, 0);
            const Vec2 offset = child->getPosition() - slot;
            if (!dragged || offset.dot(offset) > SETTLED_DISTANCE_SQUARED) {
                // A running wiggle or earlier move would keep setting the position against the new
                // move. The wiggle starts again on arrival, with the slot as its base.
                child->stopAllActions();
                child->runAction(engine::Sequence::create(engine::MoveTo::create(duration, slot),
                                                          engine::CallFunc::create([this, child] {
                                                              startWiggle(child);
                                                          })));
            }
        }
        x += tabSize;
    }
    if (addTabCallback && addButton) {
        addButton->setPosition(x + tabSize / 2, tabSize / 2);
        x += tabSize;
    }
    scrollLayer->contentBounds = engine::Rect(0, 0, x, 0);
    scrollLayer->runAction(engine::Sequence::create(engine::DelayTime::create(duration),
                                                    engine::CallFunc::create([this] { rearranging = false; })));
}

// Takes a point in the container's coordinates, the same as the tabs' boxes. hitScale grows or
// shrinks the box about its centre: a tab from 60 to 120 at 1.2 is hit from 54 to 126.
Node* KDTabLayer::tabAt(const Vec2& q) const {
    for (Node* child : scrollLayer->container->getChildren()) {
        if (!child->getUserData()) continue;
        engine::Rect box = child->getBoundingBox();
        if (hitScale != 1.0f) {
            const float w = box.size.width * hitScale;
            const float h = box.size.height * hitScale;
            box = engine::Rect(box.getMidX() - w / 2, box.getMidY() - h / 2, w, h);
        }
        if (box.containsPoint(q)) return child;
    }
    return nullptr;
}

void KDTabLayer::endEditMode() {
    // The sort must come before layoutTabs, which lays tabs out in list order and overwrites the
    // tags that hold the new order.
    std::stable_sort(items.begin(), items.end(), [](const KDTabItem* a, const KDTabItem* b) { return a->tag < b->tag; });
    if (onTabsReordered) onTabsReordered(items);
    setTabMode(NORMAL_MODE);
    layoutTabs();
}

bool KDTabLayer::onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) {
    if (layer != scrollLayer || !touch) return false;
    // These points are in the strip's own space, while the press and drag points below are in the
    // container's, which moves as the strip scrolls.
    beganPoint = currentPoint = scrollLayer->convertTouchToNodeSpace(touch);
    if (pressedTab) return false;
    const Vec2 q = scrollLayer->container->convertTouchToNodeSpace(touch);
    if (Node* tab = tabAt(q)) {
        pressPoint = lastMovePoint = q;
        pressedTab = tab;
        if (tabMode == NORMAL_MODE && (onTabLongPressed || onTabsReordered)) {
            auto* item = static_cast<KDTabItem*>(tab->getUserData());
            // The timer is not stopped when the finger lifts; onLongPress checks pressedTab, which
            // the end of the touch has cleared.
            tab->runAction(engine::Sequence::create(engine::DelayTime::create(LONG_PRESS_SECONDS),
                                                    engine::CallFunc::create([this, item] { onLongPress(item); })));
        }
    } else if (tabMode == EDIT_MODE) {
        // Without a "+" button every touch off the tabs ends edit mode.
        if (!addButton || q.y < addButton->getPositionY() || q.x > addButton->getPositionX()) endEditMode();
    }
    return false;
}

void KDTabLayer::onLongPress(KDTabItem* item) {
    // The press may have outlived its tab: act only for an item the strip still holds.
    if (!holds(item) || scrollLayer->isScrolling() || !pressedTab) return;
    if (onTabLongPressed) {
        onTabLongPressed(item);
    } else {
        setTabMode(EDIT_MODE);
    }
    // The touch is used up: lifting the finger selects nothing, and dragging a tab in edit mode
    // needs a new touch.
    pressedTab = nullptr;
}

bool KDTabLayer::onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) {
    if (layer != scrollLayer || !touch) return false;
    currentPoint = scrollLayer->convertTouchToNodeSpace(touch);
    if (tabMode != EDIT_MODE) return false;
    const Vec2 q = scrollLayer->container->convertTouchToNodeSpace(touch);
    if (!draggingTab && pressedTab && std::fabs(pressPoint.x - q.x) > DRAG_START_DISTANCE) {
        draggingTab = pressedTab;
        draggingTab->setLocalZOrder(draggingTab->getLocalZOrder() + 1);
        // The wiggle would pull the tab back to its old slot while the finger moves it.
        draggingTab->stopAllActions();
        pressedTab = nullptr;
    }
    if (!draggingTab) return false;
    draggingTab->setPositionX(q.x);
    // The other tabs make room only when the finger rests, moving less than a point on both axes
    // between two events, so a quick sweep does not shuffle them.
    if (std::fabs(q.x - lastMovePoint.x) < REST_DISTANCE && std::fabs(q.y - lastMovePoint.y) < REST_DISTANCE) {
        rearrangeTabs(0.2f, draggingTab);
    }
    lastMovePoint = q;
    return true;
}

bool KDTabLayer::onScrollingLayerTouchEnded(KDScrollingLayer* layer, engine::Touch*) {
    if (layer != scrollLayer) return false;
    if (tabMode == EDIT_MODE && draggingTab) {
        // The drop position becomes the sort key at once, so the order is right even if edit mode
        // ends before the pass below hands out the final slots.
        if (auto* item = static_cast<KDTabItem*>(draggingTab->getUserData())) item->tag = int(lastMovePoint.x);
        // While `rearranging` is set, a pass without a dragged tab is refused. The wait matches
        // the 0.2 seconds of a drag pass, after which the flag is cleared.
        scrollLayer->runAction(engine::Sequence::create(engine::DelayTime::create(rearranging ? 0.2f : 0.0f),
                                                        engine::CallFunc::create([this] {
                                                            rearrangeTabs(0.1f, nullptr);
                                                        })));
    } else if (tabMode == NORMAL_MODE && pressedTab && std::fabs(beganPoint.x - currentPoint.x) <= tabSize / 2) {
        playEffect(TAP_SOUND);
        auto* item = static_cast<KDTabItem*>(pressedTab->getUserData());
        if (item && item != selectedItem) {
            selectedItem = item;
            // selectedItem is already the new item when the listener is asked. The layout that
            // moves the mark and changes the page follows only without a listener or when it
            // returns true.
            if (!onTabSelected || onTabSelected(item)) layoutTabs();
        }
    }
    draggingTab = nullptr;
    pressedTab = nullptr;
    return false;
}

void KDTabLayer::onButtonTapped(KDButton* button) {
    KDLog("%s", "KDTabLayer::onButtonTapped");
    if (!button) return;
    if (addButton && button == addButton) {
        onAddButtonTapped();
        return;
    }
    if (button->getTag() != DELETE_BADGE_TAG) return;
    draggingTab = nullptr;
    pressedTab = nullptr;
    Node* tab = button->getParent();
    auto* item = tab ? static_cast<KDTabItem*>(tab->getUserData()) : nullptr;
    // The last remaining tab cannot be deleted.
    if (!item || items.size() < 2) return;
    KDDialogBox::createMenu(
        this, this, "", "", {KDMenuItem{translate("Delete"), DELETE_COLOR, DELETE_BADGE_TAG, nullptr}},
        [this, item](engine::Ref* sender) {
            auto* chosen = dynamic_cast<Node*>(sender);
            // The dialog may stay open for a while, so the item is looked up again before it is
            // removed. The menu entry carries the badge's tag, which tells this choice from any
            // other sender.
            if (chosen && chosen->getTag() == DELETE_BADGE_TAG && holds(item)) {
                playEffect(DELETE_SOUND);
                KDLog("delete tab %p", static_cast<void*>(item));
                removeTab(item);
            }
            KDDialogBox::closeTopmost();
        },
        1, Size::ZERO);
}

void KDTabLayer::onAddButtonTapped() {
    draggingTab = nullptr;
    pressedTab = nullptr;
    // In edit mode the button ends editing instead of adding a tab.
    if (tabMode == EDIT_MODE) {
        endEditMode();
        return;
    }
    KDTabItem* item = addTabCallback ? addTabCallback() : nullptr;
    if (!item) return;
    addTab(item);
    // addTab selects only a first or already held item, so the new one is selected here before the
    // layout shows its page.
    selectedItem = item;
    layoutTabs();
}
