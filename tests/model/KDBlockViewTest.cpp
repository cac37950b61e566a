/*
 * Checks how program blocks build, place, colour, move and drop their engine nodes, against a
 * headless engine with real art. The fixture starts the engine at resource scale 2, runs a scene
 * with one layer and installs two fake contexts whose fields a test sets to choose what the model
 * sees. A typical test builds a block tree, passes it to show(), which measures, builds and lays
 * it out in that order, and then compares node pointers, positions, sizes or colours. A second,
 * parameterised suite reuses the fixture to draw whole programs with both sprite sheets and reads
 * pixels back from the rendered frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/ArtTestSupport.h"
#include "BlockBuilders.h"
#include "engine/2d/Label.h"
#include "engine/2d/Layer.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/FadeTo.h"
#include "engine/base/Director.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/SceneCapture.h"
#include "engine/ui/Scale9Sprite.h"
#include "model/KDListenerManager.h"
#include "foundation/KDReferenceText.h"
#include "model/KDBlockMeasurers.h"
#include "model/KDEditorContext.h"
#include "model/KDCharacter.h"
#include "model/KDSound.h"
#include "support/TestPaths.h"
#include "ui/KDButton.h"
#include "ui/KDButtonDelegate.h"
#include "ui/KDScaleFactors.h"

using engine::Color3B;
using engine::Label;
using engine::Node;
using engine::Size;
using engine::Vec2;
using model_test::block;
using model_test::chain;
using model_test::label;
using model_test::slot;
using model_test::variableBlock;

namespace {

// Expected colours: kDark for shown text, kMotion for the body of a block in group 3, kGreen for a
// body while its block runs.
const Color3B kDark(30, 40, 34);
const Color3B kMotion(255, 255, 60);
const Color3B kGreen(0, 240, 0);

// Stands in for the editor. A test fills the fields before it builds a view, and the defaults mean
// no open character, no project characters and no button delegate. The name lookups are fixed:
// project 7 is "Rocket" and other ids give an empty name, note 60 is "C4" and other notes come
// back as their digits. The character pointers are raw and own nothing.
struct ViewContext : KDEditorContext {
    KDCharacter* openCharacter() const override { return character; }
    std::vector<KDCharacter*> projectCharacters() const override { return characters; }
    std::string projectName(int32_t id) const override { return id == 7 ? "Rocket" : ""; }
    std::string noteName(int32_t note) const override { return note == 60 ? "C4" : std::to_string(note); }
    KDButtonDelegate* buttonDelegate() const override { return delegate; }

    KDCharacter* character = nullptr;
    std::vector<KDCharacter*> characters;
    KDButtonDelegate* delegate = nullptr;
};

// Adds a switch for whether an editor is open to the shared fake model context. It starts closed,
// so a test that depends on an open editor must set it first.
struct EditorModelContext : model_test::FakeContext {
    bool hasEditor() const override { return editorOpen; }
    bool editorOpen = false;
};

// Holds the running scene, the layer that views are built into and the two contexts. The contexts
// are members because the install calls receive their addresses, so they have to live as long as
// the blocks that consult them.
class KDBlockViewTest : public model_test::ModelTest {
protected:
    void SetUp() override {
        // The engine and its art come first, since the scene and layer created below need a
        // running director. Scale 2 explains the pixel sizes in the expectations: art pixels are
        // twice the size in points.
        model_test::startEngineWithArt(2.0f);
        ModelTest::SetUp();
        // Installed after the base SetUp, so that nothing set up there can replace these contexts.
        KDModelContext::install(&models);
        KDEditorContext::install(&viewContext);
        scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        layer = engine::Layer::create();
        scene->addChild(layer);
        engine::HeadlessDirector::stepFrames(1);
    }
    // The order matters: the base lets go of the kept blocks while the engine still runs, the pool
    // is drained so that autoreleased objects end, and the capture is dropped before the engine it
    // draws with is stopped.
    void TearDown() override {
        ModelTest::TearDown();
        KDBlockMeasurers::uninstall();
        KDEditorContext::install(nullptr);
        // Balances the retain made by the test that opens a character; a test that sets this field
        // must retain the character itself.
        if (viewContext.character) viewContext.character->release();
        KDObject::drainAutoreleasePool();
        capture.reset();
        model_test::stopEngine();
    }

    // Sizes, builds and lays out a program at (x, y) in the layer.
    KDBlock* show(KDBlock* top, float x = 100, float y = 300) {
        // Sizes have to be known before layout can place anything, and nodes have to exist before
        // layout can move them, hence measure, show, lay out. Depth 0 makes the top body's z order
        // 0 and its parts' 1.
        keep(top);
        top->position = Vec2(x, y);
        // The flag is true for the two reporter types, FUNCTION and VARIABLE, and false for a
        // VALUE as well as for statements.
        top->updateSizeTree(top->type == KDBlockType::FUNCTION || top->type == KDBlockType::VARIABLE);
        top->showViewTree(layer, true);
        top->layout(0);
        return top;
    }
    // Gathers the nodes a whole tree refers to, skipping null fields. The result holds pointers,
    // so two equal sets mean the very same nodes and not merely the same number of them. The
    // callback returns false to let the walk go on to the next block.
    static std::set<Node*> nodesOf(KDBlock* top) {
        std::set<Node*> nodes;
        KDBlock::walk(top, [&nodes](KDBlock* each) {
            for (Node* node : {each->mainNode, each->loopEndNode, each->indentNode, each->elseNode, each->labelNode,
                               each->elseLabelNode, each->imageNode, static_cast<Node*>(each->deleteButton)}) {
                if (node) nodes.insert(node);
            }
            return false;
        });
        return nodes;
    }
    // Gives null for a null parent, for a missing tag and for a child that is not a Label, so
    // callers can assert on one pointer.
    static Label* childLabel(Node* parent, int tag) {
        return parent ? dynamic_cast<Label*>(parent->getChildByTag(tag)) : nullptr;
    }
    // Wraps a prepared value in a VALUE block of group 0. The caller keeps or shows the result.
    static KDBlock* valueBlock(KDValue* value) {
        KDBlock* made = KDBlock::create(KDBlockType::VALUE, 0);
        made->setValue(value);
        return made;
    }

    EditorModelContext models;
    ViewContext viewContext;
    engine::Scene* scene = nullptr;
    engine::Layer* layer = nullptr;
    std::unique_ptr<engine::SceneCapture> capture;
};

}  // namespace

// Builds the same tree a second time through both entry points, buildView on the block and
// showViewTree on the tree. An unchanged child count and an unchanged body pointer show that
// existing nodes are reused, not replaced.
TEST_F(KDBlockViewTest, BuildingTwiceAddsNothing) {
    KDBlock* top = show(block(KDBlockType::ACTION, "@move", {label("move"), slot("1")}));
    const size_t children = layer->getChildrenCount();
    Node* main = top->mainNode;
    EXPECT_EQ(children, 3u);   // body, label, value body (the value text lives in its body)
    top->buildView(layer);
    top->showViewTree(layer, true);
    EXPECT_EQ(layer->getChildrenCount(), children);
    EXPECT_EQ(top->mainNode, main);
    EXPECT_EQ(top->inputs->next->mainNode->getChildrenCount(), 1u);
}

// Goes through a table of kinds: which nodes buildView makes for each, and the extents it records
// at index 0 for the body, 1 for the else body and 2 for the loop end. A kind without a node has
// extent 0 there, and reporter bodies have 0 as well.
TEST_F(KDBlockViewTest, EachKindGetsItsNodesAndExtents) {
    struct Case {
        KDBlockType type;
        int32_t subType;
        std::string definitionId;
        bool main, loopEnd, indent, elseBody, text, image;
        float mainExtent, elseExtent, loopEndExtent;
        float mainImageHeight;   // the body frame's height at resource scale 2 (0: no body)
    };
    using T = KDBlockType;
    for (const Case& c : {
             Case{T::ACTION, 0, "", true, false, false, false, false, false, 5, 0, 0, 86},
             Case{T::ACTION, 5, "", true, false, false, false, false, false, 5, 0, 0, 86},
             Case{T::FUNCTION, 0, "", true, false, false, false, false, false, 0, 0, 0, 36},
             Case{T::LOOP, 0, "", true, true, true, false, false, false, 5, 0, 5, 86},
             Case{T::IF, 0, "", true, true, true, false, false, false, 5, 0, 5, 86},
             Case{T::IFELSE, 0, "", true, true, true, true, false, false, 5, 5, 5, 86},
             Case{T::DEFINE, 0, "", true, false, false, false, false, false, 5, 0, 0, 86},
             Case{T::LISTENER, 0, "", true, false, false, false, false, false, 5, 0, 0, 86},
             Case{T::NEW, 0, "defineAction", true, false, false, false, false, false, 5, 0, 0, 86},
             Case{T::NEW, 0, "defineFunction", true, false, false, false, false, false, 0, 0, 0, 36},
             Case{T::LABEL, 0, "", false, false, false, false, true, false, 0, 0, 0, 0},
             Case{T::LABEL_ELSE, 0, "", false, false, false, false, true, false, 0, 0, 0, 0},
             Case{T::LABEL_IMG, 0, "", false, false, false, false, false, true, 0, 0, 0, 0},
             Case{T::ADD_VALUE, 0, "", false, false, false, false, false, true, 0, 0, 0, 0},
         }) {
        // Joins type and subtype into one number for the failure message, so the ACTION row with
        // subtype 5 ends in 5 and the one with subtype 0 ends in 0.
        SCOPED_TRACE(int(c.type) * 10 + c.subType);
        KDBlock* made = keep(KDBlock::create(c.type, 3));
        made->subType = c.subType;
        made->setDefinitionId(c.definitionId);
        // Text and image name are set on every kind, so a row that expects no text or image node
        // proves that the kind, not a missing string, decides.
        made->text = made->elseText = "word";
        made->imageName = "button_plus.png";
        made->buildView(layer);
        EXPECT_TRUE(made->viewBuilt);
        EXPECT_EQ(made->mainNode != nullptr, c.main);
        EXPECT_EQ(made->loopEndNode != nullptr, c.loopEnd);
        EXPECT_EQ(made->indentNode != nullptr, c.indent);
        EXPECT_EQ(made->elseNode != nullptr, c.elseBody);
        EXPECT_EQ(made->labelNode != nullptr || made->elseLabelNode != nullptr, c.text);
        EXPECT_EQ(made->imageNode != nullptr, c.image);
        EXPECT_EQ(made->nodeExtents[0], c.mainExtent);
        EXPECT_EQ(made->nodeExtents[1], c.elseExtent);
        EXPECT_EQ(made->nodeExtents[2], c.loopEndExtent);
        // A null body makes the cast null too, so the rows without a body skip these checks.
        if (auto* body = dynamic_cast<engine::ui::Scale9Sprite*>(made->mainNode)) {
            EXPECT_EQ(body->getOriginalSize().height, c.mainImageHeight);
            EXPECT_FLOAT_EQ(body->getScaleX(), 0.5f);
            EXPECT_EQ(body->getAnchorPoint(), Vec2::ANCHOR_TOP_LEFT);
            EXPECT_EQ(body->getColor(), kMotion);
            EXPECT_EQ(body->getParent(), layer);
        }
        if (Node* text = made->labelNode ? made->labelNode : made->elseLabelNode) {
            EXPECT_EQ(text->getColor(), kDark);
            EXPECT_EQ(made->textColor, kDark);
            EXPECT_EQ(text->getAnchorPoint(), Vec2::ANCHOR_TOP_LEFT);
        }
        if (made->imageNode) {
            EXPECT_FLOAT_EQ(made->imageNode->getBoundingBox().size.height, 12);
            EXPECT_EQ(made->imageName, "button_plus.png");
        }
    }
}

// Both loops are built the same way and differ only in subtype: 1 selects the 64 pixel end frame,
// while 4 gets the 76 pixel one.
TEST_F(KDBlockViewTest, AnEndlessLoopEndsInTheFlatBar) {
    KDBlock* endless = keep(KDBlock::create(KDBlockType::LOOP, 2));
    endless->subType = 1;
    KDBlock* counted = keep(KDBlock::create(KDBlockType::LOOP, 2));
    counted->subType = 4;
    endless->buildView(layer);
    counted->buildView(layer);
    EXPECT_EQ(static_cast<engine::ui::Scale9Sprite*>(endless->loopEndNode)->getOriginalSize().height, 64);
    EXPECT_EQ(static_cast<engine::ui::Scale9Sprite*>(counted->loopEndNode)->getOriginalSize().height, 76);
}

// A minimum width of 0 marks the part as hidden. The size starts at 12 by 12 to show that
// buildView itself takes the width down to 0, so the part leaves no gap in its row.
TEST_F(KDBlockViewTest, AHiddenPlusPartGetsNoNodeAndNoWidth) {
    KDBlock* plus = keep(KDBlock::create(KDBlockType::ADD_VALUE, 0));
    plus->minSize.width = 0;
    plus->size = Size(12, 12);
    plus->buildView(layer);
    EXPECT_EQ(plus->imageNode, nullptr);
    EXPECT_EQ(plus->size.width, 0);
    EXPECT_EQ(layer->getChildrenCount(), 0u);
}

// The labels and the box are children of the body and are found by tag: 9901 value text, 9902
// variable name, 9903 box, 9904 placeholder. Their positions and font sizes are in the body's own
// space, which its scale of 0.5 halves on screen, so the font size 24 shows as 12 points.
TEST_F(KDBlockViewTest, AValueShowsItsTextAndAVariableItsBoxAndName) {
    KDBlock* value = show(slot("1"));
    Label* text = childLabel(value->mainNode, 9901);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(value->getTextField(), text);
    EXPECT_EQ(text->getString(), "1");
    EXPECT_EQ(text->getColor(), kDark);
    EXPECT_EQ(text->getAnchorPoint(), Vec2::ANCHOR_BOTTOM_LEFT);
    EXPECT_EQ(text->getPosition(), Vec2(8, 12));
    EXPECT_FLOAT_EQ(text->getRenderingFontSize(), 24);
    // The label fetched before the change must carry the new text, so the text is updated in place
    // and no second label appears.
    value->setValueText("25");
    EXPECT_EQ(text->getString(), "25");

    KDBlock* variable = show(variableBlock("score"), 300, 300);
    Label* name = childLabel(variable->mainNode, 9902);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getString(), "score");
    EXPECT_EQ(name->getPosition(), Vec2(52, 24));
    Node* box = variable->mainNode->getChildByTag(9903);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getPosition(), Vec2(8, 24));
    EXPECT_FLOAT_EQ(box->getBoundingBox().size.height, 36);   // 18 points inside the half-scaled body
    // Asking for the box again must not stack another one: the body still has two children, the
    // name and the box.
    variable->createValueBox();
    EXPECT_EQ(variable->mainNode->getChildrenCount(), 2u);
}

// With empty text the body holds two labels at the same place and font size, the empty value text
// and the gray placeholder over it. A slot that has both a value and a placeholder gets no
// placeholder label.
TEST_F(KDBlockViewTest, AnEmptyValueShowsItsPlaceholderInGray) {
    KDBlock* value = show(slot("", "name"));
    Label* text = childLabel(value->mainNode, 9901);
    Label* placeholder = childLabel(value->mainNode, 9904);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(text->getString(), "");
    EXPECT_EQ(placeholder->getString(), "name");
    EXPECT_EQ(placeholder->getColor(), Color3B::GRAY);
    EXPECT_EQ(placeholder->getPosition(), text->getPosition());
    EXPECT_FLOAT_EQ(placeholder->getRenderingFontSize(), text->getRenderingFontSize());

    KDBlock* filled = show(slot("Ann", "name"), 300, 300);
    EXPECT_EQ(filled->mainNode->getChildByTag(9904), nullptr);
}

// Compares the text colour for several input types. The sound and project references are dark
// although no character is open and project 3 has no name in the context, while plain "x" and
// empty text are gray for these types.
TEST_F(KDBlockViewTest, TheValueTextIsGrayUntilItNamesSomethingThatExists) {
    struct Case {
        KDInputType type;
        std::string text;
        Color3B color;
    };
    // Makes "go" a known message name, which is the one difference between the dark and the gray
    // MESSAGE row.
    KDListenerManager::getInstance()->countMessageName("go");
    const Color3B gray = Color3B::GRAY;
    using I = KDInputType;
    for (const Case& c : {Case{I::MESSAGE, "go", kDark}, Case{I::MESSAGE, "stop", gray}, Case{I::CHARACTER, "x", gray},
                          Case{I::POSE, "x", gray}, Case{I::VARIABLE, "x", gray},
                          Case{I::SOUND, "@sound:10000001", kDark}, Case{I::SOUND, "x", gray},
                          Case{I::PROJECT, "@project:3", kDark}, Case{I::PROJECT, "", gray},
                          Case{I::NUMBER, "5", kDark}}) {
        SCOPED_TRACE(c.text);
        KDValue* value = KDValue::create();
        value->setString(c.text);
        value->setInputType(c.type);
        KDBlock* made = keep(valueBlock(value));
        made->buildView(layer);
        ASSERT_NE(made->getTextField(), nullptr);
        EXPECT_EQ(made->getTextField()->getColor(), c.color);
    }
    // The manager is a singleton that outlives the test, so the counted name has to be taken out
    // again or later tests would see it.
    KDListenerManager::getInstance()->clear();
}

// A reference is stored as text but shown as the name it resolves to. A sound the character does
// not have, project 0 and an unknown block give an empty string, while plain text is shown
// unchanged. A block reference is spelled from the definition's parts with a space after each and
// the placeholder in brackets: "jump" and "height" become "jump [height] ".
TEST_F(KDBlockViewTest, ReferencesShowNamesOfTheOpenEditor) {
    viewContext.character = KDCharacter::create(KDCharacter::kFirstSpriteId, "Cat");
    viewContext.character->retain();
    viewContext.character->addSound(KDSound::create(10000002, "Meow"));
    KDBlock* definition = block(KDBlockType::ACTION, "myBlock", {label("jump"), slot("", "height")});
    viewContext.character->addDefinition(definition, false);

    struct Case {
        std::string text;
        KDInputType type;
        std::string shown;
    };
    for (const Case& c : {Case{"@sound:10000002", KDInputType::SOUND, "Meow"},
                          Case{"@sound:10000009", KDInputType::SOUND, ""},
                          Case{"@project:0", KDInputType::PROJECT, ""},
                          Case{"@project:7", KDInputType::PROJECT, projectRefLabel(7, "Rocket")},
                          Case{"@keycode:Space", KDInputType::KEY, keycodeRefLabel("@keycode:Space")},
                          Case{"myBlock", KDInputType::BLOCK, "jump [height] "},
                          Case{"other", KDInputType::BLOCK, ""},
                          Case{"60", KDInputType::NOTE, "C4"},
                          Case{"hello", KDInputType::TEXT, "hello"}}) {
        SCOPED_TRACE(c.text);
        KDValue* value = KDValue::create();
        value->setString(c.text);
        value->setInputType(c.type);
        KDBlock* made = keep(valueBlock(value));
        // The display text is available before any view exists, and the label built afterwards
        // must carry the same string.
        EXPECT_EQ(made->getValueDisplayText(), c.shown);
        made->buildView(layer);
        EXPECT_EQ(static_cast<Label*>(made->getTextField())->getString(), c.shown);
    }
    viewContext.character->removeDefinition(definition);
}

// A colour value is drawn as a tinted sprite in a block of 40 by 40 points. The text label still
// exists, so getTextField keeps working, but it is transparent and shrunk to 1 by 1.
TEST_F(KDBlockViewTest, AColourValueShowsATintedSquareAndHidesItsText) {
    KDValue* value = KDValue::create();
    value->setColor(Color3B(200, 30, 90));
    value->setInputType(KDInputType::COLOR);
    KDBlock* made = show(valueBlock(value), 200, 200);
    EXPECT_EQ(made->size, Size(40, 40));
    Label* text = childLabel(made->mainNode, 9901);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getOpacity(), 0);
    EXPECT_EQ(text->getContentSize(), Size(1, 1));
    engine::Sprite* square = nullptr;
    // The square is looked up as the child that is not the text label, as no tag is relied on
    // here.
    for (Node* child : made->mainNode->getChildren()) {
        if (child != text) square = dynamic_cast<engine::Sprite*>(child);
    }
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->getColor(), Color3B(200, 30, 90));
    EXPECT_EQ(square->getContentSize(), Size(64, 64));   // 32 points at resource scale 2, as icons
    EXPECT_EQ(square->getPosition(), Vec2(40, 40));

    capture = std::make_unique<engine::SceneCapture>(800, 431);
    engine::HeadlessDirector::stepFrames(1);
    ASSERT_TRUE(capture->grab());
    // The block's top left corner is at (200, 200), so its centre is (220, 180), and the 32 point
    // square covers x 204 to 236 and y 164 to 196. One sample lies near the middle, the other 2
    // points right of and 4 below the bounds of its top right corner, still inside.
    for (const Vec2& inside : {Vec2(220, 178), Vec2(234, 192)}) {
        EXPECT_TRUE(engine::SceneCapture::near(capture->pixelAtPoint(inside), engine::Color4B(200, 30, 90, 255), 2));
    }
}

// The icon's tag is the character's id, which is how the test finds it. Its size and centre match
// those of the colour square, and the text is hidden in the same way.
TEST_F(KDBlockViewTest, ACharacterValueShowsTheCharactersIcon) {
    KDCharacter* cat = KDCharacter::create(KDCharacter::kFirstSpriteId + 4, "Cat");
    viewContext.characters = {cat};
    KDValue* value = KDValue::create();
    value->setString("@character:" + std::to_string(cat->getId()));
    KDBlock* made = keep(valueBlock(value));
    made->buildView(layer);
    Node* icon = made->mainNode->getChildByTag(cat->getId());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getContentSize(), Size(64, 64));
    EXPECT_EQ(icon->getPosition(), Vec2(40, 40));
    EXPECT_EQ(made->getTextField()->getOpacity(), 0);

    // With an editor open only the project's characters count.
    models.editorOpen = true;
    // Clearing the list drops raw pointers and does not release the character, so its id can still
    // be read below. The clone names a character the open project no longer has and must get no
    // icon.
    viewContext.characters.clear();
    KDBlock* stale = keep(valueBlock(value->clone()));
    stale->buildView(layer);
    EXPECT_EQ(stale->mainNode->getChildByTag(cat->getId()), nullptr);
}

// Follows the y coordinate down a loop: the header starts at 300, the inner chain at 300 - 36 =
// 264, the bar at 228 and the next statement at 213. Bodies reach 7 points past their row, so 36
// gives 43 and 15 gives 22, and the indent strip reaches 2 past the inner chain, 36 + 2 = 38.
TEST_F(KDBlockViewTest, LayoutPlacesTheNodes) {
    KDBlock* loop = block(KDBlockType::LOOP, "@repeat", {label("move")});
    loop->appendChild(block(KDBlockType::ACTION, "@move", {label("move")}));
    KDBlock* top = show(chain({loop, block(KDBlockType::ACTION, "@move", {label("move")})}), 100, 300);
    // The loop: header 36, inner block 36, bar 15.
    EXPECT_EQ(loop->mainNode->getPosition(), Vec2(100, 300));
    EXPECT_EQ(loop->mainNode->getBoundingBox().size, Size(60, 43));
    EXPECT_EQ(loop->indentNode->getPosition(), Vec2(100, 264));
    EXPECT_EQ(loop->indentNode->getBoundingBox().size, Size(15, 38));
    EXPECT_EQ(loop->loopEndNode->getPosition(), Vec2(100, 228));
    EXPECT_EQ(loop->loopEndNode->getBoundingBox().size, Size(60, 22));
    EXPECT_EQ(loop->children->mainNode->getPosition(), Vec2(113, 264));
    EXPECT_EQ(top->next->mainNode->getPosition(), Vec2(100, 213));
    // The label stands 2 below its place; parts are drawn over their block.
    EXPECT_EQ(loop->inputs->labelNode->getPosition(), Vec2(106, 290 - 2));
    EXPECT_EQ(loop->mainNode->getLocalZOrder(), 0);
    EXPECT_EQ(loop->inputs->labelNode->getLocalZOrder(), 1);

    // Moving the top carries the inner chain, the parts and the following statements along with
    // their offsets unchanged: the inner block stays 13 to the right and 36 below. The world
    // position is the loop's lower edge, 250 less its height of 36 + 36 + 15 = 87.
    top->moveTo(Vec2(150, 250));
    EXPECT_EQ(loop->mainNode->getPosition(), Vec2(150, 250));
    EXPECT_EQ(loop->children->mainNode->getPosition(), Vec2(163, 214));
    EXPECT_EQ(loop->inputs->labelNode->getPosition(), Vec2(156, 238));
    EXPECT_EQ(top->next->mainNode->getPosition(), Vec2(150, 163));
    EXPECT_EQ(top->getWorldPosition(), Vec2(150, 250 - 87));
}

// The else row starts below header and inner chain, at 300 - 72 = 228. An empty else chain still
// takes 17, which puts the bar at 228 - 36 - 17 = 175. The indent strip spans both chains and the
// else row: 264 - 175 = 89, plus 2 makes 91.
TEST_F(KDBlockViewTest, TheElseRowStandsUnderTheInnerChain) {
    KDBlock* test = block(KDBlockType::IFELSE, "@ifElse", {label("move")});
    KDBlock* otherwise = KDBlock::create(KDBlockType::LABEL_ELSE, 0);
    otherwise->elseText = "1";
    test->appendElseLabel(otherwise);
    test->appendChild(block(KDBlockType::ACTION, "@move", {label("move")}));
    show(test, 100, 300);
    // header 36, inner 36, else row 36, empty else chain 17, bar 15.
    EXPECT_EQ(test->size.height, 140);
    EXPECT_EQ(test->elseNode->getPosition(), Vec2(100, 228));
    EXPECT_EQ(test->elseNode->getBoundingBox().size, Size(60, 43));
    EXPECT_EQ(otherwise->position, Vec2(106, 228 - 10));
    EXPECT_EQ(otherwise->elseLabelNode->getPosition(), Vec2(106, 216));
    EXPECT_EQ(test->loopEndNode->getPosition(), Vec2(100, 175));
    EXPECT_EQ(test->indentNode->getBoundingBox().size, Size(15, 91));
}

// Running sets the counter to 10, and each update with true takes one tick off once the block has
// stopped. While 5 or more ticks remain the body is plain green; below that the green share is the
// remaining ticks divided by 5. After the sixth update 4 remain, so red is 255 / 5 = 51, green 240
// + 15 / 5 = 243 and blue 60 / 5 = 12.
TEST_F(KDBlockViewTest, TheRunHighlightStaysGreenForFiveTicksThenFades) {
    KDBlock* top = show(block(KDBlockType::ACTION, "@move", {label("move")}));
    top->runningCount = 1;
    top->updateRunHighlight(false);
    EXPECT_EQ(top->mainNode->getColor(), kGreen);
    EXPECT_EQ(runHighlightTicks()[top], 10);
    top->runningCount = 0;
    std::vector<Color3B> seen;
    for (int tick = 0; tick < 10; ++tick) {
        top->updateRunHighlight(true);
        seen.push_back(top->mainNode->getColor());
    }
    for (int tick = 0; tick < 5; ++tick) EXPECT_EQ(seen[size_t(tick)], kGreen) << tick;
    EXPECT_EQ(seen[5], Color3B(51, 243, 12));   // 1/5 of the way back to (255, 255, 60)
    EXPECT_EQ(seen[9], kMotion);
    EXPECT_EQ(runHighlightTicks()[top], 0);
    top->updateRunHighlight(false);
    EXPECT_EQ(top->mainNode->getColor(), kMotion);

    // Reporters, parts and blocks without a shown view are never highlighted.
    KDBlock* value = top->inputs;
    value->runningCount = 1;
    value->updateRunHighlight(true);
    KDBlock* hidden = keep(block(KDBlockType::ACTION));
    hidden->runningCount = 1;
    hidden->updateRunHighlight(true);
    // Asked with count because indexing, as used above, would insert an entry for the very block
    // that must have none.
    EXPECT_EQ(runHighlightTicks().count(value), 0u);
    EXPECT_EQ(runHighlightTicks().count(hidden), 0u);
    // The map is shared and keyed by block pointers, so entries must not stay behind for blocks
    // that are about to go.
    runHighlightTicks().clear();
}

// Turning deletable on twice must give one badge, and the part's margin grows from 6 to 14 to make
// room for it. Turning it off removes the node, clears the pointer and restores the margin.
TEST_F(KDBlockViewTest, TheDeleteBadgeIsMadeOnceAndTheMarginFollowsIt) {
    struct Delegate : KDButtonDelegate {
        void onButtonTapped(KDButton*) override {}
    } delegate;
    // Set before the badge is made, since the badge is expected to carry the delegate that the
    // editor context returns.
    viewContext.delegate = &delegate;
    models.editorOpen = true;
    KDBlock* top = show(block(KDBlockType::ACTION, "@move", {label("move"), label("1")}));
    KDBlock* part = top->inputs;
    part->setDeletable(true);
    part->setDeletable(true);
    // Counts by tag among the layer's children rather than through deleteButton, so a badge that
    // stayed in the layer after its pointer was cleared would still be noticed.
    auto badges = [this] {
        return std::count_if(layer->getChildren().begin(), layer->getChildren().end(),
                             [](Node* node) { return node->getTag() == 1133; });
    };
    EXPECT_EQ(badges(), 1);
    ASSERT_NE(part->deleteButton, nullptr);
    EXPECT_EQ(part->hMargin, 14);
    // The user data ties the badge to its part, which is how a tap handler can tell which block a
    // badge belongs to.
    EXPECT_EQ(part->deleteButton->getUserData(), part);
    EXPECT_EQ(part->deleteButton->delegate, &delegate);
    EXPECT_EQ(part->deleteButton->pressScale, 1);
    EXPECT_TRUE(part->deleteButton->exclusive);
    EXPECT_FLOAT_EQ(part->deleteButton->getContentSize().height, 18);
    // The owner was laid out again: the badge sits at the part's corner, over it.
    EXPECT_EQ(part->deleteButton->getPosition(), part->position - Vec2(0, 2));
    EXPECT_EQ(part->deleteButton->getLocalZOrder(), part->depth + 1);

    part->setDeletable(false);
    EXPECT_EQ(badges(), 0);
    EXPECT_EQ(part->deleteButton, nullptr);
    EXPECT_EQ(part->hMargin, 6);

    // A deletable block builds its badge with its view.
    KDBlock* later = keep(block(KDBlockType::ACTION));
    later->setDeletable(true);
    EXPECT_EQ(later->deleteButton, nullptr);
    later->buildView(layer);
    ASSERT_NE(later->deleteButton, nullptr);
    EXPECT_EQ(badges(), 1);
}

// Switching the parts on takes the flag off the block itself, and switching them off gives it
// back, so the block and its parts are not deletable at once. Giving it back depends on the user
// level: with hideLevel 1 it stays off until the level is Teacher.
TEST_F(KDBlockViewTest, PartsBecomeDeletableForTheDefinitionDialog) {
    KDBlock* top = show(block(KDBlockType::ACTION, "myBlock", {label("jump"), slot("", "height")}));
    top->deletable = true;
    top->setPartsDeletable(true);
    EXPECT_FALSE(top->deletable);
    EXPECT_TRUE(top->inputs->deletable);
    EXPECT_TRUE(top->inputs->next->deletable);
    EXPECT_NE(top->inputs->next->deleteButton, nullptr);
    top->setPartsDeletable(false);
    EXPECT_TRUE(top->deletable);
    EXPECT_FALSE(top->inputs->deletable);

    // A Student cannot change a hidden block itself, only its parts.
    KDBlock* hidden = show(block(KDBlockType::ACTION, "other", {label("jump")}), 300, 300);
    hidden->hideLevel = 1;
    hidden->setPartsDeletable(false);
    EXPECT_FALSE(hidden->deletable);
    models.level = KDUserLevel::Teacher;
    hidden->setPartsDeletable(false);
    EXPECT_TRUE(hidden->deletable);
}

// Moves existing nodes from a tree to its clone and into another layer without building anything.
// The same pointers must turn up in the copy, the source must be left unbuilt, and the old layer
// must be empty while the new one has the old child count. The loop with an inner statement, a
// following block and a badge covers most node fields.
TEST_F(KDBlockViewTest, TransferViewsHandsTheNodesToACopy) {
    KDBlock* loop = block(KDBlockType::LOOP, "@repeat", {label("move"), slot("1")});
    loop->appendChild(block(KDBlockType::ACTION, "@move", {label("move")}));
    loop->inputs->setDeletable(true);
    KDBlock* source = show(chain({loop, block(KDBlockType::ACTION, "@move", {label("move")})}));
    const std::set<Node*> before = nodesOf(source);
    const size_t children = layer->getChildrenCount();
    KDBlock* copy = keep(KDBlock::cloneTree(source));

    engine::Layer* other = engine::Layer::create();
    scene->addChild(other);
    source->transferViews(copy, other);
    EXPECT_TRUE(nodesOf(source).empty());
    KDBlock::walk(source, [](KDBlock* each) {
        EXPECT_FALSE(each->viewBuilt);
        return false;
    });
    EXPECT_EQ(nodesOf(copy), before);
    KDBlock::walk(copy, [](KDBlock* each) {
        EXPECT_TRUE(each->viewBuilt);
        return false;
    });
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    EXPECT_EQ(other->getChildrenCount(), children);
    // The badge names its block through user data, so the transfer has to point it at the copy's
    // part; otherwise it would still name the source's.
    EXPECT_EQ(copy->inputs->deleteButton->getUserData(), copy->inputs);
    // The source's destruction no longer touches the nodes.
    source->releaseTree();
    EXPECT_EQ(other->getChildrenCount(), children);
}

// Detaching takes the nodes out of their layer but leaves the block's pointers in place, and
// showing the tree again puts the same nodes into whichever layer is given.
TEST_F(KDBlockViewTest, DetachedViewsComeBackWhereTheyAreShown) {
    KDBlock* top = show(block(KDBlockType::ACTION, "@move", {label("move"), slot("1")}));
    const std::set<Node*> nodes = nodesOf(top);
    top->detachViewTree();
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    EXPECT_EQ(nodesOf(top), nodes);
    for (Node* node : nodes) EXPECT_EQ(node->getParent(), nullptr);

    engine::Layer* palette = engine::Layer::create();
    scene->addChild(palette);
    top->showViewTree(palette, true);
    EXPECT_EQ(nodesOf(top), nodes);
    EXPECT_EQ(palette->getChildrenCount(), nodes.size());
    // addViewTo moves the nodes of this one block: its body changes layer while its label stays in
    // the palette.
    top->addViewTo(layer);
    EXPECT_EQ(top->mainNode->getParent(), layer);
    EXPECT_EQ(top->inputs->labelNode->getParent(), palette);
}

// Three nodes are left in the layer because the second block is detached: the body, the label and
// the value body of the first. Destroying clears the pointers and viewBuilt, so the same tree can
// build a fresh view afterwards.
TEST_F(KDBlockViewTest, DestroyingRemovesTheNodes) {
    KDBlock* top = show(block(KDBlockType::ACTION, "@move", {label("move"), slot("1")}));
    KDBlock* detached = show(block(KDBlockType::ACTION, "@move", {label("move")}), 300, 300);
    detached->detachViewTree();
    EXPECT_EQ(layer->getChildrenCount(), 3u);
    top->destroyViewTree();
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    EXPECT_FALSE(top->viewBuilt);
    EXPECT_EQ(top->inputs->labelNode, nullptr);

    // Releasing a tree ends its views, and a block that goes ends its own.
    top->showViewTree(layer, true);
    EXPECT_EQ(layer->getChildrenCount(), 3u);
    KDBlock* part = top->inputs->next;
    // The extra reference keeps the part alive past the release of its tree. It then shows one
    // node on its own, its value body, and dropping the reference and draining the pool must
    // remove that node with the block.
    part->retain();
    top->releaseTree();
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    part->showViewTree(layer, true);
    EXPECT_EQ(layer->getChildrenCount(), 1u);
    part->release();
    KDObject::drainAutoreleasePool();
    EXPECT_EQ(layer->getChildrenCount(), 0u);
}

TEST_F(KDBlockViewTest, ABlockOutlivingItsLayerStillEndsItsViewSafely) {
    engine::Layer* dialog = engine::Layer::create();
    scene->addChild(dialog);
    KDBlock* top = keep(block(KDBlockType::ACTION, "@move", {label("move")}));
    top->inputs->setDeletable(true);
    top->showViewTree(dialog, true);
    // Read again after the dialog is gone, which works because the block holds on to its nodes
    // independently of the layer they are shown in.
    Node* badge = top->inputs->deleteButton;
    dialog->removeFromParent();   // the dialog closes first and is gone
    engine::HeadlessDirector::stepFrames(1);
    EXPECT_EQ(badge->getParent(), nullptr);
    top->releaseTree();
    EXPECT_FALSE(top->viewBuilt);

    // A layer that is not on screen loses the nodes too: no badge is left naming a block that is gone.
    engine::Layer* offScreen = engine::Layer::create();
    // This layer is never added to a scene, so without the retain nothing would own it beyond the
    // autorelease pool.
    offScreen->retain();
    // releaseTree has dropped the old parts, so a new label is needed; the count of three below
    // includes one label, not two.
    top->appendInput(label("move"));
    top->showViewTree(offScreen, true);
    top->inputs->setDeletable(true);
    EXPECT_EQ(offScreen->getChildrenCount(), 3u);   // body, label, badge
    top->destroyViewTree();
    EXPECT_EQ(offScreen->getChildrenCount(), 0u);
    offScreen->release();
}

// Assigning position alone moves no node. The nodes reach the new place because setCallback lays
// the listener out: the label lands at 10 + 6 and 100 - 12.
TEST_F(KDBlockViewTest, AListenerGivenACallbackIsLaidOutAgain) {
    KDBlock* top = show(block(KDBlockType::LISTENER, "~onStart", {label("move")}));
    top->position = Vec2(10, 100);
    top->setCallback([](KDRunningScript*, KDBlock*) { return false; });
    EXPECT_EQ(top->mainNode->getPosition(), Vec2(10, 100));
    EXPECT_EQ(top->inputs->labelNode->getPosition(), Vec2(16, 88));
}

// A row here means the block's own nodes and those of its inputs. The skipped input is left out of
// the action, while the calls for visibility and opacity take no such argument and so reach it
// too.
TEST_F(KDBlockViewTest, NodesOfARowActTogetherExceptTheSkippedPart) {
    KDBlock* loop = block(KDBlockType::LOOP, "@repeat", {label("move"), slot("1")});
    loop->appendChild(block(KDBlockType::ACTION, "@move", {label("move")}));
    KDBlock* top = show(chain({loop, block(KDBlockType::ACTION, "@move", {label("move")})}));
    KDBlock* skipped = loop->inputs->next;
    engine::Action* fade = engine::FadeTo::create(1, 0);
    // A created action is autoreleased, so it is retained across the call and released once the
    // nodes have taken what they need.
    fade->retain();
    top->runActionOnNodes(fade, skipped);
    fade->release();
    EXPECT_EQ(loop->mainNode->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(loop->indentNode->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(loop->inputs->labelNode->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(skipped->mainNode->getNumberOfRunningActions(), 0u);
    // Statements of the inner chain and after the block have their own turn.
    EXPECT_EQ(loop->children->mainNode->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(top->next->mainNode->getNumberOfRunningActions(), 0u);
    top->stopActionsOnNodes(nullptr);
    EXPECT_EQ(loop->mainNode->getNumberOfRunningActions(), 0u);

    top->setNodesVisible(false);
    EXPECT_FALSE(loop->loopEndNode->isVisible());
    EXPECT_FALSE(skipped->mainNode->isVisible());
    EXPECT_TRUE(loop->children->mainNode->isVisible());
    top->setNodesOpacity(128);
    EXPECT_EQ(skipped->mainNode->getOpacity(), 128);
    EXPECT_EQ(top->next->mainNode->getOpacity(), 255);
}

// Changing the group after the view is built must recolour the existing body without another build
// or layout.
TEST_F(KDBlockViewTest, ACategoryChangeRecoloursTheBody) {
    KDBlock* top = show(block(KDBlockType::ACTION, "@move", {label("move")}));
    top->setGroup(6);
    EXPECT_EQ(top->mainNode->getColor(), Color3B(255, 96, 96));
}

namespace {

// Builds a block of any type with its parts. A FUNCTION takes them as children and other types as
// inputs, so the same call form works for reporters and statements.
KDBlock* part(KDBlockType type, KDBlock::Group group, const std::string& definitionId,
              std::initializer_list<KDBlock*> parts) {
    KDBlock* made = KDBlock::create(type, group);
    made->setDefinitionId(definitionId);
    for (KDBlock* each : parts) {
        if (type == KDBlockType::FUNCTION) made->appendChild(each);
        else made->appendInput(each);
    }
    return made;
}

// Draws a few programs with the sprite sheet of the resource scale and checks body colours. The pictures
// land in the scratch folder for a look.
class KDBlockViewPictureTest : public KDBlockViewTest, public ::testing::WithParamInterface<float> {};

}  // namespace

TEST_P(KDBlockViewPictureTest, ProgramsAreDrawnWithTheRealArt) {
    const float s = GetParam();
    // Replaces the art that SetUp loaded at scale 2. The font scale has to match the sheet, and
    // cached label sizes are cleared before the real measurers are installed, as sizes measured
    // under other settings would give wrong widths.
    model_test::loadArt(s);
    KDScaleFactors::setFontScaleFactor(s);
    KDSizeCache::labels().clear();
    KDBlockMeasurers::install();
    using T = KDBlockType;
    // A light backdrop at z order -1 stays behind the layer with the blocks.
    scene->addChild(engine::LayerColor::create(engine::Color4B(238, 240, 239, 255)), -1);

    KDBlock* loop = part(T::LOOP, 2, "@repeat", {label("repeat"), slot("10"), label("times")});
    loop->appendChild(chain({part(T::ACTION, 3, "@move", {label("move"), slot("10"), label("steps")}),
                             part(T::ACTION, 3, "@turn", {label("turn"), slot("15"), label("degrees")})}));
    KDBlock* comparison = part(T::FUNCTION, 6, "@greater", {variableBlock("score"), label(">"), slot("5")});
    KDBlock* test = part(T::IFELSE, 2, "@ifElse", {label("if"), comparison});
    KDBlock* otherwise = KDBlock::create(T::LABEL_ELSE, 0);
    otherwise->elseText = "else";
    test->appendElseLabel(otherwise);
    test->appendChild(part(T::ACTION, 5, "@say", {label("say"), slot("Hello!")}));
    test->appendElse(part(T::ACTION, 5, "@say", {label("say"), slot("", "name")}));
    show(chain({part(T::LISTENER, 1, "~onStart", {label("when started")}), loop, test}), 20, 410);

    KDValue* colour = KDValue::create();
    colour->setColor(Color3B(40, 120, 250));
    colour->setInputType(KDInputType::COLOR);
    KDBlock* pen = part(T::ACTION, 10, "@penColor", {label("pen colour"), valueBlock(colour)});
    KDBlock* height = slot("", "height");
    KDBlock* definition = show(chain({part(T::DEFINE, 8, "myJump", {label("define jump"), height}),
                                      part(T::ACTION, 3, "@move", {label("move"), slot("10"), label("steps")}), pen}),
                               400, 410);
    // The badge widens the slot after the definition was first shown, so the tree is measured and
    // laid out once more to fit the new width.
    height->setDeletable(true);
    definition->updateSizeTree(false);
    definition->layout(0);
    KDBlock* endless = part(T::LOOP, 2, "@forever", {label("forever")});
    endless->subType = 1;
    endless->appendChild(part(T::ACTION, 4, "@turn", {label("turn"), slot("15"), label("degrees")}));
    show(endless, 400, 230);

    // The frame grows with the scale, 800 by 431 pixels at 1 and 1600 by 862 at 2, while block
    // positions and sample points stay in points.
    capture = std::make_unique<engine::SceneCapture>(int(800 * s), int(431 * s));
    engine::HeadlessDirector::stepFrames(1);
    ASSERT_TRUE(capture->grab());
    ASSERT_TRUE(capture->writePNG(testing_support::scratchDir() + "/block_views.png"));

    // Bodies show their category's colour where no text covers them.
    const auto near = [this](const Vec2& point, const Color3B& colour) {
        const engine::Color4B seen = capture->pixelAtPoint(point);
        return engine::SceneCapture::near(seen, engine::Color4B(colour.r, colour.g, colour.b, 255), 12);
    };
    const Color3B flow(255, 160, 22);
    // The samples for group 2 avoid text: 8 points in from the loop header's right end, then the
    // strip left of the inner chain, 7 in and 10 below the header. The third lies in the else row,
    // past the header and one inner statement of 36, and 18 further down, half of that row.
    EXPECT_TRUE(near(loop->position + Vec2(loop->size.width - 8, -18), flow));
    EXPECT_TRUE(near(loop->position + Vec2(7, -loop->inputsSize.height - 10), flow));
    EXPECT_TRUE(near(test->position + Vec2(test->size.width - 8, -test->inputsSize.height - 36 - 18), flow));
    KDBlock* square = pen->inputs->next;
    EXPECT_TRUE(near(square->position + Vec2(20, -22), Color3B(40, 120, 250)));
    // The badge is red and stands over the slot's left edge.
    const Vec2 badge = height->deleteButton->getPosition() + Vec2(0, 5);
    EXPECT_GT(capture->pixelAtPoint(badge).r, 200);
    EXPECT_LT(capture->pixelAtPoint(badge).g, 120);
}

INSTANTIATE_TEST_SUITE_P(BothSheets, KDBlockViewPictureTest, ::testing::Values(1.0f, 2.0f));
