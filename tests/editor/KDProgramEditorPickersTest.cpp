// Block parameters chosen from a list, as a finger chooses them: a tap on a message, sprite, pose, sound,
// project, variable, choice, key or block slot opens a select box at the slot whose rows depend on the
// project and the user; the chosen row goes into the block (registering event handlers again, putting a
// variable reporter into the slot, making a stop block an end block or not), the record and the saved
// document.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/KDBlockArea.h"
#include "editor/KDNotePicker.h"
#include "editor/KDOpenProjectRequests.h"
#include "editor/KDParameterEntry.h"
#include "editor/KDProgramEditorFixture.h"
#include "editor/KDUndoHistory.h"
#include "engine/2d/Label.h"
#include "engine/events/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/KDInputType.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDListenerManager.h"
#include "model/KDModelContext.h"
#include "model/UndoRecord.h"
#include "store/KDProjectRef.h"
#include "support/TestPaths.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"

using editor_test::KDProgramEditorFixture;
using engine::Vec2;

namespace {

// A library block that names another block.
constexpr const char* kPickerLibrary = R"([
{"attributes":{"blockType":"defineAction","definitionId":"@callBlock"},"input":[{"type":"inLabel","value":"call"},{"default":"","label":"block","picker":"block","type":"inValue","value":"$_block"}]}
])";

// Cat (two poses, a sound, the variables Bones, a hidden ".secret" and a developer's "debug") and Dog.
// Cat's start program sends, switches, plays, opens, sets, stops and calls; two handlers receive "hello"
// and the space key.
const std::string kDocument = R"({"attributes":{"include":["pickers"]},
"background":{"attributes":{"id":"1"},"id":"10000001"},
"characters":[{"attributes":{"id":"10000001","name":"Cat"},
"images":[{"id":"10000001","name":"sitting","sizeX":"40","sizeY":"30"},{"id":"10000002","name":"jumping","sizeX":"40","sizeY":"30"}],
"sounds":[{"id":"10000001","name":"meow"}],
"programs":[
{"attributes":{"blockType":"defineVariable","definitionId":"$bones","group":"Variable","label":"Bones"}},
{"attributes":{"blockType":"defineVariable","definitionId":"$.secret","group":"Variable","label":".secret","hideLevel":"1"}},
{"attributes":{"blockType":"defineVariable","definitionId":"$debug","group":"Variable","label":"debug","hideLevel":"2"}},
{"attributes":{"type":"program","x":"20","y":"-20"},"program":[
{"call":"~onStart","callArgs":[]},
{"call":"@sendMessage","callArgs":["hello"]},
{"call":"@sendMessage2","callArgs":["10000002","hello"]},
{"call":"@clone2","callArgs":[""]},
{"call":"@setPose","callArgs":[""]},
{"call":"@playSound","callArgs":[""]},
{"call":"@openProject","callArgs":[""]},
{"call":"@setVariable","callArgs":["","0"]},
{"call":"@stopProcessor","callArgs":["all"]}]},
{"attributes":{"type":"program","x":"20","y":"-420"},"program":[{"call":"~onMessage","callArgs":["hello"]},{"call":"@callBlock","callArgs":[""]}]},
{"attributes":{"type":"program","x":"320","y":"-420"},"program":[{"call":"~onKeyPressed","callArgs":["@keycode:Space"]}]}],
"instances":[{"x":"10","y":"20","z":"3"}]},
{"attributes":{"id":"10000002","name":"Dog"},"images":[{"id":"10000001","sizeX":"40","sizeY":"30"}],"programs":[],
"instances":[{"x":"50","y":"20","z":"4"}]}]})";

// A stand-alone model context whose level is a plain field. Because userLevel() reads the field on
// every call, a test can change the user between two taps by assigning level, without installing
// the context again.
struct Account : KDModelContext {
    KDUserLevel userLevel() const override { return level; }
    KDUserLevel level = KDUserLevel::Teacher;
};

// Opens kDocument in a real editor and keeps Cat's character at hand. The tests share one path:
// statement() finds a block on the model, slot() picks a value part of it, tap() opens the select
// box, rows() reads it, choose() reports a row, and savedCall() reads back what was written to
// disk.
class KDProgramEditorPickersTest : public KDProgramEditorFixture {
protected:
    // The order matters: the context, the sprite frames and both library files are in place before
    // open(), since the document names "pickers" in its include attribute and its "@callBlock" is
    // defined only in that library.
    void SetUp() override {
        KDProgramEditorFixture::SetUp();
        KDModelContext::install(&account);
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        // A failed ASSERT here leaves SetUp early and the test body is skipped, but TearDown still
        // runs, possibly without an editor.
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
        testing_support::writeFile(folder + "/include/default.json",
                                   KDFileUtils::getStringFromFile(testing_support::sourceDir() +
                                                                  "/resources/include/default.json"));
        testing_support::writeFile(folder + "/include/pickers.json", kPickerLibrary);
        open(kDocument);
        ASSERT_TRUE(loaded);
        sprite = showCatInBlockArea();
        ASSERT_NE(sprite, nullptr);
    }

    // Takes things down in the reverse direction: the box and any pending entry end while the
    // editor still exists, one frame runs, and the context is removed before the base class
    // finishes. The account is a member of this fixture, so its pointer must not stay installed
    // after the fixture is gone.
    void TearDown() override {
        KDSelectBox::close();
        if (editor) editor->parameters().endParameterEntry();
        frame();
        KDModelContext::install(nullptr);
        KDProgramEditorFixture::TearDown();
    }

    // Follows the next links of each visible top block and returns the first match in program
    // order, or null. Inputs are not searched, so a block sitting in a slot is not found. The
    // tests rely on each call name they look up standing only once among Cat's scripts.
    KDBlock* statement(const std::string& call) const {
        for (KDBlock* top : sprite->programs) {
            // A top block with a hide level is passed over with everything below it, as with the
            // definitions of ".secret" (1) and "debug" (2).
            if (top->hideLevel > 0) continue;
            for (KDBlock* block = top; block; block = block->next) {
                if (block->getDefinitionId() == call) return block;
            }
        }
        return nullptr;
    }
    // The n-th value part (from 0, in the row's order) of the statement with the call name.
    KDBlock* slot(const std::string& call, int n = 0) const {
        return valuePart(statement(call), n);
    }

    // The open box's rows as "value=text".
    static std::vector<std::string> rows() {
        // The texts are copied, so the result stays usable after the box is closed. With no box
        // open the list is empty, which a caller can't tell from a box without rows.
        std::vector<std::string> out;
        if (!currentSelectBox) return out;
        for (KDSelectBoxItem* item : currentSelectBox->items) out.push_back(item->getValue() + "=" + item->getText());
        return out;
    }

    // Chooses the row with the value in the open box, as the box reports a tap on it.
    static void choose(const std::string& value) {
        // A fatal assertion returns only from this helper; the calling test goes on to its next
        // line.
        ASSERT_NE(currentSelectBox, nullptr);
        for (KDSelectBoxItem* item : currentSelectBox->items) {
            if (item->getValue() == value) {
                // Leaves the loop right after the callback, because choosing closes the box and
                // its items must not be walked any further. The value passed on is the caller's
                // string, not one owned by an item.
                currentSelectBox->onSelect(currentSelectBox->anchor, currentSelectBox->object, value);
                return;
            }
        }
        FAIL() << "no row " << value;
    }

    // Saves the project and parses the written file, so a check made on the result covers the
    // document and not just the blocks in memory. Only the first character, Cat, is searched, and
    // the first record with the call name is returned as a copy.
    nlohmann::json savedCall(const std::string& call) {
        editor->saveProject();
        const nlohmann::json saved = nlohmann::json::parse(fileText());
        for (const nlohmann::json& program : saved["characters"][0]["programs"]) {
            // Variable definitions have no "program" array; the empty default lets the loop pass
            // over them.
            for (const nlohmann::json& record : program.value("program", nlohmann::json::array())) {
                if (record.value("call", "") == call) return record;
            }
        }
        // Becomes a JSON null, which is why callers test is_object() before they index the result.
        return nullptr;
    }

    Account account;
    KDCharacter* sprite = nullptr;
};

bool has(const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

TEST_F(KDProgramEditorPickersTest, EachSlotOffersTheRowsOfItsKind) {
    KDProjectRef* other = KDProjectRef::create(20000005, "Maze");
    // Added before the first tap, as the projects case expects exactly this one row.
    editor->openRequests().addProjectRef(other);
    struct Case {
        const char* name;
        const char* call;
        int slot;
        KDUserLevel level;
        std::vector<std::string> rows;   // exactly these, in order (empty: see `contains`)
        std::vector<std::string> contains;
        std::vector<std::string> prefixes;   // some row begins with each
    };
    for (const Case& c : {
             // Slot 1 is the receiving sprite here, although the document lists the sprite's id
             // first in callArgs: the slot number follows the row on screen, not the saved order.
             Case{"a sending block offers the stage too", "@sendMessage2", 1, KDUserLevel::Teacher,
                  {"@character:1=Backdrop", "@character:10000001=Cat", "@character:10000002=Dog"}, {}, {}},
             Case{"another block offers only sprites", "@clone2", 0, KDUserLevel::Teacher,
                  {"@character:10000001=Cat", "@character:10000002=Dog"}, {}, {}},
             Case{"poses", "@setPose", 0, KDUserLevel::Teacher,
                  {"@pose:10000001=sitting", "@pose:10000002=jumping"}, {}, {}},
             Case{"sounds", "@playSound", 0, KDUserLevel::Teacher, {"@sound:10000001=meow"}, {}, {}},
             Case{"projects", "@openProject", 0, KDUserLevel::Teacher,
                  {"@project:20000005=" + projectRefLabel(20000005, "Maze")}, {}, {}},
             Case{"choices in key order", "@stopProcessor", 0, KDUserLevel::Teacher,
                  {"all=all", "other=other scripts", "this=this script"}, {}, {}},
             Case{"blocks by call name", "@callBlock", 0, KDUserLevel::Teacher, {}, {"~onStart=when started"},
                  {"@callBlock=", "@setPose="}},
             Case{"keys", "~onKeyPressed", 0, KDUserLevel::Teacher, {}, {"@keycode:Space=Space"}, {}},
             Case{"a teacher sees every message", "@sendMessage", 0, KDUserLevel::Teacher, {},
                  {"hello=hello", "@newmessage=New Message..."}, {}},
         }) {
        SCOPED_TRACE(c.name);
        account.level = c.level;
        KDBlock* part = slot(c.call, c.slot);
        ASSERT_NE(part, nullptr);
        tap(part);
        ASSERT_NE(currentSelectBox, nullptr);
        EXPECT_EQ(currentSelectBox->parent, editor->getContentLayer());
        // The box hangs on the content layer but is anchored to the tapped part's own node, which
        // ties it to the right slot.
        EXPECT_EQ(currentSelectBox->anchor, part->mainNode);
        // An empty list means that the case makes no exact comparison, not that the box should be
        // empty.
        if (!c.rows.empty()) {
            EXPECT_EQ(rows(), c.rows);
        }
        for (const std::string& row : c.contains) EXPECT_TRUE(has(rows(), row)) << row;
        for (const std::string& prefix : c.prefixes) {
            const std::vector<std::string> shown = rows();
            // rfind with position 0 can match only at the start, so this is a "begins with" test.
            // "@setPose=" accepts the row whatever label follows the equals sign.
            EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                    [&](const std::string& row) { return row.rfind(prefix, 0) == 0; }))
                << prefix;
        }
        // Closed in each round, so that the box checked in the next one was opened by its own tap.
        KDSelectBox::close();
    }
}

TEST_F(KDProgramEditorPickersTest, AStudentSeesNeitherHiddenMessagesNorHiddenVariables) {
    // Message names beginning with the hidden prefix or "@" are counted by the values that hold them.
    KDValue* hidden = KDValue::create();
    hidden->setInputType(KDInputType::MESSAGE);
    hidden->setString(".private");
    KDValue* internal = KDValue::create();
    internal->setInputType(KDInputType::MESSAGE);
    internal->setString("@internal");
    for (KDUserLevel level : {KDUserLevel::Student, KDUserLevel::Teacher, KDUserLevel::Developer}) {
        SCOPED_TRACE(static_cast<int>(level));
        account.level = level;
        const bool student = level == KDUserLevel::Student;
        tap(slot("@sendMessage"));
        std::vector<std::string> messages = rows();
        ASSERT_FALSE(messages.empty());
        // The row for a new message stays last at each level, after the names already in use.
        EXPECT_EQ(messages.back(), "@newmessage=New Message...");
        EXPECT_TRUE(has(messages, "hello=hello"));
        EXPECT_EQ(has(messages, ".private=.private"), !student);
        EXPECT_EQ(has(messages, "@internal=@internal"), !student);
        KDSelectBox::close();

        tap(slot("@setVariable"));
        std::vector<std::string> names;
        // Keeps the text after the first equals sign, since only the shown names matter here and
        // not the values behind them.
        for (const std::string& row : rows()) names.push_back(row.substr(row.find('=') + 1));
        std::vector<std::string> expected{"Bones"};
        // The expected list grows with the level: a student gets Bones, a teacher Bones and
        // .secret (hide level 1), a developer also debug (hide level 2). The order is that of the
        // definitions in the document.
        if (!student) expected.push_back(".secret");
        if (level == KDUserLevel::Developer) expected.push_back("debug");
        EXPECT_EQ(names, expected);
        KDSelectBox::close();
    }
}

TEST_F(KDProgramEditorPickersTest, AChosenRowGoesIntoTheBlockTheRecordAndTheDocument) {
    struct Case {
        const char* name;
        const char* call;
        int slot;
        std::string chosen;
        std::string stored;   // the value's key afterwards (and in the saved document)
    };
    for (const Case& c : {Case{"a sprite", "@sendMessage2", 1, "@character:1", "@character:1"},
                          Case{"a pose", "@setPose", 0, "@pose:10000002", "@pose:10000002"},
                          Case{"a sound", "@playSound", 0, "@sound:10000001", "@sound:10000001"},
                          Case{"a key", "~onKeyPressed", 0, "@keycode:a", "@keycode:a"},
                          Case{"a block", "@callBlock", 0, "@callBlock", "@callBlock"},
                          Case{"a choice", "@stopProcessor", 0, "this", "this"}}) {
        SCOPED_TRACE(c.name);
        KDBlock* part = slot(c.call, c.slot);
        ASSERT_NE(part, nullptr);
        // Taken as a JSON copy before the tap, to compare with after the undo. For the pose slot
        // the value goes from "" to "@pose:10000002", back to "" and forward again.
        const nlohmann::json before = part->value->getJson();
        tap(part);
        choose(c.chosen);
        EXPECT_EQ(currentSelectBox, nullptr);
        EXPECT_EQ(part->value->getJson(), c.stored);
        const UndoRecord* record = editor->blocks().undo().currentUndoRecord();
        ASSERT_NE(record, nullptr);
        // The record must hold the value after the change, because that is what a redo puts back.
        EXPECT_EQ(record->dstValue, part->value->getJson());
        const nlohmann::json saved = savedCall(c.call);
        ASSERT_TRUE(saved.is_object());
        const nlohmann::json& arguments = saved["callArgs"];
        // Searches all arguments instead of indexing with c.slot, as a slot's place in the row can
        // differ from its place in callArgs.
        EXPECT_NE(std::find(arguments.begin(), arguments.end(), c.stored), arguments.end()) << arguments.dump();
        // Undo gives the slot its earlier value back.
        editor->blocks().undo().replayUndoRecord(false);
        EXPECT_EQ(part->value->getJson(), before);
        // The redo checks the other direction and also leaves the chosen value in place at the end
        // of the case.
        editor->blocks().undo().replayUndoRecord(true);
        EXPECT_EQ(part->value->getJson(), c.stored);
    }
}

TEST_F(KDProgramEditorPickersTest, ARowOfTheWrongKindLeavesTheValue) {
    // These four slots are empty in the document, so an empty text afterwards shows that the value
    // was left alone.
    for (const char* call : {"@setPose", "@playSound", "@openProject", "@clone2"}) {
        SCOPED_TRACE(call);
        KDBlock* part = slot(call);
        ASSERT_NE(part, nullptr);
        tap(part);
        // Calls the handler directly, because no such row is in these boxes and choose() would
        // fail. The box still closes and an undo record still exists, whose target is the
        // unchanged value.
        editor->parameters().onParameterChosen(part, "@keycode:A");
        EXPECT_EQ(part->value->getText(), "");
        EXPECT_EQ(currentSelectBox, nullptr);
        ASSERT_NE(editor->blocks().undo().currentUndoRecord(), nullptr);
        EXPECT_EQ(editor->blocks().undo().currentUndoRecord()->dstValue, part->value->getJson());
    }
}

TEST_F(KDProgramEditorPickersTest, ChoosingAnotherMessageOrKeyRegistersTheHandlerAgain) {
    KDListenerManager* bus = KDListenerManager::getInstance();
    KDBlock* receiver = statement("~onMessage");
    KDBlock* keys = statement("~onKeyPressed");
    ASSERT_NE(receiver, nullptr);
    ASSERT_NE(keys, nullptr);
    // The starting state, without which the later count of 0 would prove nothing.
    EXPECT_EQ(bus->findListeners(sprite, "hello").count(receiver), 1u);

    tap(slot("~onMessage"));
    // This row stores nothing by itself: it opens an input box filled with the current message,
    // and the value changes when the dialog is confirmed.
    choose("@newmessage");
    ASSERT_NE(editor->inputBox, nullptr);
    EXPECT_EQ(editor->inputBox->textLabel->getString(), "hello");
    EXPECT_EQ(editor->inputBox->maxLength, 50);
    editor->inputBox->setText("goodbye");
    editor->primaryCallback(0);
    EXPECT_EQ(editor->primaryDialog, nullptr);
    EXPECT_EQ(slot("~onMessage")->value->getText(), "goodbye");
    // Both names are checked, since a handler left under "hello" would still run for the old
    // message as well as the new one.
    EXPECT_EQ(bus->findListeners(sprite, "hello").count(receiver), 0u);
    EXPECT_EQ(bus->findListeners(sprite, "goodbye").count(receiver), 1u);
    EXPECT_EQ(editor->blocks().undo().currentUndoRecord()->dstValue, slot("~onMessage")->value->getJson());
    EXPECT_EQ(savedCall("~onMessage")["callArgs"][0], "goodbye");

    tap(slot("~onMessage"));
    choose("hello");
    EXPECT_EQ(bus->findListeners(sprite, "goodbye").count(receiver), 0u);
    EXPECT_EQ(bus->findListeners(sprite, "hello").count(receiver), 1u);

    tap(slot("~onKeyPressed"));
    choose("@keycode:a");
    // A key handler is listed under its call name, a colon and the key's value, so changing Space
    // to a moves it from "~onKeyPressed:@keycode:Space" to "~onKeyPressed:@keycode:a".
    EXPECT_EQ(bus->findListeners(sprite, "~onKeyPressed:@keycode:Space").count(keys), 0u);
    EXPECT_EQ(bus->findListeners(sprite, "~onKeyPressed:@keycode:a").count(keys), 1u);
}

TEST_F(KDProgramEditorPickersTest, AChosenVariableTakesTheSlotsPlace) {
    KDBlock* setter = statement("@setVariable");
    tap(slot("@setVariable"));
    std::string bones;
    // Finds the row by its shown name and copies its value, which must outlive the box that
    // choose() closes.
    for (KDSelectBoxItem* item : currentSelectBox->items) {
        if (item->getText() == "Bones") bones = item->getValue();
    }
    ASSERT_FALSE(bones.empty());
    choose(bones);
    EXPECT_EQ(currentSelectBox, nullptr);
    // Walks the setter's inputs past the labels to the first real part, where the variable
    // reporter must now stand in place of the empty value.
    KDBlock* first = setter->inputs;
    while (first && first->type == KDBlockType::LABEL) first = first->next;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->type, KDBlockType::VARIABLE);
    EXPECT_EQ(first->variable->getDisplayName(), "Bones");
    EXPECT_NE(first->programId, 0u);
    // The reporter fills a fixed slot of the setter, so it must not be removable on its own.
    EXPECT_FALSE(first->deletable);
    EXPECT_TRUE(first->viewBuilt);
    const nlohmann::json saved = savedCall("@setVariable");
    ASSERT_TRUE(saved.is_object());
    // The document stores the definition id "$bones", not the display name "Bones".
    EXPECT_EQ(saved["callArgs"][0], "$bones") << saved.dump();
}

TEST_F(KDProgramEditorPickersTest, TheOtherScriptsChoiceLetsBlocksFollowAStop) {
    KDBlock* stop = statement("@stopProcessor");
    // The block starts as "all", so each choice switches the subtype: 4 for "other", 5 for "this",
    // 4 again, then 5 for "all". Subtype 5 makes the block a cap that ends its script; with 4
    // other blocks may follow.
    for (const auto& [choice, subType] : {std::pair<const char*, int>{"other", 4}, {"this", 5}, {"other", 4},
                                          {"all", 5}}) {
        SCOPED_TRACE(choice);
        tap(slot("@stopProcessor"));
        choose(choice);
        EXPECT_EQ(stop->subType, subType);
        EXPECT_EQ(stop->isCap(), subType == 5);
        // The view must be built again after each switch, not only after the first.
        EXPECT_TRUE(stop->viewBuilt);
    }
}

}  // namespace
