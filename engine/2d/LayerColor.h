// LayerColor: a layer filled with one colour (RGB from the node colour, alpha from its opacity).
// It draws a rectangle of its content size in its displayed colour and opacity; headless (no renderer)
// it only keeps colour and size.
#pragma once
#include "engine/2d/Layer.h"
#include "engine/base/Color4B.h"

namespace engine {

class LayerColor : public Layer {
public:
    static LayerColor* create();                                   // transparent black, window size
    static LayerColor* create(const Color4B& color);               // window size
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    virtual bool initWithColor(const Color4B& color);
    virtual bool initWithColor(const Color4B& color, float width, float height);

    void changeWidth(float width);
    void changeHeight(float height);
    void changeWidthAndHeight(float width, float height);

    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

protected:
    LayerColor() = default;
};

}  // namespace engine
