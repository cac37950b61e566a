// ui::Scale9Sprite: a nine-slice sprite. The cap insets (the stretchable centre, in texture pixels of
// the frame: x, y from its top-left corner, width, height) split the frame into corners drawn at one
// texture pixel per point, edges stretched along one axis and a centre stretched along both. Content
// sizes smaller than the corners shrink the corners proportionally. Zero insets mean the middle third.
// Main thread only.
#pragma once
#include <string>

#include "engine/2d/Sprite.h"

namespace engine {
namespace ui {

class Scale9Sprite : public Sprite {
public:
    static Scale9Sprite* create();
    static Scale9Sprite* create(const std::string& file, const Rect& rect, const Rect& capInsets);
    static Scale9Sprite* create(const Rect& capInsets, const std::string& file);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name, const Rect& capInsets = Rect::ZERO);

    bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    bool initWithSpriteFrame(SpriteFrame* frame) override { return initWithSpriteFrame(frame, Rect::ZERO); }

    void setCapInsets(const Rect& capInsets) { _capInsets = capInsets; }
    const Rect& getCapInsets() const { return _capInsets; }
    void setPreferredSize(const Size& size) { setContentSize(size); }
    Size getPreferredSize() const { return _contentSize; }
    Size getOriginalSize() const { return _rect.size; }

protected:
    void drawGeometry(Renderer* renderer, const AffineTransform& transform, const Color4B& color,
                      BlendMode blend) override;

private:
    Scale9Sprite() = default;

    Rect _capInsets;
};

}  // namespace ui
}  // namespace engine
