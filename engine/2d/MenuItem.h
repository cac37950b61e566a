// MenuItem: a node a Menu can activate. It is selected while a touch holds it, activated (its callback
// runs with the item) when the touch ends on it, and ignored by the menu while disabled. The anchor
// point is the middle. Main thread only.
#pragma once
#include <functional>

#include "engine/2d/Node.h"

namespace engine {

using ccMenuCallback = std::function<void(Ref* sender)>;

class MenuItem : public Node {
public:
    static MenuItem* create(const ccMenuCallback& callback = nullptr);
    virtual bool initWithCallback(const ccMenuCallback& callback);

    void setCallback(const ccMenuCallback& callback) { _callback = callback; }
    virtual void activate();                   // runs the callback when enabled
    virtual void selected() { _selected = true; }
    virtual void unselected() { _selected = false; }
    bool isSelected() const { return _selected; }
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    Rect rect() const;                         // the item's area in its parent's coordinates

protected:
    MenuItem() = default;

    ccMenuCallback _callback;
    bool _selected = false;
    bool _enabled = true;
};

}  // namespace engine
