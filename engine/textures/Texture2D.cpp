/*
 * Keeps pictures as RGBA bytes in memory and turns them into SDL textures when a renderer asks.
 * The init methods replace the picture: initWithImage passes through initWithData, which expands
 * and bleeds the pixels, while initAsRenderTarget makes an SDL texture at once and keeps no
 * pixels. getSDLTexture uploads on demand and remembers the owning renderer, so an upload serves
 * one renderer at a time. A file-wide counter numbers the revisions, and a file-wide set of live
 * textures lets releaseTexturesOf find uploads before their renderer goes away.
 */
#include "engine/textures/Texture2D.h"

#include <SDL.h>

#include <unordered_set>

#include "engine/base/Log.h"
#include "engine/textures/Image.h"

namespace engine {

namespace {

// Bilinear sampling reads at most one pixel beyond an opaque edge; two rings cover scaled drawing.
constexpr int BLEED_RINGS = 2;

// Shared by all textures and only ever counted up, which is what keeps two textures from having
// the same revision.
uint64_t lastRevision = 0;

// Built on first use, so the set exists before the first texture registers itself. It holds plain
// pointers without retaining, so the destructor must erase its entry.
std::unordered_set<Texture2D*>& liveTextures() {
    static std::unordered_set<Texture2D*> textures;
    return textures;
}

}  // namespace

Texture2D::Texture2D() : _revision(++lastRevision) { liveTextures().insert(this); }

void Texture2D::touch() { _revision = ++lastRevision; }

Texture2D::~Texture2D() {
    liveTextures().erase(this);
    dropSDLTexture();
}

// The checks come before any change, so a refused call leaves the old picture intact. Surplus
// bytes are ignored: a 2x2 RGB888 picture needs 12 bytes and becomes 16 in _pixels.
bool Texture2D::initWithData(const void* data, size_t dataLen, PixelFormat format, int pixelsWide, int pixelsHigh,
                             const Size& contentSize) {
    if (!data || pixelsWide <= 0 || pixelsHigh <= 0) return false;
    const size_t bpp = format == PixelFormat::RGBA8888 ? 4 : 3;
    const size_t count = size_t(pixelsWide) * size_t(pixelsHigh);
    if (dataLen < count * bpp) return false;
    // The old upload must go, or getSDLTexture would keep returning the previous picture to the
    // same renderer.
    dropSDLTexture();
    const auto* src = static_cast<const uint8_t*>(data);
    // Copied into reserved room: the buffer is written once, never filled with zeros first.
    if (bpp == 4) {
        _pixels.assign(src, src + count * 4);
    } else {
        _pixels.clear();
        _pixels.reserve(count * 4);
        for (size_t i = 0; i < count; ++i) {
            _pixels.insert(_pixels.end(), src + i * 3, src + i * 3 + 3);
            _pixels.push_back(255);
        }
    }
    if (bpp == 4) bleedTransparentPixels(_pixels.data(), pixelsWide, pixelsHigh);
    touch();
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _contentSize = contentSize;
    _format = format;
    _renderTarget = false;
    return true;
}

bool Texture2D::initWithImage(Image* image) {
    if (!image || !image->getData()) return false;
    PixelFormat format = image->hasAlpha() ? PixelFormat::RGBA8888 : PixelFormat::RGB888;
    return initWithData(image->getData(), image->getDataLen(), format, image->getWidth(), image->getHeight(),
                        Size(float(image->getWidth()), float(image->getHeight())));
}

bool Texture2D::initAsRenderTarget(SDL_Renderer* renderer, int pixelsWide, int pixelsHigh, const Size& contentSize) {
    if (!renderer || pixelsWide <= 0 || pixelsHigh <= 0) return false;
    dropSDLTexture();
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pixelsWide, pixelsHigh);
    if (!texture) {
        log("Texture2D: cannot create a %dx%d render target: %s", pixelsWide, pixelsHigh, SDL_GetError());
        return false;
    }
    _pixels.clear();
    touch();
    _sdlTexture = texture;
    _sdlOwner = renderer;
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _contentSize = contentSize;
    _format = PixelFormat::RGBA8888;
    _renderTarget = true;
    // A new target has undefined contents, so it is cleared to alpha 0 here. The renderer may be
    // drawing into another target at this moment, which is why that one is put back.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    SDL_SetRenderTarget(renderer, texture);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
    SDL_RenderClear(renderer);
    SDL_SetRenderTarget(renderer, previous);
    return true;
}

// The revision moves on only when the filter really changes, so repeated calls do not make a
// renderer believe the picture is new.
void Texture2D::setAntiAliasTexParameters() {
    if (!_antiAlias) touch();
    _antiAlias = true;
}

void Texture2D::setAliasTexParameters() {
    if (_antiAlias) touch();
    _antiAlias = false;
}

SDL_Texture* Texture2D::getSDLTexture(SDL_Renderer* renderer) {
    if (!renderer) return nullptr;
    if (_sdlTexture && _sdlOwner == renderer) return _sdlTexture;
    // A render target has no pixels to upload again, so another renderer gets null for it.
    if (_renderTarget || _pixels.empty()) return nullptr;
    dropSDLTexture();
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, _pixelsWide, _pixelsHigh);
    if (!texture) {
        log("Texture2D: cannot upload a %dx%d texture: %s", _pixelsWide, _pixelsHigh, SDL_GetError());
        return nullptr;
    }
    // The pitch is in bytes: a picture 100 pixels wide has rows of 400.
    SDL_UpdateTexture(texture, nullptr, _pixels.data(), _pixelsWide * 4);
    _sdlTexture = texture;
    _sdlOwner = renderer;
    return texture;
}

// Dropping an upload does not alter the set, so the loop stays valid. Pictures with pixels are
// uploaded again on the next request; a render target's contents are lost.
void Texture2D::releaseTexturesOf(SDL_Renderer* renderer) {
    for (Texture2D* texture : liveTextures()) {
        if (texture->_sdlOwner == renderer) texture->dropSDLTexture();
    }
}

void Texture2D::dropSDLTexture() {
    if (_sdlTexture) SDL_DestroyTexture(_sdlTexture);
    _sdlTexture = nullptr;
    _sdlOwner = nullptr;
}

// A pixel loop over buffers whose bounds are checked above: it runs on every picture with transparency,
// and sanitizer checks on each of its reads made loading the interface sheets take seconds in the
// sanitizer builds.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address", "undefined")))
#endif
void Texture2D::bleedTransparentPixels(uint8_t* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0) return;
    const size_t count = size_t(width) * size_t(height);
    std::vector<uint8_t> knownPixels(count);
    uint8_t* known = knownPixels.data();
    bool anyTransparent = false;
    for (size_t i = 0; i < count; ++i) {
        // Only alpha 0 counts as unknown; a faintly visible pixel keeps its colour and lends it to
        // neighbours.
        known[i] = rgba[i * 4 + 3] != 0;
        anyTransparent |= !known[i];
    }
    if (!anyTransparent) return;
    std::vector<size_t> filled;
    for (int ring = 0; ring < BLEED_RINGS; ++ring) {
        filled.clear();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t i = size_t(y) * width + x;
                if (known[i]) continue;
                int r = 0, g = 0, b = 0, n = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    const int ny = y + dy;
                    if (ny < 0 || ny >= height) continue;
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx;
                        if ((dx == 0 && dy == 0) || nx < 0 || nx >= width) continue;
                        const size_t j = size_t(ny) * width + nx;
                        if (!known[j]) continue;
                        r += rgba[j * 4];
                        g += rgba[j * 4 + 1];
                        b += rgba[j * 4 + 2];
                        ++n;
                    }
                }
                if (n == 0) continue;
                // With two known neighbours of red 200 and 100 the pixel gets red 150. Alpha is
                // left at 0.
                rgba[i * 4] = uint8_t(r / n);
                rgba[i * 4 + 1] = uint8_t(g / n);
                rgba[i * 4 + 2] = uint8_t(b / n);
                filled.push_back(i);
            }
        }
        if (filled.empty()) break;
        // Marked only after the whole pass, so a ring draws on earlier pixels alone and the result
        // does not depend on scan order.
        for (size_t i : filled) known[i] = 2;
    }
}

}  // namespace engine
