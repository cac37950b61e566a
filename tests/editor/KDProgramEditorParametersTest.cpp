// Block parameters as a finger enters them: a tap on a number or text slot opens the keyboard on the
// slot, whose typing goes into the value, the record and the saved document; a tap on a colour, angle
// or note slot opens its dialog, whose fields clamp what is typed and whose OK writes the value into the
// block, redraws it and hands it to the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/KDBlockArea.h"
#include "editor/KDNotePicker.h"
#include "editor/KDParameterEntry.h"
#include "editor/KDProgramEditorFixture.h"
#include "editor/KDUndoHistory.h"
#include "engine/2d/Label.h"
#include "engine/2d/Node.h"
#include "engine/events/Touch.h"
#include "engine/extension/ControlColourPicker.h"
#include "engine/extension/ControlPotentiometer.h"
#include "engine/platform/FileUtils.h"
#include "engine/textures/SpriteFrameCache.h"
#include "foundation/KDInputType.h"
#include "foundation/KDTextUtils.h"
#include "foundation/KDValue.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/UndoRecord.h"
#include "support/TestPaths.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"
#include "ui/KDKeyboard.h"
#include "ui/KDScrollingLayer.h"

using editor_test::KDProgramEditorFixture;
using engine::Vec2;

namespace {

// Cat's one program: start; go to x 0 y 0; say "Hello!" for 2 seconds; face 90; pen colour red; play
// note 60 for 1 beat; send "message1".
const std::string kPrograms = R"([{"attributes":{"type":"program","x":"20","y":"-20"},"program":[
{"call":"~onStart","callArgs":[]},
{"call":"@moveTo","callArgs":["0","0"]},
{"call":"@say","callArgs":["Hello!","2"]},
{"call":"setAngle","callArgs":["90"]},
{"call":"@setPenColor","callArgs":["@color:ff0000"]},
{"call":"@playNoteAndWait","callArgs":["60","1"]},
{"call":"@sendMessage","callArgs":["message1"]}]}])";

class KDProgramEditorParametersTest : public KDProgramEditorFixture {
protected:
    void SetUp() override {
        KDProgramEditorFixture::SetUp();
        // The shipped library (the input types of its slots), the interface art and the note names.
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("spritesheet/spritesheet-kuvo.plist"));
        testing_support::writeFile(folder + "/include/default.json",
                                   KDFileUtils::getStringFromFile(testing_support::sourceDir() +
                                                                  "/resources/include/default.json"));
        KDNotePicker::forgetNoteNames();
        open(document(kPrograms));
        ASSERT_TRUE(loaded);
        sprite = showCatInBlockArea();
        ASSERT_NE(sprite, nullptr);
        for (KDBlock* top : sprite->programs) {
            if (top->hideLevel == 0 && top->getDefinitionId() == "~onStart") program = top;
        }
        ASSERT_NE(program, nullptr);
    }

    void TearDown() override {
        closeKeyboard();
        if (editor) editor->parameters().endParameterEntry();
        frame();
        KDNotePicker::forgetNoteNames();
        KDProgramEditorFixture::TearDown();
    }

    KDBlock* statement(const std::string& call) const {
        for (KDBlock* block = program; block; block = block->next) {
            if (block->getDefinitionId() == call) return block;
        }
        return nullptr;
    }
    // The n-th value part (from 0) of the statement with the call name.
    KDBlock* slot(const std::string& call, int n = 0) const {
        return valuePart(statement(call), n);
    }

    // A closed keyboard takes itself off the screen at the next frame.
    static void closeKeyboard() {
        KDKeyboard::hide(0);
        frame();
    }

    // Types into the dialog field as a child does: a tap opens the keyboard, the keys type, OK closes it.
    static void enter(KDInputBox* field, const std::string& text) {
        ASSERT_NE(field, nullptr);
        field->setText("");
        field->openKeyboard();
        KDKeyboard* keyboard = getCurrentKeyboard();
        ASSERT_NE(keyboard, nullptr);
        for (char c : text) keyboard->typeText(std::string(1, c), 1);
        closeKeyboard();
    }

    static std::string textOf(const KDInputBox* field) { return field ? field->textLabel->getString() : "?"; }
    static std::string shownText(const KDBlock* block) {
        auto* label = dynamic_cast<engine::Label*>(block->getTextField());
        return label ? label->getString() : "?";
    }

    // The saved document's arguments of the statement with the call name.
    nlohmann::json savedArguments(const std::string& call) {
        editor->saveProject();
        const nlohmann::json saved = nlohmann::json::parse(fileText());
        for (const nlohmann::json& record : saved["characters"][0]["programs"][0]["program"]) {
            if (record["call"] == call) return record["callArgs"];
        }
        return nullptr;
    }

    nlohmann::json recordedValue() const {
        const UndoRecord* record = editor->blocks().undo().currentUndoRecord();
        return record ? record->dstValue : nlohmann::json();
    }

    KDCharacter* sprite = nullptr;
    KDBlock* program = nullptr;
};

TEST_F(KDProgramEditorParametersTest, TypedTextGoesIntoTheSlotTheRecordAndTheDocument) {
    struct Case {
        const char* name;
        const char* call;
        int slot;
        KDKeyboard::Type layout;
        std::string typed;      // after the slot's text is removed; empty: the slot emptied
        bool marksTheSprite;    // a text that is not a whole number marks the sprite as updated
    };
    const std::string longText(300, 'a');
    for (const Case& c : {Case{"digits in a number slot", "@moveTo", 0, KDKeyboard::NUMBER, "125", false},
                          Case{"a negative number", "@moveTo", 1, KDKeyboard::NUMBER, "-40", false},
                          Case{"a decimal number", "@say", 1, KDKeyboard::NUMBER, "2.5", true},
                          Case{"kana in a text slot", "@say", 0, KDKeyboard::TEXT, "ねこだよ", true},
                          Case{"an emptied text slot", "@say", 0, KDKeyboard::TEXT, "", false},
                          Case{"a very long text, kept whole", "@say", 0, KDKeyboard::TEXT, longText, true}}) {
        SCOPED_TRACE(c.name);
        KDBlock* part = slot(c.call, c.slot);
        ASSERT_NE(part, nullptr);
        tap(part);
        KDKeyboard* keyboard = getCurrentKeyboard();
        ASSERT_NE(keyboard, nullptr);
        EXPECT_EQ(keyboard->getDelegate(), &editor->parameters());
        EXPECT_EQ(keyboard->getType(), c.layout);
        while (keyboard->getCaretIndex() > 0) keyboard->deleteBackward();
        EXPECT_EQ(part->value->getText(), "");
        sprite->updatedAt = 0;
        if (!c.typed.empty()) keyboard->typeText(c.typed, static_cast<int>(utf8Length(c.typed)));
        closeKeyboard();
        EXPECT_EQ(editor->parameters().keyboardBlock(), nullptr);
        EXPECT_EQ(sprite->updatedAt != 0, c.marksTheSprite);

        EXPECT_EQ(part->value->getText(), c.typed);
        EXPECT_EQ(part->value->getInputType(), c.layout == KDKeyboard::NUMBER ? KDInputType::NUMBER : KDInputType::TEXT);
        EXPECT_EQ(shownText(part), c.typed);
        EXPECT_EQ(recordedValue(), part->value->getJson());
        EXPECT_EQ(savedArguments(c.call)[c.slot], c.typed);
    }
    // Undo gives the slot its previous text back.
    editor->blocks().undo().replayUndoRecord(false);
    EXPECT_EQ(slot("@say")->value->getText(), "");
}

TEST_F(KDProgramEditorParametersTest, TheColourFieldsClampWhatIsTypedAndOkWritesTheColour) {
    KDBlock* part = slot("@setPenColor");
    ASSERT_NE(part, nullptr);
    tap(part);
    ASSERT_NE(editor->parameters().colourPicker(), nullptr);
    EXPECT_EQ(editor->parameters().parameterBlock(), part);
    EXPECT_EQ(textOf(editor->parameters().colourField(0)), "255");
    EXPECT_EQ(textOf(editor->parameters().colourField(1)), "0");
    EXPECT_EQ(textOf(editor->parameters().colourField(2)), "0");

    struct Case {
        int field;
        const char* typed;
        const char* shown;
        engine::Color3B colour;   // the wheel's and the swatch's colour afterwards
    };
    for (const Case& c : {Case{1, "128", "128", {255, 128, 0}}, Case{2, "300", "255", {255, 128, 255}},
                          Case{0, "-5", "0", {0, 128, 255}}, Case{0, "", "0", {0, 128, 255}},
                          Case{1, "abc", "0", {0, 0, 255}}, Case{2, "7x", "7", {0, 0, 7}},
                          Case{0, "1000", "255", {255, 0, 7}}}) {
        SCOPED_TRACE(c.typed);
        const std::string others[2] = {textOf(editor->parameters().colourField((c.field + 1) % 3)),
                                       textOf(editor->parameters().colourField((c.field + 2) % 3))};
        enter(editor->parameters().colourField(c.field), c.typed);
        // Four digits are too many: a dialog says so (the field is clamped all the same), and its closing
        // brings the keyboard back.
        for (KDDialogBox* open : std::vector<KDDialogBox*>(openDialogs)) {
            if (open != editor->primaryDialog) open->close(0);
        }
        closeKeyboard();
        EXPECT_EQ(textOf(editor->parameters().colourField(c.field)), c.shown);
        EXPECT_EQ(textOf(editor->parameters().colourField((c.field + 1) % 3)), others[0]);
        EXPECT_EQ(textOf(editor->parameters().colourField((c.field + 2) % 3)), others[1]);
        EXPECT_EQ(editor->parameters().colourPicker()->getColor(), c.colour);
        EXPECT_EQ(editor->parameters().colourSwatch()->getColor(), c.colour);
    }

    // The wheel moved by hand: the three fields follow it.
    editor->parameters().colourPicker()->setColor(engine::Color3B(10, 200, 30));
    editor->parameters().colourPicker()->sendActionsForControlEvents(engine::extension::Control::EventType::VALUE_CHANGED);
    EXPECT_EQ(textOf(editor->parameters().colourField(0)), "10");
    EXPECT_EQ(textOf(editor->parameters().colourField(1)), "200");
    EXPECT_EQ(textOf(editor->parameters().colourField(2)), "30");

    // A second dialog is refused while this one is open.
    EXPECT_FALSE(editor->parameters().showAnglePicker(slot("setAngle")));

    // The OK button's own copy of the dialog's answer, as a tap runs it.
    KDDialogHelper::ButtonCallback ok = editor->primaryCallback;
    ok(0);
    EXPECT_EQ(editor->primaryDialog, nullptr);
    EXPECT_EQ(editor->parameters().parameterBlock(), nullptr);
    EXPECT_EQ(part->value->getText(), "@color:0ac81e");
    EXPECT_EQ(recordedValue(), "@color:0ac81e");
    EXPECT_EQ(savedArguments("@setPenColor")[0], "@color:0ac81e");
    ASSERT_NE(part->mainNode, nullptr);
    EXPECT_NE(part->mainNode->getParent(), nullptr);
}

TEST_F(KDProgramEditorParametersTest, TheAngleFieldTurnsTheDialAndOkStoresTheTextAsTyped) {
    KDBlock* part = slot("setAngle");
    ASSERT_NE(part, nullptr);
    tap(part);
    ASSERT_NE(editor->parameters().angleDial(), nullptr);
    EXPECT_TRUE(editor->parameters().angleDial()->isCounterClockwise());
    EXPECT_FLOAT_EQ(editor->parameters().angleDial()->getValue(), 90);
    EXPECT_EQ(textOf(editor->parameters().angleField()), "90");

    struct Case {
        const char* typed;
        float dial;
    };
    for (const Case& c : {Case{"45.5", 45.5f}, Case{"400", 360}, Case{"-20", 0}, Case{"", 0}, Case{"abc", 0},
                          Case{"180", 180}}) {
        SCOPED_TRACE(c.typed);
        enter(editor->parameters().angleField(), c.typed);
        EXPECT_FLOAT_EQ(editor->parameters().angleDial()->getValue(), c.dial);
    }
    // The dial turned by hand writes its whole degrees into the field; the same whole degrees leave it.
    editor->parameters().angleDial()->setValue(270.75f);
    EXPECT_EQ(textOf(editor->parameters().angleField()), "270");
    enter(editor->parameters().angleField(), "270.5");
    EXPECT_EQ(textOf(editor->parameters().angleField()), "270.5");

    KDDialogHelper::ButtonCallback ok = editor->primaryCallback;
    ok(0);
    EXPECT_EQ(editor->primaryDialog, nullptr);
    EXPECT_EQ(part->value->getText(), "270.5");
    EXPECT_EQ(shownText(part), "270.5");
    EXPECT_EQ(recordedValue(), "270.5");
    EXPECT_EQ(savedArguments("setAngle")[0], "270.5");
}

TEST_F(KDProgramEditorParametersTest, TheNoteFieldIsClampedByThePickerAndOkShowsTheNotesName) {
    KDBlock* part = slot("@playNoteAndWait");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(shownText(part), "C (60)");
    tap(part);
    ASSERT_NE(editor->parameters().notePicker(), nullptr);
    frame();   // the picker shows the block's note once the dialog stands
    EXPECT_EQ(editor->parameters().notePicker()->getNote(), 60);
    EXPECT_EQ(textOf(editor->parameters().noteField()), "60");

    struct Case {
        const char* typed;
        const char* shown;
    };
    for (const Case& c : {Case{"7", "12"}, Case{"200", "120"}, Case{"", "12"}, Case{"abc", "12"},
                          Case{"99999999999", "120"}, Case{"64", "64"}}) {
        SCOPED_TRACE(c.typed);
        enter(editor->parameters().noteField(), c.typed);
        EXPECT_EQ(textOf(editor->parameters().noteField()), c.shown);
        EXPECT_EQ(std::to_string(editor->parameters().notePicker()->getNote()), c.shown);
    }
    // A key chosen on the picker goes into the field.
    engine::Node* key = editor->parameters().notePicker()->keyWithOffset(3);
    ASSERT_NE(key, nullptr);
    int played = 0;
    editor->parameters().notePicker()->playNote = [&played](int) { ++played; };
    editor->parameters().notePicker()->selectKey(key);
    EXPECT_EQ(textOf(editor->parameters().noteField()), "63");
    EXPECT_EQ(played, 1);

    KDButton* ok = nullptr;
    for (engine::Node* child : editor->primaryDialog->content->getChildren()) {
        if (auto* button = dynamic_cast<KDButton*>(child)) ok = button;
    }
    ASSERT_NE(ok, nullptr);
    ok->notifyTapped();
    EXPECT_EQ(editor->primaryDialog, nullptr);
    EXPECT_EQ(editor->parameters().notePicker(), nullptr);
    EXPECT_EQ(part->value->getText(), "63");
    EXPECT_EQ(shownText(part), "D# (63)");
    EXPECT_EQ(recordedValue(), "63");
    EXPECT_EQ(savedArguments("@playNoteAndWait")[0], "63");
}

TEST_F(KDProgramEditorParametersTest, ClosingADialogWithoutOkChangesNothing) {
    KDBlock* part = slot("@playNoteAndWait");
    tap(part);
    ASSERT_NE(editor->primaryDialog, nullptr);
    enter(editor->parameters().noteField(), "72");
    editor->primaryDialog->close(0);
    frame();
    EXPECT_EQ(editor->parameters().notePicker(), nullptr);
    EXPECT_EQ(editor->parameters().parameterBlock(), nullptr);
    EXPECT_EQ(part->value->getText(), "60");
    EXPECT_TRUE(recordedValue().is_null());
}

}  // namespace

TEST_F(KDProgramEditorParametersTest, ThePartAPlusAddsTakesATextOfSeveralLines) {
    KDBlock* send = statement("@sendMessage");
    ASSERT_NE(send, nullptr);
    KDBlock* plus = send->inputs;
    while (plus && plus->type != KDBlockType::ADD_VALUE) plus = plus->next;
    ASSERT_NE(plus, nullptr);
    const engine::Vec2 onPlus = editor->blocks().layer()->container->convertToWorldSpace(plus->position + engine::Vec2(2, -4));
    engine::Touch touch;
    touch.setTouchInfo(1, onPlus.x, onPlus.y);
    editor->blocks().onScrollingLayerTouchBegan(editor->blocks().layer(), &touch);
    editor->blocks().onScrollingLayerTouchEnded(editor->blocks().layer(), &touch);
    KDBlock* added = send->inputs->getLast();
    ASSERT_NE(added->value, nullptr);
    ASSERT_EQ(added->value->getInputType(), KDInputType::TEXTAREA);

    tap(added);
    KDKeyboard* keyboard = getCurrentKeyboard();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->getType(), KDKeyboard::MULTI_LINE);
    keyboard->typeText("hi", 2);
    keyboard->typeNewline();
    keyboard->typeText("you", 3);
    closeKeyboard();
    EXPECT_EQ(added->value->getText(), "hi\nyou");
    EXPECT_NE(editor->writeProjectJson().find(R"("message1","hi\nyou")"), std::string::npos)
        << editor->writeProjectJson();
}
