// The editor's frame update: a block that ran stays lit and then fades back to its own colour; idle
// editing saved every ten seconds through a fresh file renamed into place, no autosave while something
// runs or is held or the project is locked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "editor/KDBlockArea.h"
#include "editor/KDEditorChrome.h"
#include "editor/KDEditorPalettes.h"
#include "editor/KDProgramEditorFixture.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDRunControl.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/KDFileUtils.h"
#include "model/KDBlock.h"
#include "model/KDBlockMeasurers.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDStage.h"
#include "support/TestPaths.h"

using editor_test::KDProgramEditorFixture;

namespace {

class KDProgramEditorFrameTest : public KDProgramEditorFixture {
protected:
    static void step(int64_t frames) {
        for (int64_t i = 0; i < frames; ++i) engine::HeadlessDirector::stepFrames(1);
    }
    ino_t documentInode() const {
        struct stat info {};
        return ::stat(documentPath.c_str(), &info) == 0 ? info.st_ino : 0;
    }
    // Opens the document, moves the cat (an unsaved change) and restarts the autosave's count.
    void openAndEdit() {
        open(document("[]"));
        ASSERT_TRUE(loaded);
        ASSERT_NE(cat(), nullptr);
        cat()->setPosition(engine::Vec2(321, 20));
        editor->document().setFramesSinceSave(0);
    }
    bool saved() const { return fileText().find("321") != std::string::npos; }
};

TEST_F(KDProgramEditorFrameTest, ABlockThatRanStaysLitAndThenFadesBackToItsOwnColour) {
    // The blocks' bodies are sprites of the sheet.
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
    KDBlockMeasurers::install();
    open(document("[" + program("~onStart", call("@testMoveTo", R"("5")")) + "]"));
    ASSERT_TRUE(loaded);
    KDCharacter* sprite = editor->findCharacter(10000001);
    ASSERT_NE(sprite, nullptr);
    editor->chrome().showCharacterCode(sprite);
    KDBlock* moved = nullptr;
    for (KDBlock* program : sprite->programs) {
        if (program->getDefinitionId() == "~onStart") moved = program->next;
    }
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved->mainNode, nullptr);
    const engine::Color3B own = moved->backgroundColor;
    const engine::Color3B lit(0, 240, 0);
    auto shown = [moved] { return moved->mainNode->getColor(); };

    // A script comes to the block (and stays at it for three frames), then goes on.
    moved->runningCount = 1;
    moved->updateRunHighlight(false);
    step(3);
    EXPECT_EQ(shown(), lit);
    moved->runningCount = 0;
    // Five more frames lit, four between, then its own colour and the block leaves the table.
    int previousGreen = lit.g;
    for (int frame = 1; frame <= 10; ++frame) {
        SCOPED_TRACE(frame);
        step(1);
        if (frame <= 5) {
            EXPECT_EQ(shown(), lit);
        } else if (frame < 10) {
            EXPECT_NE(shown(), lit);
            EXPECT_NE(shown(), own);
            EXPECT_LT(std::abs(shown().g - own.g), std::abs(previousGreen - own.g));
        } else {
            EXPECT_EQ(shown(), own);
        }
        previousGreen = shown().g;
    }
    EXPECT_EQ(runHighlightTicks().count(moved), 0u);
    step(2);
    EXPECT_EQ(shown(), own);
    KDBlockMeasurers::uninstall();
}

TEST_F(KDProgramEditorFrameTest, IdleEditingIsSavedAfterTenSecondsThroughAFileRenamedIntoPlace) {
    openAndEdit();
    const int64_t due = KDProgramEditor::framesForSeconds(10.0f);
    ASSERT_GT(due, 1);
    const ino_t before = documentInode();
    step(due - 1);
    EXPECT_FALSE(saved());
    step(1);
    EXPECT_TRUE(saved());
    EXPECT_NE(documentInode(), before);   // a new file took the old one's name
    for (const std::string& name : KDFileUtils::listDirectory(folder)) {
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
    EXPECT_LT(editor->document().framesSinceSave(), 2);
}

TEST_F(KDProgramEditorFrameTest, NothingIsAutosavedWhileSomethingRunsOrIsHeldOrTheProjectIsLocked) {
    struct Case {
        const char* what;
        std::function<void(KDProgramEditor*)> set;
        std::function<void(KDProgramEditor*)> clear;
    };
    KDBlock* held = KDBlock::create(KDBlockType::ACTION, KDBlock::Group(0));
    held->retain();
    const Case cases[] = {
        {"a run", [](KDProgramEditor* e) { e->run().setMode(KDRunControl::FullRun); },
         [](KDProgramEditor* e) { e->run().setMode(KDRunControl::Idle); }},
        {"a dragged block", [held](KDProgramEditor* e) { e->blocks().setDraggedBlock(held); },
         [](KDProgramEditor* e) { e->blocks().setDraggedBlock(nullptr); }},
        {"a touched value block", [held](KDProgramEditor* e) { e->blocks().setTouchedValueBlock(held); },
         [](KDProgramEditor* e) { e->blocks().setTouchedValueBlock(nullptr); }},
        {"a pressed template", [held](KDProgramEditor* e) { e->palettes().setPressedTemplate(held); },
         [](KDProgramEditor* e) { e->palettes().setPressedTemplate(nullptr); }},
        {"a sprite held on the stage", [this](KDProgramEditor* e) { e->getStage()->touchedInstance = cat(); },
         [](KDProgramEditor* e) { e->getStage()->touchedInstance = nullptr; }},
        {"reset on stop", [](KDProgramEditor* e) { e->document().attributes().resetInstancesOnStop = true; },
         [](KDProgramEditor* e) { e->document().attributes().resetInstancesOnStop = false; }},
        {"a locked project", [](KDProgramEditor* e) { e->document().attributes().lock = true; }, [](KDProgramEditor* e) { e->document().attributes().lock = false; }},
    };
    for (const Case& c : cases) {
        openAndEdit();
        c.set(editor);
        step(KDProgramEditor::framesForSeconds(10.0f) + 2);
        EXPECT_FALSE(saved()) << c.what;
        c.clear(editor);
        step(1);
        EXPECT_TRUE(saved()) << c.what << ": saved once it is over";
    }
    held->release();
}

TEST_F(KDProgramEditorFrameTest, ABlockHeldWhenAnEventRunEndsIsSavedOnlyOnceItIsDropped) {
    open(document("[" + program("~onStart", call("@testMoveTo", R"("5")")) + "]"));
    ASSERT_TRUE(loaded);
    KDCharacter* sprite = showCatInBlockArea();
    ASSERT_NE(sprite, nullptr);
    KDBlock* moved = nullptr;
    for (KDBlock* top : sprite->programs) {
        if (top->getDefinitionId() == "~onStart") moved = top->next;
    }
    ASSERT_NE(moved, nullptr);
    cat()->setPosition(engine::Vec2(321, 20));
    // A finger picks the block out of its program and holds it past the autosave's interval while an
    // event's run comes to its end.
    const engine::Vec2 at = editor->blocks().layer()->container->convertToWorldSpace(moved->position + engine::Vec2(2, -4));
    engine::Touch touch;
    touch.setTouchInfo(1, at.x, at.y);
    ASSERT_TRUE(editor->blocks().onScrollingLayerTouchBegan(editor->blocks().layer(), &touch));
    ASSERT_EQ(editor->blocks().draggedBlock(), moved);
    touch.setTouchInfo(1, at.x + 60, at.y - 60);   // a drag, not a long press
    editor->blocks().onScrollingLayerTouchMoved(editor->blocks().layer(), &touch);
    editor->document().setFramesSinceSave(KDProgramEditor::framesForSeconds(10.0f));
    editor->run().setMode(KDRunControl::SingleEvent);
    step(2);
    EXPECT_EQ(editor->run().mode(), KDRunControl::Idle);
    EXPECT_FALSE(saved()) << "the held block is out of its program";
    step(KDProgramEditor::framesForSeconds(10.0f));
    EXPECT_FALSE(saved());
    ASSERT_EQ(editor->blocks().draggedBlock(), moved);

    // The stop laid the chrome out again: the finger lets go inside the block area where it now stands.
    KDScrollingLayer* area = editor->blocks().layer();
    const engine::Vec2 inside = area->convertToWorldSpace(engine::Vec2(300, 200));
    touch.setTouchInfo(1, inside.x, inside.y);
    editor->blocks().onScrollingLayerTouchMoved(area, &touch);
    editor->blocks().onScrollingLayerTouchEnded(area, &touch);
    step(1);
    EXPECT_TRUE(saved());
    EXPECT_NE(fileText().find("@testMoveTo"), std::string::npos) << fileText();
}

}  // namespace
