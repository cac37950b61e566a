// MenuItemToggle: a menu item that switches between its sub-items, showing one at a time: each
// activation moves to the next (after the last, the first) and then runs the callback, which reads the
// new index. Its content size is that of the shown sub-item; enabling passes down to every sub-item.
// The sub-items are retained and the shown one is its child. Main thread only.
#pragma once
#include <vector>

#include "engine/2d/MenuItem.h"

namespace engine {

class MenuItemToggle : public MenuItem {
public:
    // Null without sub-items.
    static MenuItemToggle* createWithCallback(const ccMenuCallback& callback, const std::vector<MenuItem*>& items);
    ~MenuItemToggle() override;

    void setSelectedIndex(unsigned int index);   // an index past the last is ignored
    unsigned int getSelectedIndex() const { return _selectedIndex; }
    MenuItem* getSelectedItem() const;
    const std::vector<MenuItem*>& getSubItems() const { return _subItems; }

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    MenuItemToggle() = default;

    std::vector<MenuItem*> _subItems;   // retained
    unsigned int _selectedIndex = 0;
};

}  // namespace engine
