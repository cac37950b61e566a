/*
 * Checks that calls made on the settings host arrive at the application behind it. The first test
 * uses the host that start-up installs and follows it until the application is destroyed. The
 * others build their own host over the fixture's application, with a fixed clock and a scratch
 * documents folder. They then look for the effect at the far end: a row in a user's log database,
 * a refilled project manager or a filled text page.
 */
#include "app/KDAppSettingsHost.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/AppTestFixture.h"
#include "engine/2d/Scene.h"
#include "foundation/Settings.h"
#include "scenes/SettingSceneAbout.h"
#include "services/KDKpiManager.h"
#include "services/KDUser.h"
#include "store/KDProjectManager.h"
#include "ui/KDBgmManager.h"
#include "ui/KDDialogBox.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSettingsHost.h"

TEST_F(AppTest, StartUpInstallsTheSettingsHostAndTheObjectRemovesIt) {
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    KDSettingsHost* settingsHost = KDSettingsHost::getInstance();
    ASSERT_NE(settingsHost, nullptr);
    EXPECT_FLOAT_EQ(settingsHost->computeScreenScale(), app->computeScreenScale());

    // The two factors differ, so swapped arguments would show up in the checks below.
    settingsHost->applyScaleFactors(1.0f, 2.5f);
    EXPECT_FLOAT_EQ(app->resourceScaleFactor, 1.0f);
    EXPECT_FLOAT_EQ(app->fontScaleFactor, 2.5f);
    EXPECT_FLOAT_EQ(KDScaleFactors::resourceScaleFactor(), 1.0f);
    EXPECT_FLOAT_EQ(KDScaleFactors::fontScaleFactor(), 2.5f);
    settingsHost->applyScaleFactors(2.0f, 1.0f);

    // The manager is created on first request, so this check has to come before the getBgmManager
    // call; the later calls must return that same object.
    EXPECT_EQ(app->bgmManager, nullptr);
    KDBgmManager* manager = settingsHost->getBgmManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(app->bgmManager, manager);
    EXPECT_EQ(settingsHost->getBgmManager(), manager);
    EXPECT_EQ(manager->musicSlot, -1);

    settingsHost->setLanguage(9);
    EXPECT_EQ(app->language, 9);
    settingsHost->setLanguage(0);

    // Destroying the application must also clear the global host pointer. The reset in TearDown
    // then finds an empty pointer and does nothing.
    app.reset();
    EXPECT_EQ(KDSettingsHost::getInstance(), nullptr);
}

namespace {

class SettingsHostForwardingTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        useDocuments(scratch);
        Settings* settings = Settings::getInstance();
        settings->useCloud = 1;
        // The address stays on the local machine, so no request leaves it.
        settings->apiBaseUrl = "http://127.0.0.1:9";
        // This value returns as "time_unix" in logged events, which lets a test compare the whole
        // JSON text.
        settings->mockTime = 1700000000;
        settingsHost = std::make_unique<KDAppSettingsHost>(*app);
    }

    // Reads the stored events straight from the manager's database, oldest first, instead of
    // relying on its own interface.
    static std::vector<std::string> queuedEvents(KDKpiManager* manager) {
        std::vector<std::string> events;
        KDDatabase::exec("test", manager->db, "SELECT json FROM logs ORDER BY id", nullptr,
                         [&events](sqlite3_stmt* statement) {
                             // SQLite owns the column text only until the statement moves on, so
                             // it is copied into a string here.
                             events.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
                             return false;
                         });
        return events;
    }

    std::unique_ptr<KDAppSettingsHost> settingsHost;
};

}  // namespace

TEST_F(SettingsHostForwardingTest, UsageEventsGoToTheCurrentUsersLogInTheirDataFolder) {
    app->setUsername("taro");
    settingsHost->logUsageEvent({{"action", "set_font"}, {"font", "Noto Sans"}});
    KDKpiManager* taros = app->getUser("taro")->getKpiManager();
    ASSERT_NE(taros, nullptr);
    EXPECT_EQ(app->getUser("taro")->getKpiManager(), taros);
    EXPECT_TRUE(std::filesystem::exists(app->getUserDirectory("taro") + "/kpi.db"));
    // The event was logged with two fields; the third, "time_unix", is added on the way to the
    // database.
    EXPECT_EQ(queuedEvents(taros),
              std::vector<std::string>{R"({"action":"set_font","font":"Noto Sans","time_unix":"1700000000"})"});

    app->setUsername("hanako");
    settingsHost->logUsageEvent({{"action", "edit_font"}});
    // Taro's log still holds one event after Hanako's is written, which shows that the current
    // user is looked up for each event and not fixed when the host is built.
    EXPECT_EQ(queuedEvents(taros).size(), 1u);
    ASSERT_NE(app->getUser("hanako")->getKpiManager(), nullptr);
    EXPECT_EQ(queuedEvents(app->getUser("hanako")->getKpiManager()).size(), 1u);

    // A name that cannot be a folder has no log; the event is dropped.
    app->setUsername("../etc");
    settingsHost->logUsageEvent({{"action", "edit_font"}});
    EXPECT_EQ(app->getUser("../etc")->getKpiManager(), nullptr);
}

TEST_F(SettingsHostForwardingTest, ContentReloadRefillsTheCurrentUsersProjectManager) {
    std::string documents = scratch + "/Catalogue/";
    std::filesystem::create_directories(documents);
    Settings::setDocumentsDirectory(documents);
    app->setUsername("taro");
    // Fetched before contents.json exists and used again after the reload, so the test passes only
    // if the reload fills this same object.
    KDProjectManager* manager = app->getProjectManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->contents.count("course1"), 0u);

    // The temporary stream is closed at the end of this statement, so the file is complete before
    // reloadContents reads it.
    std::ofstream(documents + "contents.json")
        << R"([{"name": "course1", "type": "COURSE", "title": {"en": "Course", "ja": "Kosu"}, "unzip": []}])";
    settingsHost->reloadContents();
    ASSERT_EQ(manager->contents.count("course1"), 1u);
    // SetUp selects English, so the "en" title is the one expected.
    EXPECT_EQ(manager->contents.at("course1").title, "Course");
}

TEST_F(SettingsHostForwardingTest, TextPagesShowTheNamedDocument) {
    engine::Scene* scene = settingsHost->createTextPage("about-tuning");
    ASSERT_NE(scene, nullptr);
    SettingSceneAbout* page = nullptr;
    // The page is a child of the returned scene, so it is found by its type.
    for (engine::Node* child : scene->getChildren()) {
        if (auto* screen = dynamic_cast<SettingSceneAbout*>(child)) page = screen;
    }
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->scrollLayer, nullptr);
    // Children and a height above zero show that text was laid out; the wording itself is not
    // compared.
    EXPECT_FALSE(page->scrollLayer->container->getChildren().empty());
    EXPECT_GT(page->scrollLayer->contentBounds.size.height, 0.0f);
    EXPECT_EQ(page->primaryDialog->titleLabel, nullptr);
}
