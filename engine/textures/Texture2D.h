// Texture2D: a picture the renderer can draw. Holds straight-alpha RGBA8888 pixels (top row first) and
// uploads them to an SDL texture on first use by a renderer (again after that renderer is gone).
// At load, the colour of every fully transparent pixel is bled from its opaque neighbours so linear
// filtering leaves no dark fringes. Render-target textures (RenderTexture) live only on the SDL
// renderer that made them and carry the "origin bottom-left" flag: sprites read them upside down, as
// a GL framebuffer is stored. Create with `new`, init, then autorelease or hold. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Size.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class Image;

class Texture2D : public Ref {
public:
    enum class PixelFormat {
        RGBA8888,   // 4 bytes per pixel, straight alpha
        RGB888,     // 3 bytes per pixel, opaque
    };

    Texture2D();
    ~Texture2D() override;

    // `data` holds pixelsWide x pixelsHigh pixels of `format`, top row first; `contentSize` is the
    // size in points (usually the pixel size). False when the size or the data length is wrong.
    bool initWithData(const void* data, size_t dataLen, PixelFormat format, int pixelsWide, int pixelsHigh,
                      const Size& contentSize);
    bool initWithImage(Image* image);
    // An offscreen target on `renderer`'s SDL renderer (transparent at first).
    bool initAsRenderTarget(SDL_Renderer* renderer, int pixelsWide, int pixelsHigh, const Size& contentSize);

    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    const Size& getContentSize() const { return _contentSize; }
    Size getContentSizeInPixels() const { return Size(float(_pixelsWide), float(_pixelsHigh)); }
    PixelFormat getPixelFormat() const { return _format; }
    // Pixels are kept straight (not premultiplied); the flag only tells what the picture came with.
    bool hasPremultipliedAlpha() const { return false; }
    void setAntiAliasTexParameters();          // linear filtering (the default)
    void setAliasTexParameters();              // nearest
    bool isAntiAlias() const { return _antiAlias; }
    bool isRenderTarget() const { return _renderTarget; }
    bool isOriginBottomLeft() const { return _renderTarget; }
    // A number that changes whenever the picture does (init, drawing into it as a target), never the
    // same for two textures: a renderer compares it to tell whether a frame would look different.
    uint64_t getRevision() const { return _revision; }
    void touch();                              // the picture changed (a renderer drew into it)

    // RGBA8888 pixels, top row first (empty for render targets).
    const std::vector<uint8_t>& getPixels() const { return _pixels; }
    // The SDL texture for `renderer`, uploaded on first use; null when it cannot be made there.
    SDL_Texture* getSDLTexture(SDL_Renderer* renderer);
    // Drops every texture uploaded to `renderer`; the renderer calls this before it is destroyed.
    static void releaseTexturesOf(SDL_Renderer* renderer);

    // Sets the colour of each fully transparent pixel to the average of its non-transparent neighbours
    // (repeated outwards), keeping alpha 0. `rgba` is width x height RGBA8888.
    static void bleedTransparentPixels(uint8_t* rgba, int width, int height);

private:
    void dropSDLTexture();

    uint64_t _revision = 0;

    std::vector<uint8_t> _pixels;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    Size _contentSize;
    PixelFormat _format = PixelFormat::RGBA8888;
    bool _antiAlias = true;
    bool _renderTarget = false;
    SDL_Texture* _sdlTexture = nullptr;
    SDL_Renderer* _sdlOwner = nullptr;
};

}  // namespace engine
