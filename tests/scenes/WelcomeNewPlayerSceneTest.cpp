/*
 * Checks how a typed nickname becomes a user: the text is cleaned, judged as a folder name, and on
 * OK turned into a folder with its data before the confirmation screen opens. One table of
 * nicknames serves two tests, the first looking at the box, the button and the refusal dialog, the
 * second pressing OK for the accepted names. Other tests cover the on-screen keyboard, the way
 * back and a reload. Existing folders decide both whether a name is refused and whether a way back
 * is offered, so tests make them before opening the screen.
 */
#include "scenes/WelcomeNewPlayerScene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/2d/Label.h"
#include "scenes/WelcomeConfirmPlayerScene.h"
#include "scenes/WelcomeExistingPlayerScene.h"
#include "scenes/WelcomeFixture.h"
#include "services/KDUser.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDKeyboard.h"

using KeyCode = engine::EventKeyboard::KeyCode;

namespace {

class WelcomeNewPlayerSceneTest : public WelcomeFixture {
protected:
    WelcomeNewPlayerScene* open() {
        show(WelcomeNewPlayerScene::createScene());
        return running<WelcomeNewPlayerScene>();
    }
    // What the box does when the keyboard closes on the typed text.
    static void enter(WelcomeNewPlayerScene* screen, const std::string& typed) {
        screen->nicknameBox->setText(typed);
        screen->checkNickname();
    }
    static std::string boxText(WelcomeNewPlayerScene* screen) { return screen->nicknameBox->textLabel->getString(); }
    // Sends the release without a press before it, since the screen acts when the key comes up.
    void releaseEscape() {
        input.keyReleased(KeyCode::KEY_ESCAPE);
        frames(2);
    }
};

// A typed nickname, what the box shows after the check, whether OK can be pressed, and whether the
// refusal dialog opened. "Hana" exists before.
struct NicknameCase {
    std::string typed;
    std::string shown;
    bool okEnabled;
    bool refused;
};

// Outer blanks are trimmed and characters such as slashes removed first; the outcome is then
// judged. "../../etc" loses two slashes and becomes "....etc", an ordinary name. An empty result
// disables OK without a dialog, while a taken name or a dot name also opens the refusal. The
// length given for "x\0y" is needed, as a plain literal would end at the NUL.
const NicknameCase nicknameCases[] = {
    {"Ken", "Ken", true, false},
    {"  Ken\t", "Ken", true, false},
    {"\xe3\x80\x80Ken\xe3\x80\x80", "Ken", true, false},   // ideographic spaces
    {"ゆうき", "ゆうき", true, false},
    {"hana", "hana", true, false},             // another folder than "Hana"
    {"a/b", "ab", true, false},
    {"a\\b", "ab", true, false},
    {std::string("x\0y", 3), "xy", true, false},
    {"../../etc", "....etc", true, false},
    {"Hana", "Hana", false, true},             // its folder exists
    {" Hana ", "Hana", false, true},
    {"Ha/na", "Hana", false, true},            // the replaced name is the one looked up
    {".", ".", false, true},
    {"..", "..", false, true},
    {"   ", "", false, false},
    {"///", "", false, false},
    {"<>|", "", false, false},
    {"abcdefghijklmno", "abcdefghijklmno", false, false},   // 15 characters: the box reports it
};

// The cases run on one screen in turn, so each also shows that the state of the case before, such
// as a disabled button, is replaced.
TEST_F(WelcomeNewPlayerSceneTest, ANicknameIsCheckedAsItsFolderName) {
    makeUserFolder("Hana");
    WelcomeNewPlayerScene* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->okButton->enabled);
    for (const NicknameCase& c : nicknameCases) {
        enter(screen, c.typed);
        EXPECT_EQ(boxText(screen), c.shown) << c.typed;
        EXPECT_EQ(screen->okButton->enabled, c.okEnabled) << c.typed;
        EXPECT_EQ(screen->okButton->getContent()->getOpacity(), c.okEnabled ? 255 : 60) << c.typed;
        EXPECT_EQ(screen->primaryDialog != nullptr, c.refused) << c.typed;
        // Without this, a refusal would leave its dialog open and the next accepted name would
        // seem refused.
        screen->closeDialog();
    }
    // Checking alone makes no folder, not even for an accepted name.
    EXPECT_EQ(userFolders(), std::set<std::string>{"Hana"});
}

TEST_F(WelcomeNewPlayerSceneTest, OkMakesTheUserWithItsFolderAndLeadsToTheConfirmation) {
    makeUserFolder("Hana");
    std::set<std::string> expected{"Hana"};
    for (const NicknameCase& c : nicknameCases) {
        // Several rows clean to the same name. Once "Ken" has been made, "  Ken\t" would be
        // refused as taken, so a name already in the set is skipped. Six users remain to be made.
        if (!c.okEnabled || expected.count(c.shown)) continue;
        WelcomeNewPlayerScene* screen = open();
        ASSERT_NE(screen, nullptr);
        enter(screen, c.typed);
        tap(screen->okButton);
        ASSERT_TRUE(screen->preparing) << c.typed;
        EXPECT_NE(screen->busyDialog, nullptr);
        ASSERT_TRUE(waitForPreparation(screen)) << c.typed;
        frames(1);
        ASSERT_NE(running<WelcomeConfirmPlayerScene>(), nullptr) << c.typed;
        EXPECT_EQ(context.username, c.shown);
        // The user's data folder with its projects database, and nothing outside the users folder.
        EXPECT_TRUE(std::filesystem::exists(usersDirectory + "/" + c.shown + "/userdata/projects.db")) << c.typed;
        expected.insert(c.shown);
        // Comparing the whole set after each user shows a stray or misnamed folder at the case
        // that made it.
        EXPECT_EQ(userFolders(), expected);
    }
    // Guards the loop itself: were cases skipped by mistake, the checks inside would pass without
    // having run.
    EXPECT_EQ(expected, (std::set<std::string>{"Hana", "Ken", "ゆうき", "hana", "ab", "xy", "....etc"}));
    EXPECT_FALSE(std::filesystem::exists(scratch + "/etc"));
    EXPECT_FALSE(std::filesystem::exists(scratch + "/users/etc"));
}

// Goes through the real keyboard instead of enter(). Closing the keyboard is what starts the
// check, so the typed "Mio " loses its trailing blank with no direct call to checkNickname().
TEST_F(WelcomeNewPlayerSceneTest, TheOnScreenKeyboardEntersTheNickname) {
    WelcomeNewPlayerScene* screen = open();
    ASSERT_NE(screen, nullptr);
    tap(screen->nicknameBox);
    KDKeyboard* keyboard = getCurrentKeyboard();
    ASSERT_NE(keyboard, nullptr);
    keyboard->typeText("M", 1);
    keyboard->typeText("i", 1);
    keyboard->typeText("o", 1);
    keyboard->typeText(" ", 1);
    KDKeyboard::hide(0);
    frames(2);
    EXPECT_EQ(boxText(screen), "Mio");
    EXPECT_TRUE(screen->okButton->enabled);
}

// With no user there is nothing to go back to, so the button is missing and Escape leaves the same
// screen running. Once a folder exists, a newly opened screen has the button and Escape leads to
// the list of users.
TEST_F(WelcomeNewPlayerSceneTest, AWayBackOnlyWhileUsersExist) {
    WelcomeNewPlayerScene* first = open();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->backButton, nullptr);
    releaseEscape();
    EXPECT_EQ(running<WelcomeNewPlayerScene>(), first);

    makeUserFolder("Hana");
    WelcomeNewPlayerScene* second = open();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->backButton, nullptr);
    releaseEscape();
    EXPECT_NE(running<WelcomeExistingPlayerScene>(), nullptr);
}

// A reload makes a new screen object, so the old pointer must not be used after the frames. The
// typed "Ken" is not carried over, and with an empty box OK is disabled again.
TEST_F(WelcomeNewPlayerSceneTest, AReloadRebuildsTheEntryWithAnEmptyBox) {
    WelcomeNewPlayerScene* screen = open();
    ASSERT_NE(screen, nullptr);
    enter(screen, "Ken");
    screen->reloadScene();
    frames(2);
    WelcomeNewPlayerScene* rebuilt = running<WelcomeNewPlayerScene>();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, screen);
    EXPECT_EQ(boxText(rebuilt), "");
    EXPECT_FALSE(rebuilt->okButton->enabled);
}

}  // namespace
