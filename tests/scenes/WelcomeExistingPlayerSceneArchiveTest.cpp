// The user archive: which files a backup packs, and installing a downloaded archive as a new user folder
// that appears only when whole, never outside the users folder, under a free name.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/PlatformFunctions.h"
#include "scenes/WelcomeExistingPlayerScene.h"
#include "scenes/WelcomeFixture.h"
#include "store/KDZip.h"
#include "support/FileFixtures.h"
#include "support/ZipFixtures.h"

using testing_support::writeFile;
using store_test::readTree;
using store_test::readZip;
using store_test::writeZip;
using store_test::ZipEntry;

namespace {

// Gives each test its own caches folder for the archives and an existing, empty users folder to
// install into, so that afterwards the whole folder can be compared.
class WelcomeExistingPlayerSceneArchiveTest : public WelcomeFixture {
protected:
    void SetUp() override {
        WelcomeFixture::SetUp();
        // The trailing slash belongs to the value: the tests append file names to it directly.
        caches = scratch + "/caches/";
        std::filesystem::create_directories(caches);
        PlatformFunctions::setCachesDirectory(caches);
        std::filesystem::create_directories(usersDirectory);
    }
    void TearDown() override {
        // The caches directory is a static setting and outlives the test, so it must not go on
        // pointing into this test's scratch folder.
        PlatformFunctions::setCachesDirectory("");
        WelcomeFixture::TearDown();
    }
    // A user folder with a picture, a project document, a sound's record, a stamp, a zip and a hidden file.
    void makeRichUser(const std::string& name) {
        // The files cover each packing rule: the database, settings and project.json go into both
        // archives, the picture and voice.json only into the whole one, and the .time, .zip and
        // hidden files into neither.
        const std::string root = usersDirectory + "/" + name;
        writeFile(root + "/userdata/settings.json", "{}");
        writeFile(root + "/userdata/projects.db", "db");
        writeFile(root + "/projects/p1/project.json", "{\"p\":1}");
        writeFile(root + "/projects/p1/pose.png", "png");
        writeFile(root + "/projects/p1/voice.json", "[]");
        writeFile(root + "/projects/p1/project.json.time", "1");
        writeFile(root + "/projects/p1/old.zip", "zip");
        writeFile(root + "/projects/p1/.hidden", "h");
    }
    // Returns a set, so the comparisons do not depend on the order in which the archive was
    // written.
    std::set<std::string> entryNames(const std::string& archive) {
        std::set<std::string> names;
        for (const auto& entry : readZip(archive)) names.insert(entry.first);
        return names;
    }
    std::string caches;
};

TEST_F(WelcomeExistingPlayerSceneArchiveTest, TheWholeArchiveAndTheDescriptiveOneHoldTheirFilesOnly) {
    makeRichUser("Ken");
    // The second argument selects the kind: false packs everything that belongs to the user, true
    // only the descriptive files.
    const std::string whole = WelcomeExistingPlayerScene::writeUserArchive("Ken", false);
    ASSERT_FALSE(whole.empty());
    // rfind with position 0 matches at the start only, so this says that the path begins with the
    // caches folder. The 11 in the next check is the length of ".makuvouser".
    EXPECT_EQ(whole.rfind(caches, 0), 0u);
    EXPECT_EQ(whole.substr(whole.size() - 11), ".makuvouser");
    EXPECT_EQ(entryNames(whole), (std::set<std::string>{"./userdata/settings.json", "./userdata/projects.db",
                                                        "./projects/p1/project.json", "./projects/p1/pose.png",
                                                        "./projects/p1/voice.json"}));
    // Removed so that the second archive cannot be mistaken for the first.
    std::filesystem::remove(whole);
    const std::string descriptive = WelcomeExistingPlayerScene::writeUserArchive("Ken", true);
    // The extension alone does not decide: voice.json is left out although settings.json and
    // project.json are kept.
    EXPECT_EQ(entryNames(descriptive), (std::set<std::string>{"./userdata/settings.json", "./userdata/projects.db",
                                                              "./projects/p1/project.json"}));
}

TEST_F(WelcomeExistingPlayerSceneArchiveTest, AnInstalledArchiveBecomesAUserAndATakenNameGetsTheStampThenANumber) {
    makeRichUser("Ken");
    const std::string archive = WelcomeExistingPlayerScene::writeUserArchive("Ken", false);
    ASSERT_FALSE(archive.empty());
    const std::map<std::string, std::string> original = readTree(usersDirectory + "/Ken");

    std::string first;
    // The slashes in the wished name must not become path steps; the name handed back is the one
    // really used, and it may differ from the request.
    ASSERT_TRUE(WelcomeExistingPlayerScene::installUserArchive("Mia/../x", archive, &first));
    EXPECT_EQ(first.find('/'), std::string::npos);
    std::vector<std::string> names;
    // "Ken" is taken already, so each of the three installs has to find another free name.
    for (int i = 0; i < 3; ++i) {
        std::string name;
        ASSERT_TRUE(WelcomeExistingPlayerScene::installUserArchive("Ken", archive, &name));
        names.push_back(name);
    }
    // The existing user is untouched; the copies are named by the time, the same second numbered.
    EXPECT_EQ(readTree(usersDirectory + "/Ken"), original);
    ASSERT_EQ(names[0].rfind("Ken", 0), 0u);
    // Three letters of "Ken" and a stamp of 15 characters make 18.
    EXPECT_EQ(names[0].size(), 3u + 15u);
    // The clock may move on between two installs. Within one second the second name is the first
    // with "-2", 20 characters; otherwise it has a stamp of its own and is again 18 long, so
    // nothing is compared.
    if (names[1].size() == names[0].size() + 2) {
        EXPECT_EQ(names[1], names[0] + "-2");
    }
    for (const std::string& name : names) {
        std::map<std::string, std::string> copy = readTree(usersDirectory + "/" + name);
        // Uses count because operator[] on a map would add a missing key.
        EXPECT_EQ(copy.count("projects/p1/pose.png"), 1u) << name;
        EXPECT_EQ(copy["userdata/settings.json"], "{}");
    }
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 3u);
}

TEST_F(WelcomeExistingPlayerSceneArchiveTest, AnEmptyDamagedOrEscapingArchiveOrAnUnusableNicknameInstallsNothing) {
    const std::string empty = caches + "empty.makuvouser";
    ASSERT_TRUE(writeZip(empty, {}));
    const std::string page = caches + "page.makuvouser";
    // Stands for a download that brought an error page instead of an archive.
    writeFile(page, "<html>Not found</html>");
    const std::string escaping = caches + "escaping.makuvouser";
    // The first entry is harmless, so this shows that one escaping path rejects the whole archive
    // and not just that entry.
    ASSERT_TRUE(writeZip(escaping, {{"./userdata/settings.json", "{}"}, {"../../outside.txt", "x"}}));
    const std::string good = caches + "good.makuvouser";
    ASSERT_TRUE(writeZip(good, {{"./userdata/settings.json", "{}"}}));

    for (const std::string& archive : {empty, page, escaping, caches + "missing.makuvouser"}) {
        EXPECT_FALSE(WelcomeExistingPlayerScene::installUserArchive("Ken", archive)) << archive;
    }
    // The archive is a good one here, so the nickname is the only reason to refuse.
    for (const std::string nickname : {"", ".", ".."}) {
        EXPECT_FALSE(WelcomeExistingPlayerScene::installUserArchive(nickname, good)) << nickname;
    }
    // Rejected archives must not leave even a partly unpacked folder behind.
    EXPECT_TRUE(userFolders().empty());
    EXPECT_FALSE(std::filesystem::exists(scratch + "/outside.txt"));
}

}  // namespace
