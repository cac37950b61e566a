/*
 * Checks the helpers that handle resource names below a custom folder: one judges a name, one
 * reads a JSON file into an object, one writes a resource name into such a file. Content the
 * reader can't use comes back as an empty object instead of an error.
 */
#include "model/KDCustomResource.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "support/FileFixtures.h"
#include "support/TestPaths.h"

namespace {

TEST(KDCustomResource, NamesStayBelowTheCustomFolder) {
    // Dots are judged per path part: a..b and a single . pass, while a part that is exactly .. is
    // refused wherever it stands.
    for (const char* name : {"cat.png", "chars/cat.png", "a..b/c..png", "chars/./cat.png", "se/meow"}) {
        EXPECT_TRUE(isCustomResourceName(name)) << name;
    }
    for (const std::string& name : {std::string(""), std::string("/cat.png"), std::string(".."),
                                    std::string("../cat.png"), std::string("chars/.."), std::string("a/../../b"),
                                    std::string("chars\\cat.png"), std::string("C:cat.png"), std::string("z:/x"),
                                    std::string("cat\0.png", 8)}) {
        EXPECT_FALSE(isCustomResourceName(name)) << name;
    }
}

TEST(KDCustomResource, JsonFilesThatHoldNoObjectReadAsEmptyObjects) {
    const std::string folder = testing_support::scratchDir();
    struct Case { const char* text; const char* json; };
    // The number 2 comes back as the string "2", and the keys are in alphabetical order because
    // nlohmann::json sorts them.
    for (const Case& c : {Case{R"({"resource":"a.png","n":2})", R"({"n":"2","resource":"a.png"})"},
                          Case{"[1,2]", "{}"}, Case{"\"text\"", "{}"}, Case{"{broken", "{}"}, Case{"", "{}"}}) {
        testing_support::writeFile(folder + "/image.json", c.text);
        EXPECT_EQ(readJsonObjectFile(folder + "/image.json").dump(), c.json) << c.text;
    }
    EXPECT_EQ(readJsonObjectFile(folder + "/missing.json").dump(), "{}");
}

TEST(KDCustomResource, RecordingANameKeepsOtherKeysAndANameAlreadyThere) {
    const std::string folder = testing_support::scratchDir() + "/pose";
    const std::string path = folder + "/image.json";
    EXPECT_TRUE(recordResourceName(nlohmann::json{{"b", "1"}}, "x.png", folder, path));
    EXPECT_EQ(KDFileUtils::getStringFromFile(path), R"({"b":"1","resource":"x.png"})");
    // A name already in the object counts as done: true comes back and no file is written.
    EXPECT_TRUE(recordResourceName(nlohmann::json{{"resource", "old.png"}}, "x.png", folder, folder + "/other.json"));
    EXPECT_FALSE(KDFileUtils::isFileExist(folder + "/other.json"));
    // A non-string value does not count as a recorded name.
    EXPECT_TRUE(recordResourceName(nlohmann::json{{"resource", nlohmann::json::array()}}, "y.png", folder, path));
    // The earlier key b is gone: the file is replaced by the object passed in, not merged with it.
    EXPECT_EQ(KDFileUtils::getStringFromFile(path), R"({"resource":"y.png"})");
}

}  // namespace
