// The editor's frame update: idle editing saved every ten seconds through a fresh file renamed into
// place, no autosave while something runs or is held or the project is locked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "editor/KDProgramEditorFixture.h"
#include "engine/testing/HeadlessDirector.h"
#include "foundation/KDFileUtils.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDStage.h"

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
        editor->framesSinceSave = 0;
    }
    bool saved() const { return fileText().find("321") != std::string::npos; }
};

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
    EXPECT_LT(editor->framesSinceSave, 2);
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
        {"a run", [](KDProgramEditor* e) { e->runMode = KDProgramEditor::FullRun; },
         [](KDProgramEditor* e) { e->runMode = KDProgramEditor::Idle; }},
        {"a dragged block", [held](KDProgramEditor* e) { e->draggedBlock = held; },
         [](KDProgramEditor* e) { e->draggedBlock = nullptr; }},
        {"a touched value block", [held](KDProgramEditor* e) { e->touchedValueBlock = held; },
         [](KDProgramEditor* e) { e->touchedValueBlock = nullptr; }},
        {"a pressed template", [held](KDProgramEditor* e) { e->pressedTemplate = held; },
         [](KDProgramEditor* e) { e->pressedTemplate = nullptr; }},
        {"a sprite held on the stage", [this](KDProgramEditor* e) { e->getStage()->touchedInstance = cat(); },
         [](KDProgramEditor* e) { e->getStage()->touchedInstance = nullptr; }},
        {"reset on stop", [](KDProgramEditor* e) { e->resetInstancesOnStop = true; },
         [](KDProgramEditor* e) { e->resetInstancesOnStop = false; }},
        {"a locked project", [](KDProgramEditor* e) { e->lock = true; }, [](KDProgramEditor* e) { e->lock = false; }},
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

}  // namespace
