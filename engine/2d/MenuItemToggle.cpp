/*
 * Cycles through a fixed list of sub-items, with the one at _selectedIndex attached as a child.
 * The toggle holds its own reference to each, since a hidden sub-item has no parent to keep it
 * alive. Activation goes through setSelectedIndex, which swaps the child and takes over its size,
 * before the base class runs the callback.
 */
#include "engine/2d/MenuItemToggle.h"

namespace engine {

MenuItemToggle* MenuItemToggle::createWithCallback(const ccMenuCallback& callback,
                                                   const std::vector<MenuItem*>& items) {
    std::vector<MenuItem*> present;
    for (MenuItem* item : items) {
        if (item) present.push_back(item);
    }
    if (present.empty()) return nullptr;
    auto* toggle = new MenuItemToggle();
    if (!toggle->initWithCallback(callback)) {
        delete toggle;
        return nullptr;
    }
    toggle->setCascadeOpacityEnabled(true);
    toggle->setCascadeColorEnabled(true);
    for (MenuItem* item : present) {
        item->retain();
        toggle->_subItems.push_back(item);
    }
    toggle->_selectedIndex = static_cast<unsigned int>(present.size());   // so the first index is shown
    toggle->setSelectedIndex(0);
    toggle->autorelease();
    return toggle;
}

MenuItemToggle::~MenuItemToggle() {
    for (MenuItem* item : _subItems) item->release();
}

void MenuItemToggle::setSelectedIndex(unsigned int index) {
    if (index >= _subItems.size() || index == _selectedIndex) return;
    // Without cleanup, the hidden sub-item keeps its actions and callbacks for when it is shown
    // again.
    if (MenuItem* shown = getSelectedItem()) shown->removeFromParentAndCleanup(false);
    _selectedIndex = index;
    MenuItem* item = _subItems[index];
    addChild(item, 0);
    const Size& size = item->getContentSize();
    setContentSize(size);
    // The toggle's middle, which centres a sub-item that has MenuItem's default anchor.
    item->setPosition(Vec2(size.width / 2, size.height / 2));
}

MenuItem* MenuItemToggle::getSelectedItem() const {
    return _selectedIndex < _subItems.size() ? _subItems[_selectedIndex] : nullptr;
}

void MenuItemToggle::activate() {
    if (!_enabled) return;
    // With three sub-items, index 2 gives 3 % 3 = 0. The divisor is not zero because
    // createWithCallback refuses an empty list.
    setSelectedIndex((_selectedIndex + 1) % static_cast<unsigned int>(_subItems.size()));
    MenuItem::activate();
}

void MenuItemToggle::selected() {
    MenuItem::selected();
    if (MenuItem* item = getSelectedItem()) item->selected();
}

void MenuItemToggle::unselected() {
    MenuItem::unselected();
    if (MenuItem* item = getSelectedItem()) item->unselected();
}

void MenuItemToggle::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    // Hidden sub-items are set too, so one shown later already has the right state.
    for (MenuItem* item : _subItems) item->setEnabled(enabled);
}

}  // namespace engine
