/*
 * Turns one touch at a time into selection and activation of child items. The listener set up in
 * initWithArray forwards touches to the handlers: a touch that begins on an item moves the state
 * from WAITING to TRACKING_TOUCH, and an end, a cancel or leaving the scene moves it back.
 * _selectedItem is a pointer without a reference of its own, so the removal overrides clear it
 * before the child can be released.
 */
#include "engine/2d/Menu.h"

#include "engine/2d/MenuItem.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"

namespace engine {

Menu* Menu::create() { return createWithArray({}); }

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    auto* menu = new Menu();
    if (!menu->initWithArray(items)) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

bool Menu::init() { return initWithArray({}); }

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    if (!Layer::init()) return false;
    Size winSize = Director::getInstance()->getWinSize();
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(winSize);
    // With the anchor point ignored, this places the lower-left corner: in a window of 800 by 600
    // an item at (0, 0) sits at (400, 300) of the parent.
    setPosition(Vec2(winSize.width / 2.0f, winSize.height / 2.0f));
    int z = 0;
    // Null entries use up no z order: {A, null, B} gives A 0 and B 1, so later items lie in front.
    for (MenuItem* item : items) {
        if (item) addChild(item, z++);
    }
    _touchListener = EventListenerTouchOneByOne::create();
    _touchListener->setSwallowTouches(true);
    // The lambdas hold a bare this; Node's destructor removes the listeners registered for the
    // node.
    _touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    _touchListener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    _touchListener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    _touchListener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
    return true;
}

bool Menu::onTouchBegan(Touch* touch, Event*) {
    if (_state != State::WAITING || !_visible || !_enabled) return false;
    // _visible is this node's own flag and stays true below a hidden ancestor, so the parents are
    // checked too.
    for (Node* ancestor = _parent; ancestor != nullptr; ancestor = ancestor->getParent()) {
        if (!ancestor->isVisible()) return false;
    }
    _selectedItem = getItemForTouch(touch);
    if (_selectedItem == nullptr) return false;
    _state = State::TRACKING_TOUCH;
    _selectedItem->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event*) {
    if (_state != State::TRACKING_TOUCH) return;
    MenuItem* current = getItemForTouch(touch);
    if (current == _selectedItem) return;
    if (_selectedItem) _selectedItem->unselected();
    // May become null between items; tracking goes on, so the finger can slide onto an item again.
    _selectedItem = current;
    if (_selectedItem) _selectedItem->selected();
}

void Menu::onTouchEnded(Touch*, Event*) {
    if (_state != State::TRACKING_TOUCH) return;
    // The callback may remove the menu or the item, so both are retained. The state is reset
    // first, so the callback finds a menu ready for a new touch.
    retain();
    MenuItem* item = _selectedItem;
    _selectedItem = nullptr;
    _state = State::WAITING;
    if (item) {
        item->retain();
        item->unselected();
        item->activate();
        item->release();
    }
    release();
}

void Menu::onTouchCancelled(Touch*, Event*) {
    if (_state != State::TRACKING_TOUCH) return;
    if (_selectedItem) _selectedItem->unselected();
    _selectedItem = nullptr;
    _state = State::WAITING;
}

void Menu::removeChild(Node* child, bool cleanup) {
    if (child == _selectedItem) _selectedItem = nullptr;
    Layer::removeChild(child, cleanup);
}

void Menu::removeAllChildrenWithCleanup(bool cleanup) {
    _selectedItem = nullptr;
    Layer::removeAllChildrenWithCleanup(cleanup);
}

void Menu::onExit() {
    if (_state == State::TRACKING_TOUCH) {
        if (_selectedItem) _selectedItem->unselected();
        _selectedItem = nullptr;
        _state = State::WAITING;
    }
    Layer::onExit();
}

// Sorting first makes the reverse walk run front to back. The test uses the item's own space, so
// scale and rotation count; disabled items are passed over and let the touch reach one behind.
MenuItem* Menu::getItemForTouch(Touch* touch) {
    sortAllChildren();
    Vec2 location = touch->getLocation();
    for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (item == nullptr || !item->isVisible() || !item->isEnabled()) continue;
        Vec2 local = item->convertToNodeSpace(location);
        Rect area(0.0f, 0.0f, item->getContentSize().width, item->getContentSize().height);
        if (area.containsPoint(local)) return item;
    }
    return nullptr;
}

}  // namespace engine
