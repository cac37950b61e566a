/*
 * Checks that key-value settings live in UserDefault.json under the writable path, and how reads
 * behave when a value is absent, of the wrong type or unreadable. Each test writes through the
 * singleton or straight into the file, calls restart() to drop the singletons, then reads through
 * a fresh getInstance(). A UserDefault pointer taken before a restart is stale afterwards and must
 * be fetched again.
 */
#include "engine/platform/UserDefault.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/platform/FileUtils.h"
#include "support/TestPaths.h"

using engine::FileUtils;
using engine::UserDefault;

namespace {

class UserDefaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        // dir is still empty here, so this only drops singletons left by earlier tests; the
        // scratch path is set afterwards, before a test first asks for UserDefault.
        restart();
        dir = testing_support::scratchDir() + "/";
        FileUtils::getInstance()->setWritablePath(dir);
    }
    void TearDown() override { restart(); }

    // A new run of the program: nothing but the file survives.
    void restart() {
        UserDefault::destroyInstance();
        std::string writable = dir;
        FileUtils::destroyInstance();
        if (!writable.empty()) FileUtils::getInstance()->setWritablePath(writable);
    }

    std::string dir;
};

TEST_F(UserDefaultTest, ValuesPersistAcrossARestart) {
    UserDefault* defaults = UserDefault::getInstance();
    EXPECT_EQ(defaults->getFilePath(), dir + "UserDefault.json");
    defaults->setStringForKey("username", "hanako");
    defaults->setStringForKey("lang", "9");
    defaults->setFloatForKey("fontScaleFactor", 1.25f);

    // No save is requested, so the values must have reached the file by the time destroyInstance()
    // returns.
    restart();
    defaults = UserDefault::getInstance();
    EXPECT_EQ(defaults->getStringForKey("username"), "hanako");
    EXPECT_EQ(defaults->getStringForKey("lang"), "9");
    EXPECT_FLOAT_EQ(defaults->getFloatForKey("fontScaleFactor"), 1.25f);
}

TEST_F(UserDefaultTest, MissingOrNonNumericValuesGiveTheDefault) {
    UserDefault* defaults = UserDefault::getInstance();
    defaults->setStringForKey("agreement", "true");
    EXPECT_EQ(defaults->getStringForKey("absent"), "");
    EXPECT_EQ(defaults->getStringForKey("absent", "fallback"), "fallback");
    EXPECT_EQ(defaults->getFloatForKey("resourceScaleFactor"), 0.0f);
    // The key exists but "true" is no number, so the float read gives the caller's default: 0 when
    // omitted, 2 in the next line.
    EXPECT_EQ(defaults->getFloatForKey("agreement"), 0.0f);
    EXPECT_EQ(defaults->getFloatForKey("agreement", 2.0f), 2.0f);
}

TEST_F(UserDefaultTest, ACorruptFileStartsEmptyAndTheNextChangeReplacesIt) {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // UserDefault loads it.
    std::ofstream(dir + "UserDefault.json") << "{\"lang\": \"9\", broken";
    restart();
    UserDefault* defaults = UserDefault::getInstance();
    EXPECT_EQ(defaults->getStringForKey("lang"), "");

    defaults->setStringForKey("lang", "1");
    restart();
    EXPECT_EQ(UserDefault::getInstance()->getStringForKey("lang"), "1");
}

TEST_F(UserDefaultTest, NumbersWrittenByHandAreRead) {
    std::ofstream(dir + "UserDefault.json") << R"({"fontScaleFactor": 2, "lang": "9", "ignored": [1]})";
    restart();
    EXPECT_EQ(UserDefault::getInstance()->getFloatForKey("fontScaleFactor"), 2.0f);
    EXPECT_EQ(UserDefault::getInstance()->getStringForKey("ignored"), "");
}

}  // namespace
