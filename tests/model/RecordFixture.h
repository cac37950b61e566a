// RecordFixture: characters for the record tests, kept until the test ends, with helpers that read a
// "programs" array into a fresh character and write it back as compact text.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDJson.h"
#include "model/KDListenerManager.h"
#include "foundation/Settings.h"
#include "model/BlockBuilders.h"
#include "model/KDCharacter.h"
#include "platform/PlatformFunctions.h"
#include "support/TestPaths.h"

namespace model_test {

class RecordFixture : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        KDListenerManager::getInstance()->clear();
        context.level = KDUserLevel::Teacher;
        Settings::getInstance()->mockTime = 1700000000;
    }
    void TearDown() override {
        for (KDCharacter* character : characters) character->release();
        characters.clear();
        Settings::getInstance()->mockTime = 0;
        ModelTest::TearDown();
        KDListenerManager::getInstance()->clear();
        if (!scratch.empty()) {
            engine::HeadlessDirector::reset();
            PlatformFunctions::setCachesDirectory("");
        }
    }

    // A headless director, a resource root with an empty "custom/" folder and a caches folder of the
    // test's own, for poses, sounds and instances; sets `scratch`.
    void useScratchFolders() {
        engine::HeadlessDirector::setUp();
        scratch = testing_support::scratchDir();
        std::filesystem::create_directories(scratch + "/resources/custom");
        std::filesystem::create_directories(scratch + "/caches");
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(scratch + "/resources/");
        PlatformFunctions::setCachesDirectory(scratch + "/caches/");
    }

    KDCharacter* fresh(int32_t id = 10000001, const std::string& name = "Cat") {
        KDCharacter* character = KDCharacter::create(id, name);
        character->retain();
        characters.push_back(character);
        return character;
    }

    // The "programs" of the character as the record writer gives them.
    static std::string programsText(KDCharacter* character) {
        nlohmann::json record = nlohmann::json::object();
        return serializeJson(character->toJson(record, false)["programs"]);
    }

    // Reads the "programs" text into a fresh character (after merging the library, when given).
    KDCharacter* load(const std::string& programs, const KDCharacter* library = nullptr) {
        KDCharacter* character = fresh();
        if (library) character->addIncludedBlocks(library);
        character->readPrograms(parseJson(programs), false);
        return character;
    }

    std::string loadSave(const std::string& programs, const KDCharacter* library = nullptr) {
        return programsText(load(programs, library));
    }

    // The character's n-th top-level program that is not a body of a user block, in creation order.
    static KDBlock* topProgram(KDCharacter* character, size_t n = 0) {
        for (KDBlock* top : character->programs) {
            if (top->type == KDBlockType::DEFINE) continue;
            if (n-- == 0) return top;
        }
        return nullptr;
    }
    static size_t topProgramCount(KDCharacter* character) {
        size_t count = 0;
        while (topProgram(character, count)) ++count;
        return count;
    }

    std::vector<KDCharacter*> characters;
    std::string scratch;
};

}  // namespace model_test
