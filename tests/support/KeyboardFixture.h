// KeyboardFixture: a running scene with the interface art loaded, an 800 x 431 frame layer for the on-screen
// keyboard and, below it, a content layer that the keyboard slides; plus a delegate that writes what the keyboard
// tells it into a log. For the tests of the keyboard, the input box and the pickers that type.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/InputInjector.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/KDGlobals.h"
#include "foundation/Settings.h"
#include "support/TestPaths.h"
#include "ui/KDKeyboard.h"
#include "ui/KDKeyboardDelegate.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDTouchOwner.h"

// "text <string>", "caret <previous>,<index>" and "hide <string>", in order.
struct KeyboardRecorder : KDKeyboardDelegate {
    void keyboardTextChanged(void*, engine::Label* target) override { log.push_back("text " + target->getString()); }
    void keyboardCaretMoved(void*, engine::Label*, int previousIndex, int caretIndex) override {
        log.push_back("caret " + std::to_string(previousIndex) + "," + std::to_string(caretIndex));
    }
    void keyboardDidHide(void*, engine::Label* target) override { log.push_back("hide " + target->getString()); }

    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

class KeyboardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        Settings::destroyInstance();
        setInterfaceLanguage(languageCodeEnglish);
        KDScaleFactors::setResourceScaleFactor(2.0f);
        KDScaleFactors::setFontScaleFactor(1.0f);
        ASSERT_TRUE(
            engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
        touchOwner = nullptr;
        activeScrollingLayer = nullptr;
        scene = engine::Scene::create();
        content = engine::Layer::create();
        content->setContentSize(engine::Size(800, 431));
        scene->addChild(content);
        frameLayer = engine::Layer::create();
        frameLayer->setContentSize(engine::Size(800, 431));
        scene->addChild(frameLayer, 1);
        engine::Director::getInstance()->runWithScene(scene);
        frames(1);
    }
    void TearDown() override {
        KDKeyboard::hide(0);
        frames(1);
        touchOwner = nullptr;
        activeScrollingLayer = nullptr;
        setInterfaceLanguage(languageCodeEnglish);
        KDScaleFactors::setFontScaleFactor(1.0f);
        Settings::destroyInstance();
        engine::HeadlessDirector::reset();
    }
    static void frames(int count) { engine::HeadlessDirector::stepFrames(count); }

    // A dark label of font size 20 with its bottom-left corner at (x, y) in the content layer.
    engine::Label* addTarget(const std::string& text, float x = 100, float y = 300) {
        engine::Label* label = createSizedLabel(text, 20, engine::Size::ZERO);
        label->setAnchorPoint(engine::Vec2(0, 0));
        label->setPosition(x, y);
        label->setColor(engine::Color3B(30, 40, 34));
        content->addChild(label);
        return label;
    }
    KDKeyboard* open(KDKeyboard::Type type, engine::Label* target) {
        KDKeyboard::show(type, &recorder, frameLayer, content, nullptr, target, nullptr);
        return getCurrentKeyboard();
    }

    engine::Scene* scene = nullptr;
    engine::Layer* content = nullptr;
    engine::Layer* frameLayer = nullptr;
    engine::InputInjector input;
    KeyboardRecorder recorder;
};
