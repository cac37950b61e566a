// Taking the programs apart on the coding screen: the pieces each program gives and where they are laid,
// reporters replaced by fresh inputs, loops emptied, hidden and inseparable programs and sprites kept out
// of the palette left whole, the count told, the project saved as taken apart; a local work's snapshot
// saved first, and nothing taken apart when it could not be saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "editor/KodaraSceneFixture.h"
#include "editor/KDProjectDocument.h"
#include "editor/KodaraScene.h"
#include "engine/2d/Label.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "model/KDBlock.h"
#include "model/KDBlockMeasurers.h"
#include "model/KDCharacter.h"
#include "store/KDProjectManager.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"
#include "store/KDProjectTaskQueue.h"
#include "support/TestAppContext.h"
#include "ui/KDDialogBox.h"

using editor_test::KodaraSceneFixture;

namespace {

// Programs are compared as structure texts, so a check covers the blocks and arguments of a whole
// chain and does not depend on the order in which the character holds its pieces.
class KodaraSceneSeparateTest : public KodaraSceneFixture {
protected:

    // The character's own programs (not the included library's) as structure texts ("@record(a,);"), sorted.
    static std::vector<std::string> texts(const KDCharacter* character) {
        std::vector<std::string> out;
        for (const KDBlock* top : character->programs) {
            if (!top->included) out.push_back(top->toStructureText(true));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Matches the whole chain, so "~onStart();" is found only once nothing follows the event. The
    // first match wins and null means none, which is why the blocks to be told apart carry
    // different arguments.
    static KDBlock* programNamed(const KDCharacter* character, const std::string& text) {
        for (KDBlock* top : character->programs) {
            if (top->toStructureText(true) == text) return top;
        }
        return nullptr;
    }
    // Gives an empty text when there is no dialog or no label, so a missing dialog shows up as a
    // failed comparison and not as a crash.
    std::string dialogMessage() const {
        return coding->primaryDialog && coding->primaryDialog->messageLabel ? coding->primaryDialog->messageLabel->getString()
                                                                           : std::string();
    }

    // Builds a program at the given place with the event at its head. The calls come already
    // joined by commas; when they are empty the comma is left out too, so the event stands alone
    // and the text stays valid JSON.
    static std::string placed(const std::string& event, const std::string& calls, int x, int y) {
        return R"({"attributes":{"type":"program","x":")" + std::to_string(x) + R"(","y":")" + std::to_string(y) +
               R"("},"program":[{"call":")" + event + R"(","callArgs":[]})" + (calls.empty() ? "" : ",") + calls + "]}";
    }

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
    // The second row lies below the event by the event's height and a gap of 5, with y growing
    // upwards: an event 30 high at -30 would put the row at -65.
    const float secondRow = -30 - start->size.height - 5;
    // Which statement lies on the left is left open. Whichever it is must start at the program's
    // own x, and the other must follow after its width and a gap of 5.
    KDBlock* left = a->position.x < b->position.x ? a : b;
    KDBlock* right = left == a ? b : a;
    EXPECT_EQ(left->position, engine::Vec2(40, secondRow));
    EXPECT_EQ(right->position, engine::Vec2(40 + left->size.width + 5, secondRow));
    for (KDBlock* piece : {start, a, b}) EXPECT_TRUE(piece->hasPosition);

    EXPECT_EQ(dialogMessage(), "The program is taken apart into 4 pieces.");
    EXPECT_TRUE(editor->document().attributes().scrapped);
    // The mark and the pieces are looked for in the file as well as in memory, which shows that
    // the project was saved after it was taken apart.
    EXPECT_NE(fileText().find(R"("scrapped":"1")"), std::string::npos);
    EXPECT_NE(fileText().find(R"("call":"@record","callArgs":["a"])"), std::string::npos);

    ASSERT_TRUE(coding->primaryCallback);
    coding->primaryCallback(0);   // "OK"
    EXPECT_EQ(coding->primaryDialog, nullptr);
    EXPECT_EQ(coding->projectToOpen, 0);   // a screen without a project record has nothing to reload
}

TEST_F(KodaraSceneSeparateTest, ReportersLeaveFreshInputsBehindAndLoopsGiveUpTheirBodies) {
    // One statement holds a reporter whose second argument is another reporter, and the loop after
    // it holds two statements, so both kinds of nesting are covered by a single program.
    openInScene(document(
        "[" +
        program("~onStart", call("@record", call("@testMult", R"("2",)" + call("@testMult", R"("3","4")"))) + "," +
                                R"({"call":"repeat","callArgs":["3"],"children":[)" + call("@record", R"("x")") + "," +
                                call("@record", R"("y")") + "]}") +
        "]"));
    KDCharacter* cat = editor->findCharacter(10000001);
    coding->scrapPrograms();

    const std::vector<std::string> pieces = texts(cat);
    // The seven are the event, the outer @record, the two @testMult, the loop and the two @record
    // from its body.
    ASSERT_EQ(pieces.size(), 7u) << ::testing::PrintToString(pieces);
    EXPECT_EQ(dialogMessage(), "The program is taken apart into 7 pieces.");
    for (const char* expected : {"~onStart();", "@record(x,);", "@record(y,);"}) {
        EXPECT_NE(programNamed(cat, expected), nullptr) << expected << " in " << ::testing::PrintToString(pieces);
    }
    // The loop and the two reporters stand alone with fresh inputs in the places they left.
    int loops = 0, reporters = 0, records = 0;
    for (KDBlock* top : cat->programs) {
        if (top->included) continue;
        // A piece is a single block, so none of the character's own programs may have a block
        // after its first.
        EXPECT_EQ(top->next, nullptr) << top->toStructureText(true);
        if (top->getDefinitionId() == "repeat") {
            ++loops;
            EXPECT_EQ(top->children, nullptr);
        } else if (top->getDefinitionId() == "@testMult") {
            ++reporters;
            // Goes through the whole input list, since the outer @testMult held the other one in
            // its second place and not in its first.
            for (KDBlock* input = top->inputs; input; input = input->next) {
                EXPECT_NE(input->type, KDBlockType::FUNCTION) << top->toStructureText(true);
            }
        } else if (top->getDefinitionId() == "@record" && top->inputs) {
            for (KDBlock* input = top->inputs; input; input = input->next) EXPECT_NE(input->type, KDBlockType::FUNCTION);
            ++records;
        }
    }
    EXPECT_EQ(loops, 1);
    EXPECT_EQ(reporters, 2);
    // Only a @record that has inputs is counted. Reaching three therefore shows that the outer
    // one, which lost its reporter, was given an input again.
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
    // The last "]}" of the text closes the list of sprites, so the second sprite goes in just
    // before it, with a comma after the first.
    text.insert(text.rfind("]}"), "," + dog);
    openInScene(text);
    coding->scrapPrograms();

    // Only ~onStart falls into pieces here. The hidden ~go and the inseparable ~onTap keep their
    // two statements, so the texts a and b each appear once alone and twice inside a whole chain.
    EXPECT_EQ(texts(editor->findCharacter(10000001)),
              (std::vector<std::string>{"@record(a,);", "@record(b,);", "~go();@record(a,);@record(b,);",
                                        "~onStart();", "~onTap();@record(a,);@record(b,);"}));
    ASSERT_NE(editor->findCharacter(10000002), nullptr);
    EXPECT_EQ(texts(editor->findCharacter(10000002)), std::vector<std::string>{"~onStart();@record(a,);@record(b,);"});
    // Only the pieces of the separated program are counted, not the two whole programs beside them
    // or the second sprite's.
    EXPECT_EQ(dialogMessage(), "The program is taken apart into 3 pieces.");
}

// A local work of the store's user, opened on the coding screen with its Separate and Restore buttons.
class KodaraSceneSeparateStoreTest : public KodaraSceneSeparateTest {
protected:
    // The store's context is made after the scene, and its user data goes to the scratch directory
    // so that the works and snapshots of these tests are written there.
    void SetUp() override {
        KodaraSceneSeparateTest::SetUp();
        app = std::make_unique<TestAppContext>();
        app->setUserDataDirectory(testing_support::scratchDir() + "/userdata");
        ASSERT_NE(KDProjectManager::current(), nullptr);
    }
    // Queued tasks are finished first, while the scene, the editor and the store they may work on
    // still exist. The application context goes last, after the fixture has released the scene.
    void TearDown() override {
        finishTasks();
        close();
        KodaraSceneSeparateTest::TearDown();
        app.reset();
    }
    // The document and both libraries must be in the work's folder before loadProject reads them.
    // The editor is created from the project record here, not from a folder, which ties it to a
    // work of the store.
    void openWork(const std::string& text) {
        KDProjectRef* record = KDProjectRef::create(kWork, "Puzzle");
        const std::string work = KDProjectPaths::getProjectDirectory(kWork, "projects");
        testing_support::writeFile(work + "/project.json", text);
        testing_support::writeFile(work + "/include/editor.json", editor_test::kEditorLibrary);
        testing_support::writeFile(work + "/include/runtime.json", runtime_test::kLibrary);
        // The test puts the record straight into the scene's field, so it takes a reference by
        // hand to keep the record alive beyond this function.
        record->retain();
        coding->project = record;
        close();
        editor = KDProgramEditor::create(record);
        coding->setEditor(editor);
        loaded = editor->loadProject(coding, coding->getFrameLayer(), coding->getContentLayer());
        ASSERT_TRUE(loaded);
    }
    // Each round waits for the queue and then steps two frames, so that whatever a finished task
    // leaves to the main loop can run. The further rounds cover tasks that are queued by those
    // frames.
    static void finishTasks() {
        for (int round = 0; round < 3; ++round) {
            KDProjectTaskQueue::shared().waitUntilIdle();
            engine::HeadlessDirector::stepFrames(2);
        }
    }
    std::string dialogTitle() const {
        return coding->primaryDialog && coding->primaryDialog->titleLabel ? coding->primaryDialog->titleLabel->getString()
                                                                         : std::string();
    }

    static constexpr int32_t kWork = 20000003;
    std::unique_ptr<TestAppContext> app;
};

TEST_F(KodaraSceneSeparateStoreTest, ALocalWorkIsSnapshotBeforeItIsTakenApart) {
    openWork(document("[" + program("~onStart", call("@record", R"("a")") + "," + call("@record", R"("b")")) + "]"));
    editor->findCharacter(10000001)->addProgram(KDBlock::create(KDBlockType::ACTION, 0));   // an edit not saved yet
    // The tap only asks. The work is saved and taken apart after the dialog's callback is called
    // with 0, and part of that runs as tasks, so the results are read after finishTasks.
    coding->onSeparateTapped();
    EXPECT_EQ(dialogTitle(), "Separate");
    coding->primaryCallback(0);   // "OK"
    finishTasks();

    // Three pieces come from the written program and one is the block added above, since a single
    // block counts as a piece.
    EXPECT_EQ(dialogMessage(), "The program is taken apart into 4 pieces.");
    EXPECT_TRUE(KDProjectManager::current()->hasSnapshot(kWork));
    EXPECT_TRUE(coding->project->restorable);
    EXPECT_EQ(coding->project->id, kWork);
    const std::string backup =
        KDFileUtils::getStringFromFile(KDProjectPaths::getProjectDirectory(kWork, "projects") + "/project_backup.json");
    // The two statements stand next to each other in one chain, so the backup was written before
    // the program was taken apart.
    EXPECT_NE(backup.find(R"("callArgs":["a"]},{"call":"@record","callArgs":["b"]})"), std::string::npos);   // whole
    // A first and a last place that differ mean the text occurs at least twice. The opened
    // document has one program, so the second is the added block.
    EXPECT_NE(backup.find(R"("type":"program")"), backup.rfind(R"("type":"program")"));   // the unsaved edit too
}

TEST_F(KodaraSceneSeparateStoreTest, NothingIsTakenApartWhenTheSnapshotCannotBeSaved) {
    openWork(document("[" + program("~onStart", call("@record", R"("a")") + "," + call("@record", R"("b")")) + "]"));
    // With a plain file at this path the folder cannot be made, so saving the snapshot has to
    // fail.
    testing_support::writeFile(KDProjectPaths::getSnapshotsDirectory(), "a file where the snapshots folder would be");
    // Read after opening and just before the tap, so the comparison at the end shows only what the
    // failed attempt might have written.
    const std::string saved = KDFileUtils::getStringFromFile(KDProjectPaths::getProjectDirectory(kWork, "projects") + "/project.json");
    coding->onSeparateTapped();
    coding->primaryCallback(0);
    finishTasks();

    EXPECT_EQ(dialogMessage(), "The program could not be saved for restoring, so it was not taken apart.");
    // The dialog shown during the work must go on failure too, or it would stay over the message.
    EXPECT_EQ(coding->busyDialog, nullptr);
    EXPECT_FALSE(coding->project->restorable);
    EXPECT_FALSE(editor->document().attributes().scrapped);
    EXPECT_EQ(texts(editor->findCharacter(10000001)), std::vector<std::string>{"~onStart();@record(a,);@record(b,);"});
    EXPECT_EQ(KDFileUtils::getStringFromFile(KDProjectPaths::getProjectDirectory(kWork, "projects") + "/project.json"), saved);
}

TEST_F(KodaraSceneSeparateStoreTest, ARestoreWithNothingToRestoreFromIsToldAndKeepsTheWork) {
    openWork(document("[" + program("~onStart", call("@record", R"("a")")) + "]"));
    const std::string folder = KDProjectPaths::getProjectDirectory(kWork, "projects");
    const std::string saved = KDFileUtils::getStringFromFile(folder + "/project.json");
    coding->project->restorable = true;   // as a list that saw a copy on the server would have it
    coding->onRestoreTapped();
    EXPECT_EQ(dialogTitle(), "Restore");
    coding->primaryCallback(0);
    EXPECT_EQ(coding->getEditor(), nullptr);   // nothing of the editor writes while the folder is replaced
    editor = nullptr;                          // the scene let it go
    finishTasks();

    EXPECT_EQ(dialogMessage(), "The programs could not be restored.");
    // No snapshot was made in this test, so the restore has no source. The work's document must
    // come through the attempt unchanged, character for character.
    EXPECT_EQ(KDFileUtils::getStringFromFile(folder + "/project.json"), saved);
    // Unlike the screen without a project record, which leaves 0 here, this one names its work,
    // because the editor was let go before the restore was tried.
    EXPECT_EQ(coding->projectToOpen, kWork);   // the work opens again as it is
}

}  // namespace
