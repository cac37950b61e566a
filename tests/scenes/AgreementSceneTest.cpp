/*
 * Exercises the agreement screen in its two modes: asking for consent, and plain reading once
 * consent is stored. Tests open the scene through the fixture, drive it with taps, keys and
 * frames, and then compare scene pointers, stored defaults and the launcher's recorded commands.
 * The visible text is collected from the scroll container's children and, for the shipped
 * documents, compared with paragraphs parsed from the same files. The stored "agreement" value
 * selects the mode, so a test that wants reading mode sets it before creating the scene.
 */
#include "scenes/AgreementScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Sprite.h"
#include "engine/testing/SceneCapture.h"
#include "foundation/KDFileUtils.h"
#include "scenes/KDLinkConfirmDialog.h"
#include "scenes/SceneFixture.h"
#include "scenes/WelcomeStartScene.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDMenu.h"

using engine::Color4B;
using engine::Label;
using engine::Vec2;
using KeyCode = engine::EventKeyboard::KeyCode;

namespace {

class AgreementSceneTest : public SceneFixture {
protected:
    // The names carry no language or extension: with English active, "links" is read from
    // links-en.json. The result comes from a lookup by type, so callers assert that it is not null
    // before using it.
    AgreementScene* open(const std::vector<std::string>& documents = {"tos", "privacy"}) {
        show(AgreementScene::createScene("", documents));
        return running<AgreementScene>();
    }
    static engine::MenuItem* menuItem(AgreementScene* screen, int tag) {
        return dynamic_cast<engine::MenuItem*>(screen->menu->getChildByTag(tag));
    }
    // What the container shows from top to bottom: label texts, and "link:" + visible text + " -> " + URL.
    static std::vector<std::string> shownParagraphs(AgreementScene* screen) {
        std::vector<std::string> shown;
        for (engine::Node* child : screen->scrollLayer->container->getChildren()) {
            if (auto* label = dynamic_cast<Label*>(child)) {
                shown.push_back(label->getString());
            } else if (auto* button = dynamic_cast<KDButton*>(child)) {
                auto* text = dynamic_cast<Label*>(button->getContent());
                // Only the text colour tells a link from the other buttons in the container. If
                // the link colour changes, links silently drop out of this list and the
                // comparisons fail, so this value and the one in firstLink() have to follow it.
                if (text && text->getTextColor() == Color4B(38, 139, 210, 255)) shown.push_back("link:" + text->getString());
            }
        }
        return shown;
    }
    // The same, read from the shipped documents.
    static std::vector<std::string> shippedParagraphs(const std::vector<std::string>& files) {
        std::vector<std::string> shown;
        for (const std::string& file : files) {
            const std::string text =
                KDFileUtils::getStringFromFile(testing_support::sourceDir() + "/resources/text/" + file);
            // Parsing throws on malformed JSON, so a broken document stops the test instead of
            // shortening the expected list.
            for (const nlohmann::json& paragraph : nlohmann::json::parse(text)) {
                const std::string words = paragraph.value("text", "");
                const std::string link = paragraph.value("link", "");
                if (!link.empty()) {
                    // A link with the text "Our site" becomes "link:Our site", and one without
                    // text shows its address. An entry with neither text nor link adds nothing.
                    shown.push_back("link:" + (words.empty() ? link : words));
                } else if (!words.empty()) {
                    shown.push_back(words);
                }
            }
        }
        return shown;
    }
    // Takes the first match in child order, by the same colour test as shownParagraphs(), and
    // gives null when the page has no link.
    KDButton* firstLink(AgreementScene* screen) {
        for (engine::Node* child : screen->scrollLayer->container->getChildren()) {
            auto* button = dynamic_cast<KDButton*>(child);
            auto* text = button ? dynamic_cast<Label*>(button->getContent()) : nullptr;
            if (text && text->getTextColor() == Color4B(38, 139, 210, 255)) return button;
        }
        return nullptr;
    }
    // The back of the list is the dialog on top: the confirmation while it is open, otherwise the
    // screen's own dialog. The list is read under its mutex, and the empty case is handled first
    // because back() is undefined on an empty vector.
    static KDDialogBox* topDialog() {
        std::lock_guard<std::mutex> lock(openDialogsMutex);
        return openDialogs.empty() ? nullptr : openDialogs.back();
    }
};

TEST_F(AgreementSceneTest, AgreeAnswersOnlyWhileTheAdultBoxIsTicked) {
    AgreementScene* screen = open();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->isAgreementMode());
    ASSERT_NE(screen->checkBox, nullptr);
    engine::MenuItem* agree = menuItem(screen, AgreementScene::AGREE_TAG);
    engine::MenuItem* disagree = menuItem(screen, AgreementScene::DISAGREE_TAG);
    ASSERT_NE(agree, nullptr);
    ASSERT_NE(disagree, nullptr);
    EXPECT_LT(disagree->getPositionX(), agree->getPositionX());
    EXPECT_FLOAT_EQ(agree->getPositionX() - disagree->getPositionX(), 320.0f);

    // The buttons lie at the end of the content: scroll there first.
    screen->scrollLayer->scrollBy(Vec2(0, 100000), 0);
    frames(2);
    // The box switches the whole menu, not just Agree, so both taps below must leave the scene,
    // the window and the stored value alone.
    EXPECT_FALSE(screen->menu->isEnabled());
    EXPECT_EQ(screen->menu->getOpacity(), 60);
    tap(agree);
    tap(disagree);
    EXPECT_EQ(running<AgreementScene>(), screen);
    EXPECT_FALSE(view->windowShouldClose());
    EXPECT_EQ(defaults()->getStringForKey("agreement"), "");

    tap(screen->checkBox);
    EXPECT_TRUE(screen->adultConfirmed);
    EXPECT_TRUE(screen->menu->isEnabled());
    EXPECT_EQ(screen->menu->getOpacity(), 255);
    EXPECT_NE(screen->checkBoxIcon->getSpriteFrame(), nullptr);
    // Unticking has to lock the menu again; the box is then ticked once more because the accepting
    // tap needs an enabled menu.
    tap(screen->checkBox);
    EXPECT_FALSE(screen->adultConfirmed);
    EXPECT_FALSE(screen->menu->isEnabled());

    tap(screen->checkBox);
    // Accepting replaces the scene, so the nodes fetched above are not used after this tap.
    tap(agree);
    frames(2);
    EXPECT_EQ(defaults()->getStringForKey("agreement"), "2");
    EXPECT_NE(running<WelcomeStartScene>(), nullptr);
    EXPECT_TRUE(AgreementScene::isAgreed());
    EXPECT_FALSE(view->windowShouldClose());
}

TEST_F(AgreementSceneTest, DisagreeEndsTheProgramAndStoresNothing) {
    AgreementScene* screen = open();
    ASSERT_NE(screen, nullptr);
    screen->scrollLayer->scrollBy(Vec2(0, 100000), 0);
    frames(2);
    // Refusing needs the tick too, since a disabled menu ignores both of its buttons.
    tap(screen->checkBox);
    tap(menuItem(screen, AgreementScene::DISAGREE_TAG));
    EXPECT_TRUE(view->windowShouldClose());
    EXPECT_EQ(defaults()->getStringForKey("agreement"), "");
    EXPECT_FALSE(AgreementScene::isAgreed());
}

TEST_F(AgreementSceneTest, TheAgreementDialogHasNoWayOutButItsButtons) {
    AgreementScene* screen = open();
    ASSERT_NE(screen, nullptr);
    KDDialogBox* dialog = screen->primaryDialog;
    ASSERT_NE(dialog, nullptr);
    // The panel is the frame less 30 in each direction: 800 x 431 gives 770 x 401.
    EXPECT_EQ(dialog->panel->getContentSize(), engine::Size(770, 401));
    EXPECT_EQ(dialog->closeButton, nullptr);
    EXPECT_TRUE(dialog->modal);
    // Escape closes the scene in reading mode, and an outside tap dismisses the link confirmation;
    // here neither may work. The panel leaves a margin of 15 on each side, so (5, 5) lies outside
    // it.
    input.pressKey(KeyCode::KEY_ESCAPE);
    input.tap(Vec2(5, 5));
    frames(2);
    EXPECT_EQ(running<AgreementScene>(), screen);
    EXPECT_EQ(screen->primaryDialog, dialog);
}

TEST_F(AgreementSceneTest, ShowsTheIntroductionTheDocumentsInOrderAndTheClosingSentence) {
    AgreementScene* screen = open();
    ASSERT_NE(screen, nullptr);
    std::vector<std::string> expected{"By tapping \"Agree\", you agree to Notes below."};
    // The files are listed in the order in which open() names the documents. Because the whole
    // list is compared, a missing, extra or swapped paragraph fails the test.
    for (const std::string& paragraph : shippedParagraphs({"tos-en.json", "privacy-en.json"})) {
        expected.push_back(paragraph);
    }
    expected.push_back(
        "If you have read and agree with the above-mentioned EULA and Privacy Policy, please choose \"Agree\".");
    EXPECT_EQ(shownParagraphs(screen), expected);
    bool rowText = false;
    // The row's text may sit at any depth below the box. The callback sets rowText anew on each
    // visit, so it returns the match to end the search; a later node would otherwise overwrite it.
    screen->checkBox->enumerateChildren("//.*", [&rowText](engine::Node* node) {
        auto* label = dynamic_cast<Label*>(node);
        rowText = label && label->getString() == "I am an adult in my country of residence.";
        return rowText;
    });
    EXPECT_TRUE(rowText);

    // The documents' text paragraphs follow one another without a gap of their own.
    const std::vector<engine::Node*>& children = screen->scrollLayer->container->getChildren();
    int pairs = 0;
    // Pairs among the first three children are left out, and so is any pair in which one node is
    // not a label, because links have a placement test of their own.
    for (size_t i = 3; i < children.size(); ++i) {
        auto* label = dynamic_cast<Label*>(children[i]);
        auto* previous = dynamic_cast<Label*>(children[i - 1]);
        if (!label || !previous) continue;
        // A label's y is its top edge and its content height is unscaled. With y = -100, height 40
        // and scale 0.5, the next label must start at -120.
        EXPECT_NEAR(label->getPositionY(),
                    previous->getPositionY() - previous->getContentSize().height * previous->getScale(), 0.01f)
            << label->getString();
        ++pairs;
    }
    // Without this count the loop could skip each pair and still pass.
    EXPECT_GT(pairs, 5);
}

TEST_F(AgreementSceneTest, AnotherLanguageReadsTheOtherDocumentsAndStartsClear) {
    AgreementScene* screen = open();
    ASSERT_NE(screen, nullptr);
    screen->scrollLayer->scrollBy(Vec2(0, 100000), 0);
    frames(2);
    tap(screen->checkBox);
    // The tick is set first so that the reload has a state to lose.
    ASSERT_TRUE(screen->adultConfirmed);

    useJapanese();
    screen->reloadScene();
    frames(2);
    AgreementScene* japanese = running<AgreementScene>();
    ASSERT_NE(japanese, nullptr);
    // The reload builds a new scene. From here on the old pointer is only compared, never
    // followed.
    ASSERT_NE(japanese, screen);
    EXPECT_FALSE(japanese->adultConfirmed);
    EXPECT_FALSE(japanese->menu->isEnabled());
    // The list of documents carries over to the new scene, while the tick does not.
    EXPECT_EQ(japanese->documents, (std::vector<std::string>{"tos", "privacy"}));
    std::vector<std::string> shown = shownParagraphs(japanese);
    std::vector<std::string> documents = shippedParagraphs({"tos-ja.json", "privacy-ja.json"});
    // The two extra entries are the introduction and the closing sentence. The check also keeps
    // the range below inside the vector: with 30 document paragraphs it covers indexes 1 to 30.
    ASSERT_GE(shown.size(), documents.size() + 2);
    EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.begin() + 1 + long(documents.size())), documents);
    EXPECT_EQ(shown.front(), translate("By tapping \"Agree\", you agree to Notes below."));
    // If translate() handed back its key, the comparison above would still hold; this one demands
    // a real translation.
    EXPECT_NE(shown.front(), "By tapping \"Agree\", you agree to Notes below.");
}

TEST_F(AgreementSceneTest, ReadingModeShowsOnlyTheDocumentsAndClosePopsIt) {
    // This has to come before createScene(), as the mode follows from the stored value.
    defaults()->setStringForKey("agreement", "2");
    // Gives the closed document a scene to return to, and its pointer shows later that exactly
    // this one is back.
    show(engine::Scene::create());
    engine::Scene* below = engine::Director::getInstance()->getRunningScene();
    engine::Director::getInstance()->pushScene(AgreementScene::createScene("", {"tos"}));
    frames(2);
    AgreementScene* screen = running<AgreementScene>();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->isAgreementMode());
    EXPECT_EQ(screen->checkBox, nullptr);
    EXPECT_EQ(screen->languageMenuButton, nullptr);
    EXPECT_EQ(shownParagraphs(screen), shippedParagraphs({"tos-en.json"}));
    // Close is the only item, and with no box to tick the menu must be enabled from the start.
    ASSERT_EQ(screen->menu->getChildrenCount(), 1u);
    engine::MenuItem* close = menuItem(screen, AgreementScene::CLOSE_TAG);
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(screen->menu->isEnabled());
    ASSERT_NE(screen->primaryDialog->closeButton, nullptr);

    screen->scrollLayer->scrollBy(Vec2(0, 100000), 0);
    frames(2);
    tap(close);
    frames(2);
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), below);

    // Escape closes it as well.
    engine::Director::getInstance()->pushScene(AgreementScene::createScene("", {"privacy"}));
    frames(2);
    ASSERT_NE(running<AgreementScene>(), nullptr);
    input.pressKey(KeyCode::KEY_ESCAPE);
    frames(2);
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), below);
}

TEST_F(AgreementSceneTest, AnOldTrueCountsAsAgreedAndIsKeptAsOne) {
    defaults()->setStringForKey("agreement", "true");
    EXPECT_TRUE(AgreementScene::isAgreed());
    // Asking isAgreed() rewrites the stored value, so this check only holds after the call above.
    EXPECT_EQ(defaults()->getStringForKey("agreement"), "1");
    // By now the stored value is "1", so this also shows that "1" leads past the agreement.
    show(AgreementScene::createFirstScene());
    EXPECT_NE(running<WelcomeStartScene>(), nullptr);
}

TEST_F(AgreementSceneTest, MissingDocumentsLeaveTheAgreementPossible) {
    // No file has this name, so only the two framing sentences remain. The content is then short
    // enough for the taps below to hit without scrolling first.
    AgreementScene* screen = open({"no-such-document"});
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(shownParagraphs(screen),
              (std::vector<std::string>{
                  "By tapping \"Agree\", you agree to Notes below.",
                  "If you have read and agree with the above-mentioned EULA and Privacy Policy, please choose "
                  "\"Agree\"."}));
    tap(screen->checkBox);
    tap(menuItem(screen, AgreementScene::AGREE_TAG));
    frames(2);
    EXPECT_EQ(defaults()->getStringForKey("agreement"), "2");
}

TEST_F(AgreementSceneTest, LinksShowTheirTextOrTheirAddressIndentedByTwiceTheFontSize) {
    // The font size appears once as a string, once as a number and twice not at all. The positions
    // below show that a link without one is indented as for size 14.
    writePage("links-en.json", R"([
        {"text": "Before", "fontSize": "14"},
        {"text": "Our site", "link": "https://www.kodara.example/terms", "fontSize": 16},
        {"link": "mailto:support@kodara.example"},
        {"text": "After"}
    ])");
    AgreementScene* screen = open({"links"});
    ASSERT_NE(screen, nullptr);
    std::vector<std::string> shown = shownParagraphs(screen);
    ASSERT_GE(shown.size(), 5u);
    // Index 0 is the introduction, so the four paragraphs of the page are at 1 to 4.
    EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.begin() + 5),
              (std::vector<std::string>{"Before", "link:Our site", "link:mailto:support@kodara.example", "After"}));

    std::vector<KDButton*> links;
    std::vector<Label*> labels;
    for (engine::Node* child : screen->scrollLayer->container->getChildren()) {
        if (auto* label = dynamic_cast<Label*>(child)) labels.push_back(label);
        auto* button = dynamic_cast<KDButton*>(child);
        auto* text = button ? dynamic_cast<Label*>(button->getContent()) : nullptr;
        if (text && text->getTextColor() == Color4B(38, 139, 210, 255)) links.push_back(button);
    }
    ASSERT_EQ(links.size(), 2u);
    // Links are buttons and do not count here: labels[0] is the introduction, labels[1] is
    // "Before" and labels[2] is "After".
    const Label* before = labels[1];
    const float top = before->getPositionY() - before->getContentSize().height * before->getScale();
    const engine::Size first = links[0]->getContentSize();
    // Buttons are placed by their centre, so half the width is added to the indent: size 16 and
    // width 100 give 32 + 50 = 82.
    EXPECT_NEAR(links[0]->getPositionX(), 2 * 16 + first.width / 2, 0.01f);
    EXPECT_NEAR(links[0]->getPositionY(), top - first.height / 2, 0.01f);
    EXPECT_NEAR(links[1]->getPositionX(), 2 * 14 + links[1]->getContentSize().width / 2, 0.01f);
    // Each paragraph starts where the one above ends. With top = -50 and link heights of 20 and
    // 16, the centres are at -60 and -78, and "After" starts at -86.
    EXPECT_NEAR(links[1]->getPositionY(), top - first.height - links[1]->getContentSize().height / 2, 0.01f);
    EXPECT_NEAR(labels[2]->getPositionY(), top - first.height - links[1]->getContentSize().height, 0.01f);
    EXPECT_FLOAT_EQ(links[0]->pressScale, 1.05f);
}

TEST_F(AgreementSceneTest, ALinkOpensOnlyAfterYesInTheConfirmation) {
    writePage("links-en.json", R"([{"text": "Our site", "link": "https://www.kodara.example/terms"}])");
    AgreementScene* screen = open({"links"});
    ASSERT_NE(screen, nullptr);
    KDButton* link = firstLink(screen);
    ASSERT_NE(link, nullptr);

    tap(link);
    KDDialogBox* confirmation = topDialog();
    ASSERT_NE(confirmation, nullptr);
    ASSERT_NE(confirmation, screen->primaryDialog);
    ASSERT_NE(confirmation->titleLabel, nullptr);
    EXPECT_EQ(confirmation->titleLabel->getString(), "Link");
    EXPECT_EQ(confirmation->panel->getContentSize(), engine::Size(480, 280));
    EXPECT_EQ(confirmation->opener, link);
    bool quoted = false;
    for (engine::Node* child : confirmation->content->getChildren()) {
        if (auto* label = dynamic_cast<Label*>(child)) {
            // Each label overwrites the result, so the question has to be the last label in the
            // dialog's content.
            quoted = label->getString() == "Are you sure you want to view \"Our site\" in your browser?";
        }
    }
    EXPECT_TRUE(quoted);

    // "No", and a tap outside the confirmation, open nothing and leave the terms as they were.
    tap(confirmation->content->getChildByName("no"));
    frames(1);
    EXPECT_EQ(topDialog(), screen->primaryDialog);
    tap(link);
    // The point is outside the centred 480 x 280 confirmation but inside the larger terms panel,
    // so the tap must close the one without acting on the other.
    input.tap(Vec2(20, 20));
    frames(1);
    EXPECT_EQ(topDialog(), screen->primaryDialog);
    // Checked after both dismissals, so it covers "No" as well as the outside tap.
    EXPECT_TRUE(launcher.started().empty());

    tap(link);
    // The tap opened a new confirmation; the pointer to the earlier one is out of date and has to
    // be fetched again.
    confirmation = topDialog();
    tap(confirmation->content->getChildByName("yes"));
    frames(1);
    // Three taps on the link give a single command, and the address is an argument of its own
    // rather than part of a command line.
    EXPECT_EQ(launcher.started(),
              (std::vector<std::vector<std::string>>{{"xdg-open", "https://www.kodara.example/terms"}}));
    EXPECT_EQ(topDialog(), screen->primaryDialog);
    EXPECT_EQ(running<AgreementScene>(), screen);
}

TEST_F(AgreementSceneTest, OnlyWebAndMailAddressesReachTheOpener) {
    struct Case {
        const char* url;
        bool opened;
    };
    // Accepted are web addresses with a host, whatever the case of the scheme, and mail addresses.
    // Refused are other schemes, a web scheme without "//" or without a host, text that has no
    // scheme, and a good address followed by a line break.
    const Case cases[] = {
        {"https://www.kodara.example/terms", true},
        {"http://kodara.example", true},
        {"HTTPS://KODARA.EXAMPLE/", true},
        {"mailto:support@kodara.example", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"makuvo:///kind/1", false},
        {"https://", false},
        {"http:relative", false},
        {"-rf", false},
        {"/usr/bin/xterm", false},
        {"https://kodara.example/\n--help", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isBrowserLink(c.url), c.opened) << c.url;
        EXPECT_FALSE(openLinkInBrowser(c.url)) << c.url;   // the fake launcher starts nothing
    }
    // The return value is false for accepted addresses too, so only the recorded commands tell the
    // cases apart. Four are expected, in table order and with the upper-case address unchanged.
    std::vector<std::vector<std::string>> expected;
    for (const Case& c : cases) {
        if (c.opened) expected.push_back({"xdg-open", c.url});
    }
    EXPECT_EQ(launcher.started(), expected);
}

TEST_F(AgreementSceneTest, ArrowsAndKeysShowAndScrollTheRestOfTheContent) {
    AgreementScene* screen = open();
    ASSERT_NE(screen, nullptr);
    // The arrows are children of the screen, not of the scroll container, so they do not move with
    // the content.
    engine::Node* down = screen->getChildByTag(KDMenu::ARROW_DOWN);
    engine::Node* up = screen->getChildByTag(KDMenu::ARROW_UP);
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    EXPECT_FALSE(screen->getChildByTag(KDMenu::ARROW_HIDDEN_1)->isVisible());
    EXPECT_FALSE(screen->getChildByTag(KDMenu::ARROW_HIDDEN_2)->isVisible());
    EXPECT_TRUE(down->isVisible());
    EXPECT_EQ(down->getPosition(), Vec2(400, 9));
    EXPECT_FALSE(up->isVisible());

    // Here view is the visible height, and it hides the fixture's member of the same name until
    // the end of the test.
    const float view = screen->primaryDialog->content->getContentSize().height;
    const float start = screen->scrollLayer->container->getPositionY();
    // Moving towards the end raises the container's y, by one visible height for a page. The
    // frames let the scroll finish before the position is read.
    input.keyPressed(KeyCode::KEY_PG_DOWN);
    frames(40);
    EXPECT_NEAR(screen->scrollLayer->container->getPositionY(), start + view, 0.5f);
    EXPECT_TRUE(up->isVisible());
    EXPECT_EQ(up->getPosition(), Vec2(400, 431 - 8));
    input.keyPressed(KeyCode::KEY_DOWN_ARROW);
    frames(20);
    // An arrow key adds a fifth of the visible height: with 300 visible, a page and an arrow key
    // together move the container by 360.
    EXPECT_NEAR(screen->scrollLayer->container->getPositionY(), start + view * 1.2f, 0.5f);

    // To the end: the lower arrow goes, and the scroll stops at the content's end.
    for (int i = 0; i < 20; ++i) {
        input.keyPressed(KeyCode::KEY_PG_DOWN);
        frames(40);
    }
    const float end = screen->scrollLayer->contentBounds.size.height;
    // At the top the container's y equals the visible height, at the end the content height. With
    // 300 visible and 2000 of content it runs from 300 to 2000, and further pages change nothing.
    EXPECT_NEAR(screen->scrollLayer->container->getPositionY(), end, 0.5f);
    EXPECT_FALSE(down->isVisible());
    EXPECT_TRUE(up->isVisible());

    // A tap on an arrow moves by a whole page, like the page keys.
    tap(up);
    frames(40);
    EXPECT_NEAR(screen->scrollLayer->container->getPositionY(), end - view, 0.5f);
    EXPECT_TRUE(down->isVisible());
}

TEST_F(AgreementSceneTest, AResizedWindowFitsThePanelAndShowsTheTopAgain) {
    AgreementScene* screen = open();
    ASSERT_NE(screen, nullptr);
    // Scrolled away first, so that the return to the top can be seen.
    screen->scrollLayer->scrollBy(Vec2(0, 300), 0);
    frames(2);
    ASSERT_TRUE(view->resize(engine::Size(1000, 600)));
    frames(2);
    KDDialogBox* dialog = screen->primaryDialog;
    // Read after the resize, because the expected panel size comes from the new frame and not from
    // the window's numbers. The same scene adapts in place, so the pointers into it stay in use.
    const engine::Size frame = screen->frameLayer->getContentSize();
    EXPECT_EQ(dialog->panel->getContentSize(), engine::Size(frame.width - 30, frame.height - 30));
    EXPECT_EQ(screen->scrollLayer->getContentSize(), dialog->content->getContentSize());
    // A container y equal to the visible height is the top position, which means the earlier 300
    // is gone.
    EXPECT_FLOAT_EQ(screen->scrollLayer->container->getPositionY(), dialog->content->getContentSize().height);
    EXPECT_FALSE(screen->getChildByTag(KDMenu::ARROW_UP)->isVisible());
}

TEST_F(AgreementSceneTest, ScreenshotOfTheTerms) {
    // Twice the 800 x 431 frame, so each point covers two pixels in both directions.
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    AgreementScene* screen = open();
    ASSERT_NE(screen, nullptr);
    frames(30);
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(scratch + "/agreement.png"));
    // The white panel over the dimmed frame colour, the introduction's dark text near its top.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(5, 5)), Color4B(118, 116, 109, 255), 8));
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(30, 200)), Color4B(255, 255, 255, 255), 8));
}

}  // namespace
