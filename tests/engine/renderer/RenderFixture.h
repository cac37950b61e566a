// RenderFixture: a headless director drawing into a software capture, with a running scene, and
// textures made from colour blocks for probing where pixels land.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/2d/Scene.h"
#include "engine/base/Color4B.h"
#include "engine/base/Director.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/SceneCapture.h"
#include "engine/textures/Texture2D.h"

class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override { engine::HeadlessDirector::setUp(); }
    void TearDown() override {
        capture.reset();
        engine::HeadlessDirector::reset();
    }

    // A capture of `scale` pixels per design point (800 x 431 design) and a running scene.
    void start(float scale = 1.0f) {
        capture = std::make_unique<engine::SceneCapture>(int(800 * scale), int(431 * scale));
        ASSERT_TRUE(capture->isValid());
        scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
    }

    void frame() {
        engine::HeadlessDirector::stepFrames(1);
        ASSERT_TRUE(capture->grab());
    }

    // A texture of w x h pixels whose quadrants are top-left, top-right, bottom-left, bottom-right.
    static engine::Texture2D* quadrantTexture(int w, int h, engine::Color4B tl, engine::Color4B tr,
                                              engine::Color4B bl, engine::Color4B br) {
        std::vector<uint8_t> pixels;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                engine::Color4B c = y < h / 2 ? (x < w / 2 ? tl : tr) : (x < w / 2 ? bl : br);
                pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
            }
        }
        auto* texture = new engine::Texture2D();
        texture->initWithData(pixels.data(), pixels.size(), engine::Texture2D::PixelFormat::RGBA8888, w, h,
                              engine::Size(float(w), float(h)));
        texture->autorelease();
        return texture;
    }

    static engine::Texture2D* solidTexture(int w, int h, engine::Color4B c) { return quadrantTexture(w, h, c, c, c, c); }

    std::unique_ptr<engine::SceneCapture> capture;
    engine::Scene* scene = nullptr;
};

#define EXPECT_PIXEL_NEAR(actual, expected, tolerance)                                                       \
    do {                                                                                                      \
        engine::Color4B a_ = (actual), e_ = (expected);                                                      \
        EXPECT_TRUE(engine::SceneCapture::near(a_, e_, tolerance))                                           \
            << "got (" << int(a_.r) << "," << int(a_.g) << "," << int(a_.b) << "," << int(a_.a) << ") want (" \
            << int(e_.r) << "," << int(e_.g) << "," << int(e_.b) << "," << int(e_.a) << ")";                  \
    } while (0)
