// KDSelectBoxItem: one row of a select box: the value it answers when chosen, its icons and its text,
// inside its own box (height high), the row placed by its top-left corner.
// Owned by the engine's node tree (a child of the select box's list). Main thread only.
#pragma once
#include <string>
#include <vector>

#include "engine/2d/Layer.h"

namespace engine {
class Label;
}

class KDSelectBoxItem : public engine::Layer {
public:
    // The icons (null entries skipped), each fitted into the row's height, then the text in (30, 40, 34);
    // the first icon or the text starts 6 points from the left edge. Autoreleased.
    static KDSelectBoxItem* create(const std::string& value, const std::vector<engine::Node*>& icons,
                                   const std::string& text, float height, float fontSize);
    // A row without icons.
    static KDSelectBoxItem* createWithText(const std::string& value, const std::string& text, float height,
                                           float fontSize);

    const std::string& getValue() const { return value; }
    const std::string& getText() const { return _text; }
    float getRowHeight() const { return _rowHeight; }
    float getFontSize() const { return _fontSize; }

    std::string value;
    engine::Label* label = nullptr;

protected:
    KDSelectBoxItem() = default;
    bool initWithRow(const std::string& value, const std::vector<engine::Node*>& icons, const std::string& text,
                     float height, float fontSize);

private:
    std::string _text;
    float _rowHeight = 0;
    float _fontSize = 0;
};

// The rows of a key choice ("@keycode:" values with the keys' display names), 45 autoreleased rows.
std::vector<KDSelectBoxItem*> makeKeySelectItems(float rowHeight, float fontSize);
