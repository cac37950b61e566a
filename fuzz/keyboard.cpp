// A keyboard layout and the kana conversion tables on any text: the on-screen keyboard opens on the layout
// (English letters, then the Japanese text keyboard with its conversion tables) and converts the character
// before the caret with each table.
#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/KDGlobals.h"
#include "fuzz/FuzzSupport.h"
#include "ui/KDKeyboard.h"
#include "ui/KDKeyboardDelegate.h"
#include "ui/KDLabelFactory.h"
#include "ui/KDScaleFactors.h"

namespace {

struct Screen {
    engine::Layer* content = nullptr;
    engine::Layer* frameLayer = nullptr;
    KDKeyboardDelegate delegate;
    std::string layouts;   // the folder searched first for "keyboard/..."
};

Screen& screen() {
    static Screen* made = [] {
        auto* shown = new Screen();
        engine::HeadlessDirector::setUp();
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setDefaultResourceRootPath(std::string(KODARA_SOURCE_DIR) + "/resources/");
        shown->layouts = fuzz_support::scratchFolder() + "/resources";
        files->addSearchPath(shown->layouts, true);
        KDScaleFactors::setResourceScaleFactor(2.0f);
        KDScaleFactors::setFontScaleFactor(1.0f);
        fuzz_support::require(
            engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
        engine::Scene* scene = engine::Scene::create();
        shown->content = engine::Layer::create();
        shown->content->setContentSize(engine::Size(800, 431));
        scene->addChild(shown->content);
        shown->frameLayer = engine::Layer::create();
        shown->frameLayer->setContentSize(engine::Size(800, 431));
        scene->addChild(shown->frameLayer, 1);
        engine::Director::getInstance()->runWithScene(scene);
        engine::HeadlessDirector::stepFrames(1);
        return shown;
    }();
    return *made;
}

void openAndConvert(Screen& on, KDKeyboard::Type type, const std::string& before) {
    engine::Label* target = createSizedLabel(before, 20, engine::Size::ZERO);
    on.content->addChild(target);
    KDKeyboard::show(type, &on.delegate, on.frameLayer, on.content, nullptr, target, nullptr);
    if (KDKeyboard* keyboard = getCurrentKeyboard()) {
        for (int table : {8, 9, 10}) keyboard->convertBeforeCaret(table);
    }
    KDKeyboard::hide(0);
    engine::HeadlessDirector::stepFrames(1);
    target->removeFromParent();
}

}  // namespace

// The engine and the scene are set up once, before the first input (whose time limit they would use up).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    screen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Screen& on = screen();
    const std::string text = fuzz_support::text(data, size);
    for (const char* name : {"en_lower", "ja_hiragana", "ja_dakuten", "ja_handakuten", "ja_komoji"}) {
        fuzz_support::writeFile(on.layouts + "/keyboard/" + name + ".json", text);
    }
    setInterfaceLanguage(languageCodeEnglish);
    openAndConvert(on, KDKeyboard::LOWER_CASE, "a");
    setInterfaceLanguage(languageCodeJapanese);
    openAndConvert(on, KDKeyboard::TEXT, "か");
    setInterfaceLanguage(languageCodeEnglish);
    return 0;
}
