// KDDialogBox: the one dialog panel of the interface. It dims the window and shows a panel of a given
// size in the middle of its parent: a green title bar with the title (none for an empty title), a framed
// body with an optional message, and a content layer for the owner's own controls; optional close, help
// and stop buttons. Every open dialog is listed in openDialogs (under openDialogsMutex) so that a window
// resize can lay them out again and screens can close the most recent one.
// A dialog belongs to its parent node while open. Closing takes it out of the registry and the scene at
// once and runs onClose once; the object itself stays valid until the end of the frame, so the handlers
// that closed it can finish and owners can forget it in onClose. Main thread only.
// The menu dialog (createMenu) lives in KDMenuDialog.cpp.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/2d/Layer.h"

namespace engine {
class Event;
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Label;
class LayerColor;
class Ref;
class Touch;
namespace ui {
class Scale9Sprite;
}
}  // namespace engine
class KDButton;
class KDMenu;
struct KDMenuItem;

class KDDialogBox : public engine::Layer {
public:
    // Builds the dialog centred in `parent`, above all its other children, and registers it. Null
    // without a parent.
    static KDDialogBox* create(engine::Node* parent, void* opener, const engine::Size& size,
                               const std::string& title, const std::string& message, float titleFontSize,
                               float messageFontSize, float margin);
    // A dialog around a menu of the items (a tap outside, the close button and Escape close it); a
    // list taller or wider than 90 % of the parent scrolls, with blinking arrows and the arrow and page
    // keys. `onItem` gets the chosen engine menu item and closes the dialog itself. Null when the menu
    // cannot be built.
    static KDDialogBox* createMenu(engine::Node* parent, void* opener, const std::string& title,
                                   const std::string& message, const std::vector<KDMenuItem>& items,
                                   const std::function<void(engine::Ref*)>& onItem, int columns,
                                   const engine::Size& itemSize);
    // Relays out every open dialog for the window size, under openDialogsMutex.
    static void relayoutOpenDialogs(const engine::Size& windowSize);
    // The newest open dialog, or with a scene the newest open in that scene; null when there is none.
    static KDDialogBox* topmost(const engine::Scene* scene = nullptr);
    // Closes the topmost open dialog at once, as choosing an item of a confirmation menu does.
    static void closeTopmost();

    ~KDDialogBox() override;

    // Unregisters, runs onClose once and leaves the parent. Closing a closed dialog changes nothing.
    void close(float duration);
    void unregister();
    void layoutPanel(const engine::Size& size);
    virtual void relayout(const engine::Size& windowSize);
    // Replaces the close button (a size of 0 or less only removes it) and installs the Escape listener.
    void setCloseButton(float size);
    void setHelpButton(const std::function<void()>& onHelpTapped, float size);
    // The stop button at the window's bottom right corner.
    void setStopButton(const std::function<void(KDButton*)>& onStopTapped);
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    // Shows the next of `messages` in the message label, round and round.
    void showNextMessage();

    engine::Node* parentNode = nullptr;
    void* opener = nullptr;
    engine::LayerColor* dimLayer = nullptr;
    engine::Layer* panel = nullptr;
    engine::ui::Scale9Sprite* titleBar = nullptr;
    engine::ui::Scale9Sprite* frame = nullptr;
    engine::Layer* content = nullptr;
    engine::Label* titleLabel = nullptr;
    engine::Label* messageLabel = nullptr;
    float margin = 0;
    bool modal = false;
    bool swallowTouches = false;
    std::function<void()> onClose;
    // Run only by the destructor of a dialog that was never closed, such as one removed with its parent:
    // whoever keeps a pointer to the dialog forgets it here. Closing drops it unrun.
    std::function<void()> onDestroyedOpen;
    std::function<void(engine::Touch*)> onTouch;
    int32_t messageIndex = 0;
    std::vector<std::string> messages;
    KDButton* closeButton = nullptr;
    std::function<void()> onHelp;
    KDButton* helpButton = nullptr;
    std::function<void(KDButton*)> onStop;
    KDButton* stopButton = nullptr;
    KDMenu* menu = nullptr;
    engine::EventListenerTouchOneByOne* touchListener = nullptr;  // retained
    engine::EventListenerKeyboard* keyListener = nullptr;         // retained

private:
    KDDialogBox() = default;
    // Where the close and help buttons sit vertically: beside the title, else `halfSize` + 10 below the top.
    float cornerButtonY(float halfSize) const;

    bool closed = false;
};

// Every dialog created and not yet closed or destroyed, oldest first.
extern std::vector<KDDialogBox*> openDialogs;
extern std::mutex openDialogsMutex;
