// Renderer: draws the scene graph through an SDL_Renderer while nodes are visited, in tree order.
// Nodes submit triangle lists (textured or coloured) in world design points (y up); the renderer maps
// them to pixels of the current target and batches consecutive triangles that share texture and blend
// mode into one SDL_RenderGeometry call. It also keeps the scissor state in points (converted to the
// current target's pixels when applied), a clip stack on top of it, and a stack of render targets.
//
// Two back ends, one code path:
//  - window: `Renderer(sdlRenderer)` around an SDL_Renderer the window owns (not destroyed here);
//    the window sets the show-all mapping with setViewport() after every resize;
//  - software: `Renderer::createSoftware(w, h)` draws into an SDL_Surface of its own (tests, captures).
//
// A frame of renderScene is first recorded (what it clears, clips and draws on the default target) and
// sent to SDL only when it differs from the frame shown last, or after invalidateFrame() (a window that
// was uncovered or resized); a frame like the last one is neither drawn nor presented, so a screen where
// nothing moves costs a traversal, not a redraw. Textures are compared by their revision.
//
// Director integration: installAsDirectorRenderHook() makes this renderer current and sets the
// director's render hook (clear, visit the running scene with this renderer, flush) and present hook
// (SDL_RenderPresent on a window). A GLView may instead call renderScene() from its own hooks; either
// way the renderer must be current (makeCurrent) while a scene is drawn, because render textures and
// captures draw through Renderer::getCurrent(). The destructor uninstalls what it installed.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/Color4B.h"
#include "engine/base/Rect.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Rect;

namespace engine {

class RegionPresenter;
class Scene;
class Texture2D;

enum class BlendMode {
    NORMAL,      // straight alpha: src*a + dst*(1-a)
    ADDITIVE,    // src*a + dst
    HIGHLIGHT,   // dst*(1+src), whatever the alpha (SDL multiply mode with source alpha 0)
    NONE,        // overwrite
};

class Renderer {
public:
    // One vertex: a world position in design points, a straight-alpha colour that modulates the
    // texel (or is the colour of untextured triangles), and texture coordinates 0..1 from the
    // texture's top-left corner as stored.
    struct Vertex {
        Vec2 position;
        Color4B color;
        Vec2 texCoord;
    };

    explicit Renderer(SDL_Renderer* renderer);   // window back end; the SDL renderer stays the caller's
    static std::unique_ptr<Renderer> createSoftware(int pixelWidth, int pixelHeight);   // null on failure
    ~Renderer();

    static Renderer* getCurrent();                // null when nothing draws (headless traversal)
    void makeCurrent();
    void installAsDirectorRenderHook();
    void renderScene(Scene* scene);               // clear, visit with this renderer, flush
    void present();                               // window: shows the frame; software: flushes only
    // Whether the last renderScene drew (false: it matched the frame shown before and was skipped).
    bool lastFrameDrawn() const { return _lastFrameDrawn; }
    void invalidateFrame() { _frameInvalid = true; }   // the next frame is drawn whatever it shows
    // A window whose back buffer keeps its pixels and can show a part of them (null: none, every frame
    // drawn is drawn whole and presented whole). With one, a frame that changed in less than half of
    // the output draws again only where its draws changed, and present() sends only that part; when the
    // presenter fails, the renderer drops it and goes back to whole frames. Not owned.
    void setRegionPresenter(RegionPresenter* presenter);

    // Mapping of the default target: design points -> output pixels. Show-all: scaleX == scaleY and the
    // offset is the letterbox margin in pixels from the top-left corner of the output.
    void setViewport(const Size& designSize, float scaleX, float scaleY, float offsetX, float offsetY);
    const Size& getDesignSize() const { return _designSize; }
    int getOutputWidth() const { return _outputWidth; }      // pixels of the default target
    int getOutputHeight() const { return _outputHeight; }
    float getPixelScale() const;                  // pixels per world point on the current target
    Vec2 pointToPixel(const Vec2& worldPoint) const;   // current target, pixels from the top-left

    void clear(const Color4B& color = Color4B(0, 0, 0, 255));   // the whole current target, ignoring the scissor
    // `count` vertices, three per triangle; `texture` null draws coloured triangles.
    void drawTriangles(Texture2D* texture, const Vertex* vertices, size_t count, BlendMode blend);
    void drawTriangles(Texture2D* texture, const Vertex* vertices, size_t vertexCount, const int* indices,
                       size_t indexCount, BlendMode blend);
    void flush();                                 // sends the pending batch to SDL

    // Scissor state in world points of the current target (GLView forwards its state here).
    bool isScissorEnabled() const;
    Rect getScissorRect() const;
    void setScissor(bool enabled, const Rect& rectInPoints);
    // Clip stack: pushClip intersects `worldRect` with the active scissor (or starts one); popClip
    // restores the state before the matching push.
    void pushClip(const Rect& worldRect);
    void popClip();
    // `rect` cut by `outer` when the outer clip is on, with sizes never negative.
    static Rect intersectClip(const Rect& rect, bool outerEnabled, const Rect& outer);

    // Render targets: textures made with Texture2D::initAsRenderTarget. The first target pushed on a
    // texture maps its content size (points, y up) onto its pixels; each target keeps its own scissor.
    bool pushTarget(Texture2D* target);
    void popTarget();
    // The current target's pixels as RGBA8888 bytes, top row first (flushes first).
    bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height);

    SDL_Renderer* getSDLRenderer() const { return _renderer; }
    SDL_Surface* getSurface() const { return _surface; }     // software back end only

private:
    struct Scissor {
        bool enabled = false;
        Rect rect;
    };
    struct Target {
        Texture2D* texture = nullptr;             // retained; null = the default target
        Size pointSize;
        float scaleX = 1.0f, scaleY = 1.0f, offsetX = 0.0f, offsetY = 0.0f;
        Scissor scissor;
        std::vector<Scissor> clipStack;
    };
    struct Batch;
    struct FrameRecord;

    Renderer(SDL_Renderer* renderer, SDL_Surface* surface);
    void applyScissor();
    void applyTarget();
    bool recordingDefault() const { return _recording && _targets.size() == 1; }
    void sendGeometry(Texture2D* texture, SDL_Texture* sdlTexture, BlendMode blend, const void* vertices,
                      int vertexCount, const int* indices, int indexCount);
    void sendClear(const Color4B& color);
    void setScaleMode(SDL_Texture* sdlTexture, int mode);   // an SDL_ScaleMode
    void replay(const FrameRecord& frame, const SDL_Rect* within = nullptr);   // within: only those pixels
    void stopRecording();   // sends what the frame recorded so far and draws the rest at once
    void touchTarget();     // the current target was drawn into directly
    Target& current() { return _targets.back(); }
    const Target& current() const { return _targets.back(); }

    SDL_Renderer* _renderer = nullptr;
    SDL_Surface* _surface = nullptr;              // owned with _renderer by the software back end
    bool _ownsRenderer = false;
    Size _designSize{800.0f, 431.0f};
    int _outputWidth = 0;
    int _outputHeight = 0;
    std::vector<Target> _targets;
    std::unique_ptr<Batch> _batch;
    std::unique_ptr<FrameRecord> _frame;        // the frame being recorded
    std::unique_ptr<FrameRecord> _shownFrame;   // the frame last sent to SDL
    bool _recording = false;
    bool _frameInvalid = true;
    bool _lastFrameDrawn = true;
    RegionPresenter* _regionPresenter = nullptr;   // the default target keeps its pixels when set
    int _presentX = 0, _presentY = 0, _presentW = 0, _presentH = 0;   // the pixels the last frame drew
};

}  // namespace engine
