// HeadlessEditorWindow: the window that the screens' and asset editors' tests share: a headless director
// with an offscreen 800 x 431 window at the design size, the source tree's resources, a scratch folder of
// the test's own as the writable folder, English texts, the art's scale factors, default settings and no
// touch owner or active scrolling layer; input in design points through the engine's injector. A fixture
// holds one (or derives from it) and calls open() from SetUp and close() from TearDown, after which the
// director, settings and texts are reset for the next test. Header-only: it reaches the foundation and ui
// layers, which the support library does not link.
#pragma once
#include <string>

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewOffscreen.h"
#include "engine/platform/UserDefault.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/InputInjector.h"
#include "foundation/I18N.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDObject.h"
#include "foundation/Settings.h"
#include "support/TestPaths.h"
#include "ui/KDBaseScene.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDTouchOwner.h"

namespace testing_support {

class HeadlessEditorWindow {
public:
    // False when the offscreen window cannot be made.
    bool open() {
        engine::HeadlessDirector::setUp();
        Settings::destroyInstance();
        Settings::setDocumentsDirectory("");
        I18N::I18nUtils::getInstance()->clear();
        setInterfaceLanguage(languageCodeEnglish);
        scratch = scratchDir();
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setDefaultResourceRootPath(sourceDir() + "/resources/");
        files->setWritablePath(scratch + "/");
        KDScaleFactors::setResourceScaleFactor(2.0f);
        KDScaleFactors::setFontScaleFactor(1.0f);
        touchOwner = nullptr;
        activeScrollingLayer = nullptr;
        view = engine::GLViewOffscreen::create(engine::Size(800, 431));
        if (!view) return false;
        engine::Director::getInstance()->setOpenGLView(view);
        view->setDesignResolutionSize(800, 431, engine::ResolutionPolicy::SHOW_ALL);
        return true;
    }

    // The window's design area follows its frame, as the application makes it do.
    void followWindowFrame() {
        engine::GLViewOffscreen* shown = view;
        KDBaseScene::setWindowResizedHook([shown](float width, float height) {
            shown->setDesignResolutionSize(width, height, engine::ResolutionPolicy::SHOW_ALL);
        });
    }

    // Drops every scene above the first, lets the director finish the frame, then resets it all.
    void close() {
        engine::Director::getInstance()->popToRootScene();
        engine::HeadlessDirector::stepFrames(2);
        KDBaseScene::setWindowResizedHook(nullptr);
        engine::Director::getInstance()->setOpenGLView(nullptr);
        engine::HeadlessDirector::reset();
        view = nullptr;
        touchOwner = nullptr;
        activeScrollingLayer = nullptr;
        KDObject::drainAutoreleasePool();
        Settings::destroyInstance();
        I18N::I18nUtils::getInstance()->clear();
        setInterfaceLanguage(languageCodeEnglish);
    }

    static void frames(int count) { engine::HeadlessDirector::stepFrames(count); }
    static engine::UserDefault* defaults() { return engine::UserDefault::getInstance(); }

    // Runs the scene as the first one, or replaces the running one, and shows it.
    static void show(engine::Scene* scene) {
        engine::Director* director = engine::Director::getInstance();
        if (director->getRunningScene()) {
            director->replaceScene(scene);
        } else {
            director->runWithScene(scene);
        }
        frames(2);
    }
    template <typename Screen>
    static Screen* running() {
        return dynamic_cast<Screen*>(KDBaseScene::getRunningScene());
    }
    // A tap on the middle of a node's bounds.
    void tap(engine::Node* node) {
        const engine::Rect box = node->getBoundingBox();
        input.tap(node->getParent()->convertToWorldSpace(engine::Vec2(box.getMidX(), box.getMidY())));
        frames(1);
    }

    std::string scratch;
    engine::GLViewOffscreen* view = nullptr;
    engine::InputInjector input;
};

}  // namespace testing_support
