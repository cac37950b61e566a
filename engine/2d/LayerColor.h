// LayerColor: a layer filled with one colour (RGB from the node colour, alpha from its opacity).
// Drawing is done by the renderer; headless, it only keeps colour and size.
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

protected:
    LayerColor() = default;
};

}  // namespace engine
