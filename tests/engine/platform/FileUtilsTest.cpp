/*
 * Runs FileUtils against real files in a scratch folder and checks how names resolve, what reads
 * and writes return, and where the writable path points. Tests lay out files with the standard
 * library through put() and then look at them through FileUtils, so the expected contents do not
 * depend on the code under test. The instance is shared by the process, so the fixture destroys it
 * before and after each test; search paths or roots set in one test would otherwise reach the
 * next.
 */
#include "engine/platform/FileUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/TestPaths.h"

using engine::FileUtils;
namespace fs = std::filesystem;

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    // The instance is destroyed before it is fetched, so one left over from other code cannot
    // bring its settings along. `dir` ends with a slash so that tests can append relative names
    // directly.
    void SetUp() override {
        FileUtils::destroyInstance();
        files = FileUtils::getInstance();
        dir = testing_support::scratchDir() + "/";
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    // Parent folders are made on the way. Binary mode keeps the bytes as given, and the unnamed
    // stream closes at the end of its statement, so the text is on disk before the caller reads
    // it.
    void put(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(dir + path).parent_path());
        std::ofstream(dir + path, std::ios::binary) << text;
    }

    // Belongs to the singleton, so it must not be used after destroyInstance(); the writable path
    // test fetches the instance again for that reason.
    FileUtils* files = nullptr;
    std::string dir;
};

TEST_F(FileUtilsTest, RelativeNamesResolveThroughSearchPathsThenTheRoot) {
    put("res/custom/a.txt", "custom a");
    put("res/a.txt", "root a");
    put("res/b.txt", "root b");
    put("elsewhere/c.txt", "absolute search path");
    files->setDefaultResourceRootPath(dir + "res");
    files->setSearchPaths({"custom", dir + "elsewhere"});

    // The relative "custom" is placed under the root, the absolute entry stays as it is, and the
    // root comes last without being asked for. a.txt exists both in custom and in the root, so its
    // text shows which entry was searched first.
    EXPECT_EQ(files->getSearchPaths(),
              (std::vector<std::string>{dir + "res/custom/", dir + "elsewhere/", dir + "res/"}));
    EXPECT_EQ(files->getStringFromFile("a.txt"), "custom a");
    EXPECT_EQ(files->getStringFromFile("b.txt"), "root b");
    EXPECT_EQ(files->getStringFromFile("c.txt"), "absolute search path");
    EXPECT_EQ(files->fullPathForFilename("b.txt"), dir + "res/b.txt");
    EXPECT_EQ(files->fullPathForFilename("missing.txt"), "");
    EXPECT_EQ(files->fullPathForFilename(dir + "not-there"), dir + "not-there");  // absolute bypasses
    EXPECT_TRUE(files->isDirectoryExist("custom"));

    // With an empty list only the root is left. Asking for a.txt again also shows that the earlier
    // answer from custom is not reused after the paths change.
    files->setSearchPaths({});
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{dir + "res/"}));
    EXPECT_EQ(files->getStringFromFile("a.txt"), "root a");
}

TEST_F(FileUtilsTest, DoubleSlashesInPathsStillWork) {
    ASSERT_TRUE(files->createDirectory(dir + "w//Caches/"));
    ASSERT_TRUE(files->writeStringToFile("x", dir + "w//Caches//f.txt"));
    EXPECT_TRUE(files->isFileExist(dir + "w/Caches/f.txt"));
    EXPECT_EQ(files->getFileSize(dir + "w//Caches/f.txt"), 1);
    files->setDefaultResourceRootPath(dir + "w/");
    EXPECT_TRUE(files->isFileExist("Caches//f.txt"));
}

TEST_F(FileUtilsTest, FileAndFolderOperationsReportWhatHappened) {
    EXPECT_EQ(files->getFileSize(dir + "missing"), -1);
    EXPECT_EQ(files->getFileSize(dir), -1);  // a folder has no file size
    EXPECT_FALSE(files->isFileExist(dir + "missing"));
    EXPECT_TRUE(files->getDataFromFile(dir + "missing").isNull());
    EXPECT_EQ(files->getStringFromFile(dir + "missing"), "");

    ASSERT_TRUE(files->createDirectory(dir + "a/b/c"));
    EXPECT_TRUE(files->createDirectory(dir + "a/b/c"));  // already there
    // The explicit length of 3 is needed because the text starts with a zero byte; built from the
    // bare literal, the string would be empty.
    put("a/b/c/f.bin", std::string("\0\1\2", 3));
    EXPECT_EQ(files->getFileSize(dir + "a/b/c/f.bin"), 3);
    EXPECT_EQ(files->getDataFromFile(dir + "a/b/c/f.bin").getSize(), 3u);

    put("old.txt", "old");
    put("new.txt", "replaced");
    // Renaming replaces an existing target. The second rename fails because its source has gone.
    EXPECT_TRUE(files->renameFile(dir + "old.txt", dir + "new.txt"));
    EXPECT_EQ(files->getStringFromFile(dir + "new.txt"), "old");
    EXPECT_FALSE(files->renameFile(dir + "old.txt", dir + "other.txt"));

    EXPECT_FALSE(files->removeFile(dir + "a"));  // a folder is not a file
    EXPECT_TRUE(files->removeFile(dir + "new.txt"));
    EXPECT_FALSE(files->removeFile(dir + "new.txt"));
    // The folder still holds b/c/f.bin, so removal has to take the whole tree.
    EXPECT_TRUE(files->removeDirectory(dir + "a"));
    EXPECT_FALSE(files->isDirectoryExist(dir + "a"));
    EXPECT_FALSE(files->removeDirectory(dir + "a"));
}

TEST_F(FileUtilsTest, WritesReplaceTheFileWholeAndFailuresKeepTheOldOne) {
    const std::string target = dir + "doc.json";
    ASSERT_TRUE(files->writeStringToFile("first version", target));
    // Two bytes replace thirteen; reading back exactly "v2" shows that no tail of the longer text
    // remains.
    ASSERT_TRUE(files->writeDataToFile(engine::Data(reinterpret_cast<const unsigned char*>("v2"), 2), target));
    EXPECT_EQ(files->getStringFromFile(target), "v2");

    fs::create_directories(dir + "blocked");
    put("blocked/keep.txt", "keep");
    EXPECT_FALSE(files->writeStringToFile("lost", dir + "blocked"));  // a folder cannot be replaced
    EXPECT_FALSE(files->writeStringToFile("lost", dir + "no-such-folder/doc.json"));
    EXPECT_EQ(files->getStringFromFile(dir + "blocked/keep.txt"), "keep");

    // The iterator does not descend, so the count is doc.json and blocked. A temporary file left
    // by either failed write would make it three.
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2u) << "no temporary file is left beside the targets";
}

TEST_F(FileUtilsTest, WritablePathComesFromXdgDataHomeAndEndsWithASlash) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv; afterwards
    // `saved` only tells whether the variable was set.
    std::string previous = saved ? saved : "";
    setenv("XDG_DATA_HOME", (dir + "data").c_str(), 1);
    // A new instance is needed here so that the path is worked out from the changed variable.
    FileUtils::destroyInstance();
    EXPECT_EQ(FileUtils::getInstance()->getWritablePath(), dir + "data/kodara/");
    EXPECT_TRUE(fs::is_directory(dir + "data/kodara"));

    FileUtils::getInstance()->setWritablePath(dir + "Local");
    EXPECT_EQ(FileUtils::getInstance()->getWritablePath(), dir + "Local/");

    // The checks above are EXPECTs, which do not leave the test, so a failed one still lets the
    // environment be restored. An unset variable is unset again rather than left empty.
    if (saved) setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

}  // namespace
