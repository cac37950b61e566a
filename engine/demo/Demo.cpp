/*
 * Opens a window and shows one scene that exercises labels, sprites, actions, clipping and
 * drawing. run() reads the command line and hands control to DemoApplication, whose launch step
 * finds the resources, creates the view, sets a design size with the window's aspect and runs the
 * scene from buildScene(). A resize repeats the last two steps with the new size. With a
 * screenshot path, a callback after drawing saves a picture once enough frames have passed and
 * ends the view.
 */
#include "engine/demo/Demo.h"

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/2d/ClippingLayer.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/Label.h"
#include "engine/2d/LabelFontCache.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/MoveBy.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/RotateTo.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerMouse.h"
#include "engine/platform/Application.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/renderer/Renderer.h"
#include "engine/textures/Image.h"
#include "engine/textures/SpriteFrameCache.h"

namespace engine {
namespace demo {
namespace {

const char* const FONT = LabelFontCache::APPLICATION_FONT;

// The 800 x 431 reference widened or heightened to the frame's aspect.
Size designSizeFor(const Size& frame) {
    float aspect = frame.width / frame.height;
    // A 1000 x 431 frame keeps the height and gets a width of 1000; 1024 x 552 is slightly
    // narrower than the reference and gets about 800 x 431.25.
    if (aspect >= 800.0f / 431.0f) return Size(aspect * 431.0f, 431.0f);
    return Size(800.0f, 800.0f / aspect);
}

// The resources folder: the default one when it holds the font, else one found above the executable
// (a build tree inside the source tree).
void findResources() {
    FileUtils* files = FileUtils::getInstance();
    if (files->isFileExist(FONT)) return;
    char path[4096];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return;
    std::string folder(path, size_t(length));
    for (int level = 0; level < 5; ++level) {
        // The first round strips the executable's name, later ones a folder each: /src/build/demo
        // tries /src/build, then /src.
        folder = folder.substr(0, folder.find_last_of('/'));
        if (folder.empty()) return;
        if (files->isFileExist(folder + "/resources/" + FONT)) {
            files->setDefaultResourceRootPath(folder + "/resources/");
            return;
        }
    }
}

// Returns null when the label can't be created, so callers test the result before using it.
Label* label(const std::string& text, float size, const Color3B& colour) {
    Label* result = Label::createWithTTF(text, FONT, size);
    if (result) result->setColor(colour);
    return result;
}

// A plain coloured rectangle made from a sprite that is given no picture.
Node* box(const Size& size, const Color3B& colour) {
    Sprite* sprite = Sprite::create();
    sprite->setTextureRect(Rect(0, 0, size.width, size.height));
    sprite->setColor(colour);
    return sprite;
}

// A clipped panel whose list of rows drifts up and down and follows the mouse wheel.
Node* scrollArea(const Size& size) {
    auto* clip = new ClippingLayer();
    clip->init();
    // Gives the reference from new to the pool, so the panel must be held by a parent before the
    // pool is drained.
    clip->autorelease();
    clip->setContentSize(size);
    clip->addChild(LayerColor::create(Color4B(255, 255, 255, 255), size.width, size.height));
    Node* list = Node::create();
    const char* rows[] = {"ねこ Cat", "いぬ Dog", "うさぎ Rabbit", "ことり Bird", "さかな Fish",
                          "くま Bear", "かめ Turtle", "ぞう Elephant", "きりん Giraffe", "ぺんぎん Penguin"};
    // Top edge of the next row. Rows are 34 high and 40 apart; at height 200 the first is centred
    // at 190 - 17 = 173.
    float y = size.height - 10.0f;
    int index = 0;
    for (const char* text : rows) {
        Node* row = box(Size(size.width - 20.0f, 34.0f), index % 2 ? Color3B(225, 240, 250) : Color3B(250, 236, 214));
        row->setPosition(size.width / 2.0f, y - 17.0f);
        Label* name = label(text, 18, Color3B(40, 50, 60));
        if (name) {
            // Half the width is added because the position is the label's centre, so the text
            // starts 12 from the row's left edge.
            name->setPosition(12.0f + name->getContentSize().width / 2.0f, 17.0f);
            row->addChild(name);
        }
        list->addChild(row);
        y -= 40.0f;
        ++index;
    }
    clip->addChild(list);
    // After ten rows y is 190 - 400 = -210 at height 200, so a rise of 210 brings the last row
    // into view.
    float travel = -y;
    list->runAction(RepeatForever::create(Sequence::create(MoveBy::create(4.0f, Vec2(0.0f, travel)),
                                                           MoveBy::create(4.0f, Vec2(0.0f, -travel)), nullptr)));
    auto* wheel = EventListenerMouse::create();
    // The raw pointer relies on the list staying a child of clip, the node the listener is tied
    // to.
    wheel->onMouseScroll = [list](EventMouse* event) {
        list->setPositionY(list->getPositionY() + event->getScrollY() * 20.0f);
    };
    clip->getEventDispatcher()->addEventListenerWithSceneGraphPriority(wheel, clip);
    return clip;
}

// Builds a complete new scene for one design size; the offsets are fixed here, so a changed size
// needs another call.
Scene* buildScene(const Size& design) {
    Scene* scene = Scene::createWithSize(design);
    scene->addChild(LayerColor::create(Color4B(246, 244, 236, 255), design.width, design.height));
    // The reference area, centred.
    Node* frame = Node::create();
    // A 1000 x 431 design shifts the area by (100, 0), an 800 x 500 one by (0, 34.5).
    frame->setPosition((design.width - 800.0f) / 2.0f, (design.height - 431.0f) / 2.0f);
    scene->addChild(frame);

    if (Label* title = label("Kodara engine", 34, Color3B(2, 130, 100))) {
        title->setPosition(220, 395);
        title->enableOutline(Color4B(255, 255, 255, 255), 2);
        frame->addChild(title);
    }
    if (Label* japanese = label("ブロックでプログラムをつくろう", 24, Color3B(230, 90, 70))) {
        japanese->setPosition(220, 352);
        frame->addChild(japanese);
    }
    Label* wrapped = Label::createWithTTF(
        "Labels wrap at a width: this paragraph is set in the application font. 日本語のぶんしょうも、"
        "はばにあわせておりかえします。",
        FONT, 16, Size(380, 0), TextHAlignment::LEFT);
    if (wrapped) {
        wrapped->setColor(Color3B(60, 60, 70));
        // Anchored at its top left, so extra lines extend downward from y 325.
        wrapped->setAnchorPoint(Vec2(0.0f, 1.0f));
        wrapped->setPosition(30, 325);
        frame->addChild(wrapped);
    }
    if (Label* underlined = label("underlined text", 18, Color3B(40, 90, 200))) {
        underlined->enableUnderline();
        underlined->setPosition(110, 195);
        frame->addChild(underlined);
    }

    // Sprites: coloured boxes that turn, and pictures from the interface sheet when it loads.
    const Color3B colours[] = {Color3B(240, 80, 80), Color3B(250, 190, 40), Color3B(70, 180, 110),
                               Color3B(60, 140, 230)};
    for (int i = 0; i < 4; ++i) {
        Node* sprite = box(Size(44, 44), colours[i]);
        // Box 2 stands at x 60 + 160 = 220 and takes 1.5 + 0.6 = 2.1 s for each half turn.
        sprite->setPosition(60.0f + float(i) * 80.0f, 120.0f);
        sprite->runAction(RepeatForever::create(
            Sequence::create(RotateTo::create(1.5f + 0.3f * float(i), 180.0f),
                             RotateTo::create(1.5f + 0.3f * float(i), 360.0f), nullptr)));
        frame->addChild(sprite);
    }
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    if (frames->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo-1x.plist")) {
        const char* names[] = {"button_plus.png", "btn_desc_on.png", "character_settings_ok.png"};
        float x = 60.0f;
        for (const char* name : names) {
            if (Sprite* sprite = Sprite::createWithSpriteFrameName(name)) {
                float height = sprite->getContentSize().height;
                // Scales each picture to a height of 48, so one 96 high gets 0.5; the test avoids
                // dividing by zero.
                if (height > 0.0f) sprite->setScale(48.0f / height);
                sprite->setPosition(x, 45.0f);
                frame->addChild(sprite);
                // Advances only for a frame that was found, so a missing one leaves no gap.
                x += 90.0f;
            }
        }
    }

    // A draw node: a polygon, a circle, dots and thick lines.
    DrawNode* drawing = DrawNode::create(3.0f);
    Vec2 star[10];
    for (int i = 0; i < 10; ++i) {
        // Odd points lie on the inner radius and even ones on the outer, 36 degrees apart from
        // straight up: point 0 is (520, 120), point 5 (520, 62).
        float radius = i % 2 ? 18.0f : 40.0f;
        float angle = float(M_PI) / 2.0f + float(i) * float(M_PI) / 5.0f;
        star[i] = Vec2(520.0f + radius * std::cos(angle), 80.0f + radius * std::sin(angle));
    }
    drawing->drawSolidPoly(star, 10, Color4F(1.0f, 0.8f, 0.1f, 1.0f));
    drawing->drawCircle(Vec2(640, 80), 36, 0, 48, false, Color4F(0.2f, 0.5f, 0.9f, 1.0f));
    for (int i = 0; i < 5; ++i) drawing->drawDot(Vec2(600.0f + float(i) * 20.0f, 140.0f), 6, Color4F(0.9f, 0.3f, 0.4f, 1));
    drawing->drawLine(Vec2(440, 20), Vec2(760, 20), Color4F(0.3f, 0.3f, 0.35f, 1.0f));
    frame->addChild(drawing);

    Node* area = scrollArea(Size(320, 200));
    area->setPosition(450, 190);
    frame->addChild(area);
    if (Label* caption = label("スクロール Scroll", 16, Color3B(90, 90, 100))) {
        // Centred over the panel: 450 + 320 / 2 = 610, above its top edge at 190 + 200 = 390.
        caption->setPosition(610, 405);
        frame->addChild(caption);
    }
    return scene;
}

bool saveScreenshot(GLView* view, const std::string& path) {
    Renderer* renderer = view->getRenderer();
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (renderer == nullptr || !renderer->readPixels(rgba, width, height)) return false;
    auto* image = new Image();
    // && skips the file when the pixels are not accepted; the image is released either way.
    bool saved = image->initWithRawData(rgba.data(), rgba.size(), width, height, 8) && image->saveToFile(path, false);
    image->release();
    return saved;
}

class DemoApplication : public Application {
public:
    explicit DemoApplication(std::string screenshotPath) : _screenshotPath(std::move(screenshotPath)) {}

    bool applicationDidFinishLaunching() override {
        findResources();
        GLViewImpl* view = GLViewImpl::createWithRect("Kodara", Rect(0, 0, 1024, 552), 1.0f, true);
        if (view == nullptr) return false;
        GLView::setCurrent(view);
        Director* director = Director::getInstance();
        director->setAnimationInterval(1.0f / 60.0f);
        // Taken from the view, since the window may not have the size asked for.
        Size design = designSizeFor(view->getFrameSize());
        view->setDesignResolutionSize(design.width, design.height, ResolutionPolicy::SHOW_ALL);
        director->runWithScene(buildScene(design));

        EventDispatcher* dispatcher = director->getEventDispatcher();
        auto* keys = EventListenerKeyboard::create();
        keys->onKeyReleased = [](EventKeyboard::KeyCode code, Event*) {
            if (code == EventKeyboard::KeyCode::KEY_ESCAPE) GLView::getCurrent()->end();
        };
        dispatcher->addEventListenerWithFixedPriority(keys, 1);
        auto* resized = EventListenerCustom::create(GLView::EVENT_WINDOW_RESIZED, [](EventCustom*) {
            GLView* current = GLView::getCurrent();
            Size size = designSizeFor(current->getFrameSize());
            current->setDesignResolutionSize(size.width, size.height, ResolutionPolicy::SHOW_ALL);
            // The scene is replaced, not adjusted, so its animations start over.
            Director::getInstance()->replaceScene(buildScene(size));
        });
        dispatcher->addEventListenerWithFixedPriority(resized, 1);
        if (!_screenshotPath.empty()) {
            // The captured this stays valid while the loop runs, as the application is a local of
            // run() that lives until application.run() returns.
            director->setOnAfterDrawScene([this, director] {
                // At 60 frames a second this waits about one second before the picture is taken.
                if (director->getTotalFrames() < 60) return;
                bool saved = saveScreenshot(GLView::getCurrent(), _screenshotPath);
                log("demo: screenshot %s %s", _screenshotPath.c_str(), saved ? "saved" : "failed");
                GLView::getCurrent()->end();
            });
        }
        return true;
    }
    void applicationDidEnterBackground() override { Director::getInstance()->stopAnimation(); }
    void applicationWillEnterForeground() override { Director::getInstance()->startAnimation(); }

private:
    std::string _screenshotPath;
};

}  // namespace

int run(int argc, char** argv) {
    std::string screenshot;
    // The bound i + 1 < argc guarantees a value after the option; when it is given twice, the last
    // value wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--screenshot") screenshot = argv[i + 1];
    }
    DemoApplication application(screenshot);
    return application.run();
}

}  // namespace demo
}  // namespace engine
