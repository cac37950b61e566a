// Menu: a layer of menu items that takes touches for them. A touch that begins on an enabled, visible
// item is claimed and swallowed; the item under the finger is the selected one while it moves, and the
// item under it when it ends is activated. A disabled or invisible menu (or one below an invisible
// ancestor) takes no touches. Items are its children; it ignores its anchor point and fills the window
// until its owner lays it out. Subclasses may refine the touch handlers. Main thread only.
#pragma once
#include <vector>

#include "engine/2d/Layer.h"

namespace engine {

class Event;
class EventListenerTouchOneByOne;
class MenuItem;
class Touch;

class Menu : public Layer {
public:
    enum class State { WAITING, TRACKING_TOUCH };

    static Menu* create();
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    bool init() override;
    virtual bool initWithArray(const std::vector<MenuItem*>& items);

    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    State getState() const { return _state; }
    MenuItem* getSelectedItem() const { return _selectedItem; }

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void onExit() override;

protected:
    Menu() = default;
    // The front-most enabled, visible item whose area holds the touch, or null.
    MenuItem* getItemForTouch(Touch* touch);

    bool _enabled = true;
    State _state = State::WAITING;
    MenuItem* _selectedItem = nullptr;            // a child while tracking
    EventListenerTouchOneByOne* _touchListener = nullptr;   // registered with the dispatcher
};

}  // namespace engine
