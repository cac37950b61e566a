/*
 * Turns triangles in design points into SDL draws while avoiding work for frames that did not
 * change. drawTriangles() gathers a batch, and flush() either adds it to the frame's record or
 * sends it to SDL when a texture is the target or recording has stopped. renderScene() compares
 * the finished record with the one last shown, then skips the frame, redraws the changed part or
 * replays it whole; present() shows the result. Anything that alters target, clip or viewport must
 * flush first, because a batch carries none of them.
 */
#include "engine/renderer/Renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/2d/Scene.h"
#include "engine/base/AffineTransform.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/RegionPresenter.h"
#include "engine/textures/Texture2D.h"

namespace engine {

namespace {

// Not owned; the destructor resets it when the current renderer goes away.
Renderer* g_current = nullptr;

SDL_BlendMode toSDL(BlendMode blend) {
    switch (blend) {
        case BlendMode::NORMAL: return SDL_BLENDMODE_BLEND;
        case BlendMode::ADDITIVE: return SDL_BLENDMODE_ADD;
        // Works as a highlight because drawTriangles() sets the alpha to 0: the result is src *
        // dst + dst, so a source of 0.5 brightens the target to 1.5 times its value.
        case BlendMode::HIGHLIGHT: return SDL_BLENDMODE_MUL;
        case BlendMode::NONE: return SDL_BLENDMODE_NONE;
    }
    return SDL_BLENDMODE_BLEND;
}

}  // namespace

// Triangles waiting to be sent as one draw, which is why they share one texture and one blend
// mode. The positions are already in pixels, and the indices count from the batch's first vertex.
struct Renderer::Batch {
    Texture2D* texture = nullptr;
    SDL_Texture* sdlTexture = nullptr;
    BlendMode blend = BlendMode::NORMAL;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
};

// What one frame did to the default target, in order: clears, clip rectangles and triangle batches
// (in pixels). Textures are held while they are listed.
struct Renderer::FrameRecord {
    enum class Kind { CLEAR, CLIP, NO_CLIP, GEOMETRY };
    struct Command {
        Kind kind = Kind::CLEAR;
        Color4B color;
        SDL_Rect clip{0, 0, 0, 0};
        Texture2D* texture = nullptr;   // retained
        // Lets two frames differ when the same texture object has new contents in between.
        uint64_t revision = 0;
        bool antiAlias = false;
        BlendMode blend = BlendMode::NORMAL;
        // The draw's ranges in the frame's shared vertices and indices. The indices themselves
        // count from firstVertex, not from the start of the shared array.
        size_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;

        // Compares the ranges too, which suits sameAs(), where whole frames have to match.
        // sameDraw() leaves the positions of the ranges out.
        bool operator==(const Command& o) const {
            return kind == o.kind && color.r == o.color.r && color.g == o.color.g && color.b == o.color.b &&
                   color.a == o.color.a && clip.x == o.clip.x && clip.y == o.clip.y && clip.w == o.clip.w &&
                   clip.h == o.clip.h && texture == o.texture && revision == o.revision &&
                   antiAlias == o.antiAlias && blend == o.blend && firstVertex == o.firstVertex &&
                   vertexCount == o.vertexCount && firstIndex == o.firstIndex && indexCount == o.indexCount;
        }
    };

    ~FrameRecord() { clear(); }
    void clear() {
        for (Command& command : commands) {
            // Gives back the reference flush() took when it recorded the draw.
            if (command.texture) command.texture->release();
        }
        commands.clear();
        vertices.clear();
        indices.clear();
    }
    // Compares vertices byte by byte, after the sizes are known to agree; the check for an empty
    // list keeps a null pointer from memcmp.
    bool sameAs(const FrameRecord& o) const {
        return commands == o.commands && indices == o.indices && vertices.size() == o.vertices.size() &&
               (vertices.empty() ||
                std::memcmp(vertices.data(), o.vertices.data(), vertices.size() * sizeof(SDL_Vertex)) == 0);
    }

    // Whether the draw `a` of this frame shows just what the draw `b` of `o` showed.
    bool sameDraw(const Command& a, const FrameRecord& o, const Command& b) const {
        // The positions of the ranges are left out on purpose: when an earlier draw gains
        // vertices, later ones move along in the shared array but still show the same. The counts
        // are compared first, so memcmp reads within both frames.
        return a.texture == b.texture && a.revision == b.revision && a.antiAlias == b.antiAlias &&
               a.blend == b.blend && a.vertexCount == b.vertexCount && a.indexCount == b.indexCount &&
               std::memcmp(vertices.data() + a.firstVertex, o.vertices.data() + b.firstVertex,
                           a.vertexCount * sizeof(SDL_Vertex)) == 0 &&
               std::memcmp(indices.data() + a.firstIndex, o.indices.data() + b.firstIndex,
                           a.indexCount * sizeof(int)) == 0;
    }

    // The pixels a draw may touch: the box of its vertices, a pixel wider on each side.
    SDL_Rect bounds(const Command& command) const {
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
        for (size_t i = 0; i < command.vertexCount; ++i) {
            const SDL_FPoint& p = vertices[command.firstVertex + i].position;
            if (i == 0 || p.x < left) left = p.x;
            if (i == 0 || p.x > right) right = p.x;
            if (i == 0 || p.y < top) top = p.y;
            if (i == 0 || p.y > bottom) bottom = p.y;
        }
        // Rounded outwards and widened by one: x from 10.2 to 20.5 gives x0 = 9 and a width of 21
        // + 1 - 9 = 13, so the box covers pixels 9 to 21.
        const int x0 = int(std::floor(left)) - 1, y0 = int(std::floor(top)) - 1;
        return SDL_Rect{x0, y0, int(std::ceil(right)) + 1 - x0, int(std::ceil(bottom)) + 1 - y0};
    }

    // Where this frame differs from `shown` on a target of width x height pixels, when the two clear and
    // clip alike and differ only in what some of their draws show: the boxes of those draws in both
    // frames, each cut by its clip (empty when nothing differs). False when they differ in another way.
    bool damageSince(const FrameRecord& shown, int width, int height, SDL_Rect& damage) const {
        if (commands.size() != shown.commands.size()) return false;
        const SDL_Rect whole{0, 0, width, height};
        SDL_Rect clip = whole;
        damage = SDL_Rect{0, 0, 0, 0};
        // Grows the damage by a box, cut by the clip in force at that command. A box wholly
        // clipped away adds nothing.
        auto add = [&](SDL_Rect box) {
            if (!SDL_IntersectRect(&box, &clip, &box)) return;
            if (SDL_RectEmpty(&damage)) damage = box;
            else SDL_UnionRect(&damage, &box, &damage);
        };
        for (size_t i = 0; i < commands.size(); ++i) {
            const Command& a = commands[i];
            const Command& b = shown.commands[i];
            if (a.kind != b.kind) return false;
            switch (a.kind) {
                case Kind::CLEAR:
                case Kind::CLIP:
                    // A different clear colour or clip may change pixels far from any draw, so no
                    // box can describe it and the frame has to be drawn whole.
                    if (!(a == b)) return false;
                    if (a.kind == Kind::CLIP) clip = a.clip;
                    break;
                case Kind::NO_CLIP:
                    clip = whole;
                    break;
                case Kind::GEOMETRY:
                    if (sameDraw(a, shown, b)) break;
                    // Both boxes count: the new one for what appears, the old one for what has to
                    // be painted over. A cursor that moves from x 10 to x 50 damages both places.
                    add(bounds(a));
                    add(shown.bounds(b));
                    break;
            }
        }
        // A clip may reach beyond the target or lie off it, so the sum is cut to the target at the
        // end.
        if (!SDL_RectEmpty(&damage) && !SDL_IntersectRect(&damage, &whole, &damage)) damage = SDL_Rect{0, 0, 0, 0};
        return true;
    }

    std::vector<Command> commands;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
};

Renderer::Renderer(SDL_Renderer* renderer) : Renderer(renderer, nullptr) {}

// Takes over neither the SDL renderer nor the surface; createSoftware() sets the ownership
// afterwards.
Renderer::Renderer(SDL_Renderer* renderer, SDL_Surface* surface)
    : _renderer(renderer), _surface(surface), _batch(std::make_unique<Batch>()),
      _frame(std::make_unique<FrameRecord>()), _shownFrame(std::make_unique<FrameRecord>()) {
    if (_renderer) SDL_GetRendererOutputSize(_renderer, &_outputWidth, &_outputHeight);
    // The bottom entry stands for the default target and is not popped, so there is a target to
    // draw to at any time. It has to exist before setViewport(), which writes to it.
    Target base;
    base.pointSize = _designSize;
    _targets.push_back(base);
    if (_outputWidth > 0 && _outputHeight > 0) {
        // The smaller ratio fits the whole design into the output and the rest is shared by two
        // equal borders. A design of 100 x 50 on 400 x 300 pixels gets min(4, 6) = 4, an x offset
        // of 0 and a y offset of (300 - 200) / 2 = 50.
        float scale = std::min(_outputWidth / _designSize.width, _outputHeight / _designSize.height);
        setViewport(_designSize, scale, scale, (_outputWidth - _designSize.width * scale) / 2.0f,
                    (_outputHeight - _designSize.height * scale) / 2.0f);
    }
}

// Makes a renderer that draws into a surface of its own and destroys both in the end. A size below
// one pixel or a failure in SDL gives null.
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
        // No Renderer owns the surface yet, so it is freed here.
        SDL_FreeSurface(surface);
        return nullptr;
    }
    std::unique_ptr<Renderer> renderer(new Renderer(sdl, surface));
    renderer->_ownsRenderer = true;
    return renderer;
}

Renderer::~Renderer() {
    // Waiting triangles are dropped, not drawn.
    _batch->vertices.clear();
    _frame->clear();
    _shownFrame->clear();
    while (_targets.size() > 1) {
        if (_targets.back().texture) _targets.back().texture->release();
        _targets.pop_back();
    }
    if (g_current == this) g_current = nullptr;
    // Has to come before SDL_DestroyRenderer, which destroys the textures belonging to it and
    // would leave the Texture2D objects with dead handles.
    if (_renderer) Texture2D::releaseTexturesOf(_renderer);
    if (_ownsRenderer) {
        // The software renderer draws into the surface, so it goes first.
        SDL_DestroyRenderer(_renderer);
        SDL_FreeSurface(_surface);
    }
}

Renderer* Renderer::getCurrent() { return g_current; }

void Renderer::makeCurrent() { g_current = this; }

void Renderer::installAsDirectorRenderHook() {
    makeCurrent();
    Director* director = Director::getInstance();
    // The hooks capture nothing and ask for the current renderer each time, so they keep working
    // when it is replaced or destroyed.
    director->setRenderHook([](Scene* scene) {
        if (Renderer* renderer = Renderer::getCurrent()) {
            renderer->renderScene(scene);
        } else {
            // Without a renderer the scene is still visited, with a null renderer, so the work
            // done in visit() goes on.
            scene->visit(nullptr, AffineTransform::IDENTITY, 0);
        }
    });
    director->setPresentHook([] {
        if (Renderer* renderer = Renderer::getCurrent()) renderer->present();
    });
}

// Draws one frame in two steps. The visit only fills the record; what reaches the default target
// is decided afterwards by comparing it with the record of the frame shown last. Targets left over
// from an earlier frame are popped first.
void Renderer::renderScene(Scene* scene) {
    while (_targets.size() > 1) popTarget();
    _frame->clear();
    // Set before the target is applied and cleared, so that the first clip and the clear enter the
    // record as well.
    _recording = _renderer != nullptr;
    applyTarget();
    clear();
    if (scene) scene->visit(this, AffineTransform::IDENTITY, 0);
    flush();
    if (!_recording) {   // the frame was sent while it was drawn
        // There is no complete record to compare, so the whole output counts as changed.
        _presentX = _presentY = 0, _presentW = _outputWidth, _presentH = _outputHeight;
        _lastFrameDrawn = true;
        _frameInvalid = false;
        return;
    }
    _recording = false;
    // Nothing changed: the record is dropped, which releases its textures, and present() will do
    // nothing.
    if (!_frameInvalid && _frame->sameAs(*_shownFrame)) {
        _frame->clear();
        _lastFrameDrawn = false;
        return;
    }
    // On a target that still shows the last frame, only the part where the draws changed is drawn again,
    // unless that is most of it.
    SDL_Rect damage{0, 0, 0, 0};
    // Redraws a part only while it covers less than half the output. On 1920 x 1080 (2073600
    // pixels) a part of 1000 x 1000 counts 2000000 and is drawn alone; 1100 x 1000 counts 2200000
    // and the whole frame is drawn. The 64-bit product keeps large sizes from overflowing.
    const bool partial = _regionPresenter && !_frameInvalid &&
                         _frame->damageSince(*_shownFrame, _outputWidth, _outputHeight, damage) &&
                         int64_t(damage.w) * damage.h * 2 < int64_t(_outputWidth) * _outputHeight;
    const bool onTarget = _targets.size() > 1;   // a target the visit left pushed
    // The record belongs to the default target, so SDL is switched there for the replay and back
    // to the pushed target afterwards.
    if (onTarget) SDL_SetRenderTarget(_renderer, nullptr);
    if (!partial) {
        replay(*_frame);
        damage = SDL_Rect{0, 0, _outputWidth, _outputHeight};
    } else if (!SDL_RectEmpty(&damage)) {
        replay(*_frame, &damage);
    }
    // Left for present(). An empty damage gives a size of 0, which a region presenter may take as
    // nothing to show.
    _presentX = damage.x, _presentY = damage.y, _presentW = damage.w, _presentH = damage.h;
    if (onTarget) applyTarget();
    // The new record becomes the one to compare with; the old one is emptied for reuse, which
    // releases its textures.
    std::swap(_frame, _shownFrame);
    _frame->clear();
    _frameInvalid = false;
    _lastFrameDrawn = true;
}

void Renderer::present() {
    flush();
    if (!_lastFrameDrawn) return;   // the window still shows this very frame
    if (!_renderer) return;
    if (_regionPresenter) {
        // The presenter copies pixels behind SDL's back, so the draws SDL still has queued must
        // run first.
        if (SDL_RenderFlush(_renderer) == 0 && _regionPresenter->presentRegion(_presentX, _presentY, _presentW, _presentH)) {
            return;
        }
        // The back buffer still holds the whole frame: a swap shows it, and frames are drawn whole from now on.
        log("Renderer: the window cannot show a part of its frame; drawing whole frames");
        // Dropping the presenter also ends partial drawing, since renderScene() asks for one. The
        // code then goes on to the ordinary swap below.
        _regionPresenter = nullptr;
        _frameInvalid = true;
    }
    // With a surface there is no window to swap; the pixels are already in it.
    if (!_surface) SDL_RenderPresent(_renderer);
}

// The presenter is not owned and may be null. The next frame is drawn whole, so that later partial
// frames build on a complete one.
void Renderer::setRegionPresenter(RegionPresenter* presenter) {
    _regionPresenter = presenter;
    _frameInvalid = true;
}

// Sends a record to the current SDL target, either whole or, given `within`, touching only the
// pixels of that rectangle. It leaves SDL's clip where the last command put it, so a caller that
// goes on drawing has to apply the scissor again.
void Renderer::replay(const FrameRecord& frame, const SDL_Rect* within) {
    for (const FrameRecord::Command& command : frame.commands) {
        switch (command.kind) {
            case FrameRecord::Kind::CLEAR:
                if (!within) {
                    sendClear(command.color);
                    break;
                }
                // SDL_RenderClear ignores the clip and would wipe the whole target, so a part is
                // cleared by filling its rectangle without blending.
                SDL_RenderSetClipRect(_renderer, within);
                SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
                SDL_SetRenderDrawColor(_renderer, command.color.r, command.color.g, command.color.b, command.color.a);
                SDL_RenderFillRect(_renderer, within);
                break;
            case FrameRecord::Kind::CLIP: {
                SDL_Rect clip = command.clip;
                // A clip that misses the part becomes one pixel off the target, so the draws under
                // it show nothing.
                if (within && !SDL_IntersectRect(&command.clip, within, &clip)) clip = SDL_Rect{-2, -2, 1, 1};
                SDL_RenderSetClipRect(_renderer, &clip);
                break;
            }
            case FrameRecord::Kind::NO_CLIP:
                // With no part given this lifts the clip; otherwise the part itself is the
                // outermost clip.
                SDL_RenderSetClipRect(_renderer, within);
                break;
            case FrameRecord::Kind::GEOMETRY: {
                // A draw that lies wholly outside the part drawn again would change no pixel of it.
                if (within) {
                    const SDL_Rect box = frame.bounds(command);
                    if (!SDL_HasIntersection(&box, within)) break;
                }
                SDL_Texture* sdlTexture = command.texture ? command.texture->getSDLTexture(_renderer) : nullptr;
                // A textured draw without its SDL texture is left out, as it would otherwise
                // appear as plain coloured triangles.
                if (command.texture && !sdlTexture) break;
                sendGeometry(command.texture, sdlTexture, command.blend, frame.vertices.data() + command.firstVertex,
                             int(command.vertexCount), frame.indices.data() + command.firstIndex,
                             int(command.indexCount));
                break;
            }
        }
    }
}

// Switches from recording to direct drawing in the middle of a frame. What was recorded so far is
// sent at once, so the target holds the right pixels and later draws land on top in the right
// order.
void Renderer::stopRecording() {
    if (!_recording) return;
    _recording = false;
    replay(*_frame);
    _frame->clear();
    // The replay has changed SDL's clip; with recording off, this sends the current scissor
    // straight to SDL.
    applyScissor();
}

// Changes how the default target maps points to pixels. The waiting batch was converted with the
// old mapping and is flushed first; the next frame is then drawn whole.
void Renderer::setViewport(const Size& designSize, float scaleX, float scaleY, float offsetX, float offsetY) {
    flush();
    _frameInvalid = true;
    _designSize = designSize;
    if (_renderer) SDL_GetRendererOutputSize(_renderer, &_outputWidth, &_outputHeight);
    Target& base = _targets.front();
    base.pointSize = designSize;
    base.scaleX = scaleX;
    base.scaleY = scaleY;
    base.offsetX = offsetX;
    base.offsetY = offsetY;
    // While a texture target is on top its own clip stays in force; the default one is applied
    // again when that target is popped.
    if (_targets.size() == 1) applyScissor();
}

float Renderer::getPixelScale() const { return current().scaleX; }

Vec2 Renderer::pointToPixel(const Vec2& p) const {
    const Target& t = current();
    // Points count upwards from the bottom, pixels downwards from the top. With a height of 100
    // points, a scale of 2 and an offset of 10, y 30 lands at 10 + (100 - 30) * 2 = 150.
    return Vec2(t.offsetX + p.x * t.scaleX, t.offsetY + (t.pointSize.height - p.y) * t.scaleY);
}

void Renderer::clear(const Color4B& color) {
    flush();
    if (!_renderer) return;
    if (recordingDefault()) {
        FrameRecord::Command command;
        command.kind = FrameRecord::Kind::CLEAR;
        command.color = color;
        _frame->commands.push_back(command);
    } else {
        sendClear(color);
        touchTarget();
    }
    // Clearing lifts the clip, both when sent now and when replayed, so the scissor has to follow
    // it again.
    applyScissor();
}

// To be called after drawing or clearing straight to SDL, so that the change is noticed by whoever
// relies on the target's old contents.
void Renderer::touchTarget() {
    if (Texture2D* target = current().texture) target->touch();
    else _frameInvalid = true;   // the default target no longer shows the recorded frame
}

// Clears the whole target regardless of the scissor, and leaves the clip off; callers put it back.
void Renderer::sendClear(const Color4B& color) {
    SDL_RenderSetClipRect(_renderer, nullptr);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_renderer, color.r, color.g, color.b, color.a);
    SDL_RenderClear(_renderer);
}

void Renderer::drawTriangles(Texture2D* texture, const Vertex* vertices, size_t count, BlendMode blend) {
    if (count < 3) return;
    // Vertices beyond the last full triangle are not used: 7 vertices give the 6 indices 0 to 5.
    std::vector<int> indices(count - count % 3);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = int(i);
    drawTriangles(texture, vertices, count, indices.data(), indices.size(), blend);
}

// Checks the whole draw before it touches the batch, so a refused one leaves no trace. Accepted
// vertices are converted to pixels at once with the mapping of the current target.
void Renderer::drawTriangles(Texture2D* texture, const Vertex* vertices, size_t vertexCount, const int* indices,
                             size_t indexCount, BlendMode blend) {
    if (!_renderer || !vertices || !indices || vertexCount == 0 || indexCount < 3) return;
    const Scissor& scissor = current().scissor;
    if (scissor.enabled && (scissor.rect.size.width <= 0.0f || scissor.rect.size.height <= 0.0f)) return;
    for (size_t i = 0; i < indexCount; ++i) {
        // One index out of range drops the whole draw, since SDL would read past the vertices.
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
    // A batch has one texture and one blend mode, so a change of either sends what is waiting.
    // This also keeps the drawing order.
    if (!batch.indices.empty() && (batch.sdlTexture != sdlTexture || batch.blend != blend)) flush();
    batch.texture = texture;
    batch.sdlTexture = sdlTexture;
    batch.blend = blend;
    const bool flipV = texture && texture->isOriginBottomLeft();
    // Taken after a possible flush. With 4 vertices already waiting, the new indices 0, 1, 2
    // become 4, 5, 6.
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

// Moves the waiting batch to the record or to SDL and leaves it empty in either case. With nothing
// waiting it costs little, so callers need not check first.
void Renderer::flush() {
    Batch& batch = *_batch;
    if (_renderer && !batch.indices.empty()) {
        if (recordingDefault()) {
            FrameRecord& frame = *_frame;
            FrameRecord::Command command;
            command.kind = FrameRecord::Kind::GEOMETRY;
            command.texture = batch.texture;
            if (command.texture) {
                // Keeps the texture alive until the record is cleared. It also keeps its address
                // from being reused by a new texture, which a comparison by pointer would take for
                // the old one.
                command.texture->retain();
                command.revision = command.texture->getRevision();
                command.antiAlias = command.texture->isAntiAlias();
            }
            command.blend = batch.blend;
            // The starts are read before the insertions below, while the sizes still mark the end
            // of the earlier draws.
            command.firstVertex = frame.vertices.size();
            command.vertexCount = batch.vertices.size();
            command.firstIndex = frame.indices.size();
            command.indexCount = batch.indices.size();
            frame.vertices.insert(frame.vertices.end(), batch.vertices.begin(), batch.vertices.end());
            frame.indices.insert(frame.indices.end(), batch.indices.begin(), batch.indices.end());
            frame.commands.push_back(command);
        } else {
            sendGeometry(batch.texture, batch.sdlTexture, batch.blend, batch.vertices.data(), int(batch.vertices.size()),
                         batch.indices.data(), int(batch.indices.size()));
            touchTarget();
        }
    }
    batch.vertices.clear();
    batch.indices.clear();
    batch.texture = nullptr;
    batch.sdlTexture = nullptr;
}

// Hands one draw to SDL under the clip and target set there. A failure is logged and the frame
// goes on without the draw.
void Renderer::sendGeometry(Texture2D* texture, SDL_Texture* sdlTexture, BlendMode blend, const void* vertices,
                            int vertexCount, const int* indices, int indexCount) {
    // SDL takes the blend mode from the texture for textured triangles and from the renderer for
    // plain ones.
    auto setMode = [&](SDL_BlendMode mode) {
        return sdlTexture ? SDL_SetTextureBlendMode(sdlTexture, mode) : SDL_SetRenderDrawBlendMode(_renderer, mode);
    };
    if (setMode(toSDL(blend)) != 0 && blend == BlendMode::HIGHLIGHT) {
        // GPU back ends without the multiply mode: dst * src + dst composed directly.
        setMode(SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_DST_COLOR, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD,
                                           SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD));
    }
    if (sdlTexture) setScaleMode(sdlTexture, texture->isAntiAlias() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (SDL_RenderGeometry(_renderer, sdlTexture, static_cast<const SDL_Vertex*>(vertices), vertexCount, indices,
                           indexCount) != 0) {
        log("Renderer: drawing failed: %s", SDL_GetError());
    }
}

// SDL's OpenGL back end binds the texture at once to change its filter, outside the queue of batched
// draws, whose record of the bound texture then goes stale: a later batch of the texture it remembers
// would sample the one just bound. So the filter is set only when it changes, after the queue has run,
// right before a draw of this very texture, which leaves the binding and the record alike.
void Renderer::setScaleMode(SDL_Texture* sdlTexture, int mode) {
    SDL_ScaleMode current = SDL_ScaleModeNearest;
    if (SDL_GetTextureScaleMode(sdlTexture, &current) == 0 && current == SDL_ScaleMode(mode)) return;
    SDL_RenderFlush(_renderer);
    SDL_SetTextureScaleMode(sdlTexture, SDL_ScaleMode(mode));
}

bool Renderer::isScissorEnabled() const { return current().scissor.enabled; }

Rect Renderer::getScissorRect() const { return current().scissor.rect; }

// The flush comes before the change, so triangles already waiting are drawn under the old clip.
void Renderer::setScissor(bool enabled, const Rect& rectInPoints) {
    flush();
    current().scissor.enabled = enabled;
    current().scissor.rect = rectInPoints;
    applyScissor();
}

// Narrows the clip to the part of the rectangle inside the one in force and remembers the old
// state for popClip(). Each target has its own stack, so pushes and pops have to be paired on the
// same target.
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
    // Rectangles that do not meet give an empty one instead of a negative size: x 0 to 10 within
    // 20 to 30 gives left 20 and right 10, which is raised to 20. drawTriangles() then drops draws
    // under this clip.
    right = std::max(right, left);
    top = std::max(top, bottom);
    return Rect(left, bottom, right - left, top - bottom);
}

void Renderer::popClip() {
    Target& t = current();
    // A pop without a matching push does nothing.
    if (t.clipStack.empty()) return;
    Scissor saved = t.clipStack.back();
    t.clipStack.pop_back();
    setScissor(saved.enabled, saved.rect);
}

// Brings the current target's scissor into effect, either as a command in the record or directly
// in SDL.
void Renderer::applyScissor() {
    if (!_renderer) return;
    const Scissor& scissor = current().scissor;
    if (!scissor.enabled) {
        if (recordingDefault()) {
            FrameRecord::Command command;
            command.kind = FrameRecord::Kind::NO_CLIP;
            _frame->commands.push_back(command);
        } else {
            SDL_RenderSetClipRect(_renderer, nullptr);
        }
        return;
    }
    // As y is turned over, the top edge in points is the smaller pixel row. With a height of 100
    // and a scale of 2, a scissor from y 20 to 60 covers rows 80 to 160. The min and max below
    // order the corners whatever the sign of the scales.
    Vec2 a = pointToPixel(Vec2(scissor.rect.getMinX(), scissor.rect.getMaxY()));
    Vec2 b = pointToPixel(Vec2(scissor.rect.getMaxX(), scissor.rect.getMinY()));
    int x0 = int(std::lround(std::min(a.x, b.x))), x1 = int(std::lround(std::max(a.x, b.x)));
    int y0 = int(std::lround(std::min(a.y, b.y))), y1 = int(std::lround(std::max(a.y, b.y)));
    SDL_Rect clip{x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1)};
    // Edges that round to the same pixel, such as 10.1 and 10.4, leave nothing to show, and the
    // clip is put off the target.
    if (x1 <= x0 || y1 <= y0) clip = SDL_Rect{-2, -2, 1, 1};   // nothing visible; drawTriangles also drops
    if (recordingDefault()) {
        FrameRecord::Command command;
        command.kind = FrameRecord::Kind::CLIP;
        command.clip = clip;
        _frame->commands.push_back(command);
        return;
    }
    SDL_RenderSetClipRect(_renderer, &clip);
}

void Renderer::applyTarget() {
    if (!_renderer) return;
    Texture2D* texture = current().texture;
    // Back on the default target while a frame is recorded, its clip goes into the record.
    SDL_SetRenderTarget(_renderer, texture ? texture->getSDLTexture(_renderer) : nullptr);
    // Has to follow the switch, as each target carries its own scissor.
    applyScissor();
}

// Sends later draws into a texture until popTarget(). On false nothing was pushed, so the caller
// must not pop.
bool Renderer::pushTarget(Texture2D* target) {
    if (!_renderer || !target || !target->isRenderTarget() || !target->getSDLTexture(_renderer)) return false;
    // Done before the new entry is added, since flush() sends the batch to whichever target is
    // current.
    flush();
    target->retain();
    Target t;
    t.texture = target;
    t.pointSize = target->getContentSize();
    // Points to pixels of the texture: 200 pixels for 100 points give 2. A size of zero takes 1
    // and avoids the division.
    t.scaleX = t.pointSize.width > 0.0f ? target->getPixelsWide() / t.pointSize.width : 1.0f;
    t.scaleY = t.pointSize.height > 0.0f ? target->getPixelsHigh() / t.pointSize.height : 1.0f;
    _targets.push_back(t);
    applyTarget();
    return true;
}

void Renderer::popTarget() {
    if (_targets.size() <= 1) return;
    // The last triangles still belong to the texture, so they go out while it is the current
    // target.
    flush();
    Texture2D* texture = _targets.back().texture;
    _targets.pop_back();
    applyTarget();
    // Released after SDL has left it, as this may be the last reference.
    texture->release();
}

// Copies the current target into `rgba`, four bytes per pixel with no padding between rows. On the
// default target the frame must really have been drawn, so recording ends first; a texture target
// gets its draws directly and needs no such step.
bool Renderer::readPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!_renderer) return false;
    flush();
    if (_targets.size() == 1) {
        stopRecording();
        // A window's back buffer holds nothing certain after a present: a skipped frame is drawn for reading.
        if (!_lastFrameDrawn && !_surface) {
            replay(*_shownFrame);
            _presentX = _presentY = 0, _presentW = _outputWidth, _presentH = _outputHeight;
            // Pixels were drawn anew, so the next present() shows them instead of passing the
            // frame over.
            _lastFrameDrawn = true;
        }
    }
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
    // Applied before the result is checked, so a failed read gets the clip back too.
    applyScissor();
    if (rc != 0) {
        log("Renderer: reading pixels failed: %s", SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace engine
