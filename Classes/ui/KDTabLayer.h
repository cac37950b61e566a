// KDTabLayer: the strip of square tabs along the top of an editor page, with the page area below it.
// Each tab shows a KDTabItem's icon; tapping one selects it and shows its page, the "+" button asks
// the owner for a new item, and a long press enters edit mode, where the tabs jitter, can be dragged
// into a new order and, when the owner offers removal, carry a delete badge leading to a "Delete"
// menu. The strip scrolls sideways when its tabs do not fit. Owned by its editor scene; owners assign
// the callbacks directly. Main thread only.
#pragma once
#include <functional>
#include <vector>

#include "engine/2d/Layer.h"
#include "engine/base/Color3B.h"
#include "ui/KDButtonDelegate.h"
#include "ui/KDScrollingLayerDelegate.h"

class KDButton;
class KDScrollingLayer;
class KDTabItem;

namespace engine {
class LayerColor;
namespace ui {
class Scale9Sprite;
}
}  // namespace engine

class KDTabLayer : public engine::Layer, public KDButtonDelegate, public KDScrollingLayerDelegate {
public:
    enum Tag { ICON_TAG = 1217, DELETE_BADGE_TAG = 1133, WIGGLE_ACTION_TAG = 999 };
    enum Mode { NORMAL_MODE = 0, EDIT_MODE = 1 };

    // Null when the layer cannot be made.
    static KDTabLayer* create(const engine::Size& size, float tabSize);
    ~KDTabLayer() override;

    // The colour of the selection mark and of the page area.
    void setColor(const engine::Color3B& color) override;
    // Builds the "+" button once; the button is laid out only while `callback` is set.
    void setAddButton(std::function<KDTabItem*()> callback);
    // Takes ownership; the first item becomes the selected one. No new layout.
    void addTab(KDTabItem* item);
    // Tells onTabRemoved, removes the tab and deletes the item. No new layout; selectedItem untouched.
    void removeTab(KDTabItem* item);
    void setTabMode(int mode);
    // Rebuilds the strip and shows the selected item's page.
    void layoutTabs();
    void resize(const engine::Size& size);
    void onAddButtonTapped();

    void onButtonTapped(KDButton* button) override;
    bool onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchEnded(KDScrollingLayer* layer, engine::Touch* touch) override;

    KDButton* addButton = nullptr;  // retained
    KDScrollingLayer* scrollLayer = nullptr;
    KDTabItem* selectedItem = nullptr;
    std::vector<KDTabItem*> items;  // owned
    std::function<KDTabItem*()> addTabCallback;
    std::function<void(KDTabItem*)> onTabRemoved;
    std::function<void(KDTabItem*)> onTabLongPressed;
    std::function<bool(KDTabItem*)> onTabSelected;
    std::function<void(const std::vector<KDTabItem*>&)> onTabsReordered;
    std::function<void(KDTabItem*)> onTabsLaidOut;
    engine::ui::Scale9Sprite* selectionMark = nullptr;  // retained
    engine::Node* draggingTab = nullptr;
    engine::Node* pressedTab = nullptr;
    engine::Node* currentContent = nullptr;
    engine::LayerColor* pageBackground = nullptr;
    int tabMode = NORMAL_MODE;
    engine::Vec2 pressPoint;     // container coordinates
    engine::Vec2 lastMovePoint;  // container coordinates
    engine::Vec2 beganPoint;     // strip coordinates
    engine::Vec2 currentPoint;   // strip coordinates
    float tabSize = 0;
    float tabMargin = 0;
    float hitScale = 0.8f;
    bool rearranging = false;

private:
    KDTabLayer() = default;
    void showTabContent(KDTabItem* item);
    void startWiggle(engine::Node* tab);
    void rearrangeTabs(float duration, engine::Node* dragged);
    void onLongPress(KDTabItem* item);
    void endEditMode();
    void addDeleteBadge(engine::Node* tab);
    engine::Node* tabAt(const engine::Vec2& containerPoint) const;
    bool holds(const KDTabItem* item) const;
};
