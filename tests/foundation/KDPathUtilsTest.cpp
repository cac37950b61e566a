/*
 * Checks path helpers that split names, make a text usable as a file name and copy folder trees.
 * The splitting tests work on text alone; the others use scratch folders or a resource root, where
 * makeSafeFileName looks for its list of texts to remove. ResourceRootScope picks that root, so it
 * has to be in place before the call.
 */
#include "foundation/KDPathUtils.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/KDFileUtils.h"
#include "support/FileFixtures.h"
#include "support/TestPaths.h"

using testing_support::writeFile;

TEST(KDPathUtils, DirectoryOf) {
    // The result is the text before the last slash, so a//b keeps one slash, and /c.png gives the
    // same empty result as a bare name.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/c.png", "a/b"}, {"c.png", ""}, {"/c.png", ""}, {"/a/b", "/a"},
        {"a//b", "a/"},        {"a/b/", "a/b"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(directoryOf(c.first), c.second) << c.first;
}

TEST(KDPathUtils, FileNameOfPathsAndUrls) {
    struct Case {
        const char* text;
        const char* suffix;
        const char* name;
    };
    // A query is dropped, the part after the last slash is taken, and the suffix is matched
    // against that part alone. For a/b.png with suffix /b.png the name b.png does not end in the
    // suffix, so it stays whole.
    const Case cases[] = {
        {"https://example.invalid/works/123/thumbnail.png?size=2", ".png", "thumbnail"},
        {"abc.json", ".json", "abc"},
        {"a/b.png", ".jpg", "b.png"},
        {"a/b.png", "", "b.png"},
        {"C:/dir/a.png", "", "a.png"},
        {"/home/u/My Works/a.makuvoproj", ".makuvoproj", "a"},
        {"file:///home/u/a.makuvoproj", "", "a.makuvoproj"},
        {"a/b.png", "/b.png", "b.png"},
        {"dir/", "", ""},
        {".png", ".png", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fileNameOf(c.text, c.suffix), c.name) << c.text;
}

TEST(KDPathUtils, FileExtensionOf) {
    const std::pair<const char*, const char*> cases[] = {
        {"a/b.tar.gz", ".gz"}, {"a/README", ""}, {"https://h.invalid/x/y.png?v=1", ".png"}, {"z.", "."},
    };
    for (const auto& c : cases) EXPECT_EQ(fileExtensionOf(c.first), c.second) << c.first;
}

TEST(KDPathUtils, MakeSafeFileNameWithTheShippedList) {
    testing_support::ResourceRootScope root(testing_support::sourceDir() + "/resources");
    EXPECT_EQ(makeSafeFileName("My: Work?\nNo 1"), "My WorkNo 1");
    EXPECT_EQ(makeSafeFileName("a/b\\c|d<e>f*g\"h'i\rj"), "abcdefghij");
    EXPECT_EQ(makeSafeFileName(std::string("nul\0byte\ttab", 12)), "nulbytetab");
    EXPECT_EQ(makeSafeFileName("日本語の作品"), "日本語の作品");
    // Nothing may come out as a name that is no file at all.
    for (const char* text : {"", ":?*", ".", "..", "./", "/.."}) EXPECT_EQ(makeSafeFileName(text), "_") << text;
    EXPECT_EQ(makeSafeFileName("..."), "...");
}

TEST(KDPathUtils, MakeSafeFileNameReadsExtraTextsAndSkipsEmptyOnes) {
    std::string dir = testing_support::scratchDir();
    testing_support::ResourceRootScope root(dir);
    writeFile(dir + "/text/invalids_windows.json", R"(["", "ab", 7, {"x": 1}, ["y"], "Z"])");
    // Removing ab from aabb leaves a new ab, which is not scanned again. The number 7 is removed
    // as text, like Z, while the empty entry, the object and the array are skipped, so x and y
    // stay.
    EXPECT_EQ(makeSafeFileName("aabb-7-Z-x-y"), "ab---x-y");

    writeFile(dir + "/text/invalids_windows.json", "[not json");
    // With a broken or missing list the colon is still removed, but ab and Z now stay, so the
    // earlier list is not remembered.
    EXPECT_EQ(makeSafeFileName("ab:Z"), "abZ");
    std::filesystem::remove(dir + "/text/invalids_windows.json");
    EXPECT_EQ(makeSafeFileName("ab:Z"), "abZ");
}

TEST(KDPathUtils, CopyDirectoryAddsAndOverwritesButRemovesNothing) {
    std::string dir = testing_support::scratchDir();
    writeFile(dir + "/src/a.txt", "new a");
    writeFile(dir + "/src/sub/b.txt", "b");
    writeFile(dir + "/src/sub/deeper/c.txt", "c");
    writeFile(dir + "/dst/a.txt", "old a");
    writeFile(dir + "/dst/only-here.txt", "mine");

    copyDirectory(dir + "/src", dir + "/dst");
    EXPECT_EQ(KDFileUtils::getStringFromFile(dir + "/dst/a.txt"), "new a");
    EXPECT_EQ(KDFileUtils::getStringFromFile(dir + "/dst/sub/b.txt"), "b");
    EXPECT_EQ(KDFileUtils::getStringFromFile(dir + "/dst/sub/deeper/c.txt"), "c");
    EXPECT_EQ(KDFileUtils::getStringFromFile(dir + "/dst/only-here.txt"), "mine");

    // A missing source still creates the target folder, which stays empty.
    copyDirectory(dir + "/missing", dir + "/fresh");
    EXPECT_TRUE(KDFileUtils::isDirectoryExist(dir + "/fresh"));
    EXPECT_TRUE(KDFileUtils::listDirectory(dir + "/fresh").empty());
}
