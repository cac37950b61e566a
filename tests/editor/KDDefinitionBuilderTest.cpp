// What a sprite gets from a confirmed definition: the argument names of the block's value parts, the
// parts of the parameter buttons, the DEFINE program built the first time and renewed above the same
// body afterwards, variables refused for a name the sprite already has, and a block with two arguments
// that a program calls, saved, read back and run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/KDDefinitionBuilder.h"
#include "editor/KDProgramEditorFixture.h"
#include "foundation/KDInputType.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"

using editor_test::KDProgramEditorFixture;

namespace {

// Turns the header's `inputs` chain into strings so that a test can compare the whole header in
// one step. The "label:" prefix keeps a label apart from an argument with the same text. A part
// that is neither a label nor a named variable becomes "?", so it fails the comparison instead of
// dropping out of it. A null header gives an empty list, just as a header without parts does.
std::vector<std::string> headerNames(const KDBlock* header) {
    std::vector<std::string> names;
    for (const KDBlock* part = header ? header->inputs : nullptr; part; part = part->next) {
        if (part->type == KDBlockType::LABEL) names.push_back("label:" + part->text);
        else if (part->type == KDBlockType::VARIABLE && part->variable) names.push_back(part->variable->getName());
        else names.push_back("?");
    }
    return names;
}

// A block "jump" with two number parts, as the dialog leaves it before OK.
KDBlock* jumpBlock(int64_t millis) {
    // The number becomes the id: 1000 gives "def1000". Each test passes its own number and can
    // then look the block up by a literal id.
    KDBlock* block = KDDefinitionBuilder::createDefinition(KDBlockType::ACTION, millis);
    KDBlock* label = KDDefinitionBuilder::createPart(KDDefinitionBuilder::LabelPart);
    label->setLabel("jump");
    block->appendInput(label);
    // Both slots keep the caption "Number", so a commit has to name the arguments "Number" and
    // "Number(2)". The tests below rely on this repetition.
    block->appendInput(KDDefinitionBuilder::createPart(KDDefinitionBuilder::NumberPart));
    block->appendInput(KDDefinitionBuilder::createPart(KDDefinitionBuilder::NumberPart));
    return block;
}

class KDDefinitionBuilderTest : public KDProgramEditorFixture {
protected:
    void SetUp() override {
        KDProgramEditorFixture::SetUp();
        // An ASSERT that fails in SetUp keeps the test body from running, so the tests can use
        // `sprite` without checking it again.
        open(document("[]"));
        ASSERT_TRUE(loaded);
        sprite = editor->findCharacter(10000001);
        ASSERT_NE(sprite, nullptr);
    }
    // Points into the opened project. After reopen() it has to be looked up again, as the last
    // test does.
    KDCharacter* sprite = nullptr;
};

TEST(KDDefinitionBuilderNames, RepeatedCaptionsAreNumberedAndEmptyOnesCounted) {
    struct Case {
        std::vector<std::string> captions;
        std::vector<std::string> names;
    };
    // The count goes by the caption as typed, with a count of its own for empty captions. In {"a",
    // "", "a", ""} the second "a" becomes "a(2)", while the empty ones become "(1)" and "(2)": an
    // empty caption has a number from the first on, a typed one from the second. "x(2)" counts as
    // a different caption from "x", so the first "x" after it stays "x".
    for (const Case& c : {Case{{"x", "x", "y"}, {"x", "x(2)", "y"}},
                          Case{{"", ""}, {"(1)", "(2)"}},
                          Case{{"Number", "Number", "Number"}, {"Number", "Number(2)", "Number(3)"}},
                          Case{{"a", "", "a", ""}, {"a", "(1)", "a(2)", "(2)"}},
                          Case{{"x(2)", "x", "x"}, {"x(2)", "x", "x(2)"}},
                          Case{{}, {}}}) {
        EXPECT_EQ(KDDefinitionBuilder::argumentNames(c.captions), c.names);
    }
}

TEST_F(KDDefinitionBuilderTest, TheParameterButtonsMakeTheirParts) {
    struct Case {
        int32_t tag;
        KDBlockType type;
        KDInputType inputType;
        std::string text;
        std::string placeholder;
    };
    for (const Case& c : {Case{1110, KDBlockType::LABEL, KDInputType::NUMBER, "Label", ""},
                          Case{1111, KDBlockType::VALUE, KDInputType::TEXT, "Text", ""},
                          Case{1112, KDBlockType::VALUE, KDInputType::NUMBER, "Number", ""},
                          Case{1113, KDBlockType::VALUE, KDInputType::CHARACTER, "Sprite", ""},
                          Case{1114, KDBlockType::VALUE, KDInputType::VARIABLE, "Variable", ""},
                          Case{1115, KDBlockType::VALUE, KDInputType::ANGLE, "0", ""},
                          Case{1116, KDBlockType::VALUE, KDInputType::SELECT, "", ""},
                          Case{1117, KDBlockType::VALUE, KDInputType::POSE, "", ""},
                          Case{1118, KDBlockType::VALUE, KDInputType::NOTE, "60", "Note"},
                          Case{1119, KDBlockType::VALUE, KDInputType::SELECT, "01-piano", "Instrument"},
                          Case{1120, KDBlockType::VALUE, KDInputType::SELECT, "", "Drum"}}) {
        SCOPED_TRACE(c.tag);
        KDBlock* part = KDDefinitionBuilder::createPart(c.tag);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->type, c.type);
        // A part stays in group 0, unlike a new definition, which starts in group 9.
        EXPECT_EQ(part->group, 0);
        // A label has no value to look at, so its row ends here; the input type in that row is
        // just a filler.
        if (c.type == KDBlockType::LABEL) {
            EXPECT_EQ(part->text, c.text);
            continue;
        }
        ASSERT_NE(part->value, nullptr);
        EXPECT_EQ(part->value->getInputType(), c.inputType);
        EXPECT_EQ(part->value->getPlaceholder(), c.placeholder);
        // For these menus the table holds the stored key, while getText() returns the caption
        // shown to the user, so the two can't be compared here.
        if (c.inputType == KDInputType::SELECT && c.tag != 1116) continue;   // checked below
        EXPECT_EQ(part->value->getText(), c.text);
    }
    KDBlock* instrument = KDDefinitionBuilder::createPart(1119);
    const nlohmann::json& choices = instrument->value->getChoices();
    ASSERT_EQ(choices.size(), 14u);
    // A json object keeps its keys sorted as strings. The leading zero in "01-piano" is what puts
    // the instruments in number order; without it "10" would come before "2".
    EXPECT_EQ(choices.begin().key(), "01-piano");
    // The value keeps the key and shows the caption that `choices` gives for it: "01-piano" is
    // stored, " 1. Piano" is read.
    EXPECT_EQ(instrument->value->getJson(), "01-piano");
    EXPECT_EQ(instrument->value->getText(), " 1. Piano");
    EXPECT_EQ(choices["14-marimba"], "14. Marimba");
    // The tags just outside both ends of the range 1110 to 1120 make no part and give null.
    EXPECT_EQ(KDDefinitionBuilder::createPart(1121), nullptr);
    EXPECT_EQ(KDDefinitionBuilder::createPart(1109), nullptr);
    // A student's menu holds the first five; the others follow, "+Instrument" before "+Note".
    std::vector<int32_t> tags;
    // Packs the tag and the student flag into one number so that order and flag are compared
    // together: 1110 for students gives 11101, and 1115, which is not for students, gives 11150.
    for (const auto& button : KDDefinitionBuilder::parameterButtons()) tags.push_back(button.tag * 10 + button.forStudents);
    EXPECT_EQ(tags, (std::vector<int32_t>{11101, 11111, 11121, 11131, 11141, 11150, 11160, 11170, 11190, 11180, 11200}));
}

TEST_F(KDDefinitionBuilderTest, ANewDefinitionIsOfGroupNewAndAVariableIsKeyedByItsName) {
    KDBlock* action = KDDefinitionBuilder::createDefinition(KDBlockType::ACTION, 1700000000123);
    EXPECT_EQ(action->getDefinitionId(), "def1700000000123");
    EXPECT_EQ(action->group, 9);
    EXPECT_EQ(action->hideLevel, 0);
    EXPECT_EQ(action->inputs, nullptr);
    // The sign of the number goes into the id as it is, so a negative time still gives an id.
    KDBlock* negative = KDDefinitionBuilder::createDefinition(KDBlockType::FUNCTION, -5);
    EXPECT_EQ(negative->getDefinitionId(), "def-5");

    KDBlock* variable = KDDefinitionBuilder::createDefinition(KDBlockType::VARIABLE, 42);
    ASSERT_NE(variable->variable, nullptr);
    // A variable's id is "$" followed by its internal name. That name comes from the number and
    // serves as the key; the display name "Variable" is separate and is the one the user changes.
    EXPECT_EQ(variable->getDefinitionId(), "$def42");
    EXPECT_EQ(variable->variable->getName(), "def42");
    EXPECT_EQ(variable->variable->getKind(), KDVariable::INSTANCE);
    EXPECT_EQ(variable->variable->getDisplayName(), "Variable");
    EXPECT_TRUE(variable->variable->isPersistent());
    // Definitions exist for the kinds ACTION, FUNCTION and VARIABLE used above; a LOOP gives null,
    // so a caller has to check the result.
    EXPECT_EQ(KDDefinitionBuilder::createDefinition(KDBlockType::LOOP, 1), nullptr);

    // Strips the prefix that getDefinitionId() puts before a variable's name. "$_" has to be
    // recognised before "$", or "$_count" would leave "_count". An id without a prefix comes back
    // unchanged.
    for (auto [id, name] : {std::pair<const char*, const char*>{"$_count", "count"}, {"$score", "score"}, {"plain", "plain"}}) {
        EXPECT_EQ(KDDefinitionBuilder::instanceVariableName(id), name);
    }
}

TEST_F(KDDefinitionBuilderTest, TheFirstCommitMakesADefinitionAndADefineProgramNamingTheArguments) {
    KDBlock* block = jumpBlock(1000);
    const size_t definitionsBefore = sprite->definitions.size();
    const auto result = KDDefinitionBuilder::commit(sprite, block, engine::Vec2(300, -200));
    EXPECT_FALSE(result.refused);
    EXPECT_TRUE(result.added);
    EXPECT_FALSE(result.replaced);
    EXPECT_EQ(sprite->definitions.size(), definitionsBefore + 1);
    EXPECT_EQ(sprite->findDefinition("def1000"), block);
    EXPECT_GE(block->id, 0);

    ASSERT_NE(result.header, nullptr);
    EXPECT_EQ(result.header->type, KDBlockType::DEFINE);
    EXPECT_EQ(result.header->group, 9);
    EXPECT_EQ(sprite->findFunctionBody("def1000"), result.header);
    // The header must be found both by the block's id and among the sprite's programs, because it
    // is a program of its own that stands in the block area.
    EXPECT_EQ(sprite->programs.count(result.header), 1u);
    EXPECT_EQ(result.header->position, engine::Vec2(300, -200));
    EXPECT_EQ(headerNames(result.header), (std::vector<std::string>{"label:jump", "Number", "Number(2)"}));
    for (KDBlock* part = result.header->inputs; part; part = part->next) {
        // Arguments are local variables. That is why their stored keys below begin with "$_",
        // while getName() gives the bare name.
        if (part->type == KDBlockType::VARIABLE) EXPECT_EQ(part->variable->getKind(), KDVariable::LOCAL);
    }
    // The definition's slots carry the argument keys the document stores.
    std::vector<std::string> keys;
    // This walks the slots of the definition, not those of the header: the commit writes the key
    // and the label of the argument back into them, so "Number(2)" is stored as "$_Number(2)" with
    // the label "Number(2)".
    for (KDBlock* part = block->inputs; part; part = part->next) {
        if (part->type == KDBlockType::VALUE) keys.push_back(part->inputType + "|" + part->inputLabel);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"$_Number|Number", "$_Number(2)|Number(2)"}));
}

TEST_F(KDDefinitionBuilderTest, AReporterBlockKeepsItsPartsAsChildrenAndItsHeaderInInputs) {
    KDBlock* block = KDDefinitionBuilder::createDefinition(KDBlockType::FUNCTION, 2000);
    KDBlock* first = KDDefinitionBuilder::createPart(KDDefinitionBuilder::TextPart);
    // The default caption "Text" is cleared so that the argument has no name and has to be
    // counted.
    first->value->setString("");
    block->appendChild(first);
    KDBlock* second = KDDefinitionBuilder::createPart(KDDefinitionBuilder::NotePart);
    block->appendChild(second);
    KDBlock* third = KDDefinitionBuilder::createPart(KDDefinitionBuilder::TextPart);
    third->value->setString("");
    block->appendChild(third);
    const auto result = KDDefinitionBuilder::commit(sprite, block, engine::Vec2());
    // The note part is named by its placeholder "Note", not by its value "60". The third part
    // becomes "(2)" and not "(3)", since the number counts the empty captions and not the
    // position.
    EXPECT_EQ(headerNames(result.header), (std::vector<std::string>{"(1)", "Note", "(2)"}));
    EXPECT_EQ(block->inputs, nullptr);
}

TEST_F(KDDefinitionBuilderTest, ACommitOfAnEditedBlockRenewsTheHeaderAboveTheSameBody) {
    KDBlock* block = jumpBlock(3000);
    const auto first = KDDefinitionBuilder::commit(sprite, block, engine::Vec2(100, -100));
    ASSERT_NE(first.header, nullptr);
    KDBlock* body = sprite->readCall(nlohmann::json::parse(R"({"call":"@record","callArgs":["hop"]})"), false);
    first.header->insertAfter(body);
    // The header is moved to a place that neither commit is given, so the check below can tell
    // that the second commit takes the old header's position and not its own argument (500, -500).
    first.header->moveTo(engine::Vec2(40, -60));
    sprite->registerProgramId(body);
    // Counted after the first commit: equal counts later mean that the new header took the old
    // one's place instead of being added beside it.
    const size_t definitions = sprite->definitions.size();
    const size_t programs = sprite->programs.size();

    KDBlock* more = KDDefinitionBuilder::createPart(KDDefinitionBuilder::TextPart);
    more->value->setString("how");
    block->appendInput(more);
    const auto second = KDDefinitionBuilder::commit(sprite, block, engine::Vec2(500, -500));
    EXPECT_FALSE(second.added);
    EXPECT_TRUE(second.replaced);
    ASSERT_NE(second.header, nullptr);
    // The old header is compared by address and not read, as the second commit has taken it out of
    // the programs.
    EXPECT_NE(second.header, first.header);
    EXPECT_EQ(sprite->definitions.size(), definitions);
    EXPECT_EQ(sprite->programs.size(), programs);
    EXPECT_EQ(sprite->findFunctionBody("def3000"), second.header);
    // The body must be linked in both directions, or a walk from the body back to its header would
    // end at the old one.
    EXPECT_EQ(second.header->next, body);
    EXPECT_EQ(body->prev, second.header);
    EXPECT_EQ(second.header->position, engine::Vec2(40, -60));
    EXPECT_EQ(headerNames(second.header), (std::vector<std::string>{"label:jump", "Number", "Number(2)", "how"}));
}

TEST_F(KDDefinitionBuilderTest, AVariableGoesToEveryInstanceUnlessItsNameIsTaken) {
    KDInstance* instance = cat();
    ASSERT_NE(instance, nullptr);
    KDBlock* score = KDDefinitionBuilder::createDefinition(KDBlockType::VARIABLE, 4000);
    score->variable->setDisplayName("score");
    const auto made = KDDefinitionBuilder::commit(sprite, score, engine::Vec2());
    EXPECT_TRUE(made.added);
    // A variable has no program, so a commit that succeeds still returns a null header. Callers
    // have to tell success by `refused`, not by the header.
    EXPECT_EQ(made.header, nullptr);
    EXPECT_EQ(sprite->findVariableDefinition("score", 0), score->variable);
    // The instance stores the variable under its bare internal name, without the "$" of the
    // definition id and independent of the display name "score".
    EXPECT_TRUE(instance->m_variables.count("def4000"));

    // The same name again: refused, no second definition, no variable given.
    KDBlock* again = KDDefinitionBuilder::createDefinition(KDBlockType::VARIABLE, 4001);
    again->variable->setDisplayName("score");
    const size_t definitions = sprite->definitions.size();
    const auto refused = KDDefinitionBuilder::commit(sprite, again, engine::Vec2());
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(sprite->definitions.size(), definitions);
    EXPECT_EQ(instance->m_variables.count("def4001"), 0u);
    EXPECT_EQ(sprite->findDefinition("$def4001"), nullptr);

    // A name taken only at another level, and the edited variable itself, are not refused.
    score->hideLevel = 2;
    // With "score" moved to level 2, the name is free at level 0, so this call adds the variable.
    // The next call finds the same variable under its own name and treats it as an edit: not
    // refused, and not added again.
    EXPECT_FALSE(KDDefinitionBuilder::commit(sprite, again, engine::Vec2()).refused);
    EXPECT_FALSE(KDDefinitionBuilder::commit(sprite, again, engine::Vec2()).added);

    // A local variable's key loses its "$_" for the instances.
    KDBlock* local = KDDefinitionBuilder::createDefinition(KDBlockType::VARIABLE, 4002);
    // The internal name stays the same while the kind changes to local; the block is then given
    // its variable again, and its id reads "$_def4002" instead of "$def4002".
    local->variable->setName("def4002", KDVariable::LOCAL);
    local->variable->setDisplayName("step");
    local->setVariable(local->variable);
    EXPECT_EQ(local->getDefinitionId(), "$_def4002");
    EXPECT_TRUE(KDDefinitionBuilder::commit(sprite, local, engine::Vec2()).added);
    EXPECT_TRUE(instance->m_variables.count("def4002"));
}

TEST_F(KDDefinitionBuilderTest, ABlockWithTwoArgumentsRunsAfterSavingAndReading) {
    KDBlock* block = jumpBlock(5000);
    const auto result = KDDefinitionBuilder::commit(sprite, block, engine::Vec2(200, -40));
    ASSERT_NE(result.header, nullptr);
    // Its body records the second argument, then the first; a start program calls it with 3 and 7.
    result.header->insertAfter(sprite->readCall(
        nlohmann::json::parse(R"J({"call":"@recordTwo","callArgs":["$_Number(2)","$_Number"]})J"), false));
    // Read after the commit, so the sprite already has the definition when the call to "def5000"
    // is resolved.
    KDBlock* start = sprite->readCallChain(nlohmann::json::parse(
        R"([{"call":"~onStart","callArgs":[]},{"call":"def5000","callArgs":["3","7"]}])"), false);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(start->next, nullptr);
    EXPECT_EQ(start->next->getDefinitionId(), "def5000");
    sprite->addProgram(start);
    ASSERT_TRUE(editor->saveProject());

    // Everything from before belongs to the old project; `block`, `start` and the header must not
    // be used from here on, and the sprite is looked up again.
    reopen();
    ASSERT_TRUE(loaded);
    sprite = editor->findCharacter(10000001);
    ASSERT_NE(sprite, nullptr);
    KDBlock* definition = sprite->findDefinition("def5000");
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(headerNames(sprite->findFunctionBody("def5000")), (std::vector<std::string>{"label:jump", "Number", "Number(2)"}));
    ASSERT_TRUE(editor->runPrograms(false));
    for (int i = 0; i < 3; ++i) runFrame();
    // The call gives 3 to "Number" and 7 to "Number(2)", and the body passes them on in reverse.
    // "7,3" therefore shows that the arguments were bound by name and that the names survived
    // saving and reading.
    EXPECT_EQ(recorded, (std::vector<std::string>{"7,3"}));
}

}  // namespace
