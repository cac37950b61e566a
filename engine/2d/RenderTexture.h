// RenderTexture: an offscreen picture that nodes are drawn into between begin() and end(), at once
// (visit nodes in between), keeping what was drawn until cleared. Its size is in points, one pixel per
// point. Like a GL framebuffer it reads upside down: getSprite() shows it upright because the sprite is
// flipped vertically (flipping the sprite back shows it upside down). saveToFile writes what the
// texture shows (top row = top) after the current frame has been drawn and then calls back, on the
// main thread, also when writing failed (the file is then missing). Drawing needs a current renderer
// (Renderer::getCurrent); without one the texture stays empty. Main thread only.
#pragma once
#include <functional>
#include <string>

#include "engine/2d/Node.h"
#include "engine/base/Color4F.h"
#include "engine/textures/Image.h"

namespace engine {

class Sprite;
class Texture2D;

class RenderTexture : public Node {
public:
    static RenderTexture* create(int width, int height);
    ~RenderTexture() override;

    void begin();
    void beginWithClear(float r, float g, float b, float a);
    void end();
    void clear(float r, float g, float b, float a);   // outside begin/end too

    Sprite* getSprite() const { return _sprite; }
    Texture2D* getTexture() const { return _texture; }
    // A new image (the caller releases it) of the texture's pixels, top row first; null without pixels.
    Image* newImage();
    // `fileName` relative to the writable path unless absolute; PNG or JPG; isRGBA keeps alpha (PNG).
    bool saveToFile(const std::string& fileName, Image::Format format, bool isRGBA,
                    std::function<void(RenderTexture*, const std::string&)> callback);

    void visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t parentFlags) override;

private:
    RenderTexture() = default;
    bool initWithWidthAndHeight(int width, int height);

    Texture2D* _texture = nullptr;   // retained
    Sprite* _sprite = nullptr;       // retained
    bool _began = false;
};

}  // namespace engine
