/*
 * Runs the PlatformFunctions helpers against real files, SDL and the running program. Tests that
 * touch the disk work in a scratch folder, and pass it to the call where the DMI or backlight
 * folder is expected. Two tests point the engine::FileUtils singleton at a resource root and
 * destroy it at the end, so that the root does not reach later tests. The documents folder is
 * shared state too and is left empty at the end.
 */
#include "platform/PlatformFunctions.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "foundation/KDFileUtils.h"
#include "engine/platform/FileUtils.h"
#include "support/FileFixtures.h"
#include "support/TestPaths.h"

namespace {

using testing_support::writeFile;

std::string readText(const std::string& path) {
    return KDFileUtils::getStringFromFile(path);
}

}  // namespace

// Zero bytes are a valid message, so empty input gives a full 64-digit digest and not an empty
// string.
TEST(PlatformFunctions, Sha256HexOfKnownTexts) {
    EXPECT_EQ(PlatformFunctions::sha256Hex("abc", 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(PlatformFunctions::sha256Hex("", 0),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The rule works on text alone; the folders need not exist. The file name is cut first, then a
// trailing bin/arm64/, bin/x64/ or bin/win32/: "/opt/A/bin/x64/kodara" becomes /opt/A/bin/x64/ and
// then /opt/A/. Both folder names must match whole and in lower case, so BIN, X64 and xbin stay,
// and a relative path can shrink to an empty string.
TEST(PlatformFunctions, BaseFolderRuleOnFakePaths) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/A/bin/arm64/kodara", "/opt/A/"},
        {"/opt/A/bin/x64/kodara", "/opt/A/"},
        {"/opt/A/bin/win32/kodara", "/opt/A/"},
        {"/opt/A/arm64/kodara", "/opt/A/arm64/"},
        {"/opt/A/bin/kodara", "/opt/A/bin/"},
        {"/opt/A/BIN/x64/kodara", "/opt/A/BIN/x64/"},
        {"/opt/A/bin/X64/kodara", "/opt/A/bin/X64/"},
        {"/opt/A/xbin/x64/kodara", "/opt/A/xbin/x64/"},
        {"/bin/x64/kodara", "/"},
        {"bin/x64/kodara", ""},
        {"/kodara", "/"},
        {"kodara", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PlatformFunctions::baseDirectoryOf(c.first), c.second) << c.first;
}

TEST(PlatformFunctions, BaseDirectoryOfThisProgram) {
    std::string base = PlatformFunctions::baseDirectory();
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(base.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(base));
    EXPECT_EQ(PlatformFunctions::toolsDirectory(), base);
}

TEST(PlatformFunctions, VersionTextDropsAZeroFourthPart) {
    EXPECT_EQ(PlatformFunctions::versionText(2, 3, 1, 0), "2.3.1");
    EXPECT_EQ(PlatformFunctions::versionText(2, 3, 1, 7), "2.3.1.7");
}

TEST(PlatformFunctions, FileOperations) {
    std::string dir = testing_support::scratchDir();
    EXPECT_TRUE(PlatformFunctions::listDirectory(dir).empty());
    EXPECT_TRUE(PlatformFunctions::writeString(dir + "/a.txt", "alpha"));
    // The zero byte in the middle shows that the given length counts: a write that stopped there
    // would leave only "x".
    const char bytes[] = {'x', '\0', 'y'};
    EXPECT_TRUE(PlatformFunctions::writeData(dir + "/b.bin", bytes, sizeof bytes));
    EXPECT_EQ(readText(dir + "/b.bin"), std::string(bytes, 3));
    EXPECT_FALSE(PlatformFunctions::writeString(dir + "/no/such/folder.txt", "x"));

    PlatformFunctions::copyFile(dir + "/a.txt", dir + "/c.txt");
    // Copying a missing source must not leave an empty d.txt, which the exact listing below would
    // show.
    PlatformFunctions::copyFile(dir + "/missing.txt", dir + "/d.txt");
    EXPECT_EQ(readText(dir + "/c.txt"), "alpha");
    EXPECT_EQ(PlatformFunctions::listDirectory(dir), (std::vector<std::string>{"a.txt", "b.bin", "c.txt"}));

    writeFile(dir + "/tree/x/y.txt", "y");
    EXPECT_TRUE(PlatformFunctions::isDirectoryExist(dir + "/tree"));
    PlatformFunctions::removePath(dir + "/tree");
    PlatformFunctions::removePath(dir + "/a.txt");
    PlatformFunctions::removePath(dir + "/never-there");
    EXPECT_FALSE(PlatformFunctions::isDirectoryExist(dir + "/tree"));
    EXPECT_EQ(PlatformFunctions::listDirectory(dir), (std::vector<std::string>{"b.bin", "c.txt"}));
}

TEST(PlatformFunctions, TheBuildWritesTheHashOfItsCommit) {
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
    const std::string hash = PlatformFunctions::buildHash();
    // buildHash returns the file text untrimmed, as CopyTreeOfResources shows, so a trailing
    // newline would make 41 characters and fail here.
    EXPECT_EQ(hash.size(), 40u) << hash;
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
    engine::FileUtils::destroyInstance();
}

TEST(PlatformFunctions, CopyTreeOfResources) {
    std::string dir = testing_support::scratchDir();
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(dir + "/res");
    writeFile(dir + "/res/custom/contents.json", "[]");
    writeFile(dir + "/res/git_hash.txt", "abc123\n");

    // The source name is resolved against the resource root, and the contents of custom land
    // directly in out, with no custom folder between.
    EXPECT_TRUE(PlatformFunctions::copyTree("custom", dir + "/out"));
    EXPECT_EQ(readText(dir + "/out/contents.json"), "[]");
    EXPECT_FALSE(PlatformFunctions::copyTree("missing", dir + "/none"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/none"));
    EXPECT_EQ(PlatformFunctions::buildHash(), "abc123\n");
    // The next call must notice the removal, so buildHash may not keep the earlier text.
    std::filesystem::remove(dir + "/res/git_hash.txt");
    EXPECT_EQ(PlatformFunctions::buildHash(), "");
    engine::FileUtils::destroyInstance();
}

TEST(PlatformFunctions, DeviceModelFromDmiFiles) {
    std::string dir = testing_support::scratchDir();
    // Vendor and product fall back to "Not set" separately. Trailing white space is cut, so
    // "Laptop 3000 \n" gives "Laptop 3000" with its inner space kept.
    EXPECT_EQ(PlatformFunctions::readDeviceModel(dir), "Not set Not set");
    writeFile(dir + "/sys_vendor", "ACME Corp\n");
    EXPECT_EQ(PlatformFunctions::readDeviceModel(dir), "ACME Corp Not set");
    writeFile(dir + "/product_name", "Laptop 3000 \n");
    EXPECT_EQ(PlatformFunctions::readDeviceModel(dir), "ACME Corp Laptop 3000");
    EXPECT_FALSE(PlatformFunctions::deviceModel().empty());
}

TEST(PlatformFunctions, OsVersionNamesTheKernel) {
    std::string text = PlatformFunctions::osVersion();
    EXPECT_NE(text.find("Linux"), std::string::npos) << text;
    EXPECT_EQ(PlatformFunctions::osVersion(), text);
}

TEST(PlatformFunctions, OpenerTakesOnlyWebMailAndExistingFiles) {
    std::string dir = testing_support::scratchDir();
    writeFile(dir + "/-rf", "x");
    struct Case {
        std::string text;
        std::string argument;
    };
    const Case cases[] = {
        {"https://example.invalid/help", "https://example.invalid/help"},
        {"HTTP://example.invalid/", "HTTP://example.invalid/"},
        {"mailto:support@example.invalid", "mailto:support@example.invalid"},
        {"javascript:alert(1)", ""},
        {"ftp://example.invalid/f", ""},
        {"makuvo:///open/1", ""},
        {"file://" + dir + "/-rf", "file://" + dir + "/-rf"},
        {"file://" + dir + "/missing", ""},
        {dir + "/-rf", dir + "/-rf"},
        {dir + "/missing", ""},
        {"--help", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PlatformFunctions::openerArgument(c.text), c.argument) << c.text;

    // A relative name must come back absolute, so the result cannot start with a dash and look
    // like an option. The current folder belongs to the whole process and is put back afterwards.
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    EXPECT_EQ(PlatformFunctions::openerArgument("-rf"), dir + "/-rf");
    std::filesystem::current_path(previous);
}

TEST(PlatformFunctions, DisplayBrightnessThroughTheBacklight) {
    std::string dir = testing_support::scratchDir();
    // The start value lies outside the range 0 to 1, so a callback that never ran would show.
    float level = -1.0f;
    PlatformFunctions::getDisplayBrightness([&](float value) { level = value; }, dir);
    EXPECT_FLOAT_EQ(level, 1.0f);
    PlatformFunctions::getDisplayBrightness(nullptr, dir);

    writeFile(dir + "/intel_backlight/max_brightness", "1000\n");
    writeFile(dir + "/intel_backlight/brightness", "250\n");
    PlatformFunctions::getDisplayBrightness([&](float value) { level = value; }, dir);
    EXPECT_FLOAT_EQ(level, 0.25f);

    // The level is scaled by max_brightness: 0.5 * 1000 = 500. A level of 7.0 is limited to 1.0
    // first and gives 1000.
    PlatformFunctions::setDisplayBrightness(0.5f, dir);
    EXPECT_EQ(readText(dir + "/intel_backlight/brightness"), "500\n");
    PlatformFunctions::setDisplayBrightness(7.0f, dir);
    EXPECT_EQ(readText(dir + "/intel_backlight/brightness"), "1000\n");

    std::filesystem::permissions(dir + "/intel_backlight/brightness", std::filesystem::perms::owner_read);
    // Root can write in spite of the mode bits, so this part runs only where access is really
    // denied. The file must then keep 1000 instead of getting 100.
    if (::access((dir + "/intel_backlight/brightness").c_str(), W_OK) != 0) {
        PlatformFunctions::setDisplayBrightness(0.1f, dir);
        EXPECT_EQ(readText(dir + "/intel_backlight/brightness"), "1000\n");
    }
}

TEST(PlatformFunctions, ScreenSizeAndClipboardWithTheDummyDisplay) {
    // The default size is expected only while SDL video is down, so no earlier test may leave it
    // running.
    EXPECT_EQ(PlatformFunctions::screenSize(), engine::Size());
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    engine::Size size = PlatformFunctions::screenSize();
    EXPECT_GT(size.width, 0.0f);
    EXPECT_GT(size.height, 0.0f);
    PlatformFunctions::copyTextToClipboard("hello");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(PlatformFunctions, SystemFactsAnswerWithoutFailing) {
    PlatformFunctions::isInternetConnected();
    for (const std::string& family : PlatformFunctions::fontFamilies()) {
        EXPECT_FALSE(family.empty());
        EXPECT_NE(family[0], '@');
    }
}

TEST(PlatformFunctions, DocumentsPathJoinsTheNameAsItStands) {
    PlatformFunctions::setDocumentsDirectory("/data/Documents/");
    // Nothing is added or removed at the joint, so the folder's last slash and the name's first
    // one both remain.
    EXPECT_EQ(PlatformFunctions::documentsPath("/users"), "/data/Documents//users");
    EXPECT_EQ(PlatformFunctions::documentsPath("settings.json"), "/data/Documents/settings.json");
    PlatformFunctions::setDocumentsDirectory("");
    EXPECT_EQ(PlatformFunctions::documentsPath("/users"), "/users");
}
