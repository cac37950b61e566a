#include "store/KDProjectManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/platform/FileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/Settings.h"
#include "support/FileFixtures.h"
#include "support/TestPaths.h"

namespace {

// A catalogue entry of the name with an English and a Japanese title.
std::string entry(const std::string& name, const std::string& en, const std::string& ja) {
    return R"({"name": ")" + name + R"(", "type": "COURSE", "title": {"en": ")" + en + R"(", "ja": ")" + ja +
           R"("}, "unzip": []})";
}

class ProjectManagerContentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string dir = testing_support::scratchDir();
        documents = dir + "/Documents/";
        std::filesystem::create_directories(documents);
        std::filesystem::create_directories(dir + "/resources");
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(dir + "/resources/");
        Settings::destroyInstance();
        Settings::setDocumentsDirectory(documents);
    }
    void TearDown() override {
        if (manager) manager->release();
        Settings::destroyInstance();
        Settings::setDocumentsDirectory("");
        engine::FileUtils::destroyInstance();
        setInterfaceLanguage(languageCodeEnglish);
    }
    void writeCatalogue(const std::string& text) { testing_support::writeFile(documents + "contents.json", text); }

    std::string documents;
    KDProjectManager* manager = nullptr;
};

}  // namespace

TEST_F(ProjectManagerContentsTest, ANewManagerStartsWithTheCatalogueByNameTheLaterRecordWinning) {
    writeCatalogue("[" + entry("first", "First", "Ichi") + "," + entry("second", "Second", "Ni") + "," +
                   entry("first", "First again", "Ichi again") + "]");
    Settings::getInstance()->loadContents();
    manager = new KDProjectManager();
    ASSERT_EQ(manager->contents.size(), 2u);
    EXPECT_EQ(manager->contents.at("first").title, "First again");
    EXPECT_EQ(manager->contents.at("second").title, "Second");
    EXPECT_EQ(manager->contents.at("second").type, Settings::COURSE);
}

TEST_F(ProjectManagerContentsTest, ReloadReadsTheCatalogueAgainInTheInterfaceLanguage) {
    writeCatalogue("[" + entry("first", "First", "Ichi") + "," + entry("gone", "Gone", "Nai") + "]");
    Settings::getInstance()->loadContents();
    manager = new KDProjectManager();
    ASSERT_EQ(manager->contents.size(), 2u);

    writeCatalogue("[" + entry("first", "First", "Ichi") + "," + entry("new", "New", "Atarashii") + "]");
    setInterfaceLanguage(languageCodeJapanese);
    manager->reloadContents();
    ASSERT_EQ(manager->contents.size(), 2u);
    EXPECT_EQ(manager->contents.count("gone"), 0u);
    EXPECT_EQ(manager->contents.at("first").title, "Ichi");
    EXPECT_EQ(manager->contents.at("new").title, "Atarashii");
    EXPECT_EQ(Settings::getInstance()->contentMap.at("new").title, "Atarashii");

    writeCatalogue("not a catalogue");
    manager->reloadContents();
    EXPECT_TRUE(manager->contents.empty());
}
