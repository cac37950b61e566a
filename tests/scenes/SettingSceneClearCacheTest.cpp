/*
 * Runs the settings menu's cache clearing against real files and databases in a scratch folder.
 * One test fills each kind of cache, chooses the entry, steps frames until the clearing ends, and
 * then compares what is gone with what must survive. The other sets the tap counter by hand to
 * reach the tap on which a signed-in user is asked about device information, and follows both
 * answers. Clearing goes on over several frames, so results on disk are read only after the scene
 * reports that it has finished.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "services/KDProductDatabase.h"
#include "scenes/SettingFlowFixture.h"
#include "store/KDAttachmentDatabase.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectManager.h"
#include "store/KDSharedProjects.h"
#include "support/FileFixtures.h"

namespace fs = std::filesystem;
using testing_support::FakeHttpServer;

namespace {

// Reads in binary mode so the bytes arrive unchanged. A file that can't be opened gives an empty
// string, which makes a search in it fail instead of throwing.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

constexpr int32_t kLocalProject = 20000001;
constexpr int32_t kDownloadedWork = 30000001;

// Owns the shared projects object and installs it globally, so the scene under test and the
// assertions work on the same database.
class SettingSceneClearCacheTest : public SettingFlowFixture {
protected:
    void SetUp() override {
        SettingFlowFixture::SetUp();
        KDSharedProjects::install(&shared);
    }
    void TearDown() override {
        // Uninstalled before the base teardown, the reverse of SetUp. The global pointer refers to
        // a member of this fixture and would dangle once the fixture is destroyed.
        KDSharedProjects::install(nullptr);
        SettingFlowFixture::TearDown();
    }
    std::string ownProject() const { return usersDirectory + "/kid/userdata/projects/project" + std::to_string(kLocalProject); }
    // A downloaded work is filed under the first three digit pairs of its id: 30000001 lies in
    // 30/00/00/project30000001. The user's own project sits directly in the projects folder.
    std::string downloadedWork() const {
        return scratch + "/userdata/works/30/00/00/project" + std::to_string(kDownloadedWork);
    }
    // What the caches hold before a clearing: a downloaded work with its row, rendered notes, files in
    // the caches folder and in "crashpad", an attachment, a product and the stamp of the works analysis;
    // beside them the user's own work, which has no row yet.
    void fillCaches() {
        // The catalogue names the own list.
        testing_support::writeFile(documents + "contents.json",
                                   R"([{"name":"projects","type":"MINE","title":{"en":"Mine"},"unzip":[]},)"
                                   R"({"name":"works","type":"SHARED","title":{"en":"Works"},"unzip":[]}])");
        // Has to follow the writing of contents.json, since this call is what reads the catalogue
        // into the settings.
        Settings::getInstance()->loadContents();
        // Only the folder is written, with no database row. A row found after the clearing can
        // therefore only come from a rebuild.
        testing_support::writeFile(ownProject() + "/project.json", R"({"attributes":{"name":"Mine"}})");
        testing_support::writeFile(downloadedWork() + "/project.json", "{}");
        testing_support::writeFile(documents + "synthesizer/piano/60.wav", "wav");
        testing_support::writeFile(caches + "barcode.txt", "123");
        testing_support::writeFile(documents + "crashpad/report.dmp", "dump");
        KDProjectDatabase::Project work;
        work.id = kDownloadedWork;
        work.name = "Rocket";
        ASSERT_NE(shared.getSharedProjectDatabase(), nullptr);
        ASSERT_TRUE(shared.getSharedProjectDatabase()->insertProject(work));
        KDAttachmentDatabase* attachments = KDAttachmentDatabase::forUser(user());
        ASSERT_NE(attachments, nullptr);
        ASSERT_TRUE(attachments->insertAttachment({"Ann", "map", "attachments/map.png"}));
        ASSERT_NE(user()->getProductDatabase(), nullptr);
        ASSERT_TRUE(user()->getProductDatabase()->insertProduct({"4900000000001", "Pencil", 100, ""}));
        // A stamp other than zero, so that the "0" expected afterwards proves a reset.
        user()->setServerValue("analysisLastUpdated", "1700000000");
        user()->scrollPositions["projects"] = 120;
    }
    static bool waitForClearing(SettingScene* scene) {
        // Hands back what the frame stepping reports, and the tests assert on it before they look
        // at the files.
        return testing_support::stepFramesUntil([scene] { return !scene->isClearingCache(); });
    }

    KDSharedProjects shared;
};

TEST_F(SettingSceneClearCacheTest, ClearingFreesTheCachesAndKeepsTheUsersOwnWorks) {
    ASSERT_NO_FATAL_FAILURE(fillCaches());
    SettingScene* scene = open();
    ASSERT_NE(scene, nullptr);
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::CLEAR_CACHE));
    ASSERT_TRUE(scene->isClearingCache());
    EXPECT_FALSE(scene->entryList->isVisible());
    ASSERT_NE(scene->busyDialog, nullptr);
    // Already empty while isClearingCache() is still true, so these positions are dropped at the
    // start and not when the clearing ends.
    EXPECT_TRUE(user()->scrollPositions.empty()) << "the in-memory tables are the main thread's";
    frames(3);
    EXPECT_NE(scene->busyDialog, nullptr) << "the busy dialog stays at least a second";
    ASSERT_TRUE(waitForClearing(scene));
    EXPECT_EQ(scene->busyDialog, nullptr);
    EXPECT_TRUE(scene->entryList->isVisible());

    EXPECT_FALSE(fs::exists(downloadedWork()));
    // An id of 0 is how the lookup reports that no row was found; the empty path and empty barcode
    // below play the same part.
    EXPECT_EQ(shared.getSharedProjectDatabase()->findProjectById(kDownloadedWork).id, 0);
    EXPECT_FALSE(fs::exists(documents + "synthesizer/piano/60.wav"));
    // The caches folder and "crashpad" must be emptied but stay in place as directories.
    EXPECT_TRUE(fs::is_directory(caches));
    EXPECT_TRUE(fs::is_empty(caches));
    EXPECT_TRUE(fs::is_directory(documents + "crashpad"));
    EXPECT_TRUE(fs::is_empty(documents + "crashpad"));
    EXPECT_TRUE(KDAttachmentDatabase::forUser(user())->findAttachment("Ann", "map").path.empty());
    EXPECT_TRUE(user()->getProductDatabase()->findProductByBarcode("4900000000001").barcode.empty());
    EXPECT_EQ(user()->getServerValue("analysisLastUpdated"), "0");
    // The reset is checked twice, in memory and in the settings file, so a value changed without
    // being saved would fail here.
    EXPECT_NE(readText(user()->getSettingsPath()).find("\"analysisLastUpdated\":\"0\""), std::string::npos);

    EXPECT_TRUE(fs::exists(ownProject() + "/project.json"));
    KDProjectManager* manager = KDProjectManager::forUser(user());
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->projectDatabase, nullptr);
    // The folder project20000001 must have produced a row with the id 20000001.
    EXPECT_EQ(manager->projectDatabase->findProjectById(kLocalProject).id, kLocalProject)
        << "the own list is rebuilt from the folders";
}

TEST_F(SettingSceneClearCacheTest, TheFifthTapOfASignedInUserAsksToClearTheDeviceInformation) {
    api.setReply("POST", "/api/v1/users/sign_out", json(200, "{}"));
    api.setReply("POST", "/api/v1/users/sign_up", json(200, R"({"username":"kd3"})"));
    user()->nickname = "Kid";
    context.deviceId = "DEV-1";
    SettingScene* scene = open();
    ASSERT_NE(scene, nullptr);

    // Not signed in: every tap clears.
    scene->clearCacheTapCount = SettingScene::kDeviceCacheTap;
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::CLEAR_CACHE));
    EXPECT_TRUE(scene->isClearingCache());
    EXPECT_EQ(scene->primaryDialog, nullptr);
    ASSERT_TRUE(waitForClearing(scene));

    // Set as a plain field, with no sign-in request, so the request list stays empty until Yes is
    // pressed.
    user()->signedIn = true;
    scene->clearCacheTapCount = SettingScene::kDeviceCacheTap;
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::CLEAR_CACHE));
    EXPECT_FALSE(scene->isClearingCache());
    ASSERT_NE(scene->primaryDialog, nullptr);
    EXPECT_EQ(titleOf(scene->primaryDialog), "Clear Cache");
    EXPECT_EQ(messageOf(scene->primaryDialog), "Are you sure you want to clear cache of device information?");
    ASSERT_NO_FATAL_FAILURE(press(scene->primaryDialog, "No"));
    EXPECT_EQ(scene->busyDialog, nullptr);
    EXPECT_TRUE(api.requests().empty()) << "No clears nothing";

    // The sixth tap clears again.
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::CLEAR_CACHE));
    EXPECT_TRUE(scene->isClearingCache());
    ASSERT_TRUE(waitForClearing(scene));

    // Puts the counter back so that the question comes up a second time, now to be answered with
    // Yes.
    scene->clearCacheTapCount = SettingScene::kDeviceCacheTap;
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::CLEAR_CACHE));
    ASSERT_NO_FATAL_FAILURE(press(scene->primaryDialog, "Yes"));
    EXPECT_NE(scene->busyDialog, nullptr);
    ASSERT_TRUE(testing_support::stepFramesUntil([scene] { return scene->busyDialog == nullptr; }));
    EXPECT_TRUE(scene->entryList->isVisible());
    EXPECT_EQ(scene->alertDialog, nullptr) << "no message either way";
    const std::vector<FakeHttpServer::Request> requests = api.requests();
    // The list covers the whole test, so a count of two also shows that the ordinary clearings
    // sent nothing. Signing out, which carries the device id, must come before signing up.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/v1/users/sign_out");
    EXPECT_NE(requests[0].body.find("\"new_device_id\":\"DEV-1\""), std::string::npos);
    EXPECT_EQ(requests[1].path, "/api/v1/users/sign_up");
}

}  // namespace
