#include "app/KDAppSettingsHost.h"

#include <gtest/gtest.h>

#include "app/AppTestFixture.h"
#include "ui/KDBgmManager.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDSettingsHost.h"

TEST_F(AppTest, StartUpInstallsTheSettingsHostAndTheObjectRemovesIt) {
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    KDSettingsHost* settingsHost = KDSettingsHost::getInstance();
    ASSERT_NE(settingsHost, nullptr);
    EXPECT_FLOAT_EQ(settingsHost->computeScreenScale(), app->computeScreenScale());

    settingsHost->applyScaleFactors(1.0f, 2.5f);
    EXPECT_FLOAT_EQ(app->resourceScaleFactor, 1.0f);
    EXPECT_FLOAT_EQ(app->fontScaleFactor, 2.5f);
    EXPECT_FLOAT_EQ(KDScaleFactors::resourceScaleFactor(), 1.0f);
    EXPECT_FLOAT_EQ(KDScaleFactors::fontScaleFactor(), 2.5f);
    settingsHost->applyScaleFactors(2.0f, 1.0f);

    EXPECT_EQ(app->bgmManager, nullptr);
    KDBgmManager* manager = settingsHost->getBgmManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(app->bgmManager, manager);
    EXPECT_EQ(settingsHost->getBgmManager(), manager);
    EXPECT_EQ(manager->musicSlot, -1);

    settingsHost->setLanguage(9);
    EXPECT_EQ(app->language, 9);
    settingsHost->setLanguage(0);

    app.reset();
    EXPECT_EQ(KDSettingsHost::getInstance(), nullptr);
}
