// KDKeyboardButton: one key of the on-screen keyboard's pages: a tinted rounded background sized by its
// key type with the key's character, caption or image on it. A key belongs to its page and lives and
// dies with it. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "engine/2d/Layer.h"
#include "engine/base/Color3B.h"
#include "engine/base/Size.h"

namespace engine {
namespace ui {
class Scale9Sprite;
}
}  // namespace engine

class KDKeyboardButton : public engine::Layer {
public:
    // A key of type 0 to 15 (null for any other type). A character key (type 1) types `text`; the other
    // types show the face of their type and ignore `text`.
    static KDKeyboardButton* create(int type, const std::string& text);
    bool init() override;

    // The background's tint: the pressed grey while held, else the key's colour.
    void setPressed(bool pressed);

    int32_t type = 0;
    engine::Color3B color;
    std::string text;
    int32_t characterCount = 0;
    engine::Size size;
    engine::ui::Scale9Sprite* background = nullptr;

protected:
    KDKeyboardButton() = default;
    ~KDKeyboardButton() override = default;
};
