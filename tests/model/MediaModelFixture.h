// MediaModelFixture: a headless director with a resource root and a caches folder of the test's own, for
// the tests of pose images, sounds and images. Pictures are written as PNG or JPEG by the test; the
// application's art is loaded only when a test asks for it. Log lines can be captured.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/Color4B.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/textures/Image.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/KDLog.h"
#include "foundation/KDObject.h"
#include "platform/PlatformFunctions.h"
#include "support/FileFixtures.h"
#include "support/TestPaths.h"
#include "ui/KDScaleFactors.h"

class MediaModelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        scratch = testing_support::scratchDir();
        resources = scratch + "/resources/";
        caches = scratch + "/caches/";
        std::filesystem::create_directories(resources + "custom");
        std::filesystem::create_directories(caches);
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(resources);
        PlatformFunctions::setCachesDirectory(caches);
    }
    void TearDown() override {
        engine::setLogSink(nullptr);
        KDLog_SetEnabled(false);
        KDObject::drainAutoreleasePool();
        engine::HeadlessDirector::reset();
        PlatformFunctions::setCachesDirectory("");
    }

    // The application's art and font instead of the test's own resource root.
    void useApplicationResources() {
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        KDScaleFactors::setResourceScaleFactor(2.0f);
        ASSERT_TRUE(
            engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    }

    // A picture of one colour; PNG or JPEG by the extension.
    static bool writePicture(const std::string& path, int width, int height, const engine::Color4B& color) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = color.r;
            pixels[i + 1] = color.g;
            pixels[i + 2] = color.b;
            pixels[i + 3] = color.a;
        }
        engine::Image* image = new engine::Image();
        bool written = image->initWithRawData(pixels.data(), pixels.size(), width, height, 8) &&
                       image->saveToFile(path, false);
        image->release();
        return written;
    }

    void captureLog() {
        KDLog_SetEnabled(true);
        engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
        logLines.clear();
    }
    bool logged(const std::string& text) const {
        for (const std::string& line : logLines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::string scratch;
    std::string resources;
    std::string caches;
    std::vector<std::string> logLines;
};
