/*
 * Holds a callback and runs it with the item as sender when an enabled item is activated.
 */
#include "engine/2d/MenuItem.h"

namespace engine {

MenuItem* MenuItem::create(const ccMenuCallback& callback) {
    auto* item = new MenuItem();
    if (!item->initWithCallback(callback)) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

bool MenuItem::initWithCallback(const ccMenuCallback& callback) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _callback = callback;
    return true;
}

void MenuItem::activate() {
    if (!_enabled || !_callback) return;
    // The callback may remove the item (and free it) or replace itself.
    retain();
    // The copy keeps the running function object alive if the callback sets another one.
    ccMenuCallback callback = _callback;
    callback(this);
    release();
}

// Uses the unscaled, unrotated size: position (100, 50), size 40 by 20 and a centred anchor give
// origin (80, 40).
Rect MenuItem::rect() const {
    return Rect(_position.x - _contentSize.width * _anchorPoint.x, _position.y - _contentSize.height * _anchorPoint.y,
                _contentSize.width, _contentSize.height);
}

}  // namespace engine
