// Taking the programs apart on the coding screen: the pieces each program gives and where they are laid,
// reporters replaced by fresh inputs, loops emptied, hidden and inseparable programs and sprites kept out
// of the palette left whole, the count told, the project saved as taken apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "editor/KDProgramEditorFixture.h"
#include "editor/KodaraScene.h"
#include "engine/2d/Label.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "model/KDBlock.h"
#include "model/KDBlockMeasurers.h"
#include "model/KDCharacter.h"
#include "ui/KDDialogBox.h"

using editor_test::KDProgramEditorFixture;

namespace {

class KodaraSceneSeparateTest : public KDProgramEditorFixture {
protected:
    void SetUp() override {
        KDProgramEditorFixture::SetUp();
        KDBlockMeasurers::install();
        codingScene = KodaraScene::createScene();
        codingScene->retain();
        coding = currentKodaraScene;
        engine::Director::getInstance()->setOnBeforeDrawScene(nullptr);
        engine::Director::getInstance()->setOnAfterDrawScene(nullptr);
    }
    void TearDown() override {
        close();
        codingScene->release();
        KDBlockMeasurers::uninstall();
        KDProgramEditorFixture::TearDown();
    }

    void openInScene(const std::string& text) {
        testing_support::writeFile(documentPath, text);
        close();
        editor = KDProgramEditor::createWithFolder(folder, nullptr);
        coding->setEditor(editor);
        loaded = editor->loadProject(coding, coding->getFrameLayer(), coding->getContentLayer());
        ASSERT_TRUE(loaded);
    }

    // The character's own programs (not the included library's) as structure texts ("@record(a,);"), sorted.
    static std::vector<std::string> texts(const KDCharacter* character) {
        std::vector<std::string> out;
        for (const KDBlock* top : character->programs) {
            if (!top->included) out.push_back(top->toStructureText(true));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    static KDBlock* programNamed(const KDCharacter* character, const std::string& text) {
        for (KDBlock* top : character->programs) {
            if (top->toStructureText(true) == text) return top;
        }
        return nullptr;
    }
    std::string dialogMessage() const {
        return coding->primaryDialog && coding->primaryDialog->messageLabel ? coding->primaryDialog->messageLabel->getString()
                                                                           : std::string();
    }

    static std::string placed(const std::string& event, const std::string& calls, int x, int y) {
        return R"({"attributes":{"type":"program","x":")" + std::to_string(x) + R"(","y":")" + std::to_string(y) +
               R"("},"program":[{"call":")" + event + R"(","callArgs":[]})" + (calls.empty() ? "" : ",") + calls + "]}";
    }

    engine::Scene* codingScene = nullptr;
    KodaraScene* coding = nullptr;
};

TEST_F(KodaraSceneSeparateTest, AnEventAndTwoStatementsGiveThreePiecesTheEventAloneInTheFirstRowAndALoneBlockOne) {
    openInScene(document("[" + placed("~onStart", call("@record", R"("a")") + "," + call("@record", R"("b")"), 40, -30) +
                         "," + placed("~go", "", 300, -30) + "]"));
    KDCharacter* cat = editor->findCharacter(10000001);
    coding->scrapPrograms();

    ASSERT_EQ(texts(cat), (std::vector<std::string>{"@record(a,);", "@record(b,);", "~go();", "~onStart();"}));
    KDBlock* start = programNamed(cat, "~onStart();");
    KDBlock* a = programNamed(cat, "@record(a,);");
    KDBlock* b = programNamed(cat, "@record(b,);");
    EXPECT_EQ(start->position, engine::Vec2(40, -30));
    EXPECT_EQ(programNamed(cat, "~go();")->position, engine::Vec2(300, -30));   // one block: one piece
    const float secondRow = -30 - start->size.height - 5;
    KDBlock* left = a->position.x < b->position.x ? a : b;
    KDBlock* right = left == a ? b : a;
    EXPECT_EQ(left->position, engine::Vec2(40, secondRow));
    EXPECT_EQ(right->position, engine::Vec2(40 + left->size.width + 5, secondRow));
    for (KDBlock* piece : {start, a, b}) EXPECT_TRUE(piece->hasPosition);

    EXPECT_EQ(dialogMessage(), "The program is taken apart into 4 pieces.");
    EXPECT_TRUE(editor->scrapped);
    EXPECT_NE(fileText().find(R"("scrapped":"1")"), std::string::npos);
    EXPECT_NE(fileText().find(R"("call":"@record","callArgs":["a"])"), std::string::npos);

    ASSERT_TRUE(coding->primaryCallback);
    coding->primaryCallback(0);   // "OK"
    EXPECT_EQ(coding->primaryDialog, nullptr);
    EXPECT_EQ(coding->projectToOpen, 0);   // a screen without a project record has nothing to reload
}

TEST_F(KodaraSceneSeparateTest, ReportersLeaveFreshInputsBehindAndLoopsGiveUpTheirBodies) {
    openInScene(document(
        "[" +
        program("~onStart", call("@record", call("@testMult", R"("2",)" + call("@testMult", R"("3","4")"))) + "," +
                                R"({"call":"repeat","callArgs":["3"],"children":[)" + call("@record", R"("x")") + "," +
                                call("@record", R"("y")") + "]}") +
        "]"));
    KDCharacter* cat = editor->findCharacter(10000001);
    coding->scrapPrograms();

    const std::vector<std::string> pieces = texts(cat);
    ASSERT_EQ(pieces.size(), 7u) << ::testing::PrintToString(pieces);
    EXPECT_EQ(dialogMessage(), "The program is taken apart into 7 pieces.");
    for (const char* expected : {"~onStart();", "@record(x,);", "@record(y,);"}) {
        EXPECT_NE(programNamed(cat, expected), nullptr) << expected << " in " << ::testing::PrintToString(pieces);
    }
    // The loop and the two reporters stand alone with fresh inputs in the places they left.
    int loops = 0, reporters = 0, records = 0;
    for (KDBlock* top : cat->programs) {
        if (top->included) continue;
        EXPECT_EQ(top->next, nullptr) << top->toStructureText(true);
        if (top->definitionId == "repeat") {
            ++loops;
            EXPECT_EQ(top->children, nullptr);
        } else if (top->definitionId == "@testMult") {
            ++reporters;
            for (KDBlock* input = top->inputs; input; input = input->next) {
                EXPECT_NE(input->type, KDBlockType::FUNCTION) << top->toStructureText(true);
            }
        } else if (top->definitionId == "@record" && top->inputs) {
            for (KDBlock* input = top->inputs; input; input = input->next) EXPECT_NE(input->type, KDBlockType::FUNCTION);
            ++records;
        }
    }
    EXPECT_EQ(loops, 1);
    EXPECT_EQ(reporters, 2);
    EXPECT_EQ(records, 3);
}

TEST_F(KodaraSceneSeparateTest, HiddenInseparableAndOffPaletteProgramsStayWholeAndCountNothing) {
    const std::string two = call("@record", R"("a")") + "," + call("@record", R"("b")");
    const std::string hidden = R"({"attributes":{"type":"program","x":"0","y":"0","hideLevel":"1"},"program":[{"call":"~go","callArgs":[]},)" +
                               two + "]}";
    const std::string whole = R"({"attributes":{"type":"program","x":"0","y":"0","inseparable":"1"},"program":[{"call":"~onTap","callArgs":[]},)" +
                              two + "]}";
    std::string text = document("[" + program("~onStart", two) + "," + hidden + "," + whole + "]");
    // A second sprite kept out of the palette, whose program stays whole too.
    const std::string dog = R"({"attributes":{"id":"10000002","name":"Dog","invisibleOnPalet":"1"},)"
                            R"("images":[{"id":"10000002","sizeX":"40","sizeY":"30"}],"programs":[)" +
                            program("~onStart", two) + R"(],"instances":[{"x":"0","y":"0","z":"4"}]})";
    text.insert(text.rfind("]}"), "," + dog);
    openInScene(text);
    coding->scrapPrograms();

    EXPECT_EQ(texts(editor->findCharacter(10000001)),
              (std::vector<std::string>{"@record(a,);", "@record(b,);", "~go();@record(a,);@record(b,);",
                                        "~onStart();", "~onTap();@record(a,);@record(b,);"}));
    ASSERT_NE(editor->findCharacter(10000002), nullptr);
    EXPECT_EQ(texts(editor->findCharacter(10000002)), std::vector<std::string>{"~onStart();@record(a,);@record(b,);"});
    EXPECT_EQ(dialogMessage(), "The program is taken apart into 3 pieces.");
}

}  // namespace
