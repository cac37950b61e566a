// KDSelectBox: the pop-up list. A framed column of KDSelectBoxItem rows that opens beside an anchor node,
// below it or above it where there is more room, scrolls when it is taller than that room, and reports
// the value of the row the user taps. It covers its parent and takes every touch while open; a touch
// outside the list closes it. At most one is open: `currentSelectBox` holds it until `close`.
// Main thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/2d/Layer.h"
#include "ui/KDScrollingLayerDelegate.h"

class KDObject;
class KDScrollingLayer;
class KDSelectBoxItem;

namespace engine {
class Event;
class EventListenerTouchOneByOne;
class Ref;
class Touch;
}  // namespace engine

class KDSelectBox : public engine::Layer, public KDScrollingLayerDelegate {
public:
    using SelectCallback = std::function<void(engine::Ref* anchor, KDObject* object, const std::string& value)>;
    using CloseCallback = std::function<void(engine::Ref* anchor, KDObject* object)>;

    // Closes the open box, then opens one over `parent` beside `anchor` (which must lie in the parent's
    // subtree) with the rows as children of its list. Null when it cannot be built.
    static KDSelectBox* show(engine::Node* parent, engine::Node* anchor, KDObject* object,
                             const std::vector<KDSelectBoxItem*>& items, SelectCallback onSelect,
                             CloseCallback onClose);
    // Runs the open box's onClose, takes it off the screen and forgets it; nothing when none is open.
    static void close();

    ~KDSelectBox() override;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);

    bool onScrollingLayerTouchBegan(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchMoved(KDScrollingLayer* layer, engine::Touch* touch) override;
    bool onScrollingLayerTouchEnded(KDScrollingLayer* layer, engine::Touch* touch) override;

    SelectCallback onSelect;
    CloseCallback onClose;
    engine::Node* parent = nullptr;   // not owned
    engine::Node* anchor = nullptr;   // retained
    KDObject* object = nullptr;       // one reference held
    std::vector<KDSelectBoxItem*> items;
    engine::Layer* panel = nullptr;
    KDScrollingLayer* scrollLayer = nullptr;
    KDSelectBoxItem* pressedItem = nullptr;
    engine::Vec2 touchStart;
    engine::EventListenerTouchOneByOne* touchListener = nullptr;

private:
    KDSelectBox() = default;
    using engine::Layer::init;
    bool init(engine::Node* parent, engine::Node* anchor, KDObject* object, const std::vector<KDSelectBoxItem*>& items);
};

// The open select box, or null.
inline KDSelectBox* currentSelectBox = nullptr;
