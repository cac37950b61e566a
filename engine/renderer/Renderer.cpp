#include "engine/renderer/Renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/2d/Scene.h"
#include "engine/base/AffineTransform.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/textures/Texture2D.h"

namespace engine {

namespace {

Renderer* g_current = nullptr;

SDL_BlendMode toSDL(BlendMode blend) {
    switch (blend) {
        case BlendMode::NORMAL: return SDL_BLENDMODE_BLEND;
        case BlendMode::ADDITIVE: return SDL_BLENDMODE_ADD;
        case BlendMode::HIGHLIGHT: return SDL_BLENDMODE_MUL;
        case BlendMode::NONE: return SDL_BLENDMODE_NONE;
    }
    return SDL_BLENDMODE_BLEND;
}

}  // namespace

struct Renderer::Batch {
    Texture2D* texture = nullptr;
    SDL_Texture* sdlTexture = nullptr;
    BlendMode blend = BlendMode::NORMAL;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
};

Renderer::Renderer(SDL_Renderer* renderer) : Renderer(renderer, nullptr) {}

Renderer::Renderer(SDL_Renderer* renderer, SDL_Surface* surface)
    : _renderer(renderer), _surface(surface), _batch(std::make_unique<Batch>()) {
    if (_renderer) SDL_GetRendererOutputSize(_renderer, &_outputWidth, &_outputHeight);
    Target base;
    base.pointSize = _designSize;
    _targets.push_back(base);
    if (_outputWidth > 0 && _outputHeight > 0) {
        float scale = std::min(_outputWidth / _designSize.width, _outputHeight / _designSize.height);
        setViewport(_designSize, scale, scale, (_outputWidth - _designSize.width * scale) / 2.0f,
                    (_outputHeight - _designSize.height * scale) / 2.0f);
    }
}

std::unique_ptr<Renderer> Renderer::createSoftware(int pixelWidth, int pixelHeight) {
    if (pixelWidth <= 0 || pixelHeight <= 0) return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, pixelWidth, pixelHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        log("Renderer: cannot create a %dx%d surface: %s", pixelWidth, pixelHeight, SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    if (!sdl) {
        log("Renderer: cannot create the software renderer: %s", SDL_GetError());
        SDL_FreeSurface(surface);
        return nullptr;
    }
    std::unique_ptr<Renderer> renderer(new Renderer(sdl, surface));
    renderer->_ownsRenderer = true;
    return renderer;
}

Renderer::~Renderer() {
    _batch->vertices.clear();
    while (_targets.size() > 1) {
        if (_targets.back().texture) _targets.back().texture->release();
        _targets.pop_back();
    }
    if (g_current == this) g_current = nullptr;
    if (_renderer) Texture2D::releaseTexturesOf(_renderer);
    if (_ownsRenderer) {
        SDL_DestroyRenderer(_renderer);
        SDL_FreeSurface(_surface);
    }
}

Renderer* Renderer::getCurrent() { return g_current; }

void Renderer::makeCurrent() { g_current = this; }

void Renderer::installAsDirectorRenderHook() {
    makeCurrent();
    Director* director = Director::getInstance();
    director->setRenderHook([](Scene* scene) {
        if (Renderer* renderer = Renderer::getCurrent()) {
            renderer->renderScene(scene);
        } else {
            scene->visit(nullptr, AffineTransform::IDENTITY, 0);
        }
    });
    director->setPresentHook([] {
        if (Renderer* renderer = Renderer::getCurrent()) renderer->present();
    });
}

void Renderer::renderScene(Scene* scene) {
    while (_targets.size() > 1) popTarget();
    applyTarget();
    clear();
    if (scene) scene->visit(this, AffineTransform::IDENTITY, 0);
    flush();
}

void Renderer::present() {
    flush();
    if (!_surface && _renderer) SDL_RenderPresent(_renderer);
}

void Renderer::setViewport(const Size& designSize, float scaleX, float scaleY, float offsetX, float offsetY) {
    flush();
    _designSize = designSize;
    if (_renderer) SDL_GetRendererOutputSize(_renderer, &_outputWidth, &_outputHeight);
    Target& base = _targets.front();
    base.pointSize = designSize;
    base.scaleX = scaleX;
    base.scaleY = scaleY;
    base.offsetX = offsetX;
    base.offsetY = offsetY;
    if (_targets.size() == 1) applyScissor();
}

float Renderer::getPixelScale() const { return current().scaleX; }

Vec2 Renderer::pointToPixel(const Vec2& p) const {
    const Target& t = current();
    return Vec2(t.offsetX + p.x * t.scaleX, t.offsetY + (t.pointSize.height - p.y) * t.scaleY);
}

void Renderer::clear(const Color4B& color) {
    flush();
    if (!_renderer) return;
    SDL_RenderSetClipRect(_renderer, nullptr);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_renderer, color.r, color.g, color.b, color.a);
    SDL_RenderClear(_renderer);
    applyScissor();
}

void Renderer::drawTriangles(Texture2D* texture, const Vertex* vertices, size_t count, BlendMode blend) {
    if (count < 3) return;
    std::vector<int> indices(count - count % 3);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = int(i);
    drawTriangles(texture, vertices, count, indices.data(), indices.size(), blend);
}

void Renderer::drawTriangles(Texture2D* texture, const Vertex* vertices, size_t vertexCount, const int* indices,
                             size_t indexCount, BlendMode blend) {
    if (!_renderer || !vertices || !indices || vertexCount == 0 || indexCount < 3) return;
    const Scissor& scissor = current().scissor;
    if (scissor.enabled && (scissor.rect.size.width <= 0.0f || scissor.rect.size.height <= 0.0f)) return;
    for (size_t i = 0; i < indexCount; ++i) {
        if (indices[i] < 0 || size_t(indices[i]) >= vertexCount) return;
    }
    SDL_Texture* sdlTexture = nullptr;
    if (texture) {
        sdlTexture = texture->getSDLTexture(_renderer);
        if (!sdlTexture) return;
        for (const Target& t : _targets) {
            if (t.texture == texture) return;   // a target cannot be drawn into itself
        }
    }
    Batch& batch = *_batch;
    if (!batch.indices.empty() && (batch.sdlTexture != sdlTexture || batch.blend != blend)) flush();
    batch.texture = texture;
    batch.sdlTexture = sdlTexture;
    batch.blend = blend;
    const bool flipV = texture && texture->isOriginBottomLeft();
    const int base = int(batch.vertices.size());
    for (size_t i = 0; i < vertexCount; ++i) {
        const Vertex& v = vertices[i];
        Vec2 p = pointToPixel(v.position);
        SDL_Vertex out;
        out.position = SDL_FPoint{p.x, p.y};
        // Multiply with source alpha 0 is dst * (1 + src): the highlight.
        out.color = SDL_Color{v.color.r, v.color.g, v.color.b, blend == BlendMode::HIGHLIGHT ? uint8_t(0) : v.color.a};
        out.tex_coord = SDL_FPoint{v.texCoord.x, flipV ? 1.0f - v.texCoord.y : v.texCoord.y};
        batch.vertices.push_back(out);
    }
    const size_t usable = indexCount - indexCount % 3;
    for (size_t i = 0; i < usable; ++i) batch.indices.push_back(base + indices[i]);
}

void Renderer::flush() {
    Batch& batch = *_batch;
    if (_renderer && !batch.indices.empty()) {
        auto setMode = [&](SDL_BlendMode mode) {
            return batch.sdlTexture ? SDL_SetTextureBlendMode(batch.sdlTexture, mode)
                                    : SDL_SetRenderDrawBlendMode(_renderer, mode);
        };
        if (setMode(toSDL(batch.blend)) != 0 && batch.blend == BlendMode::HIGHLIGHT) {
            // GPU back ends without the multiply mode: dst * src + dst composed directly.
            setMode(SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_DST_COLOR, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD,
                                               SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD));
        }
        if (batch.sdlTexture) {
            SDL_SetTextureScaleMode(batch.sdlTexture,
                                    batch.texture->isAntiAlias() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        }
        if (SDL_RenderGeometry(_renderer, batch.sdlTexture, batch.vertices.data(), int(batch.vertices.size()),
                               batch.indices.data(), int(batch.indices.size())) != 0) {
            log("Renderer: drawing failed: %s", SDL_GetError());
        }
    }
    batch.vertices.clear();
    batch.indices.clear();
    batch.texture = nullptr;
    batch.sdlTexture = nullptr;
}

bool Renderer::isScissorEnabled() const { return current().scissor.enabled; }

Rect Renderer::getScissorRect() const { return current().scissor.rect; }

void Renderer::setScissor(bool enabled, const Rect& rectInPoints) {
    flush();
    current().scissor.enabled = enabled;
    current().scissor.rect = rectInPoints;
    applyScissor();
}

void Renderer::pushClip(const Rect& worldRect) {
    Target& t = current();
    t.clipStack.push_back(t.scissor);
    setScissor(true, intersectClip(worldRect, t.scissor.enabled, t.scissor.rect));
}

Rect Renderer::intersectClip(const Rect& rect, bool outerEnabled, const Rect& outer) {
    float left = rect.getMinX(), bottom = rect.getMinY(), right = rect.getMaxX(), top = rect.getMaxY();
    if (outerEnabled) {
        left = std::max(left, outer.getMinX());
        bottom = std::max(bottom, outer.getMinY());
        right = std::min(right, outer.getMaxX());
        top = std::min(top, outer.getMaxY());
    }
    right = std::max(right, left);
    top = std::max(top, bottom);
    return Rect(left, bottom, right - left, top - bottom);
}

void Renderer::popClip() {
    Target& t = current();
    if (t.clipStack.empty()) return;
    Scissor saved = t.clipStack.back();
    t.clipStack.pop_back();
    setScissor(saved.enabled, saved.rect);
}

void Renderer::applyScissor() {
    if (!_renderer) return;
    const Scissor& scissor = current().scissor;
    if (!scissor.enabled) {
        SDL_RenderSetClipRect(_renderer, nullptr);
        return;
    }
    Vec2 a = pointToPixel(Vec2(scissor.rect.getMinX(), scissor.rect.getMaxY()));
    Vec2 b = pointToPixel(Vec2(scissor.rect.getMaxX(), scissor.rect.getMinY()));
    int x0 = int(std::lround(std::min(a.x, b.x))), x1 = int(std::lround(std::max(a.x, b.x)));
    int y0 = int(std::lround(std::min(a.y, b.y))), y1 = int(std::lround(std::max(a.y, b.y)));
    SDL_Rect clip{x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1)};
    if (x1 <= x0 || y1 <= y0) clip = SDL_Rect{-2, -2, 1, 1};   // nothing visible; drawTriangles also drops
    SDL_RenderSetClipRect(_renderer, &clip);
}

void Renderer::applyTarget() {
    if (!_renderer) return;
    Texture2D* texture = current().texture;
    SDL_SetRenderTarget(_renderer, texture ? texture->getSDLTexture(_renderer) : nullptr);
    applyScissor();
}

bool Renderer::pushTarget(Texture2D* target) {
    if (!_renderer || !target || !target->isRenderTarget() || !target->getSDLTexture(_renderer)) return false;
    flush();
    target->retain();
    Target t;
    t.texture = target;
    t.pointSize = target->getContentSize();
    t.scaleX = t.pointSize.width > 0.0f ? target->getPixelsWide() / t.pointSize.width : 1.0f;
    t.scaleY = t.pointSize.height > 0.0f ? target->getPixelsHigh() / t.pointSize.height : 1.0f;
    _targets.push_back(t);
    applyTarget();
    return true;
}

void Renderer::popTarget() {
    if (_targets.size() <= 1) return;
    flush();
    Texture2D* texture = _targets.back().texture;
    _targets.pop_back();
    applyTarget();
    texture->release();
}

bool Renderer::readPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!_renderer) return false;
    flush();
    const Target& t = current();
    if (t.texture) {
        width = t.texture->getPixelsWide();
        height = t.texture->getPixelsHigh();
    } else {
        SDL_GetRendererOutputSize(_renderer, &width, &height);
    }
    if (width <= 0 || height <= 0) return false;
    rgba.assign(size_t(width) * size_t(height) * 4, 0);
    SDL_RenderSetClipRect(_renderer, nullptr);
    int rc = SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), width * 4);
    applyScissor();
    if (rc != 0) {
        log("Renderer: reading pixels failed: %s", SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace engine
