// The definition, program and call records: reading them into block trees and writing them back.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "foundation/KDJson.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/RecordFixture.h"

using namespace model_test;
using nlohmann::json;

namespace {

class KDBlockRecordsTest : public RecordFixture {};

// The row of a block as "kind:text" items, e.g. "LABEL:jump VALUE:3 VARIABLE:$_x".
std::string rowText(const KDBlock* first) {
    std::string out;
    // Follows the row through next and does not go down into nested calls, so a reporter appears
    // by its id alone. To see its own row, pass its children.
    for (const KDBlock* part = first; part; part = part->next) {
        if (!out.empty()) out += " ";
        switch (part->type) {
        case KDBlockType::LABEL: out += "LABEL:" + part->text; break;
        // A slot without a value object shows as "-", which keeps it apart from a slot holding an
        // empty text.
        case KDBlockType::VALUE: out += "VALUE:" + (part->value ? part->value->getText() : std::string("-")); break;
        case KDBlockType::VARIABLE:
            out += "VARIABLE:" + variableKey(part->variable->getName(), part->variable->getKind());
            break;
        case KDBlockType::ADD_VALUE: out += "ADD"; break;
        case KDBlockType::FUNCTION: out += "FUNCTION:" + part->getDefinitionId(); break;
        default: out += "OTHER"; break;
        }
        // A trailing star marks a part that can be deleted, such as an argument added through a
        // "+" part.
        if (part->deletable) out += "*";
    }
    return out;
}

// The keys stand in alphabetical order because that is how the JSON library writes an object, and
// the tests compare the output byte for byte.
const char* const kJumpDefinition =
    R"({"attributes":{"blockType":"defineAction","definitionId":"jump","group":"Motion","x":100,"y":40},)"
    R"("input":[{"type":"inLabel","value":"jump"},)"
    R"({"default":"10","label":"height","picker":"number","type":"inValue","value":"$_height"}],)"
    R"("program":[{"call":"move","callArgs":["$_height"]}]})";

TEST_F(KDBlockRecordsTest, UserBlockReadsInTwoPassesAndWritesBackByteForByte) {
    // The program calling the block stands before its definition.
    std::string programs = std::string("[") +
                           R"({"attributes":{"type":"program","x":5,"y":6},"program":[{"call":"jump","callArgs":["3"]}]},)" +
                           kJumpDefinition + "]";
    // The call to "jump" is read before its definition in the text. It still has to resolve, so
    // the definitions are read in a pass of their own before the programs.
    KDCharacter* cat = load(programs);

    KDBlock* definition = cat->findDefinition("jump");
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->type, KDBlockType::ACTION);
    // The definition's row shows the slot's default, 10, while the call in the program keeps its
    // own argument, 3.
    EXPECT_EQ(rowText(definition->inputs), "LABEL:jump VALUE:10");
    // One record gives two blocks: the ACTION that stands for the definition, and a DEFINE head
    // that starts the body. In the head the slot appears as a variable.
    KDBlock* body = cat->findFunctionBody("jump");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->type, KDBlockType::DEFINE);
    ASSERT_NE(body->inputs->next, nullptr);
    KDVariable* argument = body->inputs->next->variable;
    ASSERT_NE(argument, nullptr);
    // The argument is written as "$_height" and becomes a variable of the LOCAL kind, with the
    // slot's label as its display name.
    EXPECT_EQ(argument->getKind(), KDVariable::LOCAL);
    EXPECT_EQ(argument->getDisplayName(), "height");
    // The x and y attributes of a definition belong to its body, the part that has a place on the
    // canvas.
    EXPECT_TRUE(body->hasPosition);
    EXPECT_EQ(body->position, engine::Vec2(100, 40));

    // Definitions come first when written.
    std::string written = programsText(cat);
    EXPECT_EQ(written, std::string("[") + kJumpDefinition +
                           R"(,{"attributes":{"type":"program","x":5,"y":6},"program":[{"call":"jump","callArgs":["3"]}]}])");
    // Reading the output again has to give the same text, so repeated saves do not change a
    // project.
    EXPECT_EQ(loadSave(written), written);
}

TEST_F(KDBlockRecordsTest, PositionsAndScalarsReadAsTextAndWriteAsNumbers) {
    // Numbers given as text come back as JSON numbers: "100" becomes 100, "-20.5" becomes -20.5
    // and "2" becomes 2.
    std::string written = loadSave(
        R"([{"attributes":{"type":"program","x":"100","y":"-20.5","hideLevel":"2"},"program":[{"call":"a","callArgs":[]}]}])");
    EXPECT_EQ(written,
              R"([{"attributes":{"hideLevel":2,"type":"program","x":100,"y":-20.5},"program":[{"call":"a","callArgs":[]}]}])");
}

TEST_F(KDBlockRecordsTest, DefinitionWithoutProgramWritesAnEmptyProgram) {
    // Two things absent from the input appear in the output: the group that follows from
    // defineAction, and the empty program list.
    std::string written = loadSave(
        R"([{"attributes":{"blockType":"defineAction","definitionId":"wave"},"input":[{"type":"inLabel","value":"wave"}]}])");
    EXPECT_EQ(written,
              R"([{"attributes":{"blockType":"defineAction","definitionId":"wave","group":"Motion"},)"
              R"("input":[{"type":"inLabel","value":"wave"}],"program":[]}])");
}

TEST_F(KDBlockRecordsTest, RecordsThatGiveNothing) {
    KDCharacter* cat = fresh();
    // In order: an empty program, a record without attributes, an entry without a call name, a
    // program that is an object instead of a list, and a record that is itself a list. Both
    // readers have to refuse them with null and not fail.
    const char* const refused[] = {
        R"({"attributes":{"type":"program"},"program":[]})",
        R"({"program":[{"call":"a"}]})",
        R"({"attributes":{"type":"program"},"program":[{"callArgs":[]}]})",
        R"({"attributes":{"type":"program"},"program":{"call":"a"}})",
        R"([1,2])",
    };
    for (const char* text : refused) {
        EXPECT_EQ(cat->readProgram(parseJson(text)), nullptr) << text;
        EXPECT_EQ(cat->readDefinition(parseJson(text)), nullptr) << text;
    }
    // Not a definition without the "define" prefix, but a program when it carries one.
    json action = parseJson(R"({"attributes":{"blockType":"action","definitionId":"a"},"program":[{"call":"b"}]})");
    // The "define" prefix decides whether a record is a definition. With "action" the definition
    // reader refuses it, yet the program reader accepts it because its program holds a call.
    EXPECT_EQ(cat->readDefinition(action), nullptr);
    EXPECT_NE(cat->readProgram(action), nullptr);
    // The prefix alone is not enough, since the rest of the name must be a known kind.
    EXPECT_EQ(cat->readDefinition(parseJson(R"({"attributes":{"blockType":"defineOther","definitionId":"a"}})")),
              nullptr);
    // The id "x" has no leading "$", unlike "$score" in the round trip test below, and so it names
    // no variable.
    EXPECT_EQ(cat->readDefinition(parseJson(R"({"attributes":{"blockType":"defineVariable","definitionId":"x"}})")),
              nullptr);
}

TEST_F(KDBlockRecordsTest, UnresolvedCallKeepsItsTextAndArguments) {
    const std::string programs =
        R"([{"attributes":{"type":"program"},"program":[{"call":"foo","callArgs":["1","$x",{"call":"bar","callArgs":["2"]}]}]}])";
    KDCharacter* cat = load(programs);
    ASSERT_EQ(cat->programs.size(), 1u);
    KDBlock* call = topProgram(cat);
    // With no definition for "foo" the call is rebuilt from its own text: the name becomes a
    // label, plain arguments become values, "$x" a variable and the nested call a reporter. A
    // statement gets the Motion group and a reporter gets Sensing.
    EXPECT_EQ(call->type, KDBlockType::ACTION);
    EXPECT_EQ(call->group, static_cast<int32_t>(KDBlockGroup::Motion));
    EXPECT_EQ(rowText(call->inputs), "LABEL:foo VALUE:1 VARIABLE:$x FUNCTION:bar");
    const KDBlock* reporter = call->inputs->getLast();
    EXPECT_EQ(reporter->group, static_cast<int32_t>(KDBlockGroup::Sensing));
    EXPECT_EQ(rowText(reporter->children), "LABEL:bar VALUE:2");
    // Nothing of an unresolved call may be lost on saving, so that it works again once its
    // definition is there.
    EXPECT_EQ(programsText(cat), programs);
}

TEST_F(KDBlockRecordsTest, ArgumentOrderRearrangesOnReadingAndIsNeverWritten) {
    struct Case {
        const char* order;
        const char* row;
    };
    // The order list gives a place for the arguments: ["1","0"] puts a at place 1 and b at place
    // 0. A list that is too short, out of range or repeats a place is ignored as a whole, and the
    // arguments keep the order they were read in.
    const Case cases[] = {
        {R"(["1","0"])", "LABEL:put VALUE:b VALUE:a"},
        {R"(["1"])", "LABEL:put VALUE:a VALUE:b"},        // would put both in place 1
        {R"(["5","0"])", "LABEL:put VALUE:a VALUE:b"},    // names no place
        {R"(["0","0"])", "LABEL:put VALUE:a VALUE:b"},    // names a place twice
        {R"(["-1","0"])", "LABEL:put VALUE:a VALUE:b"},
    };
    for (const Case& each : cases) {
        std::string definition = std::string(R"({"attributes":{"argumentOrder":)") + each.order +
                                 R"(,"blockType":"defineAction","definitionId":"put"},"input":[)"
                                 R"({"type":"inLabel","value":"put"},{"type":"inValue","value":"p"},)"
                                 R"({"type":"inValue","value":"q"}]})";
        std::string call = R"({"attributes":{"type":"program"},"program":[{"call":"put","callArgs":["a","b"]}]})";
        KDCharacter* cat = load("[" + definition + "," + call + "]");
        ASSERT_EQ(topProgramCount(cat), 1u) << each.order;
        EXPECT_EQ(rowText(topProgram(cat)->inputs), each.row) << each.order;
        std::string written = programsText(cat);
        // The rearranged row is for display. The call is saved in the original order, so reading
        // and saving twice does not swap the arguments back and forth.
        EXPECT_EQ(written.find("argumentOrder"), std::string::npos);
        EXPECT_NE(written.find(R"("callArgs":["a","b"])"), std::string::npos) << each.order;
    }
    // One argument is never rearranged.
    KDCharacter* single = load(
        R"([{"attributes":{"argumentOrder":["1","0"],"blockType":"defineAction","definitionId":"one"},)"
        R"("input":[{"type":"inValue","value":"p"}]},)"
        R"({"attributes":{"type":"program"},"program":[{"call":"one","callArgs":["z"]}]}])");
    EXPECT_EQ(rowText(topProgram(single)->inputs), "VALUE:z");
}

TEST_F(KDBlockRecordsTest, AddedArgumentsGrowTheRowAsDeletableParts) {
    const std::string definitions =
        R"({"attributes":{"blockType":"defineAction","definitionId":"say"},"input":[{"type":"inLabel","value":"say"},)"
        R"({"type":"inValue","value":"t"},{"type":"addValue","value":"text"}]},)"
        R"({"attributes":{"blockType":"defineListener","definitionId":"~onMessage"},"input":[)"
        R"({"type":"inLabel","value":"on"},{"type":"inValue","value":"m"},{"type":"addValue","value":"text"}]},)"
        R"({"attributes":{"blockType":"defineAction","definitionId":"two"},"input":[)"
        R"({"type":"inValue","value":"a"},{"type":"inValue","value":"b"}]},)";
    const std::string programs =
        "[" + definitions +
        R"({"attributes":{"type":"program"},"program":[{"call":"say","callArgs":["1","2","3"]},)"
        R"({"call":"two","callArgs":["x","y","z"]}]},)"
        R"({"attributes":{"type":"program"},"program":[{"call":"~onMessage","callArgs":["go","4"]}]}])";
    KDCharacter* cat = load(programs);
    ASSERT_EQ(topProgramCount(cat), 2u);
    KDBlock* say = topProgram(cat);
    // The first argument fills the one slot of the definition. The two left over go behind the "+"
    // part as deletable values, marked with a star.
    EXPECT_EQ(rowText(say->inputs), "LABEL:say VALUE:1 ADD VALUE:2* VALUE:3*");
    // An argument added to an action may be replaced by another block, whereas one added to a
    // listener may not, as checked below.
    EXPECT_TRUE(say->inputs->getLast()->replaceable);
    EXPECT_EQ(rowText(say->next->inputs), "VALUE:x VALUE:y");   // no "+": the third is dropped
    KDBlock* listener = topProgram(cat, 1);
    EXPECT_EQ(rowText(listener->inputs), "LABEL:on VALUE:go ADD VALUE:4*");
    EXPECT_FALSE(listener->inputs->getLast()->replaceable);
    std::string written = programsText(cat);
    // The "+" part itself leaves no trace in the saved arguments.
    EXPECT_NE(written.find(R"("callArgs":["1","2","3"])"), std::string::npos);
    EXPECT_EQ(loadSave(written), written);
}

TEST_F(KDBlockRecordsTest, SlotsAfterThePlusPartKeepTheirArgumentsAcrossSaves) {
    // "+" followed by a slot, and a slot after the label that ends the "+" group.
    const std::string programs =
        R"([{"attributes":{"blockType":"defineAction","definitionId":"mix"},"input":[{"type":"inLabel","value":"mix"},)"
        R"({"type":"addValue","value":"text"},{"default":"d","type":"inValue","value":"s"},)"
        R"({"type":"inLabel","value":"then"},{"default":"e","type":"inValue","value":"t"}]},)"
        R"({"attributes":{"type":"program"},"program":[{"call":"mix","callArgs":["s1","a","b","t1"]}]}])";
    KDCharacter* cat = load(programs);
    // The definition has two fixed slots, so 4 - 2 = 2 of the arguments are extra. They go in
    // behind the first slot, before the label "then", and t1 still reaches the last slot. Filling
    // from left to right would have put a into that slot.
    EXPECT_EQ(rowText(topProgram(cat)->inputs), "LABEL:mix ADD VALUE:s1 VALUE:a* VALUE:b* LABEL:then VALUE:t1");
    std::string first = programsText(cat);
    EXPECT_NE(first.find(R"("callArgs":["s1","a","b","t1"])"), std::string::npos);
    EXPECT_EQ(loadSave(first), first);
}

TEST_F(KDBlockRecordsTest, BlockTypesMapToKindsAndBack) {
    struct Case {
        const char* blockType;
        KDBlockType type;
        int32_t subType;
        KDBlockGroup group;
        const char* written;   // "" when written without a blockType
    };
    // Two names are accepted on reading but not written again: defineCondition is saved as
    // defineFunction and defineEvent as defineListener. The subtype tells kinds of the same type
    // apart, so it has to survive for a loop to be written back under the right name.
    const Case cases[] = {
        {"defineAction", KDBlockType::ACTION, 0, KDBlockGroup::Motion, "defineAction"},
        {"defineReturn", KDBlockType::ACTION, 5, KDBlockGroup::Motion, "defineReturn"},
        {"defineFunction", KDBlockType::FUNCTION, 0, KDBlockGroup::Sensing, "defineFunction"},
        {"defineCondition", KDBlockType::FUNCTION, 0, KDBlockGroup::Sensing, "defineFunction"},
        {"defineLoop", KDBlockType::LOOP, 1, KDBlockGroup::Flow, "defineLoop"},
        {"defineWhile", KDBlockType::LOOP, 2, KDBlockGroup::Flow, "defineWhile"},
        {"defineUntil", KDBlockType::LOOP, 3, KDBlockGroup::Flow, "defineUntil"},
        {"defineFor", KDBlockType::LOOP, 4, KDBlockGroup::Flow, "defineFor"},
        {"defineSynchronized", KDBlockType::LOOP, 6, KDBlockGroup::Flow, "defineSynchronized"},
        {"defineIf", KDBlockType::IF, 0, KDBlockGroup::Flow, "defineIf"},
        {"defineIfElse", KDBlockType::IFELSE, 0, KDBlockGroup::Flow, "defineIfElse"},
        {"defineListener", KDBlockType::LISTENER, 0, KDBlockGroup::Message, "defineListener"},
        {"defineEvent", KDBlockType::LISTENER, 0, KDBlockGroup::Message, "defineListener"},
        {"defineNew", KDBlockType::NEW, 0, KDBlockGroup::New, "defineNew"},
    };
    KDCharacter* cat = fresh();
    for (const Case& each : cases) {
        // One character holds all these definitions and a repeated id would be dropped, so the id
        // is built from the kind.
        std::string id = std::string("id_") + each.blockType;
        KDBlock* definition = cat->readDefinition(parseJson(
            std::string(R"({"attributes":{"blockType":")") + each.blockType + R"(","definitionId":")" + id + R"("}})"));
        ASSERT_NE(definition, nullptr) << each.blockType;
        EXPECT_EQ(definition->type, each.type) << each.blockType;
        EXPECT_EQ(definition->subType, each.subType) << each.blockType;
        EXPECT_EQ(definition->group, static_cast<int32_t>(each.group)) << each.blockType;
        EXPECT_EQ(definition->toJson(cat, true)["attributes"]["blockType"], each.written) << each.blockType;
    }
    KDBlock* loop = KDBlock::create(KDBlockType::LOOP, 2);
    // No kind of loop in the table has subtype 7, so the attribute is left out instead of being
    // written with a wrong name.
    loop->subType = 7;
    EXPECT_FALSE(loop->toJson(cat, true)["attributes"].contains("blockType"));
}

TEST_F(KDBlockRecordsTest, HideLevelAndInseparableFollowTheirTextRules) {
    struct Case {
        const char* attributes;
        int32_t hideLevel;
        bool inseparable;
    };
    // A hide level may be a number or its text. Text that is no number, is negative or is too
    // high, like "7", counts as 0. For inseparable the accepted forms are 1, "1" and true; the
    // text "true" is not one of them.
    const Case cases[] = {
        {R"("hideLevel":2)", 2, false},          {R"("hideLevel":"2")", 2, false},
        {R"("hideLevel":"7")", 0, false},        {R"("hideLevel":"-1")", 0, false},
        {R"("hideLevel":"x")", 0, false},        {R"("inseparable":"1")", 0, true},
        {R"("inseparable":1)", 0, true},         {R"("inseparable":"true")", 0, false},
        {R"("inseparable":true)", 0, true},      {R"("inseparable":"2")", 0, false},
    };
    KDCharacter* cat = fresh();
    int n = 0;
    for (const Case& each : cases) {
        // The running number gives each definition its own id, since a second one with a known id
        // would not be added.
        std::string id = "d" + std::to_string(n++);
        // The brace is left open on purpose, so the same attributes can be completed once as a
        // definition and once as a program.
        std::string attributes = std::string("{") + each.attributes;
        KDBlock* definition = cat->readDefinition(parseJson(R"({"attributes":)" + attributes +
                                                            R"(,"blockType":"defineAction","definitionId":")" + id +
                                                            R"("}})"));
        ASSERT_NE(definition, nullptr) << each.attributes;
        EXPECT_EQ(definition->hideLevel, each.hideLevel) << each.attributes;
        EXPECT_EQ(definition->inseparable, each.inseparable) << each.attributes;
        KDBlock* program = cat->readProgram(parseJson(R"({"attributes":)" + attributes +
                                                      R"(,"type":"program"},"program":[{"call":"a"}]})"));
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->hideLevel, each.hideLevel) << each.attributes;
        EXPECT_EQ(program->inseparable, each.inseparable) << each.attributes;
    }
}

TEST_F(KDBlockRecordsTest, DefinitionAttributesRoundTrip) {
    const std::string programs =
        R"([{"attributes":{"backgroundColor":"123abc","blockType":"defineVariable","definitionId":"$score",)"
        R"("group":"Variable","hideLevel":1,"inseparable":"1","label":"Score","persistent":"1"}},)"
        R"({"attributes":{"blockType":"defineIfElse","definitionId":"ifelse","group":"Flow"},)"
        R"("input":[{"type":"inLabel","value":"if"},{"type":"inLabelImage","value":"icon.png"},)"
        R"({"default":"k","label":"key","options":{"k":"Key K"},"picker":"select","placeholder":"pick","type":"inValue","value":"c"},)"
        R"({"type":"inLabelElse","value":"else"}]}])";
    KDCharacter* cat = load(programs);
    KDBlock* variable = cat->findDefinition("$score");
    ASSERT_NE(variable, nullptr);
    // The plain "$" prefix gives an INSTANCE variable, in contrast to "$_", which gives a LOCAL
    // one.
    EXPECT_EQ(variable->variable->getKind(), KDVariable::INSTANCE);
    EXPECT_TRUE(variable->variable->isPersistent());
    EXPECT_EQ(variable->variable->getDisplayName(), "Score");
    // The colour is six hex digits in the order red, green, blue: "123abc" gives 0x12, 0x3a and
    // 0xbc.
    EXPECT_EQ(variable->backgroundColor, engine::Color3B(0x12, 0x3a, 0xbc));
    KDBlock* ifElse = cat->findDefinition("ifelse");
    ASSERT_NE(ifElse, nullptr);
    ASSERT_NE(ifElse->elseLabels, nullptr);
    // The else text is kept apart in elseLabels and is not a part of the input row.
    EXPECT_EQ(ifElse->elseLabels->elseText, "else");
    // The select slot shows the label and keeps the key.
    EXPECT_EQ(ifElse->inputs->next->next->value->getText(), "Key K");
    // The flags come back as the text "1" while the hide level is a number, and the select default
    // is saved as its key "k". The defineIfElse record had no program and gets none on saving,
    // unlike a defineAction.
    EXPECT_EQ(programsText(cat), programs);
}

TEST_F(KDBlockRecordsTest, DuplicateDefinitionsAndBodies) {
    const std::string programs =
        R"([{"attributes":{"blockType":"defineAction","definitionId":"a"},"input":[{"type":"inLabel","value":"first"}],)"
        R"("program":[{"call":"one"}]},)"
        R"({"attributes":{"blockType":"defineAction","definitionId":"a"},"input":[{"type":"inLabel","value":"second"}],)"
        R"("program":[{"call":"two"}]}])";
    KDCharacter* cat = load(programs);
    // The first record with an id wins for both the row and the body. The second is dropped
    // completely, so a row can never be paired with the other record's body.
    EXPECT_EQ(cat->definitions.size(), 1u);
    EXPECT_EQ(cat->findDefinition("a")->inputs->text, "first");
    // The block after the head is the first statement of the body.
    EXPECT_EQ(cat->findFunctionBody("a")->next->getDefinitionId(), "one");
    // No calling program is in the records, so the single entry is the body of "a": bodies are
    // kept in the same list as programs.
    EXPECT_EQ(cat->programs.size(), 1u);
}

TEST_F(KDBlockRecordsTest, StopProcessorWithOtherIsFollowable) {
    const std::string definition =
        R"({"attributes":{"blockType":"defineAction","definitionId":"@stopProcessor","group":"Flow"},)"
        R"("input":[{"type":"inLabel","value":"stop"},{"type":"inValue","value":"w"}]})";
    KDCharacter* cat = load(
        "[" + definition + R"(,{"attributes":{"type":"program"},"program":[{"call":"@stopProcessor","callArgs":["other"]},)"
                           R"({"call":"@stopProcessor","callArgs":["all"]},{"call":"stopProcessor","callArgs":["other"]}]}])");
    KDBlock* top = topProgram(cat);
    // Subtype 4 on an action marks a stop that blocks may follow. It needs both the name with "@"
    // and the argument "other". The numbers are read per type: on a loop, 4 stands for defineFor.
    EXPECT_EQ(top->subType, 4);
    EXPECT_EQ(top->next->subType, 0);
    EXPECT_EQ(top->next->next->subType, 0);   // only the call written with "@"
}

TEST_F(KDBlockRecordsTest, ChainsOfLoopsAndOfUnresolvedCallsSurvive) {
    const std::string programs =
        R"([{"attributes":{"blockType":"defineIfElse","definitionId":"ifelse","group":"Flow"},"input":[{"type":"inLabel","value":"if"},)"
        R"({"default":"","label":"c","picker":"number","type":"inValue","value":"c"},{"type":"inLabelElse","value":"else"}]},)"
        R"({"attributes":{"type":"program"},"program":[{"call":"ifelse","callArgs":["1"],"children":[{"call":"a","callArgs":[]}],)"
        R"("else":[{"call":"b","callArgs":[]}]},)"
        R"({"call":"gone","callArgs":["2"],"children":[{"call":"c","callArgs":[]}],"else":[{"call":"d","callArgs":[]}]}]}])";
    KDCharacter* cat = load(programs);
    KDBlock* gone = topProgram(cat)->next;
    // Nothing defines "gone", so its kind is unknown, yet both its inner chain and its else chain
    // have to be kept. Dropping them would lose the user's blocks on the next save.
    ASSERT_NE(gone->children, nullptr);
    EXPECT_EQ(gone->children->getDefinitionId(), "c");
    std::string written = programsText(cat);
    EXPECT_EQ(written, programs);
    EXPECT_EQ(loadSave(written), written);
}

TEST_F(KDBlockRecordsTest, ConditionDefinitionsKeepTheirRowAndArguments) {
    const std::string programs =
        R"([{"attributes":{"blockType":"defineCondition","definitionId":"near"},"input":[{"type":"inLabel","value":"near"},)"
        R"({"default":"5","picker":"number","type":"inValue","value":"d"}]},)"
        R"({"attributes":{"type":"program"},"program":[{"call":"say","callArgs":[{"call":"near","callArgs":["9"]}]}]}])";
    KDCharacter* cat = load(programs);
    KDBlock* say = topProgram(cat);
    // The call to "say" has no definition, so its row is a label followed by the reporter. The
    // children of that reporter are its own row, resolved through the condition's definition.
    EXPECT_EQ(rowText(say->inputs->next->children), "LABEL:near VALUE:9");
    std::string first = programsText(cat);
    EXPECT_NE(first.find(R"("blockType":"defineFunction")"), std::string::npos);
    EXPECT_NE(first.find(R"({"type":"inLabel","value":"near"})"), std::string::npos);
    EXPECT_NE(first.find(R"({"call":"near","callArgs":["9"]})"), std::string::npos);
    // The first save changes defineCondition to defineFunction, so it cannot equal the input; from
    // then on the text must stay the same.
    EXPECT_EQ(loadSave(first), first);
}

TEST_F(KDBlockRecordsTest, SelectDefaultsStayKeysAcrossSaves) {
    const std::string programs =
        R"([{"attributes":{"blockType":"defineAction","definitionId":"face","group":"Motion"},"input":[)"
        R"({"default":"left","label":"side","options":{"left":"Left side","right":"Right side"},"picker":"select","type":"inValue","value":"s"}],"program":[]},)"
        R"({"attributes":{"type":"program"},"program":[{"call":"face","callArgs":["right"]}]}])";
    std::string first = loadSave(programs);
    // The file holds the keys "left" and "right" while the screen shows their texts. Saving a
    // shown text instead would break the lookup on the next load.
    EXPECT_EQ(first, programs);
    EXPECT_EQ(loadSave(first), first);
    KDCharacter* cat = load(programs);
    EXPECT_EQ(topProgram(cat)->inputs->value->getText(), "Right side");
}

TEST_F(KDBlockRecordsTest, ValueArgumentsBeginningWithDollarComeBackAsVariables) {
    KDCharacter* cat = fresh();
    KDBlock* call = block(KDBlockType::ACTION, "show", {label("show"), slot("$x")});
    // A slot is written as its bare text, so "$x" typed into a slot looks the same in JSON as a
    // variable named x. Reading therefore gives a VARIABLE part, and the round trip changes the
    // kind of the part while its text stays the same.
    json written = call->toCallJson();
    EXPECT_EQ(serializeJson(written), R"({"call":"show","callArgs":["$x"]})");
    KDBlock* read = cat->readCall(written, false);
    EXPECT_EQ(rowText(read->inputs), "LABEL:show VARIABLE:$x");
    EXPECT_EQ(read->inputs->next->group, static_cast<int32_t>(KDBlockGroup::New));
}

TEST_F(KDBlockRecordsTest, DefaultInputsComeFromTheDefinition) {
    KDCharacter* cat = load(
        R"([{"attributes":{"blockType":"defineAction","definitionId":"go"},"input":[{"type":"inLabel","value":"go"},)"
        R"({"default":"1","type":"inValue","value":"a"},{"type":"inLabel","value":"to"},{"default":"2","type":"inValue","value":"b"},)"
        R"({"type":"addValue","value":"text"}]},)"
        R"({"attributes":{"type":"program"},"program":[{"call":"go","callArgs":["7","8","9"]}]}])");
    KDBlock* call = topProgram(cat);
    // The row is label, 7, label, 8, "+", 9, so three steps from the first part lead to the slot
    // holding 8, whose default in the definition is 2.
    KDBlock* secondSlot = call->inputs->next->next->next;
    KDBlock* made = cat->createDefaultInput(secondSlot);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->value->getText(), "2");
    // The 9 came in through the "+" part and has no slot in the definition. Its replacement is an
    // empty value that can still be deleted.
    KDBlock* added = call->inputs->getLast();
    made = cat->createDefaultInput(added);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->type, KDBlockType::VALUE);
    EXPECT_TRUE(made->deletable);
    EXPECT_EQ(made->value->getText(), "");
    KDBlock* orphan = block(KDBlockType::ACTION, "nobody", {label("x"), slot("1")});
    // Without a definition there is no default to take, so the result is null.
    EXPECT_EQ(cat->createDefaultInput(orphan->inputs->next), nullptr);
    // The call stands in a program and is not an input of another block, which also gives null.
    EXPECT_EQ(cat->createDefaultInput(call), nullptr);
}

TEST_F(KDBlockRecordsTest, OtherArgumentPartsAreLoggedAndLeftOut) {
    KDBlock* call = block(KDBlockType::ACTION, "odd", {label("odd"), block(KDBlockType::ACTION, "inner")});
    // An ACTION is a statement and cannot be an argument, so it is skipped and the call around it
    // is still written. Labels come from the definition and do not count as arguments either.
    EXPECT_EQ(serializeJson(call->toCallJson()), R"({"call":"odd","callArgs":[]})");
}

TEST_F(KDBlockRecordsTest, BlockLimitsCountTheBlocksOfProgramsRead) {
    KDCharacter* cat = fresh();
    // The limit is 1, but reading does not enforce it: two calls in one program are kept and
    // counted.
    cat->maxBlocks["a"] = 1;
    cat->readPrograms(parseJson(R"([{"attributes":{"type":"program"},"program":[{"call":"a"},{"call":"a"}]},)"
                                R"({"attributes":{"type":"program","hideLevel":"1"},"program":[{"call":"a"}]}])"),
                      false);
    // Three calls to "a" are read and two are counted, since the program with a hide level of 1 is
    // left out.
    EXPECT_EQ(cat->blockCounts["a"], 2);
}

TEST_F(KDBlockRecordsTest, SpriteDefinitionOfALibraryIdKeepsItsBody) {
    // The library has to be filled before it is handed to a sprite, because the sprite's calls are
    // resolved while its own records are read.
    KDCharacter* library = fresh(KDCharacter::kLibraryId, "default");
    library->readPrograms(
        parseJson(R"([{"attributes":{"blockType":"defineAction","definitionId":"@hop"},"input":[{"type":"inLabel","value":"lib hop"}],)"
                  R"("program":[{"call":"libraryStep"}]}])"),
        true);
    const std::string own =
        R"([{"attributes":{"blockType":"defineAction","definitionId":"hop","group":"Motion"},"input":[{"type":"inLabel","value":"my hop"}],)"
        R"("program":[{"call":"myStep","callArgs":[]}]},)"
        R"({"attributes":{"type":"program"},"program":[{"call":"hop","callArgs":[]}]}])";
    KDCharacter* cat = load(own, library);
    // The sprite's own definition goes before the library's for the row, the body and the calls in
    // its programs.
    EXPECT_EQ(cat->findDefinition("hop")->inputs->text, "my hop");
    EXPECT_EQ(cat->findFunctionBody("hop")->next->getDefinitionId(), "myStep");
    EXPECT_EQ(topProgram(cat)->inputs->text, "my hop");
    std::string first = programsText(cat);
    EXPECT_EQ(first, own);
    EXPECT_EQ(loadSave(first, library), first);
    // The library keeps its own block for everybody else.
    EXPECT_EQ(library->findDefinition("@hop")->inputs->text, "lib hop");
    // Reading the sprite must not leave its name on the shared library block, which other sprites
    // also use.
    EXPECT_EQ(library->findDefinition("@hop")->callName, "");
    // Without its own blocks the sprite finds the library's again.
    KDCharacter* dog = load(R"([{"attributes":{"blockType":"defineAction","definitionId":"@hop"},"input":[],)"
                            R"("program":[{"call":"dogStep"}]}])",
                            library);
    // A definition with an empty row still covers the library's, so no inputs are found here
    // instead of the library's label.
    EXPECT_TRUE(dog->findDefinition("@hop")->inputs == nullptr);
    // Removing the sprite's blocks uncovers the library's definition and body again; they were
    // hidden, not replaced.
    dog->clearBlocks(false);
    EXPECT_EQ(dog->findDefinition("@hop")->inputs->text, "lib hop");
    EXPECT_EQ(dog->findFunctionBody("@hop")->next->getDefinitionId(), "libraryStep");
    // A second library definition of an id is still refused.
    library->readPrograms(parseJson(R"([{"attributes":{"blockType":"defineAction","definitionId":"@hop"}}])"), true);
    EXPECT_EQ(library->definitions.size(), 1u);
}

}  // namespace
