// HomeSelector: the panel of the home tabs that shows item nodes (cards) as a grid of a fixed number of
// columns in a vertically scrolling area, over a light background panel with a thin strip along its left
// edge. It places an item by its grid index (a taken index moves the previous item out of sight), keeps
// the page size its paging subclasses use, and makes the page arrow buttons. The subclasses make the
// items and decide what a tap does. Made by a tab scene with the scene's frame and content layers, to
// which it adds itself; owned by that content layer. Main thread only.
#pragma once
#include <map>
#include <vector>

#include "engine/base/Color4B.h"
#include "ui/KDBaseLayer.h"
#include "ui/KDDialogHelper.h"

class KDButton;
class KDScrollingLayer;

class HomeSelector : public KDBaseLayer, public KDDialogHelper {
public:
    // Where an item replaced at its index goes.
    static constexpr float PARKED_POSITION = -1000.0f;

    // The background panel (246,246,246) and the scroll area of that size; false when the layer cannot
    // be made (the creator then deletes the selector).
    bool initWithSize(const engine::Size& size) override;
    // A new background panel of the colour and the selector's size replaces the old one, below the grid.
    void setBackgroundColor(const engine::Color4B& color);

    // The page size of the paging subclasses; at least 1.
    virtual void setItemsPerPage(int n);
    // Puts the item in its grid cell (centre anchored) and fits the scroll content to its row.
    virtual void layoutItem(engine::Node* item, int index);
    // Extra height below the last row.
    virtual float getFooterHeight() const;

    // Places the item at the index (a negative index takes the smallest free one); always true.
    bool addItem(engine::Node* item, int index = -1);
    // The index a negative one stands for: 0 in an empty grid, else the smallest index not in use.
    int firstFreeIndex() const;
    void removeAllItems();

    void setContentSize(const engine::Size& size) override;
    void onResize(const engine::Size& size) override;

    // A green rounded page arrow of the size, pointing back, or forward when flipped; centre anchored.
    static KDButton* createPageButton(const engine::Size& size, bool flipped);

    engine::Node* getFrameLayer() override { return KDBaseLayer::getFrameLayer(); }
    engine::Node* getContentLayer() override { return KDBaseLayer::getContentLayer(); }

    int itemsPerPage = 15;
    std::vector<engine::Node*> items;            // in the order of adding; children of the container
    std::map<int, engine::Node*> itemsByIndex;
    KDScrollingLayer* scrollLayer = nullptr;
    engine::Node* background = nullptr;
    engine::Color4B backgroundColor = engine::Color4B(0, 0, 0, 0);   // alpha 0: none given
    int columns = 3;

protected:
    HomeSelector(engine::Node* frameLayer, engine::Node* contentLayer);
    ~HomeSelector() override;

    // Fits the scroll content to the height and shows its top.
    void setScrollContentHeight(float height);
};
