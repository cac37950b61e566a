#include "ui/KDSpriteUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/2d/DrawNode.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/events/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/SceneCapture.h"
#include "engine/textures/SpriteFrame.h"
#include "engine/textures/SpriteFrameCache.h"
#include "engine/textures/Texture2D.h"
#include "engine/ui/Scale9Sprite.h"
#include "foundation/Settings.h"
#include "support/TestPaths.h"
#include "ui/KDScaleFactors.h"

using engine::Color3B;
using engine::Color4B;
using engine::Node;
using engine::Rect;
using engine::Size;
using engine::Sprite;
using engine::Vec2;

namespace {

class KDSpriteUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        Settings::destroyInstance();
    }
    void TearDown() override {
        KDScaleFactors::setResourceScaleFactor(2.0f);
        capture.reset();
        Settings::destroyInstance();
        engine::HeadlessDirector::reset();
    }

    // Registers a white frame of w x h pixels under `name` in the sprite-frame cache.
    static void addFrame(const std::string& name, int w, int h) {
        std::vector<uint8_t> pixels(size_t(w) * h * 4, 255);
        auto* texture = new engine::Texture2D();
        texture->initWithData(pixels.data(), pixels.size(), engine::Texture2D::PixelFormat::RGBA8888, w, h,
                              Size(float(w), float(h)));
        texture->autorelease();
        engine::SpriteFrameCache::getInstance()->addSpriteFrame(
            engine::SpriteFrame::createWithTexture(texture, Rect(0, 0, float(w), float(h))), name);
    }

    engine::Scene* runScene() {
        engine::Scene* scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        return scene;
    }

    std::unique_ptr<engine::SceneCapture> capture;
};

}  // namespace

TEST_F(KDSpriteUtilsTest, SpritesComeFromTheSheetElseFromTheCustomFolderOfTheScale) {
    addFrame("sheet.png", 6, 4);
    Sprite* sheet = createSprite("sheet.png");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->getContentSize(), Size(6, 4));

    KDScaleFactors::setResourceScaleFactor(1.0f);
    const Sprite* logo = createSprite("logo-en.png");   // only under "custom/sprites-1x"
    ASSERT_NE(logo, nullptr);
    EXPECT_GT(logo->getContentSize().width, 0.0f);
    EXPECT_EQ(createSprite("no-such-image.png"), nullptr);
    EXPECT_NE(createLogoSprite(), nullptr);
}

TEST_F(KDSpriteUtilsTest, TilesCoverTheSizeWithWholeTiles) {
    struct Case { float scale; int pixels; Size size; int tiles; Size covered; };
    for (const Case& c : {Case{1.0f, 10, Size(25, 10), 3, Size(30, 10)},
                          Case{2.0f, 20, Size(25, 10), 3, Size(30, 10)},   // a 2x tile drawn at half size
                          Case{1.0f, 10, Size(20, 21), 6, Size(20, 30)},
                          Case{1.0f, 10, Size(0, 0), 0, Size(0, 0)}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " size " << c.size.width << "x" << c.size.height);
        KDScaleFactors::setResourceScaleFactor(c.scale);
        addFrame("tile.png", c.pixels, c.pixels);
        Node* tiled = createTiledSprite("tile.png", c.size, Color3B(10, 20, 30));
        ASSERT_NE(tiled, nullptr);
        EXPECT_EQ(tiled->getContentSize(), c.covered);
        ASSERT_EQ(int(tiled->getChildrenCount()), c.tiles);
        if (c.tiles == 0) continue;
        const Node* last = tiled->getChildren().back();
        EXPECT_EQ(last->getAnchorPoint(), Vec2(0, 0));
        EXPECT_EQ(last->getPosition(), Vec2(c.covered.width - 10, c.covered.height - 10));
        EXPECT_FLOAT_EQ(last->getScale(), 1.0f / c.scale);
        EXPECT_EQ(last->getColor(), Color3B(10, 20, 30));
    }
    EXPECT_EQ(createTiledSprite("no-such-image.png", Size(10, 10), Color3B(1, 2, 3)), nullptr);
}

TEST_F(KDSpriteUtilsTest, NineSliceSpritesTakeTheTableInsetsDoubledAtTwoX) {
    addFrame("block2_action.png", 80, 40);
    addFrame("not-in-the-table.png", 80, 40);
    KDScaleFactors::setResourceScaleFactor(1.0f);
    engine::ui::Scale9Sprite* atOne = createScale9Sprite("block2_action.png");
    ASSERT_NE(atOne, nullptr);
    EXPECT_EQ(atOne->getCapInsets(), Rect(34, 9, 26, 16));
    KDScaleFactors::setResourceScaleFactor(2.0f);
    engine::ui::Scale9Sprite* atTwo = createScale9Sprite("block2_action.png");
    ASSERT_NE(atTwo, nullptr);
    EXPECT_EQ(atTwo->getCapInsets(), Rect(68, 18, 52, 32));
    EXPECT_EQ(createScale9Sprite("not-in-the-table.png"), nullptr);   // even though the frame exists
}

TEST_F(KDSpriteUtilsTest, ShapesAreBlackOutlinesCentredOnTheOrigin) {
    capture = std::make_unique<engine::SceneCapture>(800, 431);
    ASSERT_TRUE(capture->isValid());
    engine::Scene* scene = runScene();
    scene->addChild(engine::LayerColor::create(Color4B(255, 255, 255, 255), 800, 431));
    engine::DrawNode* shape = engine::DrawNode::create();
    shape->setPosition(400, 200);
    scene->addChild(shape);

    // Whether some pixel within 2 points of (x, y) (relative to the shape's origin) is dark.
    auto darkNear = [&](float x, float y) {
        for (float dy = -2; dy <= 2; dy += 1) {
            for (float dx = -2; dx <= 2; dx += 1) {
                if (capture->pixelAtPoint(Vec2(400 + x + dx, 200 + y + dy)).r < 100) return true;
            }
        }
        return false;
    };
    struct Case { int kind; std::vector<Vec2> dark; std::vector<Vec2> light; };
    for (const Case& c : {Case{0, {{-50, 0}, {50, 0}, {0, 30}, {0, -30}}, {{0, 0}, {-40, 20}}},
                          Case{1, {{30, 0}, {-30, 0}, {0, 30}, {0, -30}}, {{0, 0}, {45, 25}}},
                          Case{2, {{0, 29}, {0, -30}, {-25, 0}}, {{0, 0}, {-45, 25}}},
                          Case{3, {{0, -29}, {0, 30}, {25, 0}}, {{0, 0}, {-45, -25}}},
                          Case{4, {{49, 0}, {-50, 0}}, {{0, 0}, {40, 25}}},
                          Case{5, {{-49, 0}, {50, 0}}, {{0, 0}, {-40, 25}}},
                          Case{6, {}, {{-50, 0}, {0, 0}, {30, 0}}}}) {
        SCOPED_TRACE(c.kind);
        shape->drawDot(Vec2(0, 0), 5, engine::Color4F::BLACK);   // what drawShape must clear first
        drawShape(shape, c.kind, 100, 60);
        engine::HeadlessDirector::stepFrames(1);
        ASSERT_TRUE(capture->grab());
        for (const Vec2& p : c.dark) EXPECT_TRUE(darkNear(p.x, p.y)) << p.x << "," << p.y;
        for (const Vec2& p : c.light) EXPECT_FALSE(darkNear(p.x, p.y)) << p.x << "," << p.y;
    }
    EXPECT_TRUE(shape->isEmpty());
}

TEST_F(KDSpriteUtilsTest, BrightnessChangesOnlySpritesThatHaveIt) {
    addFrame("face.png", 4, 4);
    Sprite* plain = createSprite("face.png");
    setBrightness(plain, 1.5f);
    EXPECT_FALSE(plain->hasBrightness());
    EXPECT_FLOAT_EQ(plain->getBrightness(), 1.0f);

    Sprite* lit = createSprite("face.png");
    applyBrightnessShader(lit, 0.5f);
    EXPECT_TRUE(lit->hasBrightness());
    EXPECT_FLOAT_EQ(lit->getBrightness(), 0.5f);
    setBrightness(lit, 1.5f);
    EXPECT_FLOAT_EQ(lit->getBrightness(), 1.5f);
    setBrightness(Node::create(), 0.2f);   // any other node ignores it
    setBrightness(nullptr, 0.2f);
}

TEST_F(KDSpriteUtilsTest, TouchesHitTheWorldRectangleEdgesIncluded) {
    Node* parent = Node::create();
    parent->setScale(2.0f);
    parent->setPosition(10, 10);
    Node* node = Node::create();
    node->setContentSize(Size(50, 20));
    node->setPosition(100, 100);   // world 210..310 x 210..250
    parent->addChild(node);
    struct Case { Vec2 at; bool inside; };
    for (const Case& c : {Case{{210, 210}, true}, Case{{310, 250}, true}, Case{{260, 230}, true},
                          Case{{209, 230}, false}, Case{{260, 251}, false}}) {
        engine::Touch touch;
        touch.setTouchInfo(1, c.at.x, c.at.y);
        EXPECT_EQ(isTouchInside(node, &touch), c.inside) << c.at.x << "," << c.at.y;
    }
}

TEST_F(KDSpriteUtilsTest, TwinklesShineInTurnsPairByPair) {
    addFrame("twinkle.png", 10, 10);
    engine::Scene* scene = runScene();
    Node* node = Node::create();
    node->setContentSize(Size(100, 50));
    scene->addChild(node);
    EXPECT_EQ(addTwinkles(node, 1.0f, 0.2f), node);
    ASSERT_EQ(node->getChildrenCount(), 4u);
    for (const Node* twinkle : node->getChildren()) {
        EXPECT_FLOAT_EQ(twinkle->getScale(), 2.0f);   // 20 points wide
        EXPECT_EQ(twinkle->getOpacity(), 0);
    }
    auto opacityAt = [&](float fx, float fy) {
        for (const Node* twinkle : node->getChildren()) {
            if (twinkle->getPosition() == Vec2(fx * 100, fy * 50)) return int(twinkle->getOpacity());
        }
        return -1;
    };
    engine::HeadlessDirector::stepFrames(120);   // 2 s: the off-diagonal pair is lit, the diagonal waits
    EXPECT_EQ(opacityAt(0.2f, 0.2f), 0);
    EXPECT_EQ(opacityAt(0.8f, 0.8f), 0);
    EXPECT_EQ(opacityAt(0.8f, 0.2f), 255);
    EXPECT_EQ(opacityAt(0.2f, 0.8f), 255);
    engine::HeadlessDirector::stepFrames(300);   // 7 s: the pairs have changed places
    EXPECT_EQ(opacityAt(0.2f, 0.2f), 255);
    EXPECT_EQ(opacityAt(0.8f, 0.2f), 0);
}

TEST_F(KDSpriteUtilsTest, TheStatusBadgeFramesItsLabelInTheRedNineSlice) {
    addFrame("home_status_child.png", 26, 26);
    struct Case { float fontSize; float backgroundScale; };
    for (const Case& c : {Case{16.0f, 2.0f}, Case{6.0f, 4.0f}}) {   // below 12 the frame is drawn finer
        SCOPED_TRACE(c.fontSize);
        Node* badge = createChildStatusBadge("Child", c.fontSize);
        ASSERT_EQ(badge->getChildrenCount(), 2u);
        auto* background = dynamic_cast<engine::ui::Scale9Sprite*>(badge->getChildren()[0]);
        ASSERT_NE(background, nullptr);
        const Node* label = badge->getChildren()[1];
        const float labelWidth = label->getContentSize().width * label->getScaleX();
        EXPECT_FLOAT_EQ(badge->getContentSize().width, labelWidth + 2 * c.fontSize);
        EXPECT_FLOAT_EQ(badge->getContentSize().height, 2 * c.fontSize);
        EXPECT_EQ(badge->getAnchorPoint(), Vec2(0.5f, 0.5f));
        EXPECT_EQ(background->getColor(), Color3B(244, 47, 90));
        EXPECT_FLOAT_EQ(background->getScale(), 1.0f / c.backgroundScale);
        EXPECT_FLOAT_EQ(background->getContentSize().height, 2 * c.fontSize * c.backgroundScale);
        EXPECT_EQ(label->getPosition(), Vec2(badge->getContentSize().width / 2, c.fontSize));
    }
}
