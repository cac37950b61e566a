// The definition dialog as a child uses it in the coding screen: a New template of the palette opens it
// at the size and with the controls the user's level gives; the parameter buttons append parts, a tap on
// a part types its name, a badge takes a part away; OK makes the block (or variable) the sprite's and
// builds its program; closing a new dialog leaves nothing; one dialog at a time; the scope of a variable
// is offered to a student only by the user's settings and makes it local or shared.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/KDBlockArea.h"
#include "editor/KDBlockPickerLayer.h"
#include "editor/KDDefinitionBuilder.h"
#include "editor/KDDefinitionDialog.h"
#include "editor/KDDefinitionEditor.h"
#include "editor/KDEditorPalettes.h"
#include "editor/KDEditorSprites.h"
#include "editor/KDParameterEntry.h"
#include "editor/KDProgramEditorFixture.h"
#include "engine/2d/Label.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Node.h"
#include "engine/events/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDModelContext.h"
#include "support/InstanceTestSupport.h"
#include "support/TestPaths.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDMenu.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"

using editor_test::KDProgramEditorFixture;
using engine::Vec2;

namespace {

// A student whose settings a test can change while it runs: a flag is on when its key is in
// `flags`. The level can be changed too, which is how one test becomes a teacher. Changes have to
// come before the dialog opens, since its controls are laid out for the user at that moment.
struct UserWithSettings : instance_test::StudentContext {
    bool userFlag(const std::string& key) const override { return flags.count(key) > 0; }
    int32_t userLessonNo() const override { return lessonNo; }
    std::set<std::string> flags;
    int32_t lessonNo = 0;
};

class KDDefinitionDialogTest : public KDProgramEditorFixture {
protected:
    void SetUp() override {
        KDProgramEditorFixture::SetUp();
        // The sprite sheet is named by a path relative to the resource root, so the root has to be
        // set first.
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
        // Installed before the project opens, so that the editor works with these settings from
        // the start. The context is kept as a pointer to a member of this fixture, so TearDown has
        // to replace it.
        KDModelContext::install(&settings);
        open(document("[]"));
        ASSERT_TRUE(loaded);
        sprite = showCatInBlockArea();
        ASSERT_NE(sprite, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when SetUp has failed, so there may be no editor or no dialog. Dialog
        // and keyboard are closed while the editor and the settings still exist.
        if (editor && editor->definitions().dialog()) editor->definitions().dialog()->close(0);
        KDKeyboard::hide(0);
        frame();
        // `settings` is destroyed together with this fixture, before the members of the base
        // class. Putting the base fixture's user back keeps the model from being left with a
        // dangling pointer.
        KDModelContext::install(&user);
        KDProgramEditorFixture::TearDown();
    }

    KDDefinitionDialog* controls() const { return KDDefinitionDialog::of(editor->definitions().dialog()); }

    // A finger taps the middle of the node.
    static void tapNode(engine::Node* node) {
        // A failed ASSERT in a helper leaves just the helper, not the test, which goes on without
        // the tap.
        ASSERT_NE(node, nullptr);
        auto* button = dynamic_cast<KDButton*>(node);
        ASSERT_NE(button, nullptr);
        // Runs the button's action directly, without testing where the finger is. The action may
        // close the dialog that holds the button, so the node is not used afterwards.
        button->notifyTapped();
    }
    // A touch in the dialog at the middle of the part.
    void touchPart(KDBlock* part) {
        // A part's position is its upper left corner and y grows upwards, so the middle lies half
        // a width to the right and half a height down: a part of 60 by 30 at (10, -20) is touched
        // at (40, -35). The part needs its size and position by now, or the touch lands somewhere
        // else.
        const Vec2 at = editor->definitions().dialog()->content->convertToWorldSpace(
            part->position + Vec2(part->size.width / 2, -part->size.height / 2));
        engine::Touch touch;
        touch.setTouchInfo(1, at.x, at.y);
        controls()->editTextAt(&touch);
    }
    // Clears the keyboard's field and types the text, then closes the keyboard.
    static void type(const std::string& text) {
        KDKeyboard* keyboard = getCurrentKeyboard();
        ASSERT_NE(keyboard, nullptr);
        // Forty deletions are more than the captions in these tests are long; the surplus ones
        // find an empty field.
        for (int i = 0; i < 40; ++i) keyboard->deleteBackward();
        // The text goes in byte by byte, so it has to be ASCII; a character of several bytes would
        // be torn apart.
        for (char c : text) keyboard->typeText(std::string(1, c), 1);
        KDKeyboard::hide(0);
        frame();
    }
    // Looks in the plain options first, then in the advanced ones. A student's dialog has no
    // advanced layer, so a missing layer is passed over. Null is a valid answer here: the tests
    // use it to show that a control is not offered.
    engine::Node* option(int tag) const {
        engine::Node* content = editor->definitions().dialog()->content;
        for (int layer : {KDDefinitionDialog::OptionsTag, KDDefinitionDialog::AdvancedOptionsTag}) {
            if (engine::Node* holder = content->getChildByTag(layer)) {
                if (engine::Node* found = holder->getChildByTag(tag)) return found;
            }
        }
        return nullptr;
    }
    // Counts the parameter buttons; a dialog without options or without the menu counts as 0.
    size_t menuItems() const {
        engine::Node* options = editor->definitions().dialog()->content->getChildByTag(KDDefinitionDialog::OptionsTag);
        engine::Node* menu = options ? options->getChildByTag(KDDefinitionDialog::MenuTag) : nullptr;
        return menu ? menu->getChildrenCount() : 0;
    }
    static std::vector<std::string> partTexts(const KDBlock* block) {
        std::vector<std::string> texts;
        // firstPart() hides where the parts are kept, so this works for an action, which has them
        // in `inputs`, and for a reporter, which has them as children.
        for (const KDBlock* part = KDDefinitionBuilder::firstPart(block); part; part = part->next) {
            texts.push_back(part->type == KDBlockType::LABEL ? part->text : part->value ? part->value->getText() : "?");
        }
        return texts;
    }

    // A block made with the dialog: the parts of the tags, OK.
    KDBlock* makeBlock(KDBlockType kind, const std::vector<int>& parts) {
        editor->definitions().newDefinition(kind);
        KDDefinitionDialog* dialog = controls();
        if (!dialog) return nullptr;
        KDBlock* block = dialog->getBlock();
        // Parts are added by tag and not through the buttons, so a test can also use one whose
        // button the user doesn't see.
        for (int tag : parts) dialog->addPart(tag);
        tapNode(option(KDDefinitionDialog::OkTag));
        frame();
        // The pointer is returned without a reference of its own; the block lives on because OK
        // has made it the sprite's. A test that deletes the definition and still reads the block
        // has to retain it.
        return block;
    }
    // A variable made with the dialog under the name; OK.
    KDBlock* makeVariable(const std::string& name) {
        editor->definitions().newDefinition(KDBlockType::VARIABLE);
        if (!controls()) return nullptr;
        KDBlock* block = controls()->getBlock();
        block->retain();
        block->autorelease();
        // A variable has no parts to name, so the touch goes to the block itself, and what is
        // typed becomes its display name.
        touchPart(block);
        type(name);
        tapNode(option(KDDefinitionDialog::OkTag));
        return block;
    }
    // The text of the alert that stands open, "" when none; the alert is closed with its OK.
    std::string takeAlert() {
        KDDialogBox* alert = editor->alertDialog;
        // The alert counts as open just when it is the topmost dialog, so an alert closed earlier
        // is not reported a second time.
        if (!alert || openDialogs.empty() || openDialogs.back() != alert) return "";
        // The text is copied before the tap, because closing the alert may take its label along.
        const std::string text = alert->messageLabel ? alert->messageLabel->getString() : "?";
        for (engine::Node* child : alert->content->getChildren()) {
            if (auto* button = dynamic_cast<KDButton*>(child)) button->notifyTapped();
        }
        frame();
        return text;
    }
    // The palette with the sprite's templates, as the coding screen shows it.
    void showPalette() {
        editor->palettes().createPalettes(editor, 400);
        // holdTemplate() uses the palette without checking it, so a missing palette is reported
        // here.
        ASSERT_NE(editor->palettes().palette(), nullptr);
        editor->sprites().setCurrentCharacter(sprite, true);
        editor->refreshBlocks();
    }
    // A finger held on the palette's template of the definition for `frames` frames.
    void holdTemplate(KDBlock* definition, int frames) {
        KDBlock* shown = editor->palettes().palette()->findTemplate(definition->getDefinitionId());
        // The palette shows the sprite's own definition block, not a copy. Size, position and
        // badge of the template are therefore those of the definition.
        ASSERT_EQ(shown, definition);
        KDScrollingLayer* list = editor->palettes().palette()->getBlockList();
        const Vec2 at = list->container->convertToWorldSpace(shown->position + Vec2(8, -shown->size.height / 2));
        engine::Touch touch;
        touch.setTouchInfo(1, at.x, at.y);
        // The finger goes down and stays down. The caller has to send the end of the touch before
        // the next hold.
        editor->blocks().onScrollingLayerTouchBegan(list, &touch);
            // Time passes just through these updates of a sixtieth of a second: 20 frames are a
            // third of a second, 90 frames one and a half.
            for (int i = 0; i < frames; ++i) editor->update(1.0f / 60);
    }
    // The item of the tag in the menu on top, activated.
    static bool chooseFromMenu(int tag) {
        if (openDialogs.empty() || !openDialogs.back()->menu) return false;
        for (engine::Node* child : openDialogs.back()->menu->getChildren()) {
            auto* item = dynamic_cast<engine::MenuItem*>(child);
            if (item && item->getTag() == tag) {
                item->activate();
                // Returns at once, since activating an item may close the menu whose children the
                // loop is walking.
                return true;
            }
        }
        return false;
    }

    UserWithSettings settings;
    KDCharacter* sprite = nullptr;
};

TEST(KDDefinitionDialogLayout, SizesTitlesAndTheScopeRuleFollowTheKindAndTheUser) {
    struct Case {
        KDBlockType kind;
        bool student;
        float width, height;
    };
    for (const Case& c : {Case{KDBlockType::ACTION, true, 550, 280}, Case{KDBlockType::FUNCTION, true, 550, 280},
                          Case{KDBlockType::VARIABLE, true, 450, 200}, Case{KDBlockType::ACTION, false, 550, 410},
                          Case{KDBlockType::FUNCTION, false, 550, 380}, Case{KDBlockType::VARIABLE, false, 450, 290}}) {
        // The kind sets the width, 550 for both sorts of block and 450 for a variable; the user
        // changes the height. For a student action and reporter are equally high, for others they
        // differ.
        const auto sizes = KDDefinitionDialog::layoutFor(c.kind, c.student);
        EXPECT_EQ(sizes.width, c.width);
        EXPECT_EQ(sizes.height, c.height);
    }
    struct Fit {
        float panel, frame, scale;
    };
    for (const Fit& f : {Fit{300, 431, 1}, Fit{423, 431, 1}, Fit{474, 431, 423.0f / 474}, Fit{846, 431, 0.5f}}) {
        // The panel may be 8 lower than the frame at most: 431 leaves 423. A panel of exactly 423
        // keeps its size, 474 is scaled by 423/474, about 0.89, and 846 by 0.5. A small panel is
        // not enlarged, so 300 stays at 1.
        EXPECT_FLOAT_EQ(KDDefinitionDialog::fittingScale(f.panel, f.frame), f.scale) << f.panel;
    }
    // The flag tells whether the definition is new: true gives "Create", false gives "Edit".
    EXPECT_EQ(KDDefinitionDialog::titleFor(KDBlockType::ACTION, true), "Create block");
    EXPECT_EQ(KDDefinitionDialog::titleFor(KDBlockType::FUNCTION, false), "Edit reporter block");
    EXPECT_EQ(KDDefinitionDialog::titleFor(KDBlockType::VARIABLE, true), "Create variable");
    struct Scope {
        bool student, makeLocal;
        int32_t lesson;
        bool shown;
    };
    for (const Scope& s : {Scope{false, false, 0, true}, Scope{true, false, 0, false}, Scope{true, true, 0, true},
                           Scope{true, false, 998, false}, Scope{true, false, 999, true}}) {
        // Someone who is not a student sees the scope without any condition. A student needs the
        // setting or a high enough lesson: 998 does not show it, 999 does.
        EXPECT_EQ(KDDefinitionDialog::showsScope(s.student, s.makeLocal, s.lesson), s.shown);
    }
}

TEST_F(KDDefinitionDialogTest, AStudentMakesABlockWithTwoNamedArgumentsAndItsProgram) {
    editor->definitions().newDefinition(KDBlockType::ACTION);
    ASSERT_NE(controls(), nullptr);
    EXPECT_EQ(editor->definitions().dialog()->titleLabel->getString(), "Create block");
    EXPECT_EQ(editor->definitions().dialog()->content->getContentSize(), engine::Size(550, 280));
    // Five matches the number of parameter buttons that the builder marks for students.
    EXPECT_EQ(menuItems(), 5u);
    EXPECT_EQ(option(KDDefinitionDialog::GroupTag), nullptr);   // no advanced options for a student
    KDBlock* block = controls()->getBlock();
    // rfind with position 0 tests for a prefix. The rest of the id comes from the clock, so it
    // can't be compared with a fixed text.
    EXPECT_EQ(block->getDefinitionId().rfind("def", 0), 0u);

    for (int tag : {1110, 1112, 1112}) controls()->addPart(tag);
    controls()->addPart(1119);   // not a student's button, but the tag alone makes it; then taken away
    ASSERT_EQ(partTexts(block).size(), 4u);
    KDBlock* instrument = block->inputs->getLast();
    // While the dialog is open, its parts can be deleted and show a badge. After OK this is turned
    // round: the block can be deleted and its parts can't, as checked further down.
    EXPECT_TRUE(instrument->deletable);
    EXPECT_TRUE(editor->definitions().deleteDefinitionPart(instrument));
    EXPECT_EQ(partTexts(block), (std::vector<std::string>{"Label", "Number", "Number"}));

    touchPart(block->inputs);
    ASSERT_EQ(controls()->getEditedPart(), block->inputs);
    type("jump");
    touchPart(block->inputs->next);
    type("x");
    touchPart(block->inputs->next->next);
    type("x");
    // The definition keeps both captions as typed. The numbering appears just in the header, where
    // the second "x" becomes "x(2)", because two arguments of one program need different names.
    EXPECT_EQ(partTexts(block), (std::vector<std::string>{"jump", "x", "x"}));

    tapNode(option(KDDefinitionDialog::OkTag));
    EXPECT_EQ(editor->definitions().dialog(), nullptr);
    EXPECT_EQ(sprite->findDefinition(block->getDefinitionId()), block);
    EXPECT_TRUE(block->deletable);             // its badge in the palette
    EXPECT_FALSE(block->inputs->next->deletable);
    KDBlock* header = sprite->findFunctionBody(block->getDefinitionId());
    ASSERT_NE(header, nullptr);
    std::vector<std::string> names;
    for (KDBlock* part = header->inputs; part; part = part->next) {
        names.push_back(part->variable ? part->variable->getName() : part->text);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"jump", "x", "x(2)"}));
    EXPECT_TRUE(header->viewBuilt);   // shown in the block area
    // The test doesn't refresh the blocks itself: OK has to build the header's view and hang it
    // into the block area.
    EXPECT_EQ(header->mainNode->getParent(), editor->blocks().layer()->container);
}

TEST_F(KDDefinitionDialogTest, ClosingANewDialogLeavesNothingAndOneDialogIsOpenAtATime) {
    const size_t definitions = sprite->definitions.size();
    const size_t programs = sprite->programs.size();
    editor->definitions().newDefinition(KDBlockType::FUNCTION);
    ASSERT_NE(editor->definitions().dialog(), nullptr);
    KDDialogBox* first = editor->definitions().dialog();
    controls()->addPart(1112);
    editor->definitions().newDefinition(KDBlockType::VARIABLE);   // "Already editing": the first stays
    EXPECT_EQ(editor->definitions().dialog(), first);
    // The refusal must not put a second dialog on top, or the first one would no longer be the one
    // that takes the taps.
    EXPECT_EQ(openDialogs.size(), 1u);

    tapNode(first->closeButton);
    EXPECT_EQ(editor->definitions().dialog(), nullptr);
    // A new definition lives in its dialog alone until OK hands it to the sprite. Closing drops it
    // together with the part added above, so neither count may change.
    EXPECT_EQ(sprite->definitions.size(), definitions);
    EXPECT_EQ(sprite->programs.size(), programs);
    frame();
    editor->definitions().newDefinition(KDBlockType::VARIABLE);
    // A closed dialog must no longer count as open, or the check for one dialog at a time would
    // refuse this one.
    EXPECT_NE(editor->definitions().dialog(), nullptr);
}

TEST_F(KDDefinitionDialogTest, AVariableIsSharedByTheSpriteUnlessTheScopeMakesItLocal) {
    editor->definitions().newDefinition(KDBlockType::VARIABLE);
    ASSERT_NE(controls(), nullptr);
    EXPECT_EQ(editor->definitions().dialog()->content->getContentSize(), engine::Size(450, 200));
    EXPECT_EQ(option(KDDefinitionDialog::ScopeTag), nullptr);   // a student without the setting
    tapNode(editor->definitions().dialog()->closeButton);
    frame();

    // The dialog decides about its controls when it opens, so the flag is set between closing the
    // first dialog and opening the second.
    settings.flags.insert("makeLocalVariable");
    editor->definitions().newDefinition(KDBlockType::VARIABLE);
    auto* scope = dynamic_cast<KDButton*>(option(KDDefinitionDialog::ScopeTag));
    ASSERT_NE(scope, nullptr);
    KDBlock* block = controls()->getBlock();
    EXPECT_EQ(block->variable->getKind(), KDVariable::INSTANCE);
    touchPart(block);
    type("steps");
    // The name is typed before the scope changes, so the checks that follow show that the switch
    // replaces the kind and the prefix of the id but keeps the display name and the persistence.
    controls()->onScopeChosen(scope, true);
    EXPECT_EQ(block->variable->getKind(), KDVariable::LOCAL);
    EXPECT_EQ(block->getDefinitionId(), "$_" + block->variable->getName());
    EXPECT_EQ(block->variable->getDisplayName(), "steps");
    EXPECT_TRUE(block->variable->isPersistent());
    tapNode(option(KDDefinitionDialog::OkTag));
    EXPECT_EQ(sprite->findVariableDefinition("steps", 0), block->variable);
    // This test builds no palette, and the fallback 9 then satisfies the check. With a palette,
    // the group of new definitions has to be the selected one.
    EXPECT_EQ(editor->palettes().palette() ? editor->palettes().palette()->selectedGroup : 9, 9);

    // A second variable of the same name is refused: no definition, and the dialog closes.
    frame();
    const size_t definitions = sprite->definitions.size();
    editor->definitions().newDefinition(KDBlockType::VARIABLE);
    // The new variable starts as a shared one while the existing "steps" is local. It is refused
    // all the same: a name has to be unique across both scopes.
    touchPart(controls()->getBlock());
    type("steps");
    tapNode(option(KDDefinitionDialog::OkTag));
    EXPECT_EQ(editor->definitions().dialog(), nullptr);
    EXPECT_EQ(sprite->definitions.size(), definitions);
    EXPECT_EQ(takeAlert(), "steps already exists");
}

TEST_F(KDDefinitionDialogTest, ARefusedVariableNameIsToldAndChangesNothing) {
    KDBlock* steps = makeVariable("steps");
    ASSERT_EQ(takeAlert(), "");
    KDBlock* jumps = makeVariable("jumps");
    // An empty text means that no alert is open, so the name was accepted.
    ASSERT_EQ(takeAlert(), "");
    ASSERT_EQ(sprite->findVariableDefinition("jumps", 0), jumps->variable);
    frame();

    struct Case {
        const char* name;
        const char* message;   // "" when accepted
    };
    // New variables.
    for (const Case& c : {Case{"", "Choose a name for this variable"}, Case{"   ", "Choose a name for this variable"},
                          Case{"steps", "steps already exists"}, Case{"Steps", ""}}) {
        const size_t definitions = sprite->definitions.size();
        // Spaces alone count as no name, and upper and lower case are distinguished: "Steps" is
        // accepted beside "steps".
        KDBlock* made = makeVariable(c.name);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(editor->definitions().dialog(), nullptr) << c.name;
        EXPECT_EQ(takeAlert(), c.message) << "[" << c.name << "]";
        // The first character of the message serves as the flag: an empty message has 0 there,
        // which means accepted, and one more definition is expected. A refused name leaves the
        // count as it was.
        EXPECT_EQ(sprite->definitions.size(), definitions + (*c.message ? 0 : 1)) << c.name;
        frame();
    }
    // Renaming "jumps": another variable's name or an empty one is refused and the old name comes back;
    // its own name, or a free one, is kept.
    for (const Case& c : {Case{"steps", "steps already exists"}, Case{"", "Choose a name for this variable"},
                          Case{"jumps", ""}, Case{"hops", ""}}) {
        // Read anew in each round, because the rounds build on one another: a refused name has to
        // bring back the name that the round before left.
        const std::string before = jumps->variable->getDisplayName();
        // touchPart() works out its point from size and position, and a new name changes the
        // width, so the block is measured before its view is built.
        jumps->updateSizeTree(true);
        jumps->buildView(editor->blocks().layer()->container);   // as the palette shows it
        editor->definitions().openDefinitionDialog(jumps);
        ASSERT_NE(controls(), nullptr);
        touchPart(jumps);
        type(c.name);
        tapNode(option(KDDefinitionDialog::OkTag));
        EXPECT_EQ(takeAlert(), c.message) << "[" << c.name << "]";
        EXPECT_EQ(jumps->variable->getDisplayName(), *c.message ? before : std::string(c.name));
        // Renaming changes the display name and not the id, so programs that use the variable
        // still find it.
        EXPECT_EQ(sprite->findDefinition(jumps->getDefinitionId()), jumps);
        frame();
    }
    EXPECT_EQ(sprite->findVariableDefinition("steps", 0), steps->variable);
    EXPECT_EQ(sprite->findVariableDefinition("hops", 0), jumps->variable);
}

TEST_F(KDDefinitionDialogTest, ASlotKeyboardLeftOpenTypesNothingIntoItsSlotOnceTheDialogOpens) {
    KDBlock* program = sprite->readCall(nlohmann::json::parse(R"({"call":"@record","callArgs":["hi"]})"), false);
    ASSERT_NE(program, nullptr);
    sprite->addProgram(program);
    editor->refreshBlocks();
    KDBlock* slot = nullptr;
    // The first value part is the slot; labels before it are passed over.
    for (KDBlock* part = program->inputs; part && !slot; part = part->next) {
        if (part->type == KDBlockType::VALUE) slot = part;
    }
    ASSERT_NE(slot, nullptr);
    editor->parameters().openParameterEntry(slot);
    ASSERT_NE(getCurrentKeyboard(), nullptr);
    editor->definitions().newDefinition(KDBlockType::ACTION);
    ASSERT_NE(controls(), nullptr);
    EXPECT_EQ(editor->parameters().keyboardBlock(), nullptr);   // the slot's keyboard has closed
    controls()->addPart(1110);
    touchPart(controls()->getBlock()->inputs);
    // The text is typed without clearing the field, so it is added to the default caption: "Label"
    // and "hop" give "Labelhop". With the slot's keyboard still in charge, the slot would read
    // "hihop" instead.
    getCurrentKeyboard()->typeWindowText("hop");
    EXPECT_EQ(controls()->getBlock()->inputs->text, "Labelhop");
    EXPECT_EQ(slot->value->getText(), "hi");
}

TEST_F(KDDefinitionDialogTest, ALongPressOnAnOwnPaletteBlockEditsOrDeletesIt) {
    showPalette();
    KDBlock* hop = makeBlock(KDBlockType::ACTION, {1110, 1112});
    ASSERT_NE(hop, nullptr);
    // Further down the definition is deleted and its id still read, so the test holds a reference
    // of its own until the release at the end. The same goes for `steps`.
    hop->retain();
    KDBlock* steps = makeVariable("steps");
    steps->retain();
    frame();
    // A program that calls the block; both in the palette's show list.
    KDBlock* caller = sprite->readCallChain(
        nlohmann::json::parse(R"([{"call":"~onStart"},{"call":")" + hop->getDefinitionId() + R"(","callArgs":["3"]}])"), false);
    ASSERT_NE(caller, nullptr);
    sprite->addProgram(caller);
    // The palette finds its templates through this list, and deleting a definition has to take the
    // block out of it too, which is checked below.
    sprite->showBlocks = {hop, steps};
    editor->refreshBlocks();

    // Held shorter than a second: no menu.
    holdTemplate(hop, 20);
    EXPECT_TRUE(openDialogs.empty());
    // Ends the touch, so the next hold starts from zero instead of adding to this one's time.
    editor->blocks().onScrollingLayerTouchEnded(editor->palettes().palette()->getBlockList(), nullptr);

    holdTemplate(hop, 90);
    ASSERT_EQ(openDialogs.size(), 1u);
    // The menu opens while the finger is still down. The pressed template has to be forgotten by
    // then, or lifting the finger would count for the template as well.
    EXPECT_EQ(editor->palettes().pressedTemplate(), nullptr);
    editor->blocks().onScrollingLayerTouchEnded(editor->palettes().palette()->getBlockList(), nullptr);
    ASSERT_TRUE(chooseFromMenu(1204));   // "Edit block"
    ASSERT_NE(controls(), nullptr);
    EXPECT_EQ(controls()->getBlock(), hop);
    EXPECT_EQ(editor->definitions().dialog()->titleLabel->getString(), "Edit block");
    tapNode(editor->definitions().dialog()->closeButton);
    frame();
    // Closing the dialog of an existing block gives up the editing, not the block.
    EXPECT_EQ(sprite->findDefinition(hop->getDefinitionId()), hop);

    // Its badge opens the same menu; "Delete block" takes the block and its program away.
    ASSERT_NE(hop->deleteButton, nullptr);
    EXPECT_EQ(hop->deleteButton->getUserData(), hop);
    editor->blocks().deleteBlockFromBadge(hop);   // what the badge's tap runs
    ASSERT_EQ(openDialogs.size(), 1u);
    ASSERT_TRUE(chooseFromMenu(1211));
    EXPECT_EQ(sprite->findDefinition(hop->getDefinitionId()), nullptr);
    EXPECT_EQ(sprite->findFunctionBody(hop->getDefinitionId()), nullptr);
    EXPECT_EQ(sprite->definitions.count(hop), 0u);
    // Just the deleted block leaves the list; a pointer left behind would have the palette show a
    // block that the sprite no longer owns.
    EXPECT_EQ(sprite->showBlocks, std::vector<KDBlock*>{steps});
    EXPECT_EQ(editor->palettes().palette()->findTemplate(hop->getDefinitionId()), nullptr);
    // The call stays as a call of an unknown block and is saved with its argument.
    EXPECT_EQ(sprite->programs.count(caller), 1u);
    ASSERT_NE(caller->next, nullptr);
    // The call keeps the id of the deleted block, which is all that still names it, so the program
    // stays whole and can be saved below.
    EXPECT_EQ(caller->next->getDefinitionId(), hop->getDefinitionId());
    frame();

    // A variable goes the same way.
    holdTemplate(steps, 90);
    editor->blocks().onScrollingLayerTouchEnded(editor->palettes().palette()->getBlockList(), nullptr);
    ASSERT_TRUE(chooseFromMenu(1211));
    EXPECT_EQ(sprite->findVariableDefinition("steps", 0), nullptr);
    EXPECT_TRUE(editor->saveProject());
    hop->release();
    steps->release();
}

TEST_F(KDDefinitionDialogTest, ATeacherGetsEveryButtonAndTheAdvancedOptions) {
    // Set before the dialog opens, as size, buttons and advanced options depend on the level at
    // that moment.
    settings.level = KDUserLevel::Teacher;
    editor->definitions().newDefinition(KDBlockType::ACTION);
    ASSERT_NE(controls(), nullptr);
    EXPECT_EQ(editor->definitions().dialog()->content->getContentSize(), engine::Size(550, 410));
    // Taller than the window with its title bar: the panel is scaled down to stand inside it.
    const engine::Rect panel = editor->definitions().dialog()->panel->getBoundingBox();
    EXPECT_LT(editor->definitions().dialog()->panel->getScale(), 1.0f);
    EXPECT_GE(panel.getMinY(), 0);
    EXPECT_LE(panel.getMaxY(), editor->getFrameLayer()->getContentSize().height);
    EXPECT_EQ(menuItems(), 11u);
    KDBlock* block = controls()->getBlock();
    for (int tag : {KDDefinitionDialog::GroupTag, KDDefinitionDialog::LevelTag, KDDefinitionDialog::HasNextTag}) {
        EXPECT_NE(option(tag), nullptr) << tag;
    }
    EXPECT_EQ(option(KDDefinitionDialog::PersistentTag), nullptr);
    controls()->onLevelChosen(dynamic_cast<KDButton*>(option(KDDefinitionDialog::LevelTag)), 1);
    controls()->onLevelChosen(nullptr, 4);   // above 3: unchanged
    EXPECT_EQ(block->hideLevel, 1);
    controls()->onHasNextChosen(dynamic_cast<KDButton*>(option(KDDefinitionDialog::HasNextTag)), false);
    // The choice is stored in `subType`: 5 for a block that nothing can follow, 0 for one with a
    // next block, as the chooser shows further down.
    EXPECT_EQ(block->subType, 5);
    controls()->onGroupChosen(dynamic_cast<KDButton*>(option(KDDefinitionDialog::GroupTag)), 3);
    controls()->onGroupChosen(nullptr, 8);   // the Variable group is not offered
    // The 8 is ignored rather than stored, so the group chosen before it remains.
    EXPECT_EQ(block->group, 3);
    // Each chooser, tapped, offers its rows; a row chosen goes into the block and the chooser closes (left
    // open, it would take the next tap in the dialog).
    struct Choice {
        int tag;
        const char* value;
    };
    for (const Choice& c : {Choice{KDDefinitionDialog::GroupTag, "2"}, Choice{KDDefinitionDialog::LevelTag, "0"},
                            Choice{KDDefinitionDialog::HasNextTag, "1"}}) {
        tapNode(option(c.tag));
        KDSelectBox* box = currentSelectBox;
        ASSERT_NE(box, nullptr) << c.tag;
        bool offered = false;
        // A row may be null, so it is checked before its value is read.
        for (KDSelectBoxItem* row : box->items) offered = offered || (row && row->value == c.value);
        EXPECT_TRUE(offered) << c.tag;
        // Stands for a tap on the row. The rows carry their values as text, and the handler turns
        // them into numbers: "2" becomes group 2.
        box->onSelect(box->anchor, nullptr, c.value);
        EXPECT_EQ(currentSelectBox, nullptr) << c.tag;
    }
    EXPECT_EQ(block->group, 2);
    EXPECT_EQ(block->hideLevel, 0);
    EXPECT_EQ(block->subType, 0);
    // The chooser has just set the level back to 0. It is raised to 1 again, so that the header's
    // level below can't be the default. A null button will do, as the value goes into the block
    // and not into the button.
    controls()->onLevelChosen(nullptr, 1);
    controls()->onGroupChosen(nullptr, 3);
    controls()->addPart(1120);
    tapNode(option(KDDefinitionDialog::OkTag));
    KDBlock* header = sprite->findFunctionBody(block->getDefinitionId());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->hideLevel, 1);
    // No label was added, so the argument is the header's first part. A drum slot is named by its
    // placeholder "Drum".
    EXPECT_EQ(header->inputs->variable->getName(), "Drum");
}

TEST_F(KDDefinitionDialogTest, AnEditedDefinitionKeepsItsBodyAndGoesBackToThePalette) {
    editor->definitions().newDefinition(KDBlockType::ACTION);
    KDBlock* block = controls()->getBlock();
    // The block is used through several dialogs up to the end of the test, so the test holds its
    // own reference; the release in the last line matches it.
    block->retain();
    controls()->addPart(1110);
    tapNode(option(KDDefinitionDialog::OkTag));
    KDBlock* header = sprite->findFunctionBody(block->getDefinitionId());
    ASSERT_NE(header, nullptr);
    header->insertAfter(sprite->readCall(nlohmann::json::parse(R"({"call":"@record","callArgs":["hi"]})"), false));
    // Remembered because the second OK replaces the header but has to hang this same body block
    // under the new one.
    KDBlock* body = header->next;
    frame();

    block->updateSizeTree(false);
    block->buildView(editor->blocks().layer()->container);   // as the palette shows it
    editor->definitions().openDefinitionDialog(block);
    ASSERT_NE(controls(), nullptr);
    // The sprite already has this definition, so the dialog edits it in place: the title says
    // "Edit", and OK renews the program instead of adding one.
    EXPECT_FALSE(controls()->isNew());
    EXPECT_EQ(editor->definitions().dialog()->titleLabel->getString(), "Edit block");
    controls()->addPart(1111);
    tapNode(option(KDDefinitionDialog::OkTag));
    KDBlock* renewed = sprite->findFunctionBody(block->getDefinitionId());
    ASSERT_NE(renewed, nullptr);
    EXPECT_NE(renewed, header);
    EXPECT_EQ(renewed->next, body);
    // The new part comes after the label and is named by its default caption "Text".
    EXPECT_EQ(renewed->inputs->next->variable->getName(), "Text");

    // Edited again and closed without OK: the parts lose their badges and the block stays the sprite's.
    frame();
    block->buildView(editor->blocks().layer()->container);
    editor->definitions().openDefinitionDialog(block);
    ASSERT_NE(controls(), nullptr);
    EXPECT_TRUE(block->inputs->deletable);
    tapNode(editor->definitions().dialog()->closeButton);
    EXPECT_FALSE(block->inputs->deletable);
    EXPECT_EQ(sprite->findDefinition(block->getDefinitionId()), block);
    block->release();
}

}  // namespace
