// KDStatusPanel: the panel in the top-left corner of the home screens: a name line above a value line
// with an icon, each on a light bar with a grey bottom line. The screen places it (anchored at its top
// left) and sets the name first, then a count or a text. Owned by the screen's frame layer; main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "engine/2d/LayerColor.h"

namespace engine {
class Label;
class Sprite;
}  // namespace engine

class KDStatusPanel : public engine::LayerColor {
public:
    // The panel with both bars, an empty value line and the icon ("star_small.png" for an empty name).
    static KDStatusPanel* create(const std::string& iconName);

    // Replaces the name line.
    void setName(const std::string& text);
    // The value line shows the number, right-aligned beside the icon.
    void setCount(int32_t count);
    // The value line shows the text left-aligned, 30 points right of where the name line starts.
    void setText(const std::string& text);

    engine::Label* getNameLabel() const { return nameLabel; }
    engine::Label* getValueLabel() const { return valueLabel; }
    engine::Sprite* getIcon() const { return icon; }
    engine::Node* getUpperBar() const { return upperBar; }
    engine::Node* getLowerBar() const { return lowerBar; }

private:
    KDStatusPanel() = default;
    bool initWithIcon(const std::string& iconName);

    engine::Label* nameLabel = nullptr;
    engine::Node* upperBar = nullptr;
    engine::Sprite* icon = nullptr;
    engine::Label* valueLabel = nullptr;
    engine::Node* lowerBar = nullptr;
};
