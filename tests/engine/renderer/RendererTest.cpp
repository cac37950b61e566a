#include "engine/renderer/Renderer.h"

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "RenderFixture.h"
#include "engine/2d/ClippingLayer.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "engine/renderer/RegionPresenter.h"

using engine::BlendMode;
using engine::Color4B;
using engine::Rect;
using engine::Renderer;
using engine::Vec2;

namespace {

const Color4B BLACK(0, 0, 0, 255), RED(255, 0, 0, 255);

Color4B read(Renderer& renderer, int x, int y) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!renderer.readPixels(rgba, w, h) || x < 0 || y < 0 || x >= w || y >= h) return Color4B();
    const uint8_t* p = rgba.data() + (size_t(y) * w + x) * 4;
    return Color4B(p[0], p[1], p[2], p[3]);
}

void fillRect(Renderer& renderer, const Rect& r, Color4B color, BlendMode blend = BlendMode::NORMAL) {
    const Renderer::Vertex quad[6] = {{r.origin, color, {}},
                                      {Vec2(r.getMaxX(), r.getMinY()), color, {}},
                                      {Vec2(r.getMinX(), r.getMaxY()), color, {}},
                                      {Vec2(r.getMinX(), r.getMaxY()), color, {}},
                                      {Vec2(r.getMaxX(), r.getMinY()), color, {}},
                                      {Vec2(r.getMaxX(), r.getMaxY()), color, {}}};
    renderer.drawTriangles(nullptr, quad, 6, blend);
}

}  // namespace

class RendererTest : public RenderFixture {};

TEST_F(RendererTest, ShowAllMappingLetterboxesTheDesignArea) {
    auto renderer = Renderer::createSoftware(1000, 862);
    ASSERT_NE(renderer, nullptr);
    renderer->setViewport(engine::Size(800, 431), 1.0f, 2.0f, 100.0f, 0.0f);   // any mapping the view sets
    EXPECT_EQ(renderer->pointToPixel(Vec2(0, 0)), Vec2(100, 862));
    EXPECT_EQ(renderer->pointToPixel(Vec2(800, 431)), Vec2(900, 0));
    renderer->clear();
    fillRect(*renderer, Rect(0, 0, 800, 431), RED);
    EXPECT_PIXEL_NEAR(read(*renderer, 99, 400), BLACK, 0);
    EXPECT_PIXEL_NEAR(read(*renderer, 100, 400), RED, 0);
    EXPECT_PIXEL_NEAR(read(*renderer, 899, 861), RED, 0);
    EXPECT_PIXEL_NEAR(read(*renderer, 900, 400), BLACK, 0);
    EXPECT_EQ(Renderer::createSoftware(0, 10), nullptr);
}

TEST_F(RendererTest, ClipStackIntersectsAndRestores) {
    auto renderer = Renderer::createSoftware(800, 431);
    renderer->clear();
    EXPECT_FALSE(renderer->isScissorEnabled());
    renderer->pushClip(Rect(100, 100, 200, 200));
    renderer->pushClip(Rect(250, 0, 200, 150));
    EXPECT_EQ(renderer->getScissorRect(), Rect(250, 100, 50, 50));
    fillRect(*renderer, Rect(0, 0, 800, 431), RED);
    renderer->popClip();
    EXPECT_EQ(renderer->getScissorRect(), Rect(100, 100, 200, 200));
    renderer->popClip();
    EXPECT_FALSE(renderer->isScissorEnabled());
    renderer->popClip();   // unbalanced pops are ignored
    EXPECT_PIXEL_NEAR(read(*renderer, 260, 431 - 110), RED, 0);
    EXPECT_PIXEL_NEAR(read(*renderer, 240, 431 - 110), BLACK, 0);
    EXPECT_PIXEL_NEAR(read(*renderer, 260, 431 - 160), BLACK, 0);
}

TEST_F(RendererTest, TargetsStackAndKeepTheirOwnMapping) {
    auto renderer = Renderer::createSoftware(800, 431);
    renderer->makeCurrent();
    renderer->clear();
    auto* target = new engine::Texture2D();
    ASSERT_TRUE(target->initAsRenderTarget(renderer->getSDLRenderer(), 64, 32, engine::Size(32, 16)));
    renderer->pushClip(Rect(0, 0, 10, 10));
    ASSERT_TRUE(renderer->pushTarget(target));
    EXPECT_FLOAT_EQ(renderer->getPixelScale(), 2.0f);
    EXPECT_FALSE(renderer->isScissorEnabled());                  // each target has its own scissor
    EXPECT_EQ(renderer->pointToPixel(Vec2(0, 16)), Vec2(0, 0));
    fillRect(*renderer, Rect(0, 0, 16, 16), RED);
    EXPECT_PIXEL_NEAR(read(*renderer, 31, 31), RED, 0);
    EXPECT_PIXEL_NEAR(read(*renderer, 32, 31), Color4B(0, 0, 0, 0), 0);
    renderer->popTarget();
    EXPECT_TRUE(renderer->isScissorEnabled());
    EXPECT_FLOAT_EQ(renderer->getPixelScale(), 1.0f);
    EXPECT_PIXEL_NEAR(read(*renderer, 5, 425), BLACK, 0);        // nothing reached the screen
    renderer->popClip();
    auto* plain = solidTexture(2, 2, RED);
    EXPECT_FALSE(renderer->pushTarget(plain));                   // only render-target textures
    target->release();
}

TEST_F(RendererTest, BlendModesAndRejectedInput) {
    auto renderer = Renderer::createSoftware(100, 100);
    renderer->setViewport(engine::Size(100, 100), 1, 1, 0, 0);
    renderer->clear(Color4B(100, 0, 0, 255));
    fillRect(*renderer, Rect(0, 0, 50, 100), Color4B(100, 50, 0, 255), BlendMode::ADDITIVE);
    fillRect(*renderer, Rect(50, 0, 50, 100), Color4B(0, 0, 200, 128), BlendMode::NORMAL);
    EXPECT_PIXEL_NEAR(read(*renderer, 10, 10), Color4B(200, 50, 0, 255), 1);
    EXPECT_PIXEL_NEAR(read(*renderer, 90, 10), Color4B(50, 0, 100, 255), 2);
    const Renderer::Vertex v[3] = {{Vec2(0, 0), RED, {}}, {Vec2(100, 0), RED, {}}, {Vec2(0, 100), RED, {}}};
    const int outOfRange[3] = {0, 1, 3};
    renderer->drawTriangles(nullptr, v, 3, outOfRange, 3, BlendMode::NONE);
    EXPECT_PIXEL_NEAR(read(*renderer, 1, 98), Color4B(200, 50, 0, 255), 1);
}

TEST_F(RendererTest, DirectorDrawsWithTheCurrentRendererOnly) {
    start();
    scene->addChild(engine::LayerColor::create(RED, 10, 10));
    frame();
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(5, 5)), RED, 0);
    capture.reset();                                              // the director falls back to plain traversal
    EXPECT_EQ(Renderer::getCurrent(), nullptr);
    engine::HeadlessDirector::stepFrames(2);
}

TEST_F(RendererTest, AFrameLikeTheLastIsNotDrawnAgain) {
    start();
    engine::LayerColor* layer = engine::LayerColor::create(RED, 10, 10);
    scene->addChild(layer);
    auto* sprite = engine::Sprite::createWithTexture(solidTexture(4, 4, BLACK));
    sprite->setPosition(Vec2(100, 100));
    scene->addChild(sprite);
    Renderer* renderer = capture->getRenderer();
    frame();
    EXPECT_TRUE(renderer->lastFrameDrawn());
    frame();
    EXPECT_FALSE(renderer->lastFrameDrawn());   // nothing moved
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(5, 5)), RED, 0);   // the surface still shows it

    struct Change {
        const char* what;
        std::function<void()> make;
        bool whole = false;   // a draw comes or goes: the frame is drawn whole
    };
    const Color4B GREEN(0, 255, 0, 255);
    for (const Change& change : {
             Change{"a node moved", [&] { layer->setPosition(Vec2(20, 0)); }},
             Change{"a colour changed", [&] { layer->setColor(engine::Color3B(0, 0, 255)); }},
             Change{"a texture changed its picture",
                    [&] {
                        std::vector<uint8_t> green(4 * 4 * 4);
                        for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
                        sprite->getTexture()->initWithData(green.data(), green.size(),
                                                           engine::Texture2D::PixelFormat::RGBA8888, 4, 4,
                                                           engine::Size(4, 4));
                    }},
             Change{"the window asked for it", [&] { renderer->invalidateFrame(); }},
         }) {
        SCOPED_TRACE(change.what);
        change.make();
        frame();
        EXPECT_TRUE(renderer->lastFrameDrawn());
        frame();
        EXPECT_FALSE(renderer->lastFrameDrawn());
    }
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(25, 5)), Color4B(0, 0, 255, 255), 0);
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(100, 100)), GREEN, 0);
}

// A window that keeps its back buffer's pixels and shows the rectangles it is given, as a GLX window does
// with its copy of a part of the back buffer.
struct RecordingPresenter : engine::RegionPresenter {
    bool presentRegion(int x, int y, int width, int height) override {
        shown.push_back(SDL_Rect{x, y, width, height});
        return accepts;
    }
    std::vector<SDL_Rect> shown;
    bool accepts = true;
};

// The fixture's textures, for the scene below.
struct Textures : RenderFixture {
    using RenderFixture::quadrantTexture;
    using RenderFixture::solidTexture;
};

// The scene of the frames drawn in part: a backdrop, a picture, a clipped layer with a sprite that moves in
// it and a small sprite apart (scaled two pixels a point, so that the edges of a drawn part fall inside the
// textures and the clipped layer).
struct PartScene {
    explicit PartScene(engine::Scene* scene) {
        scene->addChild(engine::LayerColor::create(Color4B(40, 60, 80, 255)));
        auto* backdrop = engine::Sprite::createWithTexture(Textures::quadrantTexture(
            64, 64, Color4B(255, 0, 0, 255), Color4B(0, 0, 0, 255), Color4B(0, 0, 255, 255), Color4B(255, 255, 255, 128)));
        backdrop->setScale(5.0f);
        backdrop->setPosition(Vec2(400, 215));
        scene->addChild(backdrop);
        auto* clipped = new engine::ClippingLayer();
        clipped->init();
        clipped->autorelease();
        clipped->setContentSize(engine::Size(200, 120));
        clipped->setPosition(Vec2(300, 150));
        scene->addChild(clipped);
        mover = engine::Sprite::createWithTexture(Textures::quadrantTexture(
            8, 8, Color4B(255, 0, 0, 255), Color4B(0, 255, 0, 255), Color4B(0, 0, 0, 255), Color4B(255, 0, 0, 255)));
        mover->setScale(3.0f);
        mover->setPosition(Vec2(10, 10));   // in the clipped layer
        clipped->addChild(mover);
        fader = engine::Sprite::createWithTexture(Textures::solidTexture(6, 6, Color4B(250, 200, 0, 255)));
        fader->setPosition(Vec2(700, 50));
        scene->addChild(fader);
    }
    struct Change {
        const char* what;
        std::function<void()> make;
        bool whole = false;   // a draw comes or goes: the frame is drawn whole
    };
    std::vector<Change> changes() {
        return {
            {"a sprite faded", [this] { fader->setOpacity(90); }},
            {"a sprite moved inside a clipped layer, partly out of it", [this] { mover->setPosition(Vec2(-5, 115)); }},
            {"a sprite turned", [this] { mover->setRotation(30.0f); }},
            {"a sprite went", [this] { fader->setVisible(false); }, true},
            {"two sprites far apart changed", [this] {
                 fader->setVisible(true);
                 mover->setPosition(Vec2(20, 20));
             }, true},
        };
    }
    engine::Sprite* mover = nullptr;
    engine::Sprite* fader = nullptr;
};

// The part scene on a capture of two pixels a point, shown in a window that keeps its pixels, with its first
// frame drawn (the director presents every frame drawn).
class RendererInPartTest : public RenderFixture {
protected:
    void startParts() {
        start(2.0f);
        parts = std::make_unique<PartScene>(scene);
        renderer = capture->getRenderer();
        renderer->setRegionPresenter(&window);
        frame();
    }
    std::unique_ptr<PartScene> parts;
    Renderer* renderer = nullptr;
    RecordingPresenter window;
};

// With a window that keeps its pixels a changed frame draws and shows only where its draws changed; what it
// shows must be just what the whole frame drawn afresh shows, whatever changed.
TEST_F(RendererInPartTest, AFrameDrawnInPartShowsWhatTheWholeFrameShows) {
    startParts();
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].w * window.shown[0].h, 1600 * 862) << "the first frame is shown whole";

    for (const PartScene::Change& change : parts->changes()) {
        SCOPED_TRACE(change.what);
        window.shown.clear();
        change.make();
        frame();
        ASSERT_TRUE(renderer->lastFrameDrawn());
        ASSERT_EQ(window.shown.size(), 1u);
        const int area = window.shown[0].w * window.shown[0].h;
        if (change.whole) {
            EXPECT_EQ(area, 1600 * 862);
        } else {
            EXPECT_GT(area, 0);
            EXPECT_LT(area, 1600 * 862 / 10) << "only the changed part is shown";
        }
        const std::vector<uint8_t> inPart = capture->getPixels();
        renderer->invalidateFrame();
        frame();
        // SDL's software rasteriser samples a picture cut by a clip a little differently from one drawn
        // whole (OpenGL draws a part exactly: WindowRendererTest below).
        EXPECT_LE(engine::SceneCapture::maxDifference(inPart, capture->getPixels()), 2);
    }
}

// A window that cannot show a part any more gets whole frames again.
TEST_F(RendererInPartTest, AWindowThatCannotShowAPartGetsWholeFrames) {
    startParts();
    parts->fader->setOpacity(90);
    window.accepts = false;
    frame();   // refused: the renderer stops using the presenter
    parts->fader->setOpacity(200);
    frame();
    EXPECT_EQ(window.shown.size(), 2u) << "a refused presenter is asked no more";
    const std::vector<uint8_t> drawn = capture->getPixels();
    renderer->invalidateFrame();
    frame();
    EXPECT_EQ(engine::SceneCapture::maxDifference(drawn, capture->getPixels()), 0);
}

TEST_F(RendererTest, DrawingOutsideAFrameMakesTheNextFrameDrawAgain) {
    start();
    scene->addChild(engine::LayerColor::create(RED, 10, 10));
    frame();
    Renderer* renderer = capture->getRenderer();
    fillRect(*renderer, Rect(0, 0, 10, 10), BLACK, BlendMode::NONE);
    frame();
    EXPECT_TRUE(renderer->lastFrameDrawn());
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(5, 5)), RED, 0);
}

// A frame that starts with the texture the previous frame ended with, after other textures, on a window
// renderer of SDL's offscreen video driver (OpenGL through EGL). Runs in a child process, so that what the
// GL libraries keep for the life of a process stays out of the test process. Returns 0 when both frames
// read back right, 1 without an accelerated renderer, else the failed step.
class WindowRendererTest : public RenderFixture {
protected:
    static int drawFramesStartingWithTheLastTexture();
    static int drawFramesInPart();
    static void runInChild(int (*draw)(), const char* codes);
};

void WindowRendererTest::runInChild(int (*draw)(), const char* codes) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(draw());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the drawing process crashed";
    if (WEXITSTATUS(status) == 1) GTEST_SKIP() << "no accelerated offscreen renderer";
    EXPECT_EQ(WEXITSTATUS(status), 0) << codes;
}

// The frames of the part scene on OpenGL with a presenter: 0 when every frame drawn in part reads back
// just as the same frame drawn whole, 1 without an accelerated renderer, else 10 + the change that
// differed (20 + it when it was not drawn in part).
int WindowRendererTest::drawFramesInPart() {
    if (SDL_VideoInit("offscreen") != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("renderer test", 0, 0, 800, 431, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_Renderer* sdl = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!sdl) return 1;
    Renderer renderer(sdl);
    RecordingPresenter presenter;
    renderer.setRegionPresenter(&presenter);
    engine::Scene* scene = engine::Scene::create();
    PartScene parts(scene);
    renderer.renderScene(scene);
    renderer.present();
    std::vector<PartScene::Change> changes = parts.changes();
    for (size_t i = 0; i < changes.size(); ++i) {
        presenter.shown.clear();
        changes[i].make();
        renderer.renderScene(scene);
        renderer.present();
        if (!changes[i].whole && (presenter.shown.size() != 1 || presenter.shown[0].w * presenter.shown[0].h >= 800 * 431 / 10)) {
            return 20 + int(i);
        }
        std::vector<uint8_t> inPart, whole;
        int w = 0, h = 0;
        if (!renderer.readPixels(inPart, w, h)) return 30;
        renderer.invalidateFrame();
        renderer.renderScene(scene);
        if (!renderer.readPixels(whole, w, h)) return 30;
        if (engine::SceneCapture::maxDifference(inPart, whole) != 0) return 10 + int(i);
        renderer.present();
    }
    return 0;
}

TEST_F(WindowRendererTest, AFrameDrawnInPartReadsBackAsTheWholeFrame) {
    runInChild(drawFramesInPart, "10 + the change that differs, 20 + the change not drawn in part, 30 unreadable");
}

int WindowRendererTest::drawFramesStartingWithTheLastTexture() {
    if (SDL_VideoInit("offscreen") != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("renderer test", 0, 0, 160, 86, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_Renderer* sdl = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!sdl) return 1;
    Renderer renderer(sdl);
    const Color4B BLUE(0, 0, 255, 255);
    engine::Scene* scene = engine::Scene::create();
    auto* red = engine::Sprite::createWithTexture(solidTexture(4, 4, RED));
    auto* blue = engine::Sprite::createWithTexture(solidTexture(4, 4, BLUE));
    red->setScale(50);
    blue->setScale(50);
    red->setPosition(Vec2(200, 200));
    blue->setPosition(Vec2(600, 200));
    scene->addChild(blue, 0);
    scene->addChild(red, 1);   // the first frame ends with red
    renderer.renderScene(scene);
    if (!engine::SceneCapture::near(read(renderer, 40, 46), RED, 0)) return 10;
    renderer.present();
    red->setLocalZOrder(-1);   // the next one starts with it
    renderer.renderScene(scene);
    if (!renderer.lastFrameDrawn()) return 11;
    if (!engine::SceneCapture::near(read(renderer, 40, 46), RED, 0)) return 12;
    if (!engine::SceneCapture::near(read(renderer, 120, 46), BLUE, 0)) return 13;
    return 0;
}

TEST_F(WindowRendererTest, AFrameStartingWithTheTextureTheLastEndedWithDrawsThatTexture) {
    runInChild(drawFramesStartingWithTheLastTexture, "10 first frame wrong, 11 second frame not drawn, 12 the first "
                                                     "sprite drawn with another texture, 13 the second sprite wrong");
}
