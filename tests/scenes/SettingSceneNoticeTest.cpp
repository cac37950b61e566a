// The notices page: the bodies cut at their web addresses, the column of this application's notices in
// the interface language with the dots of the unread ones, everything read once it has been shown, and the
// settings menu's entry with its badge.
#include "scenes/SettingSceneNotice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "engine/2d/MenuItem.h"
#include "engine/base/Director.h"
#include "scenes/SettingMenuEntries.h"
#include "scenes/SettingScene.h"
#include "scenes/WelcomeFixture.h"
#include "services/KDNoticeManager.h"
#include "services/KDUser.h"
#include "support/NodeSearch.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDMenu.h"
#include "ui/KDScrollingLayer.h"

using KeyCode = engine::EventKeyboard::KeyCode;

using testing_support::findNamed;
using testing_support::countNamed;

namespace {

TEST(SettingSceneNoticeBody, IsCutAtItsWebAddressesWithTheLineBreaksAtTheCutsDropped) {
    struct Case {
        const char* body;
        std::vector<std::string> pieces;
    };
    // A line break touching an address is dropped, \r\n as a whole, but a space between two
    // addresses stays as a piece of its own. The break that ends "for more\n" is not at a cut and
    // stays. An address runs on through brackets and quotes and stops at a space, a line break or
    // the first byte outside ASCII. "http:" without the slashes is plain text.
    const std::vector<Case> cases = {
        {"No address here.\n", {"No address here."}},
        {"See\nhttps://kodara.example/news?id=3\nfor more\n", {"See", "https://kodara.example/news?id=3", "for more\n"}},
        {"Before\r\nhttp://a.example/x\r\nafter", {"Before", "http://a.example/x", "after"}},
        {"https://a.example https://b.example", {"https://a.example", " ", "https://b.example"}},
        {"Go to https://a.example/b\xe3\x81\xaf", {"Go to ", "https://a.example/b", "\xe3\x81\xaf"}},
        {"http: is not an address", {"http: is not an address"}},
        {"https://a.example/(x)'[y]", {"https://a.example/(x)'[y]"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SettingSceneNotice::splitBody(c.body), c.pieces) << c.body;
}

class SettingSceneNoticeTest : public WelcomeFixture {
protected:
    void SetUp() override {
        WelcomeFixture::SetUp();
        makeUserFolder("kid");
        context.setUsername("kid");
        show(engine::Scene::create());   // the settings menu's place: the page pops back to it
    }
    // The manager belongs to the current user, so the username must be set before this is called.
    KDNoticeManager* notices() { return context.getCurrentUser()->getNoticeManager(); }
    // Saving an id a second time replaces that notice and makes it unread again. Unless bodyJa is
    // given, the notice has no Japanese body, and the one release time also serves as the update
    // time.
    void store(const char* id, const char* target, const char* released, const char* titleEn, const char* bodyEn,
               const char* bodyJa = "") {
        ASSERT_TRUE(notices()->saveNotice({{"id", id}, {"target", target}, {"released_at", released},
                                           {"updated_at", released}, {"title_en", titleEn}, {"body_en", bodyEn},
                                           {"title_ja", "J"}, {"body_ja", bodyJa}}));
    }
    // Pushes the page over the scene from SetUp, so that popping it has a scene to return to. The
    // two frames let the change happen before the running scene is looked up.
    SettingSceneNotice* open() {
        engine::Director::getInstance()->pushScene(SettingSceneNotice::createScene());
        frames(2);
        return running<SettingSceneNotice>();
    }
    // The titles of the column, top first.
    static std::vector<std::string> titles(SettingSceneNotice* page) {
        // Heights grow upwards, so they are negated to make an ascending sort run from top to
        // bottom: titles at 300 and 100 become -300 and -100, and the one at 300 comes first.
        std::vector<std::pair<float, std::string>> found;
        for (engine::Node* child : page->scrollLayer->container->getChildren()) {
            // Titles are found by node name, and 7 is the length of the "notice:" prefix that is
            // cut off.
            if (child->getName().rfind("notice:", 0) == 0) found.emplace_back(-child->getPositionY(), child->getName().substr(7));
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> names;
        for (const auto& [y, name] : found) names.push_back(name);
        return names;
    }
};

TEST_F(SettingSceneNoticeTest, ShowsThisApplicationsNoticesNewestFirstWithDotsOnTheUnreadAndReadsThemAll) {
    store("1", "0", "1700000000", "Hello", "Welcome");
    store("2", "0", "1700000300", "News", "New blocks: https://kodara.example/blocks\nTry them");
    store("3", "1", "1700000400", "Other", "Not ours");
    store("4", "0", "1700000200", "", "No title");
    store("5", "0", "1700000100", "Old", "Read already");
    // Everything stored so far becomes read. Saving 1 and 2 once more makes just those unread,
    // while 5 stays read and should get no dot.
    notices()->readAll(0);
    store("1", "0", "1700000000", "Hello", "Welcome");   // changed on the server: unread again
    store("2", "0", "1700000300", "News", "New blocks: https://kodara.example/blocks\nTry them");
    ASSERT_EQ(notices()->countUnread(), 2);

    SettingSceneNotice* page = open();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->primaryDialog, nullptr);
    EXPECT_EQ(page->primaryDialog->titleLabel->getString(), "Notice");
    // The order follows the release times, ending in 300, 100 and 000, and not the ids or the
    // order of saving. Notice 3 is missing because its target is 1, and notice 4 because it has no
    // English title.
    EXPECT_EQ(titles(page), (std::vector<std::string>{"News", "Old", "Hello"}));
    EXPECT_NE(findNamed(page->scrollLayer, "unread:News"), nullptr);
    EXPECT_NE(findNamed(page->scrollLayer, "unread:Hello"), nullptr);
    EXPECT_EQ(findNamed(page->scrollLayer, "unread:Old"), nullptr);
    // An unread title is moved 12 to the right of a read one, which starts at 0.
    EXPECT_FLOAT_EQ(findNamed(page->scrollLayer, "notice:News")->getPositionX(), 12);
    EXPECT_FLOAT_EQ(findNamed(page->scrollLayer, "notice:Old")->getPositionX(), 0);
    // Of the bodies on display only that of News holds an address.
    EXPECT_EQ(countNamed(page->scrollLayer, "link"), 1);
    EXPECT_GT(page->scrollLayer->contentBounds.size.height, 0);

    // The counts are already zero while the dots are still on the page, so the dots show the state
    // from before this visit.
    EXPECT_EQ(notices()->countUnread(), 0) << "shown once, read from now on";
    EXPECT_EQ(notices()->countUnread("en"), 0);

    // The dots were for this visit only.
    engine::Director::getInstance()->popScene();
    frames(2);
    // The earlier pointer belongs to the popped page, so it has to be replaced before it is used
    // again.
    page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(findNamed(page->scrollLayer, "unread:News"), nullptr);
}

TEST_F(SettingSceneNoticeTest, ALinkAsksBeforeTheBrowserAndClosingTheDialogPopsThePage) {
    store("1", "0", "1700000000", "News", "See https://kodara.example/news");
    SettingSceneNotice* page = open();
    ASSERT_NE(page, nullptr);
    auto* link = dynamic_cast<KDButton*>(findNamed(page->scrollLayer, "link"));
    ASSERT_NE(link, nullptr);
    link->notifyTapped();
    frames(1);
    KDDialogBox* confirmation = KDDialogBox::topmost();
    ASSERT_NE(confirmation, nullptr);
    // The page itself is a dialog, so topmost() returning something is not enough: it has to be a
    // different box from the page's own.
    ASSERT_NE(confirmation, page->primaryDialog);
    EXPECT_TRUE(launcher.started().empty()) << "nothing opens before Yes";
    // Turning down the confirmation closes that box alone. Closing the page's own dialog, further
    // down, is what pops the page.
    confirmation->close(0);
    frames(2);
    EXPECT_EQ(running<SettingSceneNotice>(), page) << "the notices stay";

    page->primaryDialog->close(0);
    frames(2);
    EXPECT_EQ(running<SettingSceneNotice>(), nullptr);
}

TEST_F(SettingSceneNoticeTest, ANoticeWithoutABodyInTheLanguageIsLeftOutAndTheKeysScroll) {
    // Twelve notices of three lines each make the list long enough to scroll, and the rising
    // release times put Notice 12 on top.
    for (int i = 1; i <= 12; ++i) {
        const std::string id = std::to_string(i);
        store(id.c_str(), "0", std::to_string(1700000000 + i).c_str(), ("Notice " + id).c_str(),
              "A line of news\nand another\nand one more");
    }
    // Its release time is the latest, so it would head the column if it were not left out for want
    // of an English body.
    store("20", "0", "1800000000", "Japanese only", "", "にほんご");
    SettingSceneNotice* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(titles(page).size(), 12u);
    EXPECT_EQ(titles(page).front(), "Notice 12");
    KDScrollingLayer* list = page->scrollLayer;
    const float top = list->container->getPositionY();
    const float view = page->primaryDialog->content->getContentSize().height;
    // With more than two views of content, a full page down is not cut short at the end of the
    // list.
    ASSERT_GT(list->contentBounds.size.height, 2 * view);
    input.keyPressed(KeyCode::KEY_PG_DOWN);
    input.keyReleased(KeyCode::KEY_PG_DOWN);
    // The list glides to its place, so the frames let the movement end before the position is
    // compared.
    frames(60);
    // The container moves up, to a larger y, to bring lower notices into view. Page down moves it
    // by one view height.
    EXPECT_NEAR(list->container->getPositionY(), top + view, 0.5f);
    input.keyPressed(KeyCode::KEY_UP_ARROW);
    input.keyReleased(KeyCode::KEY_UP_ARROW);
    frames(20);
    // An arrow key moves a fifth of the view. With a view of 500 the list would go from top + 500
    // back to top + 400.
    EXPECT_NEAR(list->container->getPositionY(), top + view - view / 5, 0.5f);
}

TEST_F(SettingSceneNoticeTest, TheSettingsMenuOffersNoticesWithTheUnreadCountUntilTheyAreOpened) {
    SettingScene* menu = nullptr;
    show(SettingScene::createScene());
    menu = running<SettingScene>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->entryMenu->getChildByTag(SettingMenuEntries::NOTICE), nullptr) << "no notices, no entry";

    store("1", "0", "1700000000", "Hello", "Welcome");
    store("2", "0", "1700000100", "News", "New blocks");
    store("3", "0", "1700000200", "More", "Even more");
    // The menu is created anew because the first one was built before there were notices, and so
    // has no entry for them.
    show(SettingScene::createScene());
    menu = running<SettingScene>();
    ASSERT_NE(menu, nullptr);
    engine::Node* entry = menu->entryMenu->getChildByTag(SettingMenuEntries::NOTICE);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->getChildByTag(SettingScene::NOTICE_BADGE_TAG), nullptr);
    dynamic_cast<engine::MenuItem*>(entry)->activate();
    frames(2);
    ASSERT_NE(running<SettingSceneNotice>(), nullptr);
    // The badge goes from the very entry that was activated, while the menu still lies beneath the
    // page. The entry pointer stays usable because that menu is not destroyed.
    EXPECT_EQ(entry->getChildByTag(SettingScene::NOTICE_BADGE_TAG), nullptr);
    engine::Director::getInstance()->popScene();
    frames(2);
    ASSERT_EQ(running<SettingScene>(), menu);
    EXPECT_NE(menu->entryMenu->getChildByTag(SettingMenuEntries::NOTICE), nullptr) << "the entry stays";

    // A newly built menu takes its badge from the unread count, so this shows that the notices
    // were really marked read and not just that the old badge was removed.
    show(SettingScene::createScene());
    menu = running<SettingScene>();
    entry = menu->entryMenu->getChildByTag(SettingMenuEntries::NOTICE);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getChildByTag(SettingScene::NOTICE_BADGE_TAG), nullptr) << "all read: no badge";
}

}  // namespace
