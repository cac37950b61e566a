#include "ui/KDSelectBoxItem.h"

KDSelectBoxItem* KDSelectBoxItem::create(const std::string& value, const std::vector<engine::Node*>& icons,
                                         const std::string& text, float height, float fontSize) {
    auto* item = new KDSelectBoxItem();
    if (!item->initWithRow(value, icons, text, height, fontSize)) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

bool KDSelectBoxItem::initWithRow(const std::string& value, const std::vector<engine::Node*>& icons,
                                  const std::string& text, float height, float fontSize) {
    if (!Node::init()) return false;
    _value = value;
    _text = text;
    _rowHeight = height;
    _fontSize = fontSize;
    for (engine::Node* icon : icons) {
        if (icon) addChild(icon);
    }
    return true;
}
