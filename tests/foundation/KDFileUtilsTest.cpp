/*
 * Checks atomic writing, whole-file reading, listing, copying and removing against real files. A
 * test takes a scratch folder, lays out files in it, calls a KDFileUtils function and then looks
 * at the disk, mostly through other KDFileUtils functions. Several checks compare an exact
 * directory listing, because that shows a stray file as well as a lost one. They count on the
 * scratch folder being empty at the start.
 */
#include "foundation/KDFileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/FileFixtures.h"
#include "support/TestPaths.h"

using testing_support::writeFile;

TEST(KDFileUtils, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    std::string dir = testing_support::scratchDir();
    std::string path = dir + "/doc.json";
    writeFile(path, "old contents");
    ASSERT_TRUE(KDFileUtils::writeStringAtomically(path, "new"));
    EXPECT_EQ(KDFileUtils::getStringFromFile(path), "new");
    // This listing is the check for the temporary: a file left beside doc.json by the write would
    // appear as a second name.
    EXPECT_EQ(KDFileUtils::listDirectory(dir), std::vector<std::string>{"doc.json"});

    // The embedded zero byte shows that the given length of 3 counts, not the end of a C string,
    // which would stop after a. The temporary string lives until the call returns, so its data
    // pointer stays valid.
    ASSERT_TRUE(KDFileUtils::writeFileAtomically(path, std::string("a\0b", 3).data(), 3));
    EXPECT_EQ(KDFileUtils::getStringFromFile(path), std::string("a\0b", 3));
}

TEST(KDFileUtils, FailedWriteKeepsWhatWasThere) {
    std::string dir = testing_support::scratchDir();
    // With the parent folder missing, the write must fail and must not create that folder.
    EXPECT_FALSE(KDFileUtils::writeStringAtomically(dir + "/missing/doc.json", "x"));
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(dir + "/missing"));

    std::filesystem::create_directories(dir + "/folder/inner");
    EXPECT_FALSE(KDFileUtils::writeStringAtomically(dir + "/folder", "x"));
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(dir + "/folder/inner"));
    EXPECT_FALSE(KDFileUtils::writeStringAtomically("", "x"));
}

TEST(KDFileUtils, ReadsWholeFilesAndTellsFilesFromFolders) {
    std::string dir = testing_support::scratchDir();
    std::string contents = "keep";
    EXPECT_FALSE(KDFileUtils::readFile(dir + "/none", contents));
    // A failed read leaves the output string as it was.
    EXPECT_EQ(contents, "keep");
    EXPECT_FALSE(KDFileUtils::readFile(dir, contents));
    EXPECT_EQ(KDFileUtils::getStringFromFile(dir + "/none"), "");

    writeFile(dir + "/f", "line1\nline2");
    EXPECT_TRUE(KDFileUtils::readFile(dir + "/f", contents));
    EXPECT_EQ(contents, "line1\nline2");
    EXPECT_TRUE(KDFileUtils::isFileExist(dir + "/f"));
    EXPECT_FALSE(KDFileUtils::isFileExist(dir));
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(dir));
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(dir + "/f"));
    EXPECT_FALSE(KDFileUtils::isDirectoryExist(""));
}

TEST(KDFileUtils, ListsNamesSortedWithoutDotEntries) {
    std::string dir = testing_support::scratchDir();
    EXPECT_TRUE(KDFileUtils::listDirectory(dir).empty());
    EXPECT_TRUE(KDFileUtils::listDirectory(dir + "/missing").empty());
    writeFile(dir + "/b.txt", "");
    writeFile(dir + "/a/inner.txt", "");
    writeFile(dir + "/C", "");
    writeFile(dir + "/.hidden", "");
    // Order is by byte value: . (0x2E), C (0x43), a (0x61), b (0x62), so capitals come before
    // small letters. The folder a is listed, but inner.txt inside it is not.
    EXPECT_EQ(KDFileUtils::listDirectory(dir), (std::vector<std::string>{".hidden", "C", "a", "b.txt"}));
}

TEST(KDFileUtils, CopyFileOverwritesAndIgnoresMissingSources) {
    std::string dir = testing_support::scratchDir();
    writeFile(dir + "/src", "new");
    writeFile(dir + "/dst", "old");
    EXPECT_TRUE(KDFileUtils::copyFile(dir + "/src", dir + "/dst"));
    EXPECT_EQ(KDFileUtils::getStringFromFile(dir + "/dst"), "new");

    EXPECT_FALSE(KDFileUtils::copyFile(dir + "/none", dir + "/dst"));
    EXPECT_EQ(KDFileUtils::getStringFromFile(dir + "/dst"), "new");
    EXPECT_FALSE(KDFileUtils::copyFile(dir, dir + "/copy"));
    EXPECT_EQ(KDFileUtils::listDirectory(dir), (std::vector<std::string>{"dst", "src"}));
}

TEST(KDFileUtils, RemovePathTakesFoldersWithTheirContentAndFiles) {
    std::string dir = testing_support::scratchDir();
    writeFile(dir + "/tree/a/b.txt", "x");
    writeFile(dir + "/file", "x");
    EXPECT_TRUE(KDFileUtils::removePath(dir + "/tree"));
    EXPECT_TRUE(KDFileUtils::removePath(dir + "/file"));
    EXPECT_TRUE(KDFileUtils::listDirectory(dir).empty());
    // A path that does not exist counts as removed, while an empty path is refused.
    EXPECT_TRUE(KDFileUtils::removePath(dir + "/never-there"));
    EXPECT_FALSE(KDFileUtils::removePath(""));
}

TEST(KDFileUtils, CopyResourceTreeCopiesFilesAndFolders) {
    std::string dir = testing_support::scratchDir();
    // Resource names such as pack are relative and resolve under this root, so the scope must
    // outlive the copies.
    testing_support::ResourceRootScope root(dir + "/res");
    writeFile(dir + "/res/custom/settings.json", "{}");
    writeFile(dir + "/res/pack/x/y.txt", "y");
    writeFile(dir + "/res/pack/z.txt", "z");
    std::filesystem::create_directories(dir + "/out");

    EXPECT_TRUE(KDFileUtils::copyResourceTree("custom/settings.json", dir + "/out/settings.json"));
    EXPECT_EQ(KDFileUtils::getStringFromFile(dir + "/out/settings.json"), "{}");
    EXPECT_TRUE(KDFileUtils::copyResourceTree("pack", dir + "/out/pack"));
    EXPECT_EQ(KDFileUtils::getStringFromFile(dir + "/out/pack/x/y.txt"), "y");
    EXPECT_EQ(KDFileUtils::getStringFromFile(dir + "/out/pack/z.txt"), "z");

    EXPECT_FALSE(KDFileUtils::copyResourceTree("missing", dir + "/out/missing"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/out/missing"));
}
