// A headless engine for the view tests of the model and the interpreter: it reads the source tree's resources and
// the sprite sheet of a resource scale, as the application does at start-up.
#pragma once
#include <gtest/gtest.h>

#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/Settings.h"
#include "support/TestPaths.h"
#include "ui/KDScaleFactors.h"

namespace model_test {

// Loads the 1x sheet at scale 1, else the 2x sheet, in place of any frames loaded before.
inline void loadArt(float resourceScale) {
    KDScaleFactors::setResourceScaleFactor(resourceScale);
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    frames->removeSpriteFrames();
    const char* sheet =
        resourceScale == 1 ? "spritesheet/spritesheet-kuvo-1x.plist" : "spritesheet/spritesheet-kuvo.plist";
    ASSERT_TRUE(frames->addSpriteFramesWithFile(sheet)) << sheet;
}

inline void startEngineWithArt(float resourceScale) {
    engine::HeadlessDirector::setUp();
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
    Settings::destroyInstance();
    KDScaleFactors::setFontScaleFactor(1.0f);
    loadArt(resourceScale);
}

inline void stopEngine() {
    KDScaleFactors::setResourceScaleFactor(2.0f);
    KDScaleFactors::setFontScaleFactor(1.0f);
    Settings::destroyInstance();
    engine::HeadlessDirector::reset();
}

}  // namespace model_test
