/*
 * Checks the page that shows a JSON text document as a column of labels in a scrolling panel, with
 * links as buttons when the web can be reached. The first fixture sets up the headless director by
 * hand and keeps the page offline, so documents turn into plain labels that can be compared with
 * the shipped files. The second builds on SceneFixture and switches the connection and the web
 * address to test the links. In both, a page is pushed over a base scene, and small documents of
 * the test's own are written to a scratch folder before the page is opened.
 */
#include "scenes/SettingSceneAbout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/SceneCapture.h"
#include "engine/textures/SpriteFrameCache.h"
#include "scenes/SceneFixture.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "support/TestPaths.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDScaleFactors.h"
#include "ui/KDScrollingLayer.h"

using engine::Color4B;
using engine::HeadlessDirector;
using engine::Label;
using engine::Vec2;

namespace {

// Looks at the direct children of the container, in their order. The logo and the link buttons are
// passed over, and so is the label inside a link button, which is not a direct child.
std::vector<Label*> labelsOf(SettingSceneAbout* screen) {
    std::vector<Label*> labels;
    for (engine::Node* child : screen->scrollLayer->container->getChildren()) {
        if (auto* label = dynamic_cast<Label*>(child)) labels.push_back(label);
    }
    return labels;
}

std::vector<std::string> textsOf(SettingSceneAbout* screen) {
    std::vector<std::string> texts;
    for (Label* label : labelsOf(screen)) texts.push_back(label->getString());
    return texts;
}

// The content size leaves out the node's own scale, so the height a label takes up in the column
// is the product of both.
float scaledHeight(Label* label) { return label->getContentSize().height * label->getScale(); }

// The page over a bare base scene, offline, with the shipped resources as the root and a scratch
// folder of test documents beside them.
class SettingSceneAboutTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessDirector::setUp();
        scratch = testing_support::scratchDir();
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        files->setWritablePath(scratch + "/");
        std::filesystem::create_directories(scratch + "/pages/text");
        files->addSearchPath(scratch + "/pages/", true);
        // Both factors are fixed here so that the sizes and positions expected below do not depend
        // on what ran before.
        KDScaleFactors::setResourceScaleFactor(2.0f);
        KDScaleFactors::setFontScaleFactor(1.0f);
        // Offline: links show as their text.
        SettingSceneAbout::setConnectivityCheck([] { return false; });
        // The base scene stays below every page; the closing test expects to come back to exactly
        // this one.
        root = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(root);
        HeadlessDirector::stepFrames(1);
    }
    void TearDown() override {
        // The check and the interface language are static and outlive the test, so both go back
        // before the next one starts.
        SettingSceneAbout::setConnectivityCheck(nullptr);
        setInterfaceLanguage(languageCodeEnglish);
        HeadlessDirector::reset();
    }

    // The name carries the language but not the extension: "sizes-en" is the document that
    // open("sizes") shows in English.
    void writePage(const std::string& name, const std::string& text) {
        std::ofstream(scratch + "/pages/text/" + name + ".json") << text;
    }
    // Pushes the page and shows it; its screen, or null when the scene stayed empty.
    SettingSceneAbout* open(const std::string& page, const std::string& title = "", bool logo = false) {
        engine::Scene* scene = SettingSceneAbout::createScene(title, page, logo);
        if (scene == nullptr) return nullptr;
        engine::Director::getInstance()->pushScene(scene);
        HeadlessDirector::stepFrames(2);
        // The screen is a direct child of the scene, not the scene itself, so it has to be looked
        // up by type.
        for (engine::Node* child : scene->getChildren()) {
            if (auto* screen = dynamic_cast<SettingSceneAbout*>(child)) return screen;
        }
        return nullptr;
    }
    // The texts of a shipped document's paragraphs, in order.
    std::vector<std::string> shippedTexts(const std::string& file) {
        std::string text = KDFileUtils::getStringFromFile(testing_support::sourceDir() + "/resources/text/" + file);
        std::vector<std::string> texts;
        // Paragraphs without a text are left out, because offline the page shows nothing for them
        // either.
        for (const nlohmann::json& paragraph : nlohmann::json::parse(text)) {
            if (paragraph.contains("text")) texts.push_back(paragraph["text"].get<std::string>());
        }
        return texts;
    }

    std::string scratch;
    engine::Scene* root = nullptr;
};

TEST_F(SettingSceneAboutTest, ShowsTheParagraphsOfTheDocumentInTheInterfaceLanguageOneBelowTheOther) {
    for (const char* page :
         {"about-network", "about-tuning", "about-settings", "pose", "pose-backdrop", "contest", "about", "faq"}) {
        SettingSceneAbout* screen = open(page);
        ASSERT_NE(screen, nullptr) << page;
        EXPECT_EQ(textsOf(screen), shippedTexts(std::string(page) + "-en.json")) << page;

        // The first label starts at 0 and the next ones follow without a gap, each lower by the
        // scaled height of the one before: heights of 20 and 35 put the second at -20 and make the
        // content 55 high.
        float y = 0;
        for (Label* label : labelsOf(screen)) {
            EXPECT_FLOAT_EQ(label->getPosition().y, y) << label->getString();
            EXPECT_FLOAT_EQ(label->getPosition().x, 0.0f);
            EXPECT_EQ(label->getTextColor(), Color4B(30, 40, 34, 255));
            // Half a point is allowed for rounding in the text layout.
            EXPECT_LE(label->getContentSize().width * label->getScale(),
                      screen->scrollLayer->getContentSize().width + 0.5f);
            y -= scaledHeight(label);
        }
        EXPECT_FLOAT_EQ(screen->scrollLayer->contentBounds.size.height, -y) << page;
        // Popped before the next document opens, so the pages do not pile up over the base scene.
        engine::Director::getInstance()->popScene();
        HeadlessDirector::stepFrames(1);
    }

    // Must come before the pages open, since the language decides which file a page reads;
    // TearDown sets it back to English.
    setInterfaceLanguage(languageCodeJapanese);
    for (const char* page : {"about-network", "pose", "pose-backdrop", "contest", "about", "faq"}) {
        SettingSceneAbout* japanese = open(page);
        ASSERT_NE(japanese, nullptr) << page;
        // Two empty lists would be equal, so this makes sure that the comparison below has
        // something to compare.
        EXPECT_FALSE(textsOf(japanese).empty()) << page;
        EXPECT_EQ(textsOf(japanese), shippedTexts(std::string(page) + "-ja.json")) << page;
        engine::Director::getInstance()->popScene();
        HeadlessDirector::stepFrames(1);
    }
}

TEST_F(SettingSceneAboutTest, ReadsFontSizesAndSkipsWhatIsNoParagraph) {
    writePage("sizes-en", R"([
        {"text": "sixteen", "fontSize": 16},
        {"text": "twelve", "fontSize": "12.5"},
        {"text": "default"},
        {"text": "listed size", "fontSize": [20]},
        "a bare text", 7, null,
        {"link": "https://example.org/"},
        {"text": "linked", "link": "https://example.org/"},
        {"fontSize": "30"},
        {"text": 42}
    ])");
    SettingSceneAbout* screen = open("sizes");
    ASSERT_NE(screen, nullptr);
    // The bare values, the link without a text and the size without a text leave no label, while
    // the number 42 is shown as "42".
    EXPECT_EQ(textsOf(screen),
              (std::vector<std::string>{"sixteen", "twelve", "default", "listed size", "linked", "42"}));
    std::vector<Label*> labels = labelsOf(screen);
    ASSERT_EQ(labels.size(), 6u);
    // A size given as text counts by its whole part, so "12.5" gives 12; a size that is a list is
    // ignored and gives the default, 14, like a missing one.
    const float expectedSizes[] = {16, 12, 14, 14, 14, 14};
    for (size_t i = 0; i < labels.size(); ++i) {
        // A label may be drawn with a larger font and scaled down, so the size on screen is the
        // font size times the scale.
        EXPECT_FLOAT_EQ(labels[i]->getTTFConfig().fontSize * labels[i]->getScale(), expectedSizes[i])
            << labels[i]->getString();
    }
    EXPECT_GT(scaledHeight(labels[0]), scaledHeight(labels[1]));
}

TEST_F(SettingSceneAboutTest, LongParagraphsWrapAtTheLayerWidth) {
    std::string longText;
    // 40 repeats of 20 characters make 800, far more than one line can hold.
    for (int i = 0; i < 40; ++i) longText += "many words in a row ";
    // The nested braces build a list holding one object with one "text" member.
    writePage("long-en", nlohmann::json::array({{{"text", longText}}}).dump());
    SettingSceneAbout* screen = open("long");
    ASSERT_NE(screen, nullptr);
    std::vector<Label*> labels = labelsOf(screen);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_GT(labels[0]->getStringNumLines(), 3);
    EXPECT_LE(labels[0]->getContentSize().width * labels[0]->getScale(),
              screen->scrollLayer->getContentSize().width + 0.5f);
}

TEST_F(SettingSceneAboutTest, AMissingOrMalformedDocumentLeavesAnEmptyPanel) {
    // Three ways for a file to be unusable: valid JSON that is no list, JSON that breaks off, and
    // nothing at all. The name "no-such-page" below adds the file that does not exist.
    writePage("object-en", R"({"text": "not a list"})");
    writePage("broken-en", R"([{"text": "cut off")");
    writePage("empty-en", "");
    for (const char* page : {"no-such-page", "object", "broken", "empty"}) {
        SettingSceneAbout* screen = open(page);
        // Even then the page must come up with its panel, so that there is something to close.
        ASSERT_NE(screen, nullptr) << page;
        ASSERT_NE(screen->primaryDialog, nullptr) << page;
        EXPECT_TRUE(labelsOf(screen).empty()) << page;
        EXPECT_FLOAT_EQ(screen->scrollLayer->contentBounds.size.height, 0.0f) << page;
        engine::Director::getInstance()->popScene();
        HeadlessDirector::stepFrames(1);
    }
}

TEST_F(SettingSceneAboutTest, ThePanelFitsTheFrameAndClosingItPopsThePage) {
    SettingSceneAbout* screen = open("about-tuning");
    ASSERT_NE(screen, nullptr);
    KDDialogBox* panel = screen->primaryDialog;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->panel->getContentSize(), engine::Size(740, 371));
    // The page was opened with an empty title, for which the dialog makes no title label.
    EXPECT_EQ(panel->titleLabel, nullptr);
    ASSERT_NE(panel->closeButton, nullptr);
    EXPECT_EQ(screen->scrollLayer->getContentSize(), panel->content->getContentSize());

    // Coming back from a scene pushed over the page lays the panel out anew.
    engine::Director::getInstance()->pushScene(engine::Scene::create());
    HeadlessDirector::stepFrames(1);
    engine::Director::getInstance()->popScene();
    HeadlessDirector::stepFrames(1);
    // The second layout comes out 30 wider and 30 higher than the first, 770 by 401 against 740 by
    // 371. The scroll layer has to follow the panel to the new size.
    EXPECT_EQ(panel->panel->getContentSize(), engine::Size(770, 401));
    EXPECT_EQ(screen->scrollLayer->getContentSize(), panel->content->getContentSize());
    // The document starts at y 0 of the container and runs downwards, so the container sits at the
    // height of the view to bring the first line to its top edge.
    EXPECT_FLOAT_EQ(screen->scrollLayer->container->getPosition().y, panel->content->getContentSize().height);

    engine::Scene* page = engine::Director::getInstance()->getRunningScene();
    EXPECT_NE(page, root);
    // Closing the dialog must pop the page as well; the frames after it let the scene change
    // happen.
    panel->close(0);
    HeadlessDirector::stepFrames(2);
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), root);
}

TEST_F(SettingSceneAboutTest, ATitleAndTheLogoComeAboveTheDocument) {
    SettingSceneAbout* screen = open("about-network", "About", true);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->primaryDialog->titleLabel, nullptr);
    EXPECT_EQ(screen->primaryDialog->titleLabel->getString(), "About");
    std::vector<Label*> labels = labelsOf(screen);
    ASSERT_FALSE(labels.empty());
    // The logo is the first child of the container, ahead of the labels, and is recognised by not
    // being a label.
    engine::Node* logo = screen->scrollLayer->container->getChildren().front();
    ASSERT_EQ(dynamic_cast<Label*>(logo), nullptr);
    float logoHeight = logo->getContentSize().height * logo->getScale();
    EXPECT_NEAR(logo->getContentSize().width * logo->getScale(), 320.0f, 0.01f);
    // The first paragraph starts 25 below the logo, whose height follows from scaling it to a
    // width of 320: a logo 80 high would put the text at -105.
    EXPECT_NEAR(labels.front()->getPosition().y, -logoHeight - 25.0f, 0.01f);
}

TEST_F(SettingSceneAboutTest, ScreenshotOfATextPage) {
    // The capture is set up before the page opens and is read back after the frames below have
    // been drawn.
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    SettingSceneAbout* screen = open("about-network");
    ASSERT_NE(screen, nullptr);
    HeadlessDirector::stepFrames(30);
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(scratch + "/text-page.png"));
    // The frame colour, dimmed by half, around the white panel; the first heading near its top left.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(10, 10)), Color4B(118, 116, 109, 255), 8));
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(40, 40)), Color4B(255, 255, 255, 255), 8));
    bool headingInk = false;
    // Walks along one row through the heading until a pixel is dark. The text colour has a red of
    // 30 and the panel 255, so anything below 100 is ink, and the exact place of the letters does
    // not matter.
    for (float x = 48; x < 120 && !headingInk; x += 1) {
        headingInk = capture.pixelAtPoint(Vec2(x, 367)).r < 100;
    }
    EXPECT_TRUE(headingInk);
}

// The links of a text page, which depend on the web address setting and the connection.
class SettingSceneAboutLinkTest : public SceneFixture {
protected:
    void SetUp() override {
        // Has to come first: it creates the folder that the document is written to.
        SceneFixture::SetUp();
        writePage("links-en.json", R"([
            {"text": "Intro"},
            {"text": "Our site", "link": "https://www.kodara.example/", "fontSize": "16"},
            {"link": "https://www.kodara.example/bare"},
            {"text": "After"}
        ])");
        show(engine::Scene::create());
    }
    void TearDown() override {
        SettingSceneAbout::setConnectivityCheck(nullptr);
        SceneFixture::TearDown();
    }
    SettingSceneAbout* openLinks() {
        engine::Director::getInstance()->pushScene(SettingSceneAbout::createScene("", "links", false));
        frames(2);
        return running<SettingSceneAbout>();
    }
    // Unlike labelsOf, this returns the buttons too, in the order of the paragraphs.
    static std::vector<engine::Node*> contentOf(SettingSceneAbout* page) {
        return page->scrollLayer->container->getChildren();
    }
};

TEST_F(SettingSceneAboutLinkTest, OnlineWithTheWebAddressLinksAreIndentedWithHalfALineBelow) {
    SettingSceneAbout::setConnectivityCheck([] { return true; });
    Settings::getInstance()->useCloud = 1;
    Settings::getInstance()->webUrl = "https://www.kodara.example/";
    // Asserted before the page opens, so that wrong settings show up here and not as missing
    // buttons further down.
    ASSERT_TRUE(Settings::getInstance()->hasWebUrl());
    SettingSceneAbout* page = openLinks();
    ASSERT_NE(page, nullptr);
    std::vector<engine::Node*> content = contentOf(page);
    ASSERT_EQ(content.size(), 4u);
    auto* intro = dynamic_cast<Label*>(content[0]);
    auto* link = dynamic_cast<KDButton*>(content[1]);
    auto* bare = dynamic_cast<KDButton*>(content[2]);
    auto* after = dynamic_cast<Label*>(content[3]);
    ASSERT_TRUE(intro && link && bare && after);
    EXPECT_EQ(dynamic_cast<Label*>(link->getContent())->getString(), "Our site");
    // A link without a text of its own shows its address instead.
    EXPECT_EQ(dynamic_cast<Label*>(bare->getContent())->getString(), "https://www.kodara.example/bare");
    float y = -scaledHeight(intro);
    const engine::Size size = link->getContentSize();
    // A button is placed by its centre: its left edge is at 16, so its x is 16 plus half its
    // width, and its y lies half its height below the running position.
    EXPECT_NEAR(link->getPositionX(), 16 + size.width / 2, 0.01f);
    EXPECT_NEAR(link->getPositionY(), y - size.height / 2, 0.01f);
    // A link takes its height and half as much again: a button 20 high moves the next paragraph
    // down by 30.
    y -= 1.5f * size.height;
    y -= 1.5f * bare->getContentSize().height;
    EXPECT_NEAR(after->getPositionY(), y, 0.01f);

    // The confirmation is as high as its message needs, and its "Yes" opens the address.
    tap(link);
    KDDialogBox* confirmation = nullptr;
    {
        // The list of open dialogs is shared and guarded by this mutex; its last entry is the
        // newest dialog. The lock is released before the next tap, which may change the list.
        std::lock_guard<std::mutex> lock(openDialogsMutex);
        confirmation = openDialogs.back();
    }
    // Without a confirmation the newest dialog would be the page's own panel, and the checks below
    // would measure that.
    ASSERT_NE(confirmation, page->primaryDialog);
    Label* message = nullptr;
    for (engine::Node* child : confirmation->content->getChildren()) {
        if (auto* label = dynamic_cast<Label*>(child)) message = label;
    }
    ASSERT_NE(message, nullptr);
    // The dialog adds a fixed 200 to the scaled height of the message, while its width stays at
    // 480.
    EXPECT_NEAR(confirmation->panel->getContentSize().height, scaledHeight(message) + 200, 0.01f);
    EXPECT_EQ(confirmation->panel->getContentSize().width, 480);
    tap(confirmation->content->getChildByName("yes"));
    // The fake launcher records the command instead of running it: exactly one launch, with the
    // program and the address as separate arguments.
    EXPECT_EQ(launcher.started(), (std::vector<std::vector<std::string>>{{"xdg-open", "https://www.kodara.example/"}}));
    EXPECT_EQ(running<SettingSceneAbout>(), page);
}

TEST_F(SettingSceneAboutLinkTest, OfflineOrWithoutTheWebAddressLinksAreTextOrNothing) {
    SettingSceneAbout::setConnectivityCheck([] { return false; });
    SettingSceneAbout* offline = openLinks();
    ASSERT_NE(offline, nullptr);
    // The second link has no text, so offline it leaves nothing behind. Since textsOf skips
    // buttons, finding "Our site" here also shows that it is now a label.
    EXPECT_EQ(textsOf(offline), (std::vector<std::string>{"Intro", "Our site", "After"}));
    for (engine::Node* child : contentOf(offline)) EXPECT_EQ(dynamic_cast<KDButton*>(child), nullptr);
    Label* text = dynamic_cast<Label*>(contentOf(offline)[1]);
    EXPECT_EQ(text->getTextColor(), Color4B(30, 40, 34, 255));
    // As plain text the link loses its indent of 16 and has the same colour as the other
    // paragraphs.
    EXPECT_FLOAT_EQ(text->getPositionX(), 0.0f);

    SettingSceneAbout::setConnectivityCheck([] { return true; });
    // The connection is back but the address is gone, so this page shows that being online is not
    // enough for links. It is pushed over the first page, which stays on the stack.
    Settings::getInstance()->webUrl = "";
    SettingSceneAbout* noWebAddress = openLinks();
    ASSERT_NE(noWebAddress, nullptr);
    EXPECT_EQ(textsOf(noWebAddress), (std::vector<std::string>{"Intro", "Our site", "After"}));
}

}  // namespace

