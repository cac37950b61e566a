/*
 * Checks how the licences page cuts long texts, builds its list from a JSON file and creates
 * labels just for the rows near the view. The splitting is tested on its own as a static function,
 * while the other tests run in the headless window of WelcomeFixture. Those that need known
 * content write a licences file first and then open the page, since the page reads the file when
 * it is created. The tests look straight into the page's rows, scroll layer and dialog instead of
 * at pixels.
 */
#include "scenes/LicensesScene.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/2d/Label.h"
#include "engine/base/Director.h"
#include "foundation/KDFileUtils.h"
#include "foundation/Settings.h"
#include "platform/PlatformFunctions.h"
#include "scenes/WelcomeFixture.h"
#include "services/KDUser.h"
#include "support/TestPaths.h"
#include "ui/KDDialogBox.h"
#include "ui/KDScrollingLayer.h"

using KeyCode = engine::EventKeyboard::KeyCode;

namespace {

// The newline goes in front of every piece but the first, so the result has no newline at its end;
// a caller comparing with a text that ends in one must add it.
std::string joined(const std::vector<std::string>& pieces) {
    std::string text;
    for (size_t i = 0; i < pieces.size(); ++i) text += (i ? "\n" : "") + pieces[i];
    return text;
}

std::string lines(int count, const std::string& stem = "line ") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += stem + std::to_string(i) + "\n";
    return text;
}

class LicensesSceneTest : public WelcomeFixture {
protected:
    void SetUp() override {
        WelcomeFixture::SetUp();
        show(engine::Scene::create());   // the settings menu's place: the page pops back to it
    }
    // A licences file of the test's own in place of the built one.
    void writeLicenses(const nlohmann::json& entries) { writePage("licenses.json", entries.dump()); }
    // Null when the running scene is not the licences page, so callers assert the result before
    // they use it.
    LicensesScene* open() {
        engine::Director::getInstance()->pushScene(LicensesScene::createScene());
        frames(2);
        return running<LicensesScene>();
    }
    // Key down and key up both arrive before the frames run, so one call counts as a single scroll
    // step; the exact distances checked below depend on that.
    void press(KeyCode key) {
        input.keyPressed(key);
        input.keyReleased(key);
        frames(2);
    }
    // A row stays in the page's list whether or not it is in view, but its label pointer is set
    // just while it has a label. The names come back in page order, so the front is the topmost
    // labelled row.
    static std::vector<std::string> labelled(LicensesScene* page) {
        std::vector<std::string> names;
        for (const LicensesScene::Row& row : page->rows) {
            if (row.label) names.push_back(row.name);
        }
        return names;
    }
};

TEST(LicensesSceneSplitTest, LongTextsAreCutBetweenLinesIntoPiecesThatGiveTheTextAgain) {
    EXPECT_TRUE(LicensesScene::splitIntoPieces("").empty());
    EXPECT_EQ(LicensesScene::splitIntoPieces("one line"), (std::vector<std::string>{"one line"}));

    // 65 lines at 30 to a piece need three pieces. The newline at the end of the text makes no
    // fourth, empty piece.
    const std::string text = lines(65);
    const std::vector<std::string> pieces = LicensesScene::splitIntoPieces(text);
    ASSERT_EQ(pieces.size(), 3u);
    // The newline at a cut belongs to neither piece, so the first piece is 30 lines without their
    // last newline, and joining with newlines gives the text back.
    EXPECT_EQ(pieces[0], lines(30).substr(0, lines(30).size() - 1));
    EXPECT_EQ(joined(pieces) + "\n", text);

    // Blank lines stay; long lines cut pieces by their bytes.
    const std::string wide(1400, 'w');
    // Two wide lines with a blank one between take 1400 + 2 + 1400 = 2802 bytes and stay together;
    // the third would bring the piece to 4203 and starts a new one, long before 30 lines are
    // reached.
    const std::vector<std::string> byBytes = LicensesScene::splitIntoPieces(wide + "\n\n" + wide + "\n" + wide);
    EXPECT_EQ(byBytes, (std::vector<std::string>{wide + "\n\n" + wide, wide}));
    const std::string huge(LicensesScene::PIECE_BYTES + 10, 'h');
    EXPECT_EQ(LicensesScene::splitIntoPieces(huge), (std::vector<std::string>{huge})) << "one line is never cut";

    // Tabs are filled with spaces up to the next multiple of eight columns, counted anew on every
    // line: "a" gets seven spaces, a tab at the start of a line eight, and "1234567" a single one.
    EXPECT_EQ(LicensesScene::splitIntoPieces("a\tb\n\tc\n1234567\td"),
              (std::vector<std::string>{"a       b\n        c\n1234567 d"}));
}

TEST_F(LicensesSceneTest, TheBuiltFileHoldsTheDebianCopyrightFileOfEveryDependency) {
    const std::string built =
        KDFileUtils::getStringFromFile(testing_support::sourceDir() + "/resources/text/licenses.json");
    const nlohmann::json list = nlohmann::json::parse(built);
    ASSERT_TRUE(list.is_array());
    std::map<std::string, std::string> packages;
    for (const nlohmann::json& entry : list) {
        const std::string package = entry["package"].get<std::string>();
        // Keyed by title because the page's own entries are too; two packages under one title
        // would count once here, which keeps the size comparison below fair.
        packages[entry["title"].get<std::string>()] = package;
        EXPECT_EQ(entry["text"].get<std::string>(),
                  KDFileUtils::getStringFromFile("/usr/share/doc/" + package + "/copyright"))
            << package;
    }
    for (const char* title : {"SDL2", "SDL2_ttf", "SDL2_image", "OpenAL Soft", "FFmpeg", "curl", "Chipmunk2D", "SQLite",
                              "minizip", "uriparser", "nlohmann-json", "qrcodegen", "SynthesisToolKit", "M+ FONTS",
                              "libpng", "zlib", "OpenSSL"}) {
        EXPECT_EQ(packages.count(title), 1u) << title;
    }
    // The page reads them all, in the byte order of their titles.
    const std::map<std::string, std::vector<std::string>> entries = LicensesScene::loadEntries();
    ASSERT_EQ(entries.size(), packages.size());
    // In byte order capitals come before small letters, so "Chipmunk2D" leads although "curl" and
    // "FFmpeg" are also in the list, and "zlib" ends it.
    EXPECT_EQ(entries.begin()->first, "Chipmunk2D");
    EXPECT_EQ(entries.rbegin()->first, "zlib");
}

TEST_F(LicensesSceneTest, ThePageListsTheEntriesByTitleEachPieceRightBelowTheLast) {
    // The entries are out of order on purpose, and three of them must leave no row: the one with
    // an empty title, the one with an empty text and the bare string.
    writeLicenses(nlohmann::json::array({
        {{"title", "zeta"}, {"text", "small letters last"}},
        {{"title", "Alpha"}, {"text", lines(40)}},
        {{"title", "Beta"}, {"text", "second"}},
        {{"title", ""}, {"text", "no title"}},
        {{"title", "Empty"}, {"text", ""}},
        "not an entry",
    }));
    LicensesScene* page = open();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->primaryDialog, nullptr);
    EXPECT_EQ(page->primaryDialog->titleLabel->getString(), "LICENSE");
    EXPECT_EQ(page->primaryDialog->panel->getContentSize(), engine::Size(740, 371));

    std::vector<std::string> names;
    for (const LicensesScene::Row& row : page->rows) names.push_back(row.name);
    // A title row carries the plain name and its text pieces are numbered from 1. Alpha's 40 lines
    // make two pieces, 30 and 10 lines, hence "#1" and "#2".
    EXPECT_EQ(names, (std::vector<std::string>{"license:Alpha", "license:Alpha#1", "license:Alpha#2", "license:Beta",
                                               "license:Beta#1", "license:zeta", "license:zeta#1"}));
    const std::vector<LicensesScene::Row>& rows = page->rows;
    // Starts at 1 because each row is measured against the one above it. Title rows are told from
    // text rows by their font size.
    for (size_t i = 1; i < rows.size(); ++i) {
        const bool title = rows[i].fontSize == LicensesScene::TITLE_FONT_SIZE;
        const bool afterTitle = rows[i - 1].fontSize == LicensesScene::TITLE_FONT_SIZE;
        // 20 above and below each title; no gap between pieces.
        const float gap = title ? 20 : afterTitle ? 20 : 0;
        EXPECT_FLOAT_EQ(rows[i].top, rows[i - 1].top - rows[i - 1].height - gap) << rows[i].name;
        EXPECT_FLOAT_EQ(rows[i].x, title ? 0 : 12) << rows[i].name;
    }
    // Tops fall below zero down the page, so the bottom edge of the last row, with its sign
    // turned, is the height of the whole content: a top of -500 and a height of 40 give 540.
    EXPECT_FLOAT_EQ(page->scrollLayer->contentBounds.size.height, -(rows.back().top - rows.back().height));
    // The header, between the logo and the first title, names the build.
    engine::Node* header = page->scrollLayer->container->getChildByName("licenseHeader");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(dynamic_cast<engine::Label*>(header)->getString(), LicensesScene::headerText());
    EXPECT_GT(header->getBoundingBox().getMinY(), rows.front().top);
}

TEST_F(LicensesSceneTest, OnlyTheRowsNearTheViewHaveLabelsAndTheKeysScrollWithinTheBounds) {
    nlohmann::json entries = nlohmann::json::array();
    // Eight entries of 90 lines give a title and three pieces each, 32 rows in all, so fewer than
    // 16 may have labels at the start.
    for (char name = 'A'; name <= 'H'; ++name) entries.push_back({{"title", std::string(1, name)}, {"text", lines(90)}});
    writeLicenses(entries);
    LicensesScene* page = open();
    ASSERT_NE(page, nullptr);
    KDScrollingLayer* list = page->scrollLayer;
    const std::vector<std::string> atTop = labelled(page);
    ASSERT_FALSE(atTop.empty());
    EXPECT_EQ(atTop.front(), "license:A");
    EXPECT_LT(atTop.size(), page->rows.size() / 2);

    const float top = list->container->getPositionY();
    press(KeyCode::KEY_DOWN_ARROW);
    // Scrolling down the list moves the container up, so its y grows by 20 for one arrow press.
    EXPECT_FLOAT_EQ(list->container->getPositionY(), top + 20);
    press(KeyCode::KEY_UP_ARROW);
    // The first press up undoes the press down; this second one would end 20 above the start if
    // the position were not held at the top.
    press(KeyCode::KEY_UP_ARROW);
    EXPECT_FLOAT_EQ(list->container->getPositionY(), top) << "not above the top";
    const float pageHeight = page->primaryDialog->content->getContentSize().height;
    press(KeyCode::KEY_PG_DOWN);
    EXPECT_FLOAT_EQ(list->container->getPositionY(), top + pageHeight);

    // Far more page steps than the content is long, so the position has to stop at the lower
    // limit.
    for (int i = 0; i < 200; ++i) press(KeyCode::KEY_PG_DOWN);
    EXPECT_FLOAT_EQ(list->container->getPositionY(), list->bottomLimit()) << "not past the end";
    const std::vector<std::string> atEnd = labelled(page);
    ASSERT_FALSE(atEnd.empty());
    EXPECT_EQ(atEnd.back(), page->rows.back().name);
    // Rows left far behind must lose their labels again; otherwise the list would gather labels as
    // it scrolls.
    EXPECT_EQ(std::count(atEnd.begin(), atEnd.end(), "license:A"), 0);
    for (const LicensesScene::Row& row : page->rows) {
        if (row.label) EXPECT_EQ(row.label->getParent(), list->container);
    }

    // Escape closes the page.
    press(KeyCode::KEY_ESCAPE);
    EXPECT_EQ(running<LicensesScene>(), nullptr);
}

TEST_F(LicensesSceneTest, TheHeaderNamesTheComputerOnlyForADeveloper) {
    // The ASCII space in front and the ideographic space (U+3000) behind must both be gone from
    // the header.
    Settings::getInstance()->appId = " com.kodara.test\u3000";
    context.deviceId = "device-7";
    std::string header = LicensesScene::headerText();
    EXPECT_NE(header.find("(com.kodara.test, " + PlatformFunctions::appVersion() + ", "), std::string::npos) << header;
    EXPECT_EQ(header.find("device-7"), std::string::npos);

    makeUserFolder("kid");
    context.setUsername("kid");
    for (int level : {0, 1, 2}) {
        context.getCurrentUser()->level = level;
        header = LicensesScene::headerText();
        // Compares "found" with "level is 2", so levels 0 and 1 check that the model and device id
        // are absent and level 2 that they are there.
        EXPECT_EQ(header.find(PlatformFunctions::deviceModel() + ", device-7") != std::string::npos, level == 2)
            << level << ": " << header;
    }
}

}  // namespace
