/*
 * Exercises KDBlock as a linked tree: building and copying it, relinking it, measuring and laying
 * it out, scanning it for text and usage, and finding blocks or drop targets by point. A chain
 * hangs off its owner through its first block only: that block has parent set, while later ones
 * have prev set and a null parent. Geometry runs in two passes, updateSizeTree for sizes and then
 * layout for positions, which start from the top block's position. A position is a block's
 * top-left corner and y decreases downwards. Tests that check exact reference counts on detached
 * blocks drain the autorelease pool beforehand, and the hit tests share a set of laid-out
 * programs.
 */
#include "model/KDBlock.h"

#include <gtest/gtest.h>

#include "engine/2d/Node.h"
#include "foundation/KDReferenceText.h"
#include "model/BlockBuilders.h"
#include "ui/KDButton.h"

using namespace model_test;

namespace {

class KDBlockTest : public ModelTest {};

// Takes ints so that expectations stay readable. The casts keep only the low eight bits, so 256
// would become 0, and arguments must lie within 0 to 255.
engine::Color3B rgb(int r, int g, int b) {
    return engine::Color3B(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

// ---- creation and copies

TEST_F(KDBlockTest, CreateGivesTheDefaultsOfTheKindAndGroup) {
    // Replaceability and minimum size vary with the type while the colour varies with the group,
    // so each row pairs one type with one group and lists what both should produce.
    struct Case { KDBlockType type; KDBlockGroup group; bool replaceable; engine::Size minSize; engine::Color3B color; };
    for (const Case& c : {Case{KDBlockType::VALUE, KDBlockGroup::Internal, true, {12, 12}, rgb(255, 255, 255)},
                          Case{KDBlockType::FUNCTION, KDBlockGroup::Operator, true, {35, 35}, rgb(255, 96, 96)},
                          Case{KDBlockType::NEW, KDBlockGroup::Message, false, {60, 35}, rgb(255, 160, 160)},
                          Case{KDBlockType::ACTION, KDBlockGroup::Motion, false, {60, 35}, rgb(255, 255, 60)},
                          Case{KDBlockType::LABEL, KDBlockGroup::Flow, false, {12, 12}, rgb(255, 160, 22)}}) {
        KDBlock* made = KDBlock::create(c.type, static_cast<int32_t>(c.group));
        EXPECT_EQ(made->replaceable, c.replaceable);
        EXPECT_EQ(made->minSize, c.minSize);
        EXPECT_EQ(made->color, c.color);
        EXPECT_EQ(made->backgroundColor, c.color);
        EXPECT_EQ(made->textColor, engine::Color3B::WHITE);
        EXPECT_EQ(made->id, -1);
        EXPECT_EQ(made->hMargin, 6);
        // One check covers three flags, so a failure here doesn't tell which of them was set.
        EXPECT_FALSE(made->included || made->deletable || made->hasPosition);
        // The single reference is already owed to the autorelease pool. A caller that neither
        // retains the block nor links it into a tree loses it at the next drain.
        EXPECT_EQ(made->getReferenceCount(), 1u);
        EXPECT_EQ(made->getAutoreleaseCount(), 1u);
    }
}

// A clone carries the content but starts a new identity. The value object is duplicated, which is
// why setting the copy to "20" leaves the original at "10", while membership, program id and sort
// key return to their defaults and the serial is a later one.
TEST_F(KDBlockTest, CloneCopiesTheValueAsItsOwnObject) {
    KDBlock* original = keep(slot("10"));
    // These three are moved off their defaults first, since otherwise the reset in the copy
    // couldn't be told from a plain copy.
    original->included = true;
    original->programId = 7;
    original->sortKey = 3;
    KDBlock* copy = keep(KDBlock::clone(original));
    ASSERT_NE(copy->value, nullptr);
    EXPECT_NE(copy->value, original->value);
    EXPECT_EQ(copy->value->getText(), "10");
    copy->setValueText("20");
    EXPECT_EQ(original->value->getText(), "10");
    EXPECT_FALSE(copy->included);
    EXPECT_EQ(copy->programId, 0u);
    EXPECT_EQ(copy->sortKey, 0);
    EXPECT_GT(copy->serial, original->serial);
}

// Equal structure text proves only the shape, so the links are checked one by one as well. Every
// row of the copy has to point back into the copy: parent on the first block, prev on the ones
// after it.
TEST_F(KDBlockTest, DeepCopyKeepsTheShapeAndTheLinks) {
    KDBlock* ifElse = block(KDBlockType::IFELSE, "ifElse", {label("if"), slot("1")});
    KDBlock* elseLabel = KDBlock::create(KDBlockType::LABEL_ELSE, 0);
    elseLabel->elseText = "else";
    ifElse->appendElseLabel(elseLabel);
    ifElse->appendChild(chain({block(KDBlockType::ACTION, "a"), block(KDBlockType::ACTION, "b")}));
    ifElse->appendElse(block(KDBlockType::ACTION, "c"));
    keep(chain({ifElse, block(KDBlockType::ACTION, "after")}));

    KDBlock* copy = keep(KDBlock::cloneTree(ifElse));
    EXPECT_EQ(copy->toStructureText(true), ifElse->toStructureText(true));
    EXPECT_EQ(copy->inputs->parent, copy);
    EXPECT_EQ(copy->inputs->next->prev, copy->inputs);
    // Only the first part of a row knows its owner. Code that needs the owner from a later part
    // must go back along prev first.
    EXPECT_EQ(copy->inputs->next->parent, nullptr);
    EXPECT_EQ(copy->elseLabels->parent, copy);
    EXPECT_EQ(copy->elseLabels->elseText, "else");
    EXPECT_EQ(copy->children->parent, copy);
    EXPECT_EQ(copy->children->next->getDefinitionId(), "b");
    EXPECT_EQ(copy->children->next->prev, copy->children);
    EXPECT_EQ(copy->elses->parent, copy);
    // cloneTree also takes what follows the block it is given, so copying ifElse brings "after"
    // along. To copy a single statement, cut its next first.
    ASSERT_NE(copy->next, nullptr);
    EXPECT_EQ(copy->next->getDefinitionId(), "after");
    EXPECT_EQ(copy->next->prev, copy);
    EXPECT_NE(copy->children, ifElse->children);
}

// ---- walking and relinking

TEST_F(KDBlockTest, WalkStopsTheCurrentChainOnlyWhenTheVisitorSaysSo) {
    KDBlock* loop = block(KDBlockType::LOOP, "loop", {label("x")});
    loop->appendChild(chain({block(KDBlockType::ACTION, "a"), block(KDBlockType::ACTION, "b"),
                             block(KDBlockType::ACTION, "c")}));
    loop->appendElse(block(KDBlockType::ACTION, "e"));
    KDBlock* top = keep(chain({loop, block(KDBlockType::ACTION, "after")}));
    std::string visited;
    // Returning true ends only the chain being walked. At "b" the walk skips "c", but still goes
    // on to the else branch of the loop and to the block after it.
    KDBlock::walk(top, [&](KDBlock* each) {
        // The label part has an empty definition id and is visited too. Leaving it out keeps the
        // expected string down to the statements.
        if (!each->getDefinitionId().empty()) visited += each->getDefinitionId() + " ";
        return each->getDefinitionId() == "b";
    });
    EXPECT_EQ(visited, "loop a b e after ");
}

// Three positions are covered, because each repairs different links: the head of a branch must
// hand parent to its successor, a middle block must join both neighbours, and the top of a program
// has nothing before it to mend.
TEST_F(KDBlockTest, DetachOneClosesTheGapInEveryPosition) {
    KDBlock* ifElse = block(KDBlockType::IFELSE, "if");
    ifElse->appendElse(chain({block(KDBlockType::ACTION, "first"), block(KDBlockType::ACTION, "second")}));
    keep(ifElse);
    // Draining settles the references owed from creation, so the count checked below consists only
    // of what the tree and this test hold.
    KDObject::drainAutoreleasePool();
    KDBlock* first = ifElse->elses;
    // The tree's reference goes away in detachOne. Without this retain the block could be freed
    // before its links are checked; with it the count goes from 2 to 1.
    first->retain();
    first->detachOne();
    EXPECT_EQ(ifElse->elses->getDefinitionId(), "second");
    EXPECT_EQ(ifElse->elses->parent, ifElse);
    EXPECT_EQ(ifElse->elses->prev, nullptr);
    EXPECT_EQ(first->parent, nullptr);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(first->getReferenceCount(), 1u);
    first->release();

    KDBlock* top = keep(chain({block(KDBlockType::ACTION, "a"), block(KDBlockType::ACTION, "b"),
                               block(KDBlockType::ACTION, "c")}));
    top->next->detachOne();
    EXPECT_EQ(top->toStructureText(true), "a;c;");
    EXPECT_EQ(top->next->prev, top);

    KDBlock* program = keep(chain({block(KDBlockType::ACTION, "x"), block(KDBlockType::ACTION, "y")}));
    program->detachOne();
    EXPECT_EQ(program->next, nullptr);
}

// Inputs and else labels are separate rows under one owner, and the first part of either has
// parent set. Replacing such a part has to update the row it really heads; choosing the inputs row
// by mistake would overwrite the "if" label.
TEST_F(KDBlockTest, ReplacingTheFirstElseRowPartLeavesTheInputsRow) {
    KDBlock* ifElse = keep(block(KDBlockType::IFELSE, "if", {label("if")}));
    KDBlock* elseLabel = KDBlock::create(KDBlockType::LABEL_ELSE, 0);
    ifElse->appendElseLabel(elseLabel);
    ifElse->appendElseLabel(label("tail"));
    KDBlock* replacement = label("new");
    elseLabel->replaceWith(replacement);
    EXPECT_EQ(ifElse->elseLabels, replacement);
    EXPECT_EQ(replacement->parent, ifElse);
    EXPECT_EQ(replacement->next->text, "tail");
    EXPECT_EQ(replacement->next->prev, replacement);
    EXPECT_EQ(ifElse->inputs->text, "if");
}

// Unlike detachOne, this takes the block together with everything after it. It also gives up one
// reference, so a caller who wants to go on using the block must retain it beforehand.
TEST_F(KDBlockTest, DetachChainCutsTheRestAndReleasesIt) {
    KDBlock* alone = block(KDBlockType::ACTION, "alone");
    alone->retain();
    KDObject::drainAutoreleasePool();
    // Stands in for the reference a tree would hold. The count is 2 here and detachChain brings it
    // to 1, even though the block has no neighbours or parent.
    alone->retain();
    alone->detachChain();
    EXPECT_EQ(alone->getReferenceCount(), 1u);
    alone->release();

    KDBlock* loop = block(KDBlockType::LOOP, "loop", {label("move")});
    loop->appendChild(chain({block(KDBlockType::ACTION, "a", {label("move")}),
                             block(KDBlockType::ACTION, "b", {label("move")})}));
    KDBlock* top = keep(loop);
    top->updateSizeTree(false);
    KDObject::drainAutoreleasePool();
    // The head row is 36, two children of 36 make 72, and the closing part below them is 15,
    // giving 123.
    EXPECT_EQ(top->size.height, 36 + 72 + 15);
    KDBlock* b = loop->children->next;
    b->retain();
    b->detachChain();
    EXPECT_EQ(loop->children->next, nullptr);
    EXPECT_EQ(b->prev, nullptr);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    // No updateSizeTree call comes in between: detachChain itself resizes the blocks that
    // contained the chain, from 123 down to 87.
    EXPECT_EQ(top->size.height, 36 + 36 + 15);
    b->release();
}

TEST_F(KDBlockTest, AppendPrependInsertCutAndTop) {
    KDBlock* loop = keep(block(KDBlockType::LOOP, "loop"));
    loop->appendChild(block(KDBlockType::ACTION, "b"));
    // Prepending a chain of two must link its last block to the old head: "b" loses its parent
    // link and gets "a" as prev, while "x" becomes the child that points to the loop.
    loop->prependChildren(chain({block(KDBlockType::ACTION, "x"), block(KDBlockType::ACTION, "a")}));
    EXPECT_EQ(loop->toStructureText(true), "loop{x;a;b;};");
    EXPECT_EQ(loop->children->parent, loop);
    EXPECT_EQ(loop->children->next->next->parent, nullptr);
    EXPECT_EQ(loop->children->next->next->prev->getDefinitionId(), "a");
    loop->children->insertAfter(block(KDBlockType::ACTION, "i"));
    EXPECT_EQ(loop->toStructureText(true), "loop{x;i;a;b;};");
    loop->appendAt(block(KDBlockType::ACTION, "e"), KDBlock::PLACE_ELSES);
    // PLACE_NONE names no row, so nothing is linked. The later structure texts confirm that
    // "ignored" appears nowhere.
    loop->appendAt(block(KDBlockType::ACTION, "ignored"), KDBlock::PLACE_NONE);
    EXPECT_EQ(loop->elses->getPlace(), KDBlock::PLACE_ELSES);
    EXPECT_EQ(loop->children->getPlace(), KDBlock::PLACE_CHILDREN);
    // A place is reported only by the block heading a row. The second child gives PLACE_NONE
    // although it sits in the children branch.
    EXPECT_EQ(loop->children->next->getPlace(), KDBlock::PLACE_NONE);
    // Follows x, i and a to reach b. getTop must go back through all three prev links before it
    // can take the parent link up to the loop.
    KDBlock* deep = loop->children->next->next->next;
    EXPECT_EQ(deep->getTop(), loop);
    // Cutting after "i" drops both "a" and "b", and leaves the else branch alone.
    loop->children->next->cutNext();
    EXPECT_EQ(loop->toStructureText(true), "loop{x;i;}else{e;};");
    loop->releaseTree();
    EXPECT_EQ(loop->children, nullptr);
    EXPECT_EQ(loop->elses, nullptr);
}

// The background follows the group colour as long as the two match. Once it has been set to
// something else, a change of group updates color only.
TEST_F(KDBlockTest, SetGroupKeepsACustomisedBackground) {
    KDBlock* made = keep(block(KDBlockType::ACTION));
    made->setGroup(static_cast<int32_t>(KDBlockGroup::Pen));
    EXPECT_EQ(made->backgroundColor, rgb(50, 100, 255));
    made->backgroundColor = rgb(1, 2, 3);
    made->setGroup(static_cast<int32_t>(KDBlockGroup::Music));
    EXPECT_EQ(made->color, rgb(18, 189, 140));
    EXPECT_EQ(made->backgroundColor, rgb(1, 2, 3));
}

TEST_F(KDBlockTest, GroupLookups) {
    EXPECT_EQ(KDBlock::getGroupName(2), "Flow");
    EXPECT_EQ(KDBlock::getGroupByName("Events"), 0);
    EXPECT_EQ(KDBlock::getGroupByName("Sensing"), 7);
    EXPECT_EQ(KDBlock::getGroupColor(10), rgb(50, 100, 255));
    EXPECT_EQ(KDBlock::getHideLevelName(1), "Teacher");
    // A level above the 1 to 3 used for blocks in these tests still yields a name, the same
    // "Hide", instead of failing.
    EXPECT_EQ(KDBlock::getHideLevelName(7), "Hide");
    KDBlock* part = keep(label("a"));
    part->setLabel("b");
    EXPECT_EQ(part->text, "b");
}

// With an empty input type the width depends on the lesson in the shared context: 0 at the
// fixture's starting state, 12 once lessonNo is 10. A second block is created after the change, so
// its width is worked out under the new lesson.
TEST_F(KDBlockTest, AnEmptyAddValueHidesForABeginningStudent) {
    KDBlock* plus = keep(KDBlock::create(KDBlockType::ADD_VALUE, 0));
    plus->setInputType("");
    EXPECT_EQ(plus->minSize.width, 0);
    context.lessonNo = 10;
    KDBlock* later = keep(KDBlock::create(KDBlockType::ADD_VALUE, 0));
    later->setInputType("");
    EXPECT_EQ(later->minSize.width, 12);
}

// ---- sizes and layout

TEST_F(KDBlockTest, ARowOfOneLabel) {
    KDBlock* action = keep(block(KDBlockType::ACTION, "move", {label("move")}));
    action->updateSizeTree(false);
    // The row is 6 + 40 + 6 = 52 wide. The block itself is 60 wide because the minimum width of an
    // action applies to the whole block and not to its row.
    EXPECT_EQ(action->inputsSize, engine::Size(52, 36));
    EXPECT_EQ(action->size, engine::Size(60, 36));
}

// Adjacent margins aren't added: the gap between two parts is the larger of the two. Here that is
// max(6, 14) = 14, while the outer edges use each part's own margin, 6 on the left and 14 on the
// right.
TEST_F(KDBlockTest, NeighbouringMarginsCollapseToTheLarger) {
    KDBlock* second = label("move");
    second->hMargin = 14;
    KDBlock* action = keep(block(KDBlockType::ACTION, "move", {label("move"), second}));
    action->updateSizeTree(false);
    EXPECT_EQ(action->inputsSize.width, 6 + 40 + 14 + 40 + 14);
    // Set before layout, because the parts are placed relative to it.
    action->position = engine::Vec2(100, 200);
    action->layout(0);
    EXPECT_EQ(second->position.x - action->inputs->position.x, 40 + 14);
    // The label starts one margin in, at 100 + 6, and is centred in the row: a height of 16 within
    // 36 leaves 10 above it.
    EXPECT_EQ(action->inputs->position, engine::Vec2(106, 200 - 10));
}

TEST_F(KDBlockTest, ReporterSizes) {
    KDBlock* one = keep(slot("1"));
    one->updateSizeTree(true);
    EXPECT_EQ(one->size, engine::Size(20, 27));
    KDBlock* score = keep(variableBlock("score"));
    score->updateSizeTree(true);
    // A variable has more padding than a plain value: "score" as a hint inside a slot takes 47 by
    // 27, and as a variable block 67 by 39.
    EXPECT_EQ(score->size, engine::Size(67, 39));
    EXPECT_EQ(score->getDefinitionId(), "$score");
    KDBlock* colour = keep(slot(makeColorRef(engine::Color3B(1, 2, 3))));
    colour->updateSizeTree(true);
    EXPECT_EQ(colour->size, engine::Size(40, 40));
    // With an empty value the slot is measured by its hint, so that the hint fits inside.
    KDBlock* hint = keep(slot("", "score"));
    hint->updateSizeTree(true);
    EXPECT_EQ(hint->size, engine::Size(47, 27));
}

// The block remembers that its text has been measured. Code that changes the text some other way
// than through setValueText needs to make sure the size is worked out again.
TEST_F(KDBlockTest, AValueIsMeasuredAgainOnlyWhenItsTextChanges) {
    // Seeds the size of "100" so that the result doesn't depend on a font. A value adds 12 to the
    // width and 11 to the height, giving 33 by 27.
    KDSizeCache::labels().seed("100", engine::Size(21, 16));
    KDBlock* number = keep(slot("1"));
    number->updateSizeTree(true);
    // A width no measurement would give. If it survives the second pass, the block was not
    // measured again; a fresh measurement would have put back 20.
    number->size.width = 99;
    number->updateSizeTree(true);
    EXPECT_EQ(number->size.width, 99);
    number->setValueText("100");
    number->updateSizeTree(true);
    EXPECT_EQ(number->size, engine::Size(33, 27));
}

TEST_F(KDBlockTest, LoopsAndTheBlockAfterThem) {
    KDBlock* loop = block(KDBlockType::LOOP, "loop", {label("move")});
    KDBlock* after = block(KDBlockType::ACTION, "after", {label("move")});
    KDBlock* top = keep(chain({loop, after}));
    top->updateSizeTree(false);
    // An empty loop keeps a gap of 17 where its children would go: 36 + 17 + 15 = 68.
    EXPECT_EQ(loop->size, engine::Size(60, 68));
    top->position = engine::Vec2(10, 300);
    top->layout(0);
    EXPECT_EQ(after->position, engine::Vec2(10, 300 - 68));

    KDBlock* ifElse = keep(block(KDBlockType::IFELSE, "if", {label("move")}));
    KDBlock* elseLabel = KDBlock::create(KDBlockType::LABEL_ELSE, 0);
    elseLabel->elseText = "move";
    ifElse->appendElseLabel(elseLabel);
    ifElse->updateSizeTree(false);
    // Both branches are empty, so each contributes 17, and the else row is as high as the head: 36
    // + 17 + 36 + 17 + 15 = 121.
    EXPECT_EQ(ifElse->size.height, 36 + 17 + 36 + 17 + 15);

    KDBlock* filled = block(KDBlockType::LOOP, "loop", {label("move")});
    filled->appendChild(chain({block(KDBlockType::ACTION, "a", {label("move")}),
                               block(KDBlockType::ACTION, "b", {label("move")})}));
    keep(filled);
    filled->updateSizeTree(false);
    filled->position = engine::Vec2(0, 0);
    filled->layout(0);
    // Children are indented by 13 and start directly under the 36-high head; the second follows 36
    // lower.
    EXPECT_EQ(filled->children->position, engine::Vec2(13, -36));
    EXPECT_EQ(filled->children->next->position, engine::Vec2(13, -72));
    // Being inside a loop does not deepen a statement; only parts within a row do. The result of
    // layout therefore reflects how far reporters are nested, not how far loops are.
    EXPECT_EQ(filled->children->depth, 0);
    EXPECT_EQ(filled->size.height, 36 + 72 + 15);
}

TEST_F(KDBlockTest, LayoutReturnsOneMoreThanTheDeepestDepth) {
    KDBlock* statement = keep(block(KDBlockType::ACTION, "move", {label("move")}));
    statement->updateSizeTree(false);
    // The statement has depth 0 and its label depth 1, so the result is 2, the first depth not in
    // use.
    EXPECT_EQ(statement->layout(0), 2);
    EXPECT_EQ(statement->inputs->depth, 1);

    KDBlock* function = block(KDBlockType::FUNCTION, "plus", {});
    function->appendChild(slot("1"));
    KDBlock* action = keep(block(KDBlockType::ACTION, "say", {label("move"), function}));
    action->updateSizeTree(false);
    // The function sits at depth 1 and the slot inside it at 2, hence 3.
    EXPECT_EQ(action->layout(0), 3);
    EXPECT_EQ(function->children->depth, 2);
}

TEST_F(KDBlockTest, MoveToMovesTheWholeProgram) {
    KDBlock* loop = block(KDBlockType::LOOP, "loop", {label("move")});
    loop->appendChild(block(KDBlockType::ACTION, "a", {slot("1")}));
    KDBlock* top = keep(chain({loop, block(KDBlockType::ACTION, "b", {label("move")})}));
    top->updateSizeTree(false);
    top->layout(0);
    // Copied by value before the move, since moveTo overwrites the positions. The nested slot and
    // the following statement must shift by the same offset as the top, or the program would come
    // apart.
    engine::Vec2 innerSlot = loop->children->inputs->position;
    engine::Vec2 follower = top->next->position;
    top->moveTo(engine::Vec2(50, -20));
    EXPECT_EQ(top->position, engine::Vec2(50, -20));
    EXPECT_EQ(loop->children->inputs->position, innerSlot + engine::Vec2(50, -20));
    EXPECT_EQ(top->next->position, follower + engine::Vec2(50, -20));
}

TEST_F(KDBlockTest, RemovingAPartResizesItsBlock) {
    KDBlock* number = slot("1");
    KDBlock* action = keep(block(KDBlockType::ACTION, "move", {number, label("move")}));
    action->updateSizeTree(false);
    EXPECT_EQ(action->inputsSize.width, 6 + 20 + 6 + 40 + 6);
    // Removal resizes the owner on its own: the row shrinks from 78 to 52 without another
    // updateSizeTree call, and the label becomes the first part and takes over the parent link.
    number->removeAndRelease();
    EXPECT_EQ(action->inputs->text, "move");
    EXPECT_EQ(action->inputs->parent, action);
    EXPECT_EQ(action->inputsSize.width, 52);

    KDBlock* only = action->inputs;
    only->removeAndRelease();
    EXPECT_EQ(action->inputs, nullptr);
    // With no parts left the row adds nothing, and the size falls back to the action's minimum of
    // 60 by 35.
    EXPECT_EQ(action->size, engine::Size(60, 35));
}

TEST_F(KDBlockTest, ImagePartsScaleToTheirHeight) {
    KDSizeCache::images().seed("icon.png", engine::Size(40, 20));
    KDBlock* image = keep(KDBlock::create(KDBlockType::LABEL_IMG, 0));
    image->imageName = "icon.png";
    image->imageScale = 2;
    image->updateSizeTree(true);
    // The height comes from the block, 12 times the scale of 2, and the width follows the
    // picture's proportions: 40 * 24 / 20 = 48.
    EXPECT_EQ(image->size, engine::Size(48, 24));
    KDBlock* broken = keep(KDBlock::create(KDBlockType::LABEL_IMG, 0));
    broken->imageName = "missing.png";
    broken->updateSizeTree(true);
    // An image with no known size keeps the minimum size, so it still takes up room in its row.
    EXPECT_EQ(broken->size, engine::Size(12, 12));
}

// ---- scans

TEST_F(KDBlockTest, StructureText) {
    KDBlock* forward = keep(block(KDBlockType::ACTION, "@forwardN", {slot("10")}));
    // Each part ends with a comma and the statement with a semicolon. The flag decides whether
    // branches are written: without it the else branch of ifBlock below disappears, and so do the
    // braces.
    EXPECT_EQ(forward->toStructureText(false), "@forwardN(10,);");
    KDBlock* ifBlock = block(KDBlockType::IF, "if", {variableBlock("score")});
    ifBlock->appendElse(block(KDBlockType::ACTION, "e"));
    keep(ifBlock);
    EXPECT_EQ(ifBlock->toStructureText(true), "if($scorescore,;){}else{e;};");
    EXPECT_EQ(ifBlock->toStructureText(false), "if($scorescore,;);");
}

TEST_F(KDBlockTest, CountBlocksCountsStatementsNotParts) {
    KDBlock* loop = block(KDBlockType::LOOP, "loop", {label("x"), slot("3")});
    loop->appendChild(chain({block(KDBlockType::ACTION, "a"), block(KDBlockType::ACTION, "b")}));
    KDBlock* top = keep(chain({loop, block(KDBlockType::ACTION, "c")}));
    // The loop, its two children and "c" make 4; the label and the slot don't count.
    EXPECT_EQ(KDBlock::countBlocks(top), 4);
    EXPECT_EQ(KDBlock::countBlocks(nullptr), 0);
}

TEST_F(KDBlockTest, SoundIds) {
    KDBlock* top = keep(chain({block(KDBlockType::ACTION, "@playSound", {slot("@sound:3")}),
                               block(KDBlockType::ACTION, "@playSound", {slot("@sound:0")}),
                               block(KDBlockType::ACTION, "say", {slot("5")})}));
    std::set<int32_t> ids;
    top->collectSoundIds(ids);
    // Only the sound reference with a number above zero is collected. "@sound:0" and the plain 5
    // leave no entry.
    EXPECT_EQ(ids, std::set<int32_t>{3});
}

// Mixes calls that should be collected with near misses. The label before a note is skipped, a
// computed note has no fixed value and is left out, and the note nested inside "say" adds no 70.
// Statements inside the loop are reached as well.
TEST_F(KDBlockTest, MusicUsage) {
    context.drums = {"01-snare"};
    KDBlock* computed = block(KDBlockType::FUNCTION, "plus");
    KDBlock* nested = block(KDBlockType::ACTION, "@playNoteX", {slot("70"), slot("2")});
    KDBlock* loop = block(KDBlockType::LOOP, "loop", {label("x")});
    // The negative value is passed over, so the next two slots, 62 and 4, are read as the pair
    // that ends up in notes.
    loop->appendChild(block(KDBlockType::ACTION, "@playNote", {slot("-1"), slot("62"), slot("4")}));
    KDBlock* top = keep(chain({
        block(KDBlockType::ACTION, "@playNote", {label("play"), slot("60"), slot("1")}),
        block(KDBlockType::ACTION, "@playNote", {slot("60"), slot("0.5")}),
        block(KDBlockType::ACTION, "@playNote", {computed, slot("1")}),
        block(KDBlockType::ACTION, "say", {nested}),
        block(KDBlockType::ACTION, "@playDrum", {slot("01-snare")}),
        block(KDBlockType::ACTION, "@setInstrument", {slot("piano")}),
        block(KDBlockType::ACTION, "setTempo", {slot("120")}),
        block(KDBlockType::ACTION, "setTempo", {slot("-10")}),
        block(KDBlockType::ACTION, "@setTempo", {slot("90")}),
        loop,
    }));
    std::set<float> tempos;
    std::set<std::string> instruments;
    std::map<float, float> notes;
    std::set<std::string> drums;
    top->collectMusicUsage(tempos, instruments, notes, drums);
    // 60 is played with 1 and then with 0.5 and has one entry, holding 0.5.
    EXPECT_EQ(notes, (std::map<float, float>{{60, 0.5f}, {62, 4}}));
    EXPECT_EQ(drums, std::set<std::string>{"01-snare"});
    EXPECT_EQ(instruments, std::set<std::string>{"piano"});
    // Neither the negative tempo nor the one under "@setTempo" is collected. The name has to match
    // exactly, and here that means without the leading sign.
    EXPECT_EQ(tempos, std::set<float>{120});
}

TEST_F(KDBlockTest, DisplayText) {
    KDBlock* say = keep(block(KDBlockType::ACTION, "say", {label("say"), slot("", "name"), label("now")}));
    // An empty slot shows its hint in square brackets. A statement without a definition id, as
    // below, gives an empty text even though it has a label.
    EXPECT_EQ(say->getDisplayText(), "say [name] now");
    KDBlock* noId = keep(block(KDBlockType::ACTION, "", {label("say")}));
    EXPECT_EQ(noId->getDisplayText(), "");
    KDBlock* score = keep(variableBlock("score"));
    EXPECT_EQ(score->getDisplayText(), "score");
}

// The argument is a threshold: blocks whose hideLevel reaches it are hidden, so 2 hides level 2
// but not level 1. A developer is exempt for level 2, yet level 3 stays hidden for everyone, even
// when the argument is 0.
TEST_F(KDBlockTest, HiddenForLevel) {
    KDBlock* developerBlock = keep(block(KDBlockType::ACTION, "d"));
    developerBlock->hideLevel = 2;
    KDBlock* teacherBlock = keep(block(KDBlockType::ACTION, "t"));
    teacherBlock->hideLevel = 1;
    KDBlock* hidden = keep(block(KDBlockType::ACTION, "h"));
    hidden->hideLevel = 3;
    EXPECT_TRUE(developerBlock->isHiddenForLevel(2));
    EXPECT_FALSE(teacherBlock->isHiddenForLevel(2));
    context.level = KDUserLevel::Developer;
    EXPECT_FALSE(developerBlock->isHiddenForLevel(2));
    EXPECT_TRUE(hidden->isHiddenForLevel(0));
}

// ---- hit testing

class KDBlockHitTest : public ModelTest {
protected:
    // Makes a block tree ready for searching. The order matters: layout relies on the sizes and on
    // the top's position, and the searches rely on the results of both.
    KDBlock* program(KDBlock* top, engine::Vec2 at) {
        keep(top);
        top->updateSizeTree(false);
        top->position = at;
        top->layout(0);
        programs.insert(top);
        return top;
    }
    KDBlock::BlockSet programs;
};

TEST_F(KDBlockHitTest, TopBlocksAreHitWithinAMarginOfThree) {
    KDBlock* top = program(block(KDBlockType::ACTION, "move", {label("move")}), {100, 200});
    ASSERT_EQ(top->size, engine::Size(60, 36));
    // The block covers x from 100 to 160 and y from 200 down to 164. With the margin, 97 and the
    // corner (163, 161) still count as hits, while 96.5 and 203.5 are half a unit too far.
    EXPECT_EQ(KDBlock::findBlockAt(programs, {97, 190}, true), top);
    EXPECT_EQ(KDBlock::findBlockAt(programs, {96.5f, 190}, true), nullptr);
    EXPECT_EQ(KDBlock::findBlockAt(programs, {163, 200 - 39}, true), top);
    EXPECT_EQ(KDBlock::findBlockAt(programs, {130, 203.5f}, true), nullptr);
}

// One touch never both deletes and drags: a block whose delete badge tracks the touch is passed over, in
// both searches, and the next block under the point is found instead.
TEST_F(KDBlockHitTest, ABlockWhoseDeleteBadgeIsPressedIsPassedOver) {
    engine::Node* layer = engine::Node::create();
    KDBlock* front = program(block(KDBlockType::ACTION, "front", {label("move")}), {100, 200});
    KDBlock* behind = program(block(KDBlockType::ACTION, "behind", {label("move")}), {100, 200});
    // Both blocks cover the same area, so the serial is what tells them apart here: the lower one
    // is found first.
    ASSERT_LT(front->serial, behind->serial);
    front->setDeletable(true);
    // The delete button exists only once a view has been built, so setDeletable alone would leave
    // nothing to press.
    front->buildView(layer);
    ASSERT_NE(front->deleteButton, nullptr);
    const engine::Vec2 point(110, 190);
    EXPECT_EQ(KDBlock::findBlockAt(programs, point, true), front);
    front->deleteButton->touchId = 3;   // the badge is tracking a touch
    EXPECT_EQ(KDBlock::findBlockAt(programs, point, true), behind);
    // The full search prefers the deeper block, so equal depths keep depth from deciding this
    // result.
    behind->depth = front->depth;
    EXPECT_EQ(KDBlock::findBlockAt(programs, point, false), behind);
    front->deleteButton->touchId = -1;
    EXPECT_EQ(KDBlock::findBlockAt(programs, point, true), front);
    front->destroyView();
}

TEST_F(KDBlockHitTest, TheDeepestBlockWinsAndLoopsAreHitOnTheirHeadOnly) {
    KDBlock* loop = block(KDBlockType::LOOP, "loop", {label("move")});
    KDBlock* number = slot("1");
    loop->appendChild(block(KDBlockType::ACTION, "say", {label("move"), number}));
    KDBlock* wide = block(KDBlockType::ACTION, "wide", {label("move"), label("move"), label("move")});
    program(chain({loop, wide}), {0, 0});
    engine::Vec2 onSlot = number->position + engine::Vec2(2, -2);
    EXPECT_EQ(KDBlock::findBlockAt(programs, onSlot, false), number);
    // Row "say" starts at x 13 and is 6 + 40 + 6 + 20 + 6 = 78 wide, so it ends at 91, left of the
    // point. The height is below the loop's head and above "wide", and the loop's body doesn't
    // count as part of the loop.
    EXPECT_EQ(KDBlock::findBlockAt(programs, {100, -50}, false), nullptr);
    EXPECT_EQ(KDBlock::findBlockAt(programs, {5, -5}, false), loop);
}

TEST_F(KDBlockHitTest, LevelsDecideWhatIsFound) {
    KDBlock* teacher = program(block(KDBlockType::ACTION, "t", {label("move")}), {0, 0});
    teacher->hideLevel = 1;
    KDBlock* developer = program(block(KDBlockType::ACTION, "d", {label("move")}), {200, 0});
    developer->hideLevel = 2;
    KDBlock* hidden = program(block(KDBlockType::ACTION, "h", {label("move")}), {400, 0});
    hidden->hideLevel = 3;
    EXPECT_EQ(KDBlock::findBlockAt(programs, {10, -10}, false), teacher);
    EXPECT_EQ(KDBlock::findBlockAt(programs, {210, -10}, false), nullptr);
    EXPECT_EQ(KDBlock::findBlockAt(programs, {410, -10}, false), nullptr);
    KDBlock* dragged = keep(block(KDBlockType::ACTION, "x", {label("move")}));
    dragged->updateSizeTree(false);
    int32_t place = 0;
    // Being found by a point search is not enough to accept a drop: "t" is found above, but takes
    // no statement until the user is a developer.
    EXPECT_EQ(KDBlock::findAttachTarget(programs, dragged, {0, -36}, &place), nullptr);
    context.level = KDUserLevel::Developer;
    EXPECT_EQ(KDBlock::findBlockAt(programs, {210, -10}, false), developer);
    EXPECT_EQ(KDBlock::findBlockAt(programs, {410, -10}, false), nullptr);
    EXPECT_EQ(KDBlock::findAttachTarget(programs, dragged, {0, -36}, &place), teacher);
}

// The function part and the number are both replaceable by default, so either could take the
// dragged variable. The test fixes which kind goes first.
TEST_F(KDBlockHitTest, AReporterPrefersAValueSlot) {
    KDBlock* function = block(KDBlockType::FUNCTION, "plus");
    function->appendChild(label("move"));
    KDBlock* number = slot("1");
    program(block(KDBlockType::ACTION, "say", {function, number}), {0, 0});
    KDBlock* dragged = keep(variableBlock("score"));
    dragged->updateSizeTree(true);
    int32_t place = 0;
    // The function part scores better here, but a value slot in reach wins.
    EXPECT_EQ(KDBlock::findAttachTarget(programs, dragged, {56, -6}, &place), number);
    EXPECT_EQ(place, KDBlock::PlaceSlot);
}

// Two ways of refusing a reporter: a part that isn't replaceable, and a value lying on its own
// outside any statement. On refusal the place variable keeps the value the caller gave it.
TEST_F(KDBlockHitTest, FixedPartsAndLooseReportersTakeNoReporter) {
    KDBlock* fixed = slot("1");
    fixed->replaceable = false;
    program(block(KDBlockType::DEFINE, "myBlock", {fixed}), {0, 0});
    program(slot("2"), {200, 0});
    KDBlock* dragged = keep(variableBlock("score"));
    dragged->updateSizeTree(true);
    int32_t place = 0;
    EXPECT_EQ(KDBlock::findAttachTarget(programs, dragged, fixed->position, &place), nullptr);
    EXPECT_EQ(KDBlock::findAttachTarget(programs, dragged, {200, 0}, &place), nullptr);
    EXPECT_EQ(place, 0);
}

TEST_F(KDBlockHitTest, StatementPlaces) {
    KDBlock* loop = block(KDBlockType::LOOP, "loop", {label("move")});
    KDBlock* top = program(chain({block(KDBlockType::ACTION, "a", {label("move")}), loop}), {0, 0});
    KDBlock* dragged = keep(block(KDBlockType::ACTION, "x", {label("move")}));
    dragged->updateSizeTree(false);
    // Far away on purpose: the search goes by the point passed in, not by where the dragged block
    // currently is.
    dragged->position = {500, 500};
    int32_t place = 0;
    // Right under the first block: after it.
    EXPECT_EQ(KDBlock::findAttachTarget(programs, dragged, {0, -36}, &place), top);
    EXPECT_EQ(place, KDBlock::PlaceAfter);
    // Into the empty loop.
    EXPECT_EQ(KDBlock::findAttachTarget(programs, dragged, {15, -72}, &place), loop);
    EXPECT_EQ(place, KDBlock::PlaceChildren);
    // Above the program: before its first block.
    EXPECT_EQ(KDBlock::findAttachTarget(programs, dragged, {0, 36}, &place), top);
    EXPECT_EQ(place, KDBlock::PlaceAbove);

    // A listener begins a program, so nothing may come before it. It is refused after "a" but
    // accepted above it.
    KDBlock* hat = keep(block(KDBlockType::LISTENER, "~onStart", {label("move")}));
    hat->updateSizeTree(false);
    EXPECT_EQ(KDBlock::findAttachTarget(programs, hat, {0, -36}, &place), nullptr);
    EXPECT_EQ(KDBlock::findAttachTarget(programs, hat, {0, 36}, &place), top);
    EXPECT_EQ(place, KDBlock::PlaceAbove);

    KDBlock* forever = keep(block(KDBlockType::LOOP, "forever", {label("move")}));
    // With this subtype nothing may follow the loop. It is refused above "a" and between "a" and
    // the loop, but accepted as the only child of the empty loop or at the end of the program.
    forever->subType = 1;
    forever->updateSizeTree(false);
    // Its height is 68, so a top-left at y 68 puts its bottom edge exactly on the program's top
    // edge, the position that would otherwise join above.
    EXPECT_EQ(KDBlock::findAttachTarget(programs, forever, {0, 36 + 32}, &place), nullptr);
    EXPECT_EQ(KDBlock::findAttachTarget(programs, forever, {0, -36}, &place), nullptr);
    EXPECT_EQ(KDBlock::findAttachTarget(programs, forever, {15, -72}, &place), loop);
    EXPECT_EQ(place, KDBlock::PlaceChildren);
    EXPECT_EQ(KDBlock::findAttachTarget(programs, forever, {0, -36 - 68}, &place), loop);
    EXPECT_EQ(place, KDBlock::PlaceAfter);
}

}  // namespace

namespace {

TEST_F(KDBlockHitTest, IntoTheElseBranch) {
    KDBlock* ifElse = block(KDBlockType::IFELSE, "if", {label("move")});
    KDBlock* elseLabel = KDBlock::create(KDBlockType::LABEL_ELSE, 0);
    elseLabel->elseText = "move";
    ifElse->appendElseLabel(elseLabel);
    program(ifElse, {0, 0});
    KDBlock* dragged = keep(block(KDBlockType::ACTION, "x", {label("move")}));
    dragged->updateSizeTree(false);
    int32_t place = 0;
    // The else branch starts below the head, the empty gap and the else row, at y -(36 + 17 + 36)
    // = -89 and x 13. The drop is 12 to the right and 4 above that.
    EXPECT_EQ(KDBlock::findAttachTarget(programs, dragged, {25, -85}, &place), ifElse);
    EXPECT_EQ(place, KDBlock::PlaceElse);
}

// The outcome follows the serials of the two programs. If the lower one has the smaller serial,
// the place after the upper program wins; with the serials exchanged, the place above the lower
// one wins.
TEST_F(KDBlockHitTest, APlaceAfterBeatsAPlaceBeforeWhateverTheScores) {
    // Dropped at (0, 36): before the program at (0, 0) scores 340, after the one at (0, 70) scores 4680.
    for (bool beforeFirst : {true, false}) {
        programs.clear();
        KDBlock* lower = block(KDBlockType::ACTION, "lower", {label("move")});
        KDBlock* upper = block(KDBlockType::ACTION, "upper", {label("move")});
        // Exchanged before either block goes into the set, so that the set receives them with
        // their final serials.
        if (!beforeFirst) std::swap(lower->serial, upper->serial);
        program(lower, {0, 0});
        program(upper, {0, 70});
        KDBlock* dragged = keep(block(KDBlockType::ACTION, "x", {label("move")}));
        dragged->updateSizeTree(false);
        int32_t place = 0;
        KDBlock* target = KDBlock::findAttachTarget(programs, dragged, {0, 36}, &place);
        if (beforeFirst) {
            EXPECT_EQ(target, upper);
            EXPECT_EQ(place, KDBlock::PlaceAfter);
        } else {
            EXPECT_EQ(target, lower);
            EXPECT_EQ(place, KDBlock::PlaceAbove);
        }
    }
}

}  // namespace

namespace {

// How far off a block's connector a dropped statement still joins: its top-left from 21 left to 13 right
// of the block's left edge and from 8 below to 8 above its bottom; a step further it lies unjoined.
TEST_F(KDBlockHitTest, AStatementJoinsWithinTheConnectorsReach) {
    KDBlock* first = block(KDBlockType::ACTION, "first", {label("move")});
    program(chain({first, block(KDBlockType::ACTION, "second", {label("move")})}), {100, 200});
    KDBlock* dragged = keep(block(KDBlockType::ACTION, "x", {label("move")}));
    dragged->updateSizeTree(false);
    // The connector lies on the bottom edge, 200 - 36 = 164, so an offset of (13, 0) means a drop
    // at (113, 164).
    const float bottom = 200 - first->size.height;
    struct Case { float dx, dy; bool joins; };
    // The two offsets are limited separately: (-21, 8) is at both limits at once and still joins,
    // so the reach is a rectangle and not a distance. Misses must return null, which also shows
    // that "second" doesn't take the drop instead.
    for (const Case& c : {Case{0, 0, true}, Case{-21, 0, true}, Case{-22, 0, false}, Case{-25, 0, false},
                          Case{13, 0, true}, Case{14, 0, false}, Case{0, 8, true}, Case{0, 9, false},
                          Case{0, -8, true}, Case{-21, 8, true}}) {
        int32_t place = 0;
        KDBlock* target = KDBlock::findAttachTarget(programs, dragged, {100 + c.dx, bottom + c.dy}, &place);
        EXPECT_EQ(target, c.joins ? first : nullptr) << "off by " << c.dx << ", " << c.dy;
        if (c.joins) EXPECT_EQ(place, KDBlock::PlaceAfter);
    }
}

}  // namespace
