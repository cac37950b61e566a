/*
 * Exercises, on a headless director, the free functions that build sprites, tiled and nine-slice
 * images, shape outlines, twinkles, status badges and speech balloons. The first fixture registers
 * plain white frames in the shared sprite-frame cache, and the functions then look them up by
 * name. Several results depend on the resource scale factor, a global that must be set before the
 * sprite is created. The balloon tests hang each balloon on a speaker node inside a stage node:
 * the stage decides where there is room, while the expected positions are in the speaker's own
 * coordinates.
 */
#include "ui/KDSpriteUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/Label.h"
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
#include "platform/PlatformFunctions.h"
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

// Starts each test with a fresh headless director and clears the global settings both before and
// after it, so that tests don't depend on the order in which they run.
class KDSpriteUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        // File names such as "logo-en.png" are resolved from this root, so the tests that load
        // real images need the source tree's resources folder.
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        Settings::destroyInstance();
    }
    void TearDown() override {
        // The scale factor is global and several tests set it to 1; without this line that value
        // would carry over into the next test.
        KDScaleFactors::setResourceScaleFactor(2.0f);
        capture.reset();
        Settings::destroyInstance();
        engine::HeadlessDirector::reset();
    }

    // Registers a white frame of w x h pixels under `name` in the sprite-frame cache.
    static void addFrame(const std::string& name, int w, int h) {
        // Converting w first makes the whole product a size_t. The value 255 in all four channels
        // gives opaque white, so a colour set on the sprite shows unmixed.
        std::vector<uint8_t> pixels(size_t(w) * h * 4, 255);
        auto* texture = new engine::Texture2D();
        // The content size equals the pixel size, so a 6 x 4 frame yields a sprite of exactly 6 x
        // 4 in the checks.
        texture->initWithData(pixels.data(), pixels.size(), engine::Texture2D::PixelFormat::RGBA8888, w, h,
                              Size(float(w), float(h)));
        // Gives up the reference that came from new. From here on the frame created below has to
        // keep the texture alive.
        texture->autorelease();
        engine::SpriteFrameCache::getInstance()->addSpriteFrame(
            engine::SpriteFrame::createWithTexture(texture, Rect(0, 0, float(w), float(h))), name);
    }

    // Needed by tests that draw or run actions: stepping frames only affects nodes that are part
    // of the running scene.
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
    // The name isn't in the frame cache, so the lookup falls through to the files on disk, in the
    // folder chosen by the factor just set.
    const Sprite* logo = createSprite("logo-en.png");   // only under "custom/sprites-1x"
    ASSERT_NE(logo, nullptr);
    EXPECT_GT(logo->getContentSize().width, 0.0f);
    EXPECT_EQ(createSprite("no-such-image.png"), nullptr);
    EXPECT_NE(createLogoSprite(), nullptr);
}

TEST_F(KDSpriteUtilsTest, TilesCoverTheSizeWithWholeTiles) {
    // The tile count is each side divided by 10 points, rounded up, and multiplied. 25 x 10 takes
    // 3 columns and 1 row, so 3 tiles cover 30 x 10; 20 x 21 takes 2 columns and 3 rows, so 6
    // tiles cover 20 x 30. Tiles are never cut, which is why the covered size may exceed the one
    // asked for.
    struct Case { float scale; int pixels; Size size; int tiles; Size covered; };
    for (const Case& c : {Case{1.0f, 10, Size(25, 10), 3, Size(30, 10)},
                          Case{2.0f, 20, Size(25, 10), 3, Size(30, 10)},   // a 2x tile drawn at half size
                          Case{1.0f, 10, Size(20, 21), 6, Size(20, 30)},
                          Case{1.0f, 10, Size(0, 0), 0, Size(0, 0)}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " size " << c.size.width << "x" << c.size.height);
        KDScaleFactors::setResourceScaleFactor(c.scale);
        // Registers the same name again at this case's pixel size. 20 pixels at factor 2 make a
        // 10-point tile again, so the checks below can use 10 throughout.
        addFrame("tile.png", c.pixels, c.pixels);
        Node* tiled = createTiledSprite("tile.png", c.size, Color3B(10, 20, 30));
        ASSERT_NE(tiled, nullptr);
        EXPECT_EQ(tiled->getContentSize(), c.covered);
        ASSERT_EQ(int(tiled->getChildrenCount()), c.tiles);
        // A zero size gives a node without children, so there is no last tile to look at.
        if (c.tiles == 0) continue;
        const Node* last = tiled->getChildren().back();
        EXPECT_EQ(last->getAnchorPoint(), Vec2(0, 0));
        // The last tile fills the top right corner of the covered area: (20, 0) for 30 x 10 and
        // (10, 20) for 20 x 30. This holds only with the anchor at the tile's lower left corner,
        // checked just above.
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
    // Each of the four numbers is twice its value at factor 1, for example 34 * 2 = 68 and 9 * 2 =
    // 18. The frame is 80 x 40 both times, so the insets follow the table and the factor, not the
    // image size.
    EXPECT_EQ(atTwo->getCapInsets(), Rect(68, 18, 52, 32));
    EXPECT_EQ(createScale9Sprite("not-in-the-table.png"), nullptr);   // even though the frame exists
}

TEST_F(KDSpriteUtilsTest, ShapesAreBlackOutlinesCentredOnTheOrigin) {
    capture = std::make_unique<engine::SceneCapture>(800, 431);
    ASSERT_TRUE(capture->isValid());
    engine::Scene* scene = runScene();
    // The white ground gives a red value of 255 wherever nothing is drawn, so a low red value can
    // only come from the black outline.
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
    // The points follow from the 100 x 60 box, whose half sides are 50 and 30. Kind 1 is dark at
    // distance 30 on both axes, so its radius is half the shorter side. Kind 2 has its tip at the
    // top, and (-25, 0) is the middle of the edge from (-50, -30) to (0, 30). Kind 3 is its
    // upside-down twin, and kinds 4 and 5 point right and left. The light point (0, 0) shows that
    // no shape is filled.
    struct Case { int kind; std::vector<Vec2> dark; std::vector<Vec2> light; };
    for (const Case& c : {Case{0, {{-50, 0}, {50, 0}, {0, 30}, {0, -30}}, {{0, 0}, {-40, 20}}},
                          Case{1, {{30, 0}, {-30, 0}, {0, 30}, {0, -30}}, {{0, 0}, {45, 25}}},
                          Case{2, {{0, 29}, {0, -30}, {-25, 0}}, {{0, 0}, {-45, 25}}},
                          Case{3, {{0, -29}, {0, 30}, {25, 0}}, {{0, 0}, {-45, -25}}},
                          Case{4, {{49, 0}, {-50, 0}}, {{0, 0}, {40, 25}}},
                          Case{5, {{-49, 0}, {50, 0}}, {{0, 0}, {-40, 25}}},
                          Case{6, {}, {{-50, 0}, {0, 0}, {30, 0}}}}) {
        SCOPED_TRACE(c.kind);
        // All cases share one node. A dot of radius 5 left at the origin would make the light
        // point (0, 0) fail.
        shape->drawDot(Vec2(0, 0), 5, engine::Color4F::BLACK);   // what drawShape must clear first
        drawShape(shape, c.kind, 100, 60);
        // The capture reads what has been drawn, so a frame has to run between drawing the shape
        // and grabbing.
        engine::HeadlessDirector::stepFrames(1);
        ASSERT_TRUE(capture->grab());
        for (const Vec2& p : c.dark) EXPECT_TRUE(darkNear(p.x, p.y)) << p.x << "," << p.y;
        for (const Vec2& p : c.light) EXPECT_FALSE(darkNear(p.x, p.y)) << p.x << "," << p.y;
    }
    // The last case was kind 6, which draws nothing. An empty node here shows that the dot was
    // cleared for that kind too.
    EXPECT_TRUE(shape->isEmpty());
}

TEST_F(KDSpriteUtilsTest, BrightnessChangesOnlySpritesThatHaveIt) {
    addFrame("face.png", 4, 4);
    Sprite* plain = createSprite("face.png");
    // A sprite that never went through applyBrightnessShader ignores the call and goes on
    // reporting 1.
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
    // Neither this call nor the one before has a result to check; the test passes if both return
    // normally.
    setBrightness(nullptr, 0.2f);
}

TEST_F(KDSpriteUtilsTest, TouchesHitTheWorldRectangleEdgesIncluded) {
    Node* parent = Node::create();
    parent->setScale(2.0f);
    parent->setPosition(10, 10);
    Node* node = Node::create();
    node->setContentSize(Size(50, 20));
    // The parent maps x to 10 + 2 * x, so 100 becomes 210, and the size 50 x 20 doubles to 100 x
    // 40.
    node->setPosition(100, 100);   // world 210..310 x 210..250
    parent->addChild(node);
    struct Case { Vec2 at; bool inside; };
    // Two opposite corners and the middle hit. The misses lie one point left of the rectangle and
    // one point above it, which pins the edges down exactly.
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
    // The same node comes back, so the call can be chained. The 0.2 matches the positions looked
    // up below: twinkles stand at 0.2 and 0.8 of each side, here x 20 or 80 and y 10 or 40.
    EXPECT_EQ(addTwinkles(node, 1.0f, 0.2f), node);
    ASSERT_EQ(node->getChildrenCount(), 4u);
    for (const Node* twinkle : node->getChildren()) {
        EXPECT_FLOAT_EQ(twinkle->getScale(), 2.0f);   // 20 points wide
        EXPECT_EQ(twinkle->getOpacity(), 0);
    }
    // Finds a twinkle by its exact position. A missing or misplaced one gives -1, which matches
    // neither 0 nor 255 and so fails the check.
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
    // The steps add up: 120 + 300 = 420 frames, at 60 a second, reach the 7 s mark.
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
        // The indexes rest on the frame being added before the label.
        auto* background = dynamic_cast<engine::ui::Scale9Sprite*>(badge->getChildren()[0]);
        ASSERT_NE(background, nullptr);
        const Node* label = badge->getChildren()[1];
        // The label may be scaled, so its width on the badge is its content width times its scale.
        // The badge adds one font size of space on either side.
        const float labelWidth = label->getContentSize().width * label->getScaleX();
        EXPECT_FLOAT_EQ(badge->getContentSize().width, labelWidth + 2 * c.fontSize);
        EXPECT_FLOAT_EQ(badge->getContentSize().height, 2 * c.fontSize);
        EXPECT_EQ(badge->getAnchorPoint(), Vec2(0.5f, 0.5f));
        EXPECT_EQ(background->getColor(), Color3B(244, 47, 90));
        // The frame is made larger and then shrunk by the same factor, so it still fills the
        // badge. At font size 16 it is 64 high at scale 1/2, which gives 32; at size 6 it is 48
        // high at scale 1/4, which gives 12.
        EXPECT_FLOAT_EQ(background->getScale(), 1.0f / c.backgroundScale);
        EXPECT_FLOAT_EQ(background->getContentSize().height, 2 * c.fontSize * c.backgroundScale);
        EXPECT_EQ(label->getPosition(), Vec2(badge->getContentSize().width / 2, c.fontSize));
    }
}

namespace {

// A 480 x 360 stage holding one 100 x 100 speaker anchored at its middle.
class KDSpeechBalloonTest : public WidgetFixture {
protected:
    void SetUp() override {
        // Must run first, because the scene that receives the stage comes from the base fixture.
        WidgetFixture::SetUp();
        stage = Node::create();
        stage->setContentSize(Size(480, 360));
        scene->addChild(stage);
        speaker = Node::create();
        speaker->setContentSize(Size(100, 100));
        // With the anchor in the middle, a speaker at (240, 150) covers x 190..290 and y 100..200.
        // The room calculations in the tests below build on this.
        speaker->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        stage->addChild(speaker);
    }
    void TearDown() override {
        // The caches directory is a global setting that one test points into its scratch folder,
        // so it is reset after each test.
        PlatformFunctions::setCachesDirectory("");
        WidgetFixture::TearDown();
    }
    // createSpeechBalloon only builds and places the balloon; adding it to the speaker is the
    // caller's job. A null result is passed on without being added.
    Node* say(const std::string& text, int fontSize = 20, const KDSpeechBalloonSources& sources = {}) {
        Node* balloon = createSpeechBalloon(speaker, text, fontSize, 1.0f, sources);
        if (balloon) speaker->addChild(balloon);
        return balloon;
    }
    // Finds the one plain sprite among the children. The second cast rules out the nine-slice box,
    // should that count as a sprite as well.
    static Node* tailOf(Node* balloon) {
        for (Node* child : balloon->getChildren()) {
            if (dynamic_cast<Sprite*>(child) && !dynamic_cast<engine::ui::Scale9Sprite*>(child)) return child;
        }
        return nullptr;
    }
    // Null means that the balloon shows something other than text, which the code and picture
    // tests rely on.
    static engine::Label* labelOf(Node* balloon) {
        for (Node* child : balloon->getChildren()) {
            if (auto* label = dynamic_cast<engine::Label*>(child)) return label;
        }
        return nullptr;
    }

    Node* stage = nullptr;
    Node* speaker = nullptr;
};

}  // namespace

TEST_F(KDSpeechBalloonTest, StandsAboveTheSpeakerWithTheTailAtItsLeftPart) {
    EXPECT_EQ(createSpeechBalloon(nullptr, "Hi", 20, 1.0f), nullptr);
    speaker->setPosition(240, 150);
    Node* balloon = say("Hello");
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->getTag(), SPEECH_BALLOON_TAG);
    const Size b = balloon->getContentSize();
    ASSERT_NE(labelOf(balloon), nullptr);
    // The text gets 10 points of space above and below, and the box is never lower than 30.
    EXPECT_FLOAT_EQ(b.height, std::max(30.0f, 20 + labelOf(balloon)->getContentSize().height * labelOf(balloon)->getScaleY()));
    // The position is the balloon's centre in the speaker's coordinates: its left edge lines up
    // with the speaker's and its bottom rests on the speaker's top at y 100.
    EXPECT_EQ(balloon->getPosition(), Vec2(b.width / 2, 100 + b.height / 2));
    ASSERT_NE(tailOf(balloon), nullptr);
    EXPECT_EQ(tailOf(balloon)->getPosition(), Vec2(32, -1));
    EXPECT_EQ(labelOf(balloon)->getColor(), Color3B(30, 40, 34));

    Node* again = say("Again");
    EXPECT_EQ(balloon->getParent(), nullptr);   // the old balloon was replaced
    EXPECT_EQ(speaker->getChildByTag(SPEECH_BALLOON_TAG), again);
}

TEST_F(KDSpeechBalloonTest, AnEmptyTextKeepsTheMinimumBox) {
    speaker->setPosition(240, 150);
    // At font size 8 the height stays at the floor of 30, while at 20 the padding of 20 plus a
    // label height of 20 gives 40. The width is at its floor of 60 both times.
    EXPECT_EQ(say("", 8)->getContentSize(), Size(60, 30));
    EXPECT_EQ(say("", 20)->getContentSize(), Size(60, 40));   // the label counts as at least 20 x 20
}

TEST_F(KDSpeechBalloonTest, MovesBelowBesideOrStaysAboveByTheRoomOnTheStage) {
    // "below": the speaker reaches y 380 on a stage 360 high, so nothing fits above. "right" and
    // "left": it spans y 20..360, leaving too little above and below, and the wider free side wins
    // (370 points against 10). "above": it touches the top and right edges with 100 points free on
    // the left and 50 below, so the balloon fits nowhere and keeps the default place.
    struct Case { Size speakerSize; Vec2 at; Size stageSize; const char* where; };
    for (const Case& c : {Case{Size(100, 100), Vec2(240, 330), Size(480, 360), "below"},
                          Case{Size(100, 340), Vec2(60, 190), Size(480, 360), "right"},
                          Case{Size(100, 340), Vec2(420, 190), Size(480, 360), "left"},
                          Case{Size(100, 100), Vec2(150, 100), Size(200, 150), "above"}}) {
        speaker->setContentSize(c.speakerSize);
        speaker->setPosition(c.at);
        stage->setContentSize(c.stageSize);
        Node* balloon = say(std::string(c.where) == "above" ? "Hello there, everyone" : "Hello", 40);
        const Size b = balloon->getContentSize();
        Node* tail = tailOf(balloon);
        const std::string where = c.where;
        if (where == "below") {
            // The balloon's top edge touches the speaker's bottom at y 0, so the tail moves to the
            // top edge and is turned round.
            EXPECT_FLOAT_EQ(balloon->getPositionY(), -b.height / 2);
            EXPECT_FLOAT_EQ(tail->getRotation(), 180);
            EXPECT_FLOAT_EQ(tail->getPositionY(), b.height);
        } else if (where == "right") {
            // The left edge touches the speaker's right side at x 100, and 170 is half the
            // speaker's height of 340.
            EXPECT_EQ(balloon->getPosition(), Vec2(b.width / 2 + 100, 170));
            EXPECT_FLOAT_EQ(tail->getRotation(), 90);
            EXPECT_EQ(tail->getPosition(), Vec2(-1, b.height / 2));
        } else if (where == "left") {
            EXPECT_EQ(balloon->getPosition(), Vec2(-b.width / 2, 170));
            EXPECT_FLOAT_EQ(tail->getRotation(), -90);
            EXPECT_EQ(tail->getPosition(), Vec2(b.width + 1, b.height / 2));
        } else {
            EXPECT_GT(b.width, 100);   // too wide for either side
            EXPECT_FLOAT_EQ(balloon->getPositionY(), 100 + b.height / 2);
            EXPECT_FLOAT_EQ(tail->getRotation(), 0);
        }
    }
}

TEST_F(KDSpeechBalloonTest, AtTheRightEdgeTheBoxIsPushedLeftAndTheTailSlidesRight) {
    speaker->setPosition(430, 150);   // bounding box 380..480
    Node* balloon = say("Good morning to you");
    const Size b = balloon->getContentSize();
    ASSERT_GT(b.width, 100);
    // The box would start at the speaker's left edge, 380, and the part beyond the stage width of
    // 480 is pushed back. A box 150 wide would end at 530, so push is 50 and its centre moves from
    // 75 to 25. The width check above keeps push positive.
    const float push = 380 + b.width - 480;
    EXPECT_FLOAT_EQ(balloon->getPositionX(), b.width / 2 - push);
    // The tail moves right by the same amount, so it stays under the same spot on the speaker, but
    // no closer than 32 to the box's right edge. With this speaker 32 + push equals the width
    // minus 68, so the first term applies.
    EXPECT_FLOAT_EQ(tailOf(balloon)->getPositionX(), std::min(32 + push, b.width - 32));
}

TEST_F(KDSpeechBalloonTest, AStretchedSpeakerDoesNotStretchItsBalloon) {
    speaker->setPosition(240, 150);
    speaker->setScaleX(2.0f);
    Node* balloon = say("Hi");
    // The balloon is the speaker's child and inherits its scale; 2 * 0.5 brings it back to 1.
    EXPECT_FLOAT_EQ(balloon->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(balloon->getScaleY(), 1.0f);
}

TEST_F(KDSpeechBalloonTest, CodesUseTheGivenPainterAndOtherwiseShowTheirText) {
    speaker->setPosition(240, 150);
    KDSpeechBalloonSources sources;
    int askedSize = 0;
    sources.codeImage = [&askedSize](const std::string&, int size) {
        askedSize = size;
        Node* code = Node::create();
        code->setContentSize(Size(50, 50));
        return code;
    };
    Node* balloon = say("@qrcode:hello", 20, sources);
    EXPECT_EQ(askedSize, 20);
    EXPECT_EQ(labelOf(balloon), nullptr);
    // The painted node of 50 x 50 gets 10 points of space on each side, like a text does.
    EXPECT_EQ(balloon->getContentSize(), Size(70, 70));
    EXPECT_NE(labelOf(say("@qrcode:hello")), nullptr);
}

TEST_F(KDSpeechBalloonTest, ShowsFilesOnlyFromTheProjectTheCachesAndTheResources) {
    namespace fs = std::filesystem;
    speaker->setPosition(240, 150);
    const std::string scratch = testing_support::scratchDir();
    const std::string project = scratch + "/project";
    const std::string outside = scratch + "/outside";
    fs::create_directories(project);
    fs::create_directories(outside);
    fs::create_directories(scratch + "/caches");
    PlatformFunctions::setCachesDirectory(scratch + "/caches/");
    const std::string picture = testing_support::sourceDir() + "/resources/custom/sprites/logo-en.png";
    // The same picture goes inside and outside the project folder, so only the location can
    // explain a different result. copy_file and create_symlink throw if the target exists, so the
    // scratch folder must not hold these files yet.
    fs::copy_file(picture, project + "/pose.png");
    fs::copy_file(picture, outside + "/secret.png");
    std::ofstream(project + "/note.txt") << "From a file";
    std::ofstream(outside + "/secret.txt") << "Private";
    std::ofstream(scratch + "/caches/cached.txt") << "Cached";
    fs::create_symlink(outside + "/secret.txt", project + "/link.txt");

    KDSpeechBalloonSources sources;
    sources.folders = {project};
    struct Case { std::string text; bool picture; std::string label; };
    // A path that may not be shown, or doesn't exist, appears as the balloon's text. The path with
    // ".." begins with the project folder's name but leads out of it, and link.txt lies inside but
    // points outside, so the place where a path really ends decides.
    for (const Case& c : {Case{project + "/pose.png", true, ""}, Case{project + "/note.txt", false, "From a file"},
                          Case{scratch + "/caches/cached.txt", false, "Cached"},
                          Case{"custom/sprites/logo-en.png", true, ""},
                          Case{outside + "/secret.png", false, outside + "/secret.png"},
                          Case{outside + "/secret.txt", false, outside + "/secret.txt"},
                          Case{project + "/../outside/secret.txt", false, project + "/../outside/secret.txt"},
                          Case{project + "/link.txt", false, project + "/link.txt"},
                          Case{project + "/missing.txt", false, project + "/missing.txt"}}) {
        Node* balloon = say(c.text, 20, sources);
        engine::Label* label = labelOf(balloon);
        if (c.picture) {
            EXPECT_EQ(label, nullptr) << c.text;
        } else {
            ASSERT_NE(label, nullptr) << c.text;
            EXPECT_EQ(label->getString(), c.label);
        }
    }
}
