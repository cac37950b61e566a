// KDMenu: a grid of rounded text buttons built from KDMenuItem records (choice menus of dialogs, the
// settings menu). Placed inside a KDScrollingLayer it is that layer's delegate: it shows the scroll
// arrows (tags 1129 to 1132, children of the layer's parent) while more content lies above or below,
// and scrolls the layer for arrow taps and for the arrow and page keys. Touches on items clipped out of
// view are refused. Owned by the node tree; main thread only.
#pragma once
#include <functional>
#include <vector>

#include "engine/2d/Menu.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Label.h"
#include "engine/events/EventKeyboard.h"
#include "ui/KDMenuItem.h"
#include "ui/KDScrollingLayerDelegate.h"

class KDButton;

namespace engine {
class EventListenerKeyboard;
}

class KDMenu : public engine::Menu, public KDScrollingLayerDelegate {
public:
    enum ArrowTag { ARROW_HIDDEN_1 = 1129, ARROW_DOWN = 1130, ARROW_HIDDEN_2 = 1131, ARROW_UP = 1132 };
    enum ItemState { NORMAL = 0, SELECTED = 1, DISABLED = 2 };

    // Null for an empty list. Columns below 1 count as 1. A zero width or height of `itemSize` becomes
    // 20 x or 2 x the font size.
    static KDMenu* create(const std::vector<KDMenuItem>& items, const engine::ccMenuCallback& callback, int columns,
                          const engine::Size& itemSize, engine::TextHAlignment alignment, float fontSize,
                          float spacing);
    // The node shown for an item in one state.
    static engine::Node* createItemImage(const KDMenuItem& item, const engine::Size& size,
                                         engine::TextHAlignment alignment, int state, float fontSize);

    // Scrolls a page for the arrow button tagged ARROW_DOWN or ARROW_UP; pageHeight is the height of the
    // layer's parent when the arrows were set up. Other tags do nothing.
    static void scrollForArrow(KDScrollingLayer* layer, int arrowTag, float pageHeight);
    // Scrolls for the arrow, pad and page keys; returns whether the key was one of them.
    static bool scrollForKey(KDScrollingLayer* layer, engine::EventKeyboard::KeyCode key);
    // The tap callable for the arrow buttons around `layer` (page height read now).
    static std::function<void(KDButton*)> arrowTapHandler(KDScrollingLayer* layer);
    // Replaces keyboardListener by one that runs scrollForKey on `layer`.
    void installKeyHandler(KDScrollingLayer* layer);
    // Replaces keyboardListener by the owner's listener (registered here with this menu's priority).
    void setKeyboardListener(engine::EventListenerKeyboard* listener);

    ~KDMenu() override;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    // Opacity 255 when enabled, 60 when not.
    void setEnabled(bool enabled) override;
    void onScrollingLayerScrolled(KDScrollingLayer* layer) override;
    // Hides the four arrows of the layer's parent, then shows the lower one below the layer while more
    // content lies below and the upper one above it while more lies above; unneeded arrows go to
    // (-1000, -1000).
    void updateScrollArrows(KDScrollingLayer* layer);

    engine::EventListenerKeyboard* keyboardListener = nullptr;  // retained
    int arrowSize = 16;
    int arrowMargin = 24;
    int columns = 1;
    engine::Size cellSize;

protected:
    KDMenu() = default;
};
