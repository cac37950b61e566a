// KDSelectBoxItem: one row of a select box: the value it answers when chosen, its icons and its shown
// text at a row height and font size. So far the row keeps these and holds its icons as children; the
// text label and the row layout come with the select box. Owned by the engine's node tree. Main thread.
#pragma once
#include <string>
#include <vector>

#include "engine/2d/Layer.h"

class KDSelectBoxItem : public engine::Layer {
public:
    // Null entries of `icons` are skipped. Autoreleased.
    static KDSelectBoxItem* create(const std::string& value, const std::vector<engine::Node*>& icons,
                                   const std::string& text, float height, float fontSize);

    const std::string& getValue() const { return _value; }
    const std::string& getText() const { return _text; }
    float getRowHeight() const { return _rowHeight; }
    float getFontSize() const { return _fontSize; }

protected:
    KDSelectBoxItem() = default;
    bool initWithRow(const std::string& value, const std::vector<engine::Node*>& icons, const std::string& text,
                     float height, float fontSize);

private:
    std::string _value;
    std::string _text;
    float _rowHeight = 0;
    float _fontSize = 0;
};
