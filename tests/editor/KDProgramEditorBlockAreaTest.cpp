// The block area of the coding screen, touched as a finger does: chains dropped after, before, inside and
// into the else part of blocks, reporters dropped into slots, definition bodies refused; each drop leaves
// a tree, undo brings back the tree and the saved bytes before it, redo those after it. Also the delete
// badges of parts and the per-sprite histories with the state of the Undo and Redo buttons; and the same
// through the coding screen's own area, buttons and sprite list, touched as the window delivers touches.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/KDBlockArea.h"
#include "editor/KDBlockPickerLayer.h"
#include "editor/KDEditorPalettes.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDProgramEditorFixture.h"
#include "editor/KDProgramMenu.h"
#include "editor/KDProjectDocument.h"
#include "editor/KDUndoHistory.h"
#include "engine/2d/Node.h"
#include "engine/base/Director.h"
#include "engine/events/Touch.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/InputInjector.h"
#include "foundation/KDRandom.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/UndoRecord.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSelectBox.h"
#include "ui/KDTouchOwner.h"

using editor_test::KDProgramEditorFixture;
using engine::Vec2;

namespace {

// A call record with text arguments and optional inner chains.
std::string callRecord(const std::string& name, const std::vector<std::string>& arguments,
                       const std::string& children = "", const std::string& elses = "") {
    std::string out = R"({"call":")" + name + R"(","callArgs":[)";
    for (size_t i = 0; i < arguments.size(); ++i) out += (i ? ",\"" : "\"") + arguments[i] + "\"";
    out += "]";
    if (!children.empty()) out += R"(,"children":[)" + children + "]";
    if (!elses.empty()) out += R"(,"else":[)" + elses + "]";
    return out + "}";
}

std::string programRecord(int x, int y, const std::string& calls) {
    return R"({"attributes":{"type":"program","x":")" + std::to_string(x) + R"(","y":")" + std::to_string(y) +
           R"("},"program":[)" + calls + "]}";
}

// Cat's programs: a started program of two records, a "go" program holding an empty loop, a free if-else,
// a free record, a free reporter and the body of the user block "hop".
const std::string kPrograms =
    "[" + programRecord(20, -20, callRecord("~onStart", {}) + "," + callRecord("@record", {"a"}) + "," +
                                     callRecord("@record", {"b"})) +
    "," + programRecord(300, -20, callRecord("~go", {}) + "," + callRecord("repeat", {"3"})) + "," +
    programRecord(20, -300, callRecord("ifelse", {"c"})) + "," + programRecord(300, -300, callRecord("@record", {"r"})) +
    "," + programRecord(520, -300, callRecord("@testMult", {"2", "5"})) + "," +
    R"({"attributes":{"blockType":"defineAction","definitionId":"hop","x":"520","y":"-100"},)"
    R"("input":[{"type":"inLabel","value":"hop"}],"program":[)" + callRecord("@record", {"h"}) + "]}" + "]";

class KDProgramEditorBlockAreaTest : public KDProgramEditorFixture {
protected:
    void SetUp() override {
        KDProgramEditorFixture::SetUp();
        // Programs without a stored place are laid out from a random corner: the same one in every run.
        resetRandomEngine();
        openCat(kPrograms);
    }

    // Opens the document and shows Cat's programs in the block area.
    void openCat(const std::string& programs) {
        open(document(programs));
        ASSERT_TRUE(loaded);
        sprite = showCatInBlockArea();
        ASSERT_NE(sprite, nullptr);
    }

    engine::Node* container() const { return editor->blocks().layer()->container; }

    // The programs a user sees, as structure texts in sorted order.
    std::string tree() const {
        std::vector<std::string> texts;
        for (KDBlock* top : sprite->programs) {
            if (top->hideLevel == 0) texts.push_back(top->toStructureText(true));
        }
        std::sort(texts.begin(), texts.end());
        std::string out;
        for (const std::string& text : texts) out += (out.empty() ? "" : " | ") + text;
        return out;
    }

    // The program of the sprite's own whose top has the call name (the library's are hidden ones).
    KDBlock* program(const std::string& name) const {
        for (KDBlock* top : sprite->programs) {
            if (top->getDefinitionId() == name && top->hideLevel == 0) return top;
        }
        return nullptr;
    }

    // A finger takes the block by its left edge and lets go when its top-left corner stands at the
    // point of the block area's container.
    void drag(KDBlock* block, const Vec2& corner) {
        const Vec2 grip(2, -4);
        const Vec2 from = container()->convertToWorldSpace(block->position + grip);
        const Vec2 to = container()->convertToWorldSpace(corner + grip);
        engine::Touch touch;
        touch.setTouchInfo(1, from.x, from.y);
        const bool taken = editor->blocks().onScrollingLayerTouchBegan(editor->blocks().layer(), &touch);
        ASSERT_TRUE(taken);
        for (int step = 1; step <= 4; ++step) {
            const Vec2 at = from + (to - from) * (step / 4.0f);
            touch.setTouchInfo(1, at.x, at.y);
            editor->blocks().onScrollingLayerTouchMoved(editor->blocks().layer(), &touch);
        }
        editor->blocks().onScrollingLayerTouchEnded(editor->blocks().layer(), &touch);
    }

    static Vec2 bottomLeft(const KDBlock* block) { return block->position - Vec2(0, block->size.height); }

    KDCharacter* sprite = nullptr;
};

// The second record of the started program, the loop of "go", the if-else and the free record.
struct Blocks {
    KDBlock* second;
    KDBlock* loop;
    KDBlock* ifElse;
    KDBlock* freeRecord;
    KDBlock* reporter;
};

TEST_F(KDProgramEditorBlockAreaTest, DropsLeaveTheirTreeAndUndoAndRedoGiveBackTreesAndBytes) {
    Blocks b{program("~onStart")->next->next, program("~go")->next, program("ifelse"), program("@record"),
             program("@testMult")};
    ASSERT_TRUE(b.second && b.loop && b.ifElse && b.freeRecord && b.reporter);
    struct Case {
        const char* name;
        std::function<void()> drop;
        const char* tree;
    };
    const std::vector<Case> cases = {
        {"after a statement",
         [&] { drag(b.second, bottomLeft(b.freeRecord)); },
         "@record(r,);@record(b,); | @testMult{2,5,}; | hop();@record(h,); | ifelse(c,); | ~go();repeat(3,); | "
         "~onStart();@record(a,);"},
        {"inside a loop",
         [&] { drag(b.freeRecord, b.loop->position + Vec2(15, -b.loop->inputsSize.height)); },
         "@testMult{2,5,}; | hop();@record(h,); | ifelse(c,); | ~go();repeat(3,){@record(r,);@record(b,);}; | "
         "~onStart();@record(a,);"},
        {"into the else part",
         [&] {
             const float e = b.ifElse->inputsSize.height + b.ifElse->elseLabelsSize.height + b.ifElse->childrenSize.height;
             drag(b.freeRecord, b.ifElse->position + Vec2(19, -e));
         },
         "@testMult{2,5,}; | hop();@record(h,); | ifelse(c,){}else{@record(r,);@record(b,);}; | ~go();repeat(3,); | "
         "~onStart();@record(a,);"},
        {"before a program's top",
         [&] {
             KDBlock* inner = b.ifElse->elses;
             float height = 0;
             for (KDBlock* block = inner; block; block = block->next) height += block->size.height;
             drag(inner, b.ifElse->position + Vec2(0, height));
         },
         "@record(r,);@record(b,);ifelse(c,); | @testMult{2,5,}; | hop();@record(h,); | ~go();repeat(3,); | "
         "~onStart();@record(a,);"},
        {"a reporter into a slot",
         [&] { drag(b.reporter, b.freeRecord->inputs->next->position); },
         "@record(@testMult{2,5,};);@record(b,);ifelse(c,); | hop();@record(h,); | ~go();repeat(3,); | "
         "~onStart();@record(a,);"},
        {"a reporter out of its slot, leaving the covered part",
         [&] { drag(b.reporter, Vec2(520, -300)); },
         "@record(r,);@record(b,);ifelse(c,); | @testMult{2,5,}; | hop();@record(h,); | ~go();repeat(3,); | "
         "~onStart();@record(a,);"},
    };

    std::vector<std::string> trees{tree()};
    std::vector<std::string> documents{editor->writeProjectJson()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.drop();
        EXPECT_EQ(tree(), c.tree);
        EXPECT_EQ(editor->blocks().draggedBlock(), nullptr);
        EXPECT_EQ(editor->blocks().previewChain(), nullptr);
        trees.push_back(tree());
        documents.push_back(editor->writeProjectJson());
    }
    EXPECT_EQ(sprite->undoPosition, static_cast<int32_t>(cases.size()) - 1);
    for (size_t i = cases.size(); i-- > 0;) {
        SCOPED_TRACE(std::string("undo ") + cases[i].name);
        editor->blocks().undo().replayUndoRecord(false);
        EXPECT_EQ(tree(), trees[i]);
        EXPECT_EQ(editor->writeProjectJson(), documents[i]);
    }
    EXPECT_EQ(sprite->undoPosition, -1);
    editor->blocks().undo().replayUndoRecord(false);   // nothing left to undo
    EXPECT_EQ(tree(), trees[0]);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string("redo ") + cases[i].name);
        editor->blocks().undo().replayUndoRecord(true);
        EXPECT_EQ(tree(), trees[i + 1]);
        EXPECT_EQ(editor->writeProjectJson(), documents[i + 1]);
    }
    editor->blocks().undo().replayUndoRecord(true);   // nothing left to redo
    EXPECT_EQ(tree(), trees.back());
}

TEST_F(KDProgramEditorBlockAreaTest, ADefinitionsBodyIsNeitherAttachedNorDeleted) {
    KDBlock* body = nullptr;
    for (KDBlock* top : sprite->programs) {
        if (top->type == KDBlockType::DEFINE) body = top;
    }
    ASSERT_NE(body, nullptr);
    const std::string before = tree();
    // A hat hangs from nothing: dropped under a block it stays a program of its own.
    drag(body, bottomLeft(program("@record")));
    EXPECT_EQ(tree(), before);
    EXPECT_TRUE(sprite->programs.count(body));
    const std::string moved = editor->writeProjectJson();

    // Something to redo before the refused drop.
    drag(program("@record"), Vec2(300, -360));
    editor->blocks().undo().replayUndoRecord(false);
    ASSERT_EQ(sprite->undoEnd, sprite->undoPosition + 2);

    // Over the palette the body goes and comes back at the next frame, where it stood; nothing to redo.
    drag(body, Vec2(-200, -100));
    EXPECT_FALSE(sprite->programs.count(body));
    frame();
    EXPECT_TRUE(sprite->programs.count(body));
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(editor->writeProjectJson(), moved);
    EXPECT_EQ(sprite->undoEnd, sprite->undoPosition + 1);
}

TEST_F(KDProgramEditorBlockAreaTest, AChainDroppedOverThePaletteIsDeletedAndUndoBringsItBack) {
    const std::string before = tree();
    const std::string bytes = editor->writeProjectJson();
    drag(program("~onStart")->next, Vec2(-300, -40));
    EXPECT_EQ(tree(), "@record(r,); | @testMult{2,5,}; | hop();@record(h,); | ifelse(c,); | ~go();repeat(3,); | ~onStart();");
    editor->blocks().undo().replayUndoRecord(false);
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(editor->writeProjectJson(), bytes);
    editor->blocks().undo().replayUndoRecord(true);
    EXPECT_EQ(tree(), "@record(r,); | @testMult{2,5,}; | hop();@record(h,); | ifelse(c,); | ~go();repeat(3,); | ~onStart();");
}

TEST_F(KDProgramEditorBlockAreaTest, ATapPutsTheChainBackAndLeavesOneRecord) {
    const std::string bytes = editor->writeProjectJson();
    KDBlock* second = program("~onStart")->next;
    const Vec2 at = container()->convertToWorldSpace(second->position + Vec2(2, -4));
    engine::Touch touch;
    touch.setTouchInfo(1, at.x, at.y);
    ASSERT_TRUE(editor->blocks().onScrollingLayerTouchBegan(editor->blocks().layer(), &touch));
    EXPECT_TRUE(editor->blocks().isTapCandidate());
    editor->blocks().onScrollingLayerTouchEnded(editor->blocks().layer(), &touch);
    EXPECT_EQ(editor->writeProjectJson(), bytes);
    EXPECT_EQ(sprite->undoPosition, 0);
    EXPECT_EQ(sprite->undoEnd, 1);
}

TEST_F(KDProgramEditorBlockAreaTest, ABadgeDeletesItsPartAndAPlusAddsOne) {
    openCat("[" + programRecord(20, -20, callRecord("~onStart", {}) + "," + callRecord("@sendMessage", {"m", "x", "y"})) + "]");
    KDBlock* send = program("~onStart")->next;
    KDBlock* extra = send->inputs;
    while (extra && !extra->deletable) extra = extra->next;
    ASSERT_NE(extra, nullptr);
    ASSERT_NE(extra->deleteButton, nullptr);
    EXPECT_EQ(tree(), "~onStart();@sendMessage(m,x,y,);");

    // The badge tracks the touch: the area's search passes its part over.
    const Vec2 badge = extra->deleteButton->getParent()->convertToWorldSpace(extra->deleteButton->getPosition());
    extra->deleteButton->touchId = 1;
    EXPECT_NE(KDBlock::findBlockAt(sprite->programs, container()->convertToNodeSpace(badge), false), extra);
    extra->deleteButton->touchId = -1;

    extra->deleteButton->delegate->onButtonTapped(extra->deleteButton);
    EXPECT_EQ(tree(), "~onStart();@sendMessage(m,x,y,);");   // at the next main-thread turn
    frame();
    EXPECT_EQ(tree(), "~onStart();@sendMessage(m,y,);");
    const std::string saved = editor->writeProjectJson();
    EXPECT_NE(saved.find(R"("callArgs":["m","y"])"), std::string::npos) << saved;

    // A tap on the "+" adds an empty part with a badge at the end of its group.
    KDBlock* plus = send->inputs;
    while (plus && plus->type != KDBlockType::ADD_VALUE) plus = plus->next;
    ASSERT_NE(plus, nullptr);
    const Vec2 onPlus = container()->convertToWorldSpace(plus->position + Vec2(2, -4));
    engine::Touch touch;
    touch.setTouchInfo(1, onPlus.x, onPlus.y);
    EXPECT_FALSE(editor->blocks().onScrollingLayerTouchBegan(editor->blocks().layer(), &touch));
    EXPECT_EQ(editor->blocks().touchedValueBlock(), plus);
    editor->blocks().onScrollingLayerTouchEnded(editor->blocks().layer(), &touch);
    EXPECT_EQ(tree(), "~onStart();@sendMessage(m,y,,);");
    KDBlock* added = send->inputs->getLast();
    EXPECT_TRUE(added->deletable);
    EXPECT_NE(added->deleteButton, nullptr);
}

TEST_F(KDProgramEditorBlockAreaTest, EachSpriteKeepsItsHistoryAndTheButtonsFollowIt) {
    KDButton* undo = KDButton::create(engine::Node::create());
    KDButton* redo = KDButton::create(engine::Node::create());
    editor->blocks().undo().connect(undo, redo);
    editor->addChild(undo);
    editor->addChild(redo);
    editor->blocks().undo().updateUndoButtons();
    EXPECT_FALSE(undo->enabled);
    EXPECT_FALSE(redo->enabled);

    drag(program("@record"), Vec2(300, -360));
    EXPECT_TRUE(undo->enabled);
    EXPECT_FALSE(redo->enabled);
    editor->blocks().undo().replayUndoRecord(false);
    EXPECT_FALSE(undo->enabled);
    EXPECT_TRUE(redo->enabled);
    EXPECT_EQ(redo->getContent()->getOpacity(), 255);
    EXPECT_EQ(undo->getContent()->getOpacity(), 60);

    // Another sprite has a history of its own; coming back finds Cat's as it was left.
    KDCharacter* stageCharacter = editor->document().backgroundCharacter();
    ASSERT_NE(stageCharacter, nullptr);
    editor->sprites().setCurrentCharacter(stageCharacter, false);
    editor->blocks().undo().updateUndoButtons();
    EXPECT_FALSE(undo->enabled);
    EXPECT_FALSE(redo->enabled);
    editor->blocks().undo().replayUndoRecord(true);
    EXPECT_EQ(stageCharacter->undoPosition, -1);
    editor->sprites().setCurrentCharacter(sprite, false);
    editor->blocks().undo().updateUndoButtons();
    EXPECT_TRUE(redo->enabled);
    editor->blocks().undo().replayUndoRecord(true);
    EXPECT_EQ(sprite->undoPosition, 0);

    // A new edit after an undo drops the redo tail.
    editor->blocks().undo().replayUndoRecord(false);
    drag(program("ifelse"), Vec2(20, -360));
    EXPECT_FALSE(redo->enabled);
    EXPECT_EQ(sprite->undoEnd, 1);
}

// The coding screen as the window shows it: the chrome's block area, Undo and Redo and delete badges,
// touched through the event dispatcher with frames in between, and sprites switched by a tap in the list.
class KDProgramEditorChromeBlockAreaTest : public KDProgramEditorBlockAreaTest {
protected:
    void SetUp() override {
        KDProgramEditorBlockAreaTest::SetUp();
        // As the coding scene does, the touch's owner is forgotten before each frame is drawn.
        engine::Director::getInstance()->setOnBeforeDrawScene([] { touchOwner = nullptr; });
        // Two programs where the area first shows its content: a start program with a send block of
        // one extra part and a record, and a "go" program with an empty loop.
        open(document("[" +
                      programRecord(-480, -820, callRecord("~onStart", {}) + "," +
                                                    callRecord("@sendMessage", {"m", "x"}) + "," +
                                                    callRecord("@record", {"a"})) +
                      "," + programRecord(-330, -830, callRecord("~go", {}) + "," + callRecord("repeat", {"3"})) +
                      "]"));
        ASSERT_TRUE(loaded);
        sprite = editor->findCharacter(10000001);
        tapSprite(sprite);
        ASSERT_EQ(editor->currentCharacter(), sprite);
    }

    // A tap on the sprite in the list: the code panel slides out and in again with its code.
    void TearDown() override {
        engine::Director::getInstance()->setOnBeforeDrawScene(nullptr);
        KDProgramEditorBlockAreaTest::TearDown();
    }

    void tapSprite(KDCharacter* character) {
        editor->document().characterList().selected = character;
        editor->sprites().onCharacterTapped(character);
        frame(40);
        if (editor->currentCharacter() != character) {
            editor->sprites().onCharacterTapped(character);
            frame(40);
        }
    }

    // The world point of a point of the area's container; it must lie in the shown part of the area.
    engine::Vec2 onScreen(const engine::Vec2& point) const {
        const Vec2 world = container()->convertToWorldSpace(point);
        const Vec2 inArea = editor->blocks().layer()->convertToNodeSpace(world);
        const engine::Size& size = editor->blocks().layer()->getContentSize();
        EXPECT_TRUE(inArea.x > 0 && inArea.y > 0 && inArea.x < size.width && inArea.y < size.height)
            << "(" << point.x << ", " << point.y << ") is not shown";
        return world;
    }

    static Vec2 middleOf(engine::Node* node) {
        const engine::Size& size = node->getContentSize();
        return node->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
    }

    // A finger drags the block by its left edge until its top-left corner stands at the point.
    void fingerDrag(KDBlock* block, const Vec2& corner) {
        const Vec2 grip(2, -4);
        const Vec2 from = onScreen(block->position + grip);
        const Vec2 to = onScreen(corner + grip);
        input.touchBegan(1, from);
        frame();
        for (int step = 1; step <= 8; ++step) {
            input.touchMoved(1, from + (to - from) * (step / 8.0f));
            frame();
        }
        input.touchEnded(1, to);
        frame();
    }

    void tap(engine::Node* node) {
        input.tap(middleOf(node));
        frame(2);
    }

    engine::InputInjector input;
};

TEST_F(KDProgramEditorChromeBlockAreaTest, AFingerDropsIntoALoopUndoesRedoesAndDeletesWithABadge) {
    EXPECT_EQ(editor->blocks().layer()->delegate, &editor->blocks());
    KDBlock* record = program("~onStart")->next->next;
    KDBlock* loop = program("~go")->next;
    const std::string before = tree();
    const std::string bytes = editor->writeProjectJson();
    const Vec2 view = container()->getPosition();

    fingerDrag(record, loop->position + Vec2(15, -loop->inputsSize.height));
    const std::string inLoop = "~go();repeat(3,){@record(a,);}; | ~onStart();@sendMessage(m,x,);";
    EXPECT_EQ(tree(), inLoop);
    EXPECT_EQ(container()->getPosition(), view);   // the view stays where the finger found it
    EXPECT_TRUE(editor->blocks().undo().undoButton()->enabled);

    tap(editor->blocks().undo().undoButton());
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(editor->writeProjectJson(), bytes);
    EXPECT_TRUE(editor->blocks().undo().redoButton()->enabled);
    tap(editor->blocks().undo().redoButton());
    EXPECT_EQ(tree(), inLoop);

    // The badge takes the touch for itself: the part goes, and nothing is picked up or recorded.
    KDBlock* extra = program("~onStart")->next->inputs;
    while (extra && !extra->deletable) extra = extra->next;
    ASSERT_NE(extra, nullptr);
    ASSERT_NE(extra->deleteButton, nullptr);
    const int32_t position = sprite->undoPosition;
    tap(extra->deleteButton);
    EXPECT_EQ(tree(), "~go();repeat(3,){@record(a,);}; | ~onStart();@sendMessage(m,);");
    EXPECT_EQ(sprite->undoPosition, position);
    EXPECT_EQ(editor->blocks().draggedBlock(), nullptr);

    // Saved and opened again, the programs are the same tree.
    const std::string made = tree();
    ASSERT_TRUE(editor->saveProject());
    reopen();
    ASSERT_TRUE(loaded);
    sprite = editor->findCharacter(10000001);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(tree(), made);
}

TEST_F(KDProgramEditorChromeBlockAreaTest, SwitchingSpritesKeepsEachHistoryAndTheButtonsFollowIt) {
    KDBlock* loop = program("~go")->next;
    const std::string before = tree();
    fingerDrag(program("~onStart")->next->next, loop->position + Vec2(15, -loop->inputsSize.height));
    const std::string inLoop = tree();
    ASSERT_NE(inLoop, before);
    tap(editor->blocks().undo().undoButton());
    ASSERT_EQ(tree(), before);

    KDCharacter* stageCharacter = editor->document().backgroundCharacter();
    ASSERT_NE(stageCharacter, nullptr);
    tapSprite(stageCharacter);
    ASSERT_EQ(editor->currentCharacter(), stageCharacter);
    EXPECT_FALSE(editor->blocks().undo().undoButton()->enabled);
    EXPECT_FALSE(editor->blocks().undo().redoButton()->enabled);

    tapSprite(sprite);
    ASSERT_EQ(editor->currentCharacter(), sprite);
    EXPECT_FALSE(editor->blocks().undo().undoButton()->enabled);
    EXPECT_TRUE(editor->blocks().undo().redoButton()->enabled);
    tap(editor->blocks().undo().redoButton());
    EXPECT_EQ(tree(), inLoop);
    EXPECT_TRUE(editor->blocks().undo().undoButton()->enabled);
}

TEST(UndoRecord, ANewRecordIsClearedEvenInAReusedSlot) {
    UndoRecord record;
    EXPECT_TRUE(record.isMove());
    record.srcValue = 5;
    EXPECT_FALSE(record.isMove());
    record = UndoRecord();
    EXPECT_TRUE(record.isMove());
    EXPECT_TRUE(record.dstValue.is_null());
    EXPECT_EQ(record.src, 0);
}

}  // namespace

TEST_F(KDProgramEditorChromeBlockAreaTest, TheFirstTapOnASlotLeavesTheViewWhereItStands) {
    KDBlock* slot = program("~onStart")->next->inputs;
    while (slot && slot->type != KDBlockType::VALUE) slot = slot->next;
    ASSERT_NE(slot, nullptr);
    const Vec2 view = container()->getPosition();
    input.tap(onScreen(slot->position + Vec2(slot->size.width / 2, -slot->size.height / 2)));
    frame(30);
    EXPECT_EQ(container()->getPosition(), view);
    KDSelectBox::close();
}

TEST_F(KDProgramEditorChromeBlockAreaTest, TheBlockAreaFollowsThePaletteSlidingOutAndBack) {
    ASSERT_NE(editor->palettes().palette(), nullptr);
    const float paletteX = editor->palettes().palette()->getPositionX();
    const float areaX = editor->blocks().layer()->getPositionX();
    const float areaWidth = editor->blocks().layer()->getContentSize().width;

    editor->palettes().slidePalette(-editor->palettes().palette()->getPaletteWidth(), 0.2f);
    frame(3);
    EXPECT_LT(editor->palettes().palette()->getPositionX(), paletteX);
    EXPECT_GT(editor->palettes().palette()->getPositionX(), -editor->palettes().palette()->getPaletteWidth());
    EXPECT_LT(editor->blocks().layer()->getPositionX(), areaX);   // following, not waiting for the end
    frame(30);
    EXPECT_FLOAT_EQ(editor->palettes().palette()->getPositionX(), -editor->palettes().palette()->getPaletteWidth());
    // The area moves with the palette's edge and keeps its right edge.
    const float moved = editor->palettes().palette()->getPaletteWidth();
    EXPECT_FLOAT_EQ(editor->blocks().layer()->getPositionX(), areaX - moved);
    EXPECT_FLOAT_EQ(editor->blocks().layer()->getContentSize().width, areaWidth + moved);

    editor->palettes().slidePalette(paletteX, 0.2f);
    frame(30);
    EXPECT_FLOAT_EQ(editor->palettes().palette()->getPositionX(), paletteX);
    EXPECT_FLOAT_EQ(editor->blocks().layer()->getPositionX(), areaX);
    EXPECT_FLOAT_EQ(editor->blocks().layer()->getContentSize().width, areaWidth);
}

namespace {

class KDBlockAreaGesturesTest : public KDProgramEditorBlockAreaTest {
protected:
    // A finger held on the block's left edge; the touch stays down.
    engine::Touch* press(KDBlock* block) {
        held = container()->convertToWorldSpace(block->position + Vec2(2, -4));
        touch.setTouchInfo(1, held.x, held.y);
        pressed = editor->blocks().onScrollingLayerTouchBegan(editor->blocks().layer(), &touch);
        return &touch;
    }
    void moveBy(const Vec2& by) {
        held = held + by;
        touch.setTouchInfo(1, held.x, held.y);
        editor->blocks().onScrollingLayerTouchMoved(editor->blocks().layer(), &touch);
    }
    void release() { editor->blocks().onScrollingLayerTouchEnded(editor->blocks().layer(), &touch); }
    // The open menu's entry with the text; null when no menu or no such entry is open.
    static engine::Node* menuEntry(const std::string& text) {
        KDDialogBox* menu = nullptr;
        {
            std::lock_guard<std::mutex> guard(openDialogsMutex);
            if (!openDialogs.empty()) menu = openDialogs.back();
        }
        std::function<engine::Node*(engine::Node*)> find = [&](engine::Node* node) -> engine::Node* {
            if (node->getName() == text) return node;
            for (engine::Node* child : node->getChildren()) {
                if (engine::Node* found = find(child)) return found;
            }
            return nullptr;
        };
        return menu ? find(menu) : nullptr;
    }
    int startPrograms() const {
        int count = 0;
        for (KDBlock* top : sprite->programs) count += top->getDefinitionId() == "~onStart";
        return count;
    }

    engine::Touch touch;
    Vec2 held;
    bool pressed = false;
};

TEST_F(KDBlockAreaGesturesTest, AShakenBlockLetsGoOfTheBlocksBelowIt) {
    KDBlock* start = program("~onStart");
    KDBlock* first = start->next;
    KDBlock* second = first->next;
    press(first);
    ASSERT_TRUE(pressed);
    ASSERT_EQ(editor->blocks().draggedBlock(), first);
    EXPECT_EQ(first->next, second) << "the held block carries the one below it";
    moveBy(Vec2(60, -60));   // away from the program, so that nothing snaps
    for (int i = 0; i < 7; ++i) moveBy(Vec2(i % 2 == 0 ? 30.0f : -30.0f, 0));
    EXPECT_EQ(first->next, nullptr) << "shaking lets go of the carried block";
    EXPECT_TRUE(sprite->programs.count(second)) << "which stands in the block area as a program";
    EXPECT_EQ(second->prev, nullptr);
    moveBy(Vec2(200, -200));
    release();
    EXPECT_TRUE(sprite->programs.count(first));
    EXPECT_EQ(start->next, nullptr);
    EXPECT_EQ(first->next, nullptr);
}

TEST_F(KDBlockAreaGesturesTest, AHeldProgramOpensItsMenuWhoseCopyLaysACopyDown) {
    user.level = KDUserLevel::Teacher;
    press(program("~onStart"));
    ASSERT_TRUE(pressed);
    engine::HeadlessDirector::stepFrames(static_cast<int>(KDProgramEditor::framesForSeconds(1.0f)) + 2);
    EXPECT_EQ(editor->blocks().draggedBlock(), nullptr) << "the program went back in place";
    ASSERT_NE(menuEntry("Copy blocks"), nullptr);
    ASSERT_NE(menuEntry("Hide from student"), nullptr);
    editor->blocks().programMenu().onItem(menuEntry("Copy blocks"));
    release();
    EXPECT_EQ(startPrograms(), 2);
    EXPECT_EQ(menuEntry("Copy blocks"), nullptr) << "the menu closed";

    press(program("~go"));
    engine::HeadlessDirector::stepFrames(static_cast<int>(KDProgramEditor::framesForSeconds(1.0f)) + 2);
    editor->blocks().programMenu().onItem(menuEntry("Hide from student"));
    release();
    bool hidden = false;
    for (KDBlock* top : sprite->programs) hidden |= top->getDefinitionId() == "~go" && top->hideLevel == 1;
    EXPECT_TRUE(hidden);
    EXPECT_NE(editor->writeProjectJson().find(R"("hideLevel":1)"), std::string::npos) << "the hiding is saved";
}

TEST_F(KDBlockAreaGesturesTest, AStudentsHeldProgramOpensNoMenuAndAMovedOneNone) {
    press(program("~onStart"));
    engine::HeadlessDirector::stepFrames(static_cast<int>(KDProgramEditor::framesForSeconds(1.0f)) + 2);
    EXPECT_EQ(menuEntry("Copy blocks"), nullptr);
    release();
    user.level = KDUserLevel::Teacher;
    press(program("~onStart"));
    moveBy(Vec2(20, 0));   // 16 or more: a drag, not a long press
    engine::HeadlessDirector::stepFrames(static_cast<int>(KDProgramEditor::framesForSeconds(1.0f)) + 2);
    EXPECT_EQ(menuEntry("Copy blocks"), nullptr);
    release();
}

}  // namespace
