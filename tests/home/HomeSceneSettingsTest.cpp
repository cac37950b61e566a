/*
 * Checks the settings button of the home screen: the badge that counts unread notices, its
 * pulsing, and the screen the button opens. Notices are saved straight into the user's notice
 * manager, and a new home screen is opened after each change because the tests read the badge from
 * a freshly built button. The screen behind the button comes from a factory set on HomeScene, and
 * without one a tap leaves home running.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDTimeUtils.h"
#include "home/HomeFixture.h"
#include "home/HomeScene.h"
#include "services/KDNoticeManager.h"
#include "ui/KDButton.h"

namespace {

class HomeSceneSettingsTest : public HomeFixture {
protected:
    void TearDown() override {
        // The factory is set on the class and would outlast this test, so it is cleared for the
        // next one.
        HomeScene::setSettingsSceneFactory(nullptr);
        HomeFixture::TearDown();
    }
    HomeScene* open() {
        show(HomeScene::createScene());
        return running<HomeScene>();
    }
    // A notice as the server sends it.
    void notice(int id, int target, int64_t updated, const std::string& english, const std::string& japanese = "") {
        // Numbers travel as strings here. Title and body share one text, and an empty text leaves
        // the notice out of the count for that language.
        nlohmann::json record = {{"id", std::to_string(id)},        {"target", std::to_string(target)},
                                 {"released_at", std::to_string(updated)}, {"updated_at", std::to_string(updated)},
                                 {"title_en", english},              {"body_en", english},
                                 {"title_ja", japanese},             {"body_ja", japanese}};
        ASSERT_TRUE(user()->getNoticeManager()->saveNotice(record));
    }
    engine::Node* badge(HomeScene* home) {
        // A null result means that there is no badge, which is how the tests see a count of zero.
        return home && home->settingsButton ? home->settingsButton->getContent()->getChildByName("noticeBadge")
                                            : nullptr;
    }
    static std::string badgeText(engine::Node* badge) {
        for (engine::Node* child : badge->getChildren()) {
            if (auto* label = dynamic_cast<engine::Label*>(child)) return label->getString();
        }
        return "";
    }
};

TEST_F(HomeSceneSettingsTest, TheBadgeCountsTheUnreadNoticesOfThisApplicationInTheInterfaceLanguage) {
    EXPECT_EQ(badge(open()), nullptr) << "no notices, no badge";

    notice(1, 0, 1700000000, "Hello");
    notice(2, 0, 1700000100, "News");
    user()->getNoticeManager()->readAll(0);
    EXPECT_EQ(badge(open()), nullptr) << "every notice read";

    notice(3, 0, 1700000200, "Contest", "コンテスト");
    notice(4, 0, 1700000300, "Update");
    notice(5, 1, 1700000400, "For another target");
    notice(6, 0, 1700000500, "", "にほんご だけ");
    engine::Node* english = badge(open());
    ASSERT_NE(english, nullptr);
    // Notices 1 and 2 are read, 5 has another target and 6 has no English text, which leaves 3 and
    // 4.
    EXPECT_EQ(badgeText(english), "2");
    // Over the button's top-left corner.
    const engine::Size size = english->getBoundingBox().size;
    // The badge is placed by its middle: half its size plus 2 from the left edge, and the same
    // from the top of a button 60 high.
    EXPECT_FLOAT_EQ(english->getPositionX(), size.width / 2 + 2);
    EXPECT_FLOAT_EQ(english->getPositionY(), 60 - size.height / 2 - 2);
    EXPECT_EQ(english->getNumberOfRunningActions(), 0u) << "the newest notice is years old";

    setInterfaceLanguage(languageCodeJapanese);
    engine::Node* japanese = badge(open());
    ASSERT_NE(japanese, nullptr);
    // Also two, but other ones: 3 and 6 have Japanese text, while 4 has none.
    EXPECT_EQ(badgeText(japanese), "2");
    setInterfaceLanguage(languageCodeEnglish);

    // A notice the server changed reads as unread again.
    notice(1, 0, 1700000600, "Hello again");
    // Notice 1 was read at time 1700000000 and came back with 1700000600, so it joins 3 and 4.
    EXPECT_EQ(badgeText(badge(open())), "3");
}

TEST_F(HomeSceneSettingsTest, TheBadgePulsesWhileTheNewestNoticeIsYoungerThanTwoWeeks) {
    const int64_t now = currentTimeSeconds();
    // Sixty seconds past the two weeks. Time that passes during the test makes the notice older
    // still, so it cannot slip back under the limit.
    notice(1, 0, now - 14 * 24 * 3600 - 60, "Old");
    engine::Node* still = badge(open());
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->getNumberOfRunningActions(), 0u);

    notice(2, 0, now - 24 * 3600, "Yesterday");
    engine::Node* pulsing = badge(open());
    ASSERT_NE(pulsing, nullptr);
    // The old notice is still unread beside the new one; the age of the newest decides.
    EXPECT_EQ(pulsing->getNumberOfRunningActions(), 1u);
    frames(60 * 2);   // 1.6 s of waiting, then the badge grows
    EXPECT_GT(pulsing->getScale(), 1.0f);
}

TEST_F(HomeSceneSettingsTest, ParentsTeachersOpensTheSettingsScreen) {
    HomeScene* home = open();
    ASSERT_NE(home, nullptr);
    home->settingsButton->notifyTapped();
    frames(2);
    EXPECT_NE(running<HomeScene>(), nullptr) << "without a settings screen the button leaves home alone";

    // The factory hands out a second home screen, so the type cannot show that the scene changed;
    // the pointers are compared instead.
    HomeScene::setSettingsSceneFactory([] { return HomeScene::createScene(); });
    home = running<HomeScene>();
    home->settingsButton->notifyTapped();
    frames(2);
    HomeScene* next = running<HomeScene>();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, home) << "the factory's screen replaced home";
}

}  // namespace
