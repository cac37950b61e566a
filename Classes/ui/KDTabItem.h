// KDTabItem: what a tab of a KDTabLayer stands for (a pose or a sound in the asset editors): it makes
// the tab's icon and the page shown while the tab is selected. The tab layer owns its items and
// deletes them; it writes `tag`, the x position of the item's tab slot. Main thread only.
#pragma once

namespace engine {
class Node;
class Size;
}  // namespace engine

class KDTabItem {
public:
    virtual ~KDTabItem() = default;
    // The page for an area of that size, or null; a page is a KDResizableLayer.
    virtual engine::Node* createContent(const engine::Size& pageSize) = 0;
    // The tab's icon at that size, or null (no tab); the same node may come back each time.
    virtual engine::Node* createIcon(const engine::Size& iconSize) = 0;

    int tag = 0;
};
