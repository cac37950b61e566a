/*
 * Checks the question put to a newly named player. Yes stores the device's tie-up choice with the
 * user and leads through the parental limits to home, No goes home without storing a choice, and
 * the back key leads to the list of existing players. The helper names the user "Ken" before it
 * creates the scene, because the scene shows the current user's name.
 */
#include "scenes/WelcomeConfirmPlayerScene.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "foundation/Settings.h"
#include "home/HomeScene.h"
#include "scenes/SettingSceneLimit.h"
#include "scenes/WelcomeExistingPlayerScene.h"
#include "scenes/WelcomeFixture.h"
#include "services/KDUser.h"
#include "ui/KDButton.h"

using KeyCode = engine::EventKeyboard::KeyCode;

namespace {

class WelcomeConfirmPlayerSceneTest : public WelcomeFixture {
protected:
    WelcomeConfirmPlayerScene* open() {
        context.setUsername("Ken");
        show(WelcomeConfirmPlayerScene::createScene());
        return running<WelcomeConfirmPlayerScene>();
    }
};

TEST_F(WelcomeConfirmPlayerSceneTest, ShowsTheNewNameAndYesRecordsTheDevicesChoiceAndOpensTheLimits) {
    // Both stored values are tried on the same user, so the second pass also proves that 0
    // overwrites the 1 saved by the first.
    for (int deviceChoice : {1, 0}) {
        Settings::getInstance()->allowTieUp = deviceChoice;
        WelcomeConfirmPlayerScene* screen = open();
        ASSERT_NE(screen, nullptr);
        auto* name = dynamic_cast<engine::Label*>(screen->contentLayer->getChildByName("name"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->getString(), "Ken");
        tap(screen->yesButton);
        frames(2);
        // The parental limits come first and go on to home.
        SettingSceneLimit* limits = running<SettingSceneLimit>();
        ASSERT_NE(limits, nullptr);
        // The limits scene must have been given a successor, otherwise confirm would have no home
        // screen to go on to.
        EXPECT_NE(limits->nextScene, nullptr);
        limits->confirm();
        frames(2);
        EXPECT_NE(running<HomeScene>(), nullptr);
        KDUser* user = context.getUser("Ken");
        EXPECT_EQ(user->allowTieUp, deviceChoice);
        // Saved at once: a fresh object reads it back.
        KDUser* reread = new KDUser("Ken");
        // Made outside the context, so the value can come only from the saved settings and not
        // from the user object the context holds. The release matches this new.
        reread->loadSettings();
        EXPECT_EQ(reread->allowTieUp, deviceChoice);
        reread->release();
    }
}

TEST_F(WelcomeConfirmPlayerSceneTest, NoFadesToHomeAndBackReturnsToTheList) {
    WelcomeConfirmPlayerScene* screen = open();
    ASSERT_NE(screen, nullptr);
    tap(screen->noButton);
    // This way out fades, so it needs many more frames than the two that suffice elsewhere.
    frames(70);
    EXPECT_NE(running<HomeScene>(), nullptr);
    // -1 means that no choice was recorded, as opposed to a stored 0 or 1.
    EXPECT_EQ(context.getUser("Ken")->allowTieUp, -1);

    makeUserFolder("Ken");
    ASSERT_NE(open(), nullptr);
    input.keyReleased(KeyCode::KEY_ESCAPE);
    frames(2);
    EXPECT_NE(running<WelcomeExistingPlayerScene>(), nullptr);
}

}  // namespace
