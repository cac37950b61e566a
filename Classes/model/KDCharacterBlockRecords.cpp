// The readers of the block records: definition, program and call records of a character's "programs".
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/KDBlockTables.h"
#include "foundation/KDColorUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDCharacter.h"
#include "model/KDRecordRules.h"

using nlohmann::json;

namespace {

constexpr int32_t kGroupMessage = static_cast<int32_t>(KDBlockGroup::Message);
constexpr int32_t kGroupFlow = static_cast<int32_t>(KDBlockGroup::Flow);
constexpr int32_t kGroupMotion = static_cast<int32_t>(KDBlockGroup::Motion);
constexpr int32_t kGroupOperator = static_cast<int32_t>(KDBlockGroup::Operator);
constexpr int32_t kGroupSensing = static_cast<int32_t>(KDBlockGroup::Sensing);
constexpr int32_t kGroupNew = static_cast<int32_t>(KDBlockGroup::New);

// What a record's "blockType" settles about its definition: the block type, the group it starts
// with, and the subType that tells apart records sharing one type and group.
struct DefinitionKind {
    KDBlockType type;
    int32_t group;
    int32_t subType;
};

const std::map<std::string, DefinitionKind>& definitionKinds() {
    // Built once, on the first call. The five LOOP records differ only in subType (1, 2, 3, 4 and
    // 6). "defineCondition" gives the same FUNCTION as "defineFunction", and "defineEvent" the
    // same LISTENER as "defineListener", so the finished block no longer tells which of the two
    // names its record used.
    static const std::map<std::string, DefinitionKind> kinds = {
        {"defineAction", {KDBlockType::ACTION, kGroupMotion, 0}},
        {"defineReturn", {KDBlockType::ACTION, kGroupMotion, 5}},
        {"defineFunction", {KDBlockType::FUNCTION, kGroupSensing, 0}},
        {"defineCondition", {KDBlockType::FUNCTION, kGroupSensing, 0}},
        {"defineVariable", {KDBlockType::VARIABLE, kGroupOperator, 0}},
        {"defineLoop", {KDBlockType::LOOP, kGroupFlow, 1}},
        {"defineWhile", {KDBlockType::LOOP, kGroupFlow, 2}},
        {"defineUntil", {KDBlockType::LOOP, kGroupFlow, 3}},
        {"defineFor", {KDBlockType::LOOP, kGroupFlow, 4}},
        {"defineSynchronized", {KDBlockType::LOOP, kGroupFlow, 6}},
        {"defineIf", {KDBlockType::IF, kGroupFlow, 0}},
        {"defineIfElse", {KDBlockType::IFELSE, kGroupFlow, 0}},
        {"defineListener", {KDBlockType::LISTENER, kGroupMessage, 0}},
        {"defineEvent", {KDBlockType::LISTENER, kGroupMessage, 0}},
        {"defineNew", {KDBlockType::NEW, kGroupNew, 0}},
    };
    return kinds;
}

std::string textOr(const json& object, const char* key, const std::string& fallback) {
    const std::string* text = recordText(object, key);
    return text ? *text : fallback;
}

// The result refers into the given object or to one shared empty array. Callers can loop over it
// without testing the key first, but the object has to outlive the loop.
const json& arrayOrEmpty(const json& object, const char* key) {
    static const json empty = json::array();
    if (!object.is_object()) return empty;
    auto found = object.find(key);
    return found != object.end() && found->is_array() ? *found : empty;
}

void applyTopAttributes(KDBlock* top, const json& attributes) {
    if (const std::string* text = recordText(attributes, "hideLevel")) {
        int32_t level = recordInteger(*text);
        // A level outside 0 to 3 is ignored: "4" leaves the hideLevel the block already has, while
        // "0" sets it to 0.
        if (level >= 0 && level <= 3) top->hideLevel = level;
    }
    if (const std::string* text = recordText(attributes, "inseparable")) top->inseparable = *text == "1";
}

void readScale(KDBlock* part, const json& entry) {
    if (const std::string* text = recordText(entry, "scale")) {
        float scale = recordReal(*text);
        // A zero or negative scale is dropped, and the part keeps the imageScale it was created
        // with.
        if (scale > 0) part->imageScale = scale;
    }
}

int32_t inputTypeIdOf(const std::string& picker) {
    const auto& ids = inputTypeIds();
    auto found = ids.find(picker);
    return found == ids.end() ? 0 : found->second;
}

// The LABEL or LABEL_IMG part of an "inLabel" or "inLabelImage" entry; null for other types.
KDBlock* labelPart(const std::string& type, const std::string& value) {
    KDBlock* part = nullptr;
    if (type == "inLabel") {
        part = KDBlock::create(KDBlockType::LABEL, 0);
        part->text = value;
    } else if (type == "inLabelImage") {
        part = KDBlock::create(KDBlockType::LABEL_IMG, 0);
        part->imageName = value;
    }
    return part;
}

// One part of a definition's row, or null for an entry this format does not know.
KDBlock* readInputEntry(const json& entry) {
    const std::string* type = recordText(entry, "type");
    const std::string* value = recordText(entry, "value");
    if (!type || !value) return nullptr;
    KDBlock* part = labelPart(*type, *value);
    if (part) {
        if (part->type == KDBlockType::LABEL_IMG) readScale(part, entry);
    } else if (*type == "inLabelElse") {
        part = KDBlock::create(KDBlockType::LABEL_ELSE, 0);
        part->elseText = *value;
    } else if (*type == "addValue") {
        part = KDBlock::create(KDBlockType::ADD_VALUE, 0);
        part->setInputType(*value);
        readScale(part, entry);
    } else if (*type == "inValue") {
        part = KDBlock::create(KDBlockType::VALUE, 0);
        KDValue* slotValue = KDValue::create();
        // A picker name that inputTypeIds() does not hold gives type id 0; it does not make the
        // entry invalid.
        auto inputType = static_cast<KDInputType>(inputTypeIdOf(textOr(entry, "picker", "")));
        slotValue->setInputType(inputType);
        if (inputType == KDInputType::SELECT) {
            auto options = entry.find("options");
            if (options != entry.end() && options->is_object()) slotValue->setChoices(*options);
        }
        slotValue->setString(textOr(entry, "default", ""));
        slotValue->setPlaceholder(textOr(entry, "placeholder", ""));
        part->setValue(slotValue);
        part->inputType = *value;
        // The entry's "value" names the slot and doubles as its label when none is given: a
        // "value" of "n" without a "label" sets both inputType and inputLabel to "n".
        part->inputLabel = textOr(entry, "label", *value);
    }
    return part;
}

// One part of the head of a user block's body: labels, the "+" part and the argument variables that
// stand for the definition's slots; null for any other entry.
KDBlock* readHeadEntry(const json& entry) {
    const std::string* type = recordText(entry, "type");
    const std::string* value = recordText(entry, "value");
    if (!type || !value) return nullptr;
    if (KDBlock* part = labelPart(*type, *value)) return part;
    if (*type == "addValue") return KDBlock::create(KDBlockType::ADD_VALUE, 0);
    // The remaining entries become variables built from their "value", so anything that is not the
    // key of a local variable is turned away before variableFromKey sees it.
    if (!isLocalVariableKey(*value)) return nullptr;
    KDBlock* part = KDBlock::create(KDBlockType::VARIABLE, kGroupNew);
    KDVariable* variable = variableFromKey(*value);
    variable->setDisplayName(textOr(entry, "label", *value));
    part->setVariable(variable);
    part->replaceable = false;
    return part;
}

// Numbers, nulls and nested arrays are left out of a call's arguments. The argument builder in
// readCall relies on this: once it has handled an object, it takes the element's string by
// reference without another type test.
bool isArgumentElement(const json& element) { return element.is_string() || element.is_object(); }

using ArgumentBuilder = std::function<KDBlock*(const json&, const KDValue*)>;

// Puts the arguments of a call into the slots of its row, in row order. The arguments beyond the
// row's slots are the added ones of the "+" part: they follow the slots that stand after it (before
// the next label), so a row that holds slots after its "+" part reads back as it was written.
void fillArguments(KDBlock* call, const std::vector<const json*>& arguments, const ArgumentBuilder& build) {
    struct Target {
        KDBlock* slot;          // a slot to replace, or null for an added argument
        KDBlock* groupEnd;      // the label that ends the "+" group; null for the end of the row
    };
    // A FUNCTION has its row in children and no inputs, hence the fallback. It also means that a
    // call's nested blocks must not be attached before this runs, or a block without inputs would
    // have them taken for its row.
    KDBlock* row = call->inputs ? call->inputs : call->children;
    // This first pass only counts, because the number of added arguments must be known before the
    // second pass reaches the place where they go.
    size_t slots = 0;
    bool hasAddGroup = false;
    for (const KDBlock* part = row; part; part = part->next) {
        if (part->type == KDBlockType::VALUE) ++slots;
        if (part->type == KDBlockType::ADD_VALUE) hasAddGroup = true;
    }
    // The size comparison comes before the subtraction because both numbers are unsigned: one
    // argument for two slots would otherwise wrap to a huge count. Without a "+" part the count
    // stays 0 and surplus arguments are dropped.
    size_t addedCount = hasAddGroup && arguments.size() > slots ? arguments.size() - slots : 0;

    // The index in this list is the index of the argument. For the row slot A, "+", slot B, label
    // and four arguments, slots is 2 and addedCount is 2, so the list becomes A, B, added, added:
    // the first two arguments replace A and B, and the other two go in front of the label.
    std::vector<Target> targets;
    bool inGroup = false;
    bool groupSeen = false;
    for (KDBlock* part = row; part; part = part->next) {
        if (part->type == KDBlockType::VALUE) targets.push_back({part, nullptr});
        // Only the first "+" part opens a group, so the added arguments enter the list once even
        // if the row holds a second one.
        if (part->type == KDBlockType::ADD_VALUE && !groupSeen) inGroup = groupSeen = true;
        if (part->type == KDBlockType::LABEL && inGroup) {
            targets.insert(targets.end(), addedCount, Target{nullptr, part});
            inGroup = false;
        }
    }
    // No label closed the group, so the added arguments belong at the very end of the row.
    if (inGroup) targets.insert(targets.end(), addedCount, Target{nullptr, nullptr});

    // With fewer arguments than targets, the slots left over keep the values cloned from the
    // definition.
    for (size_t i = 0; i < arguments.size() && i < targets.size(); ++i) {
        const Target& target = targets[i];
        KDBlock* argument = build(*arguments[i], target.slot ? target.slot->value : nullptr);
        // An argument that yields no block still uses up its target. The slot stays as the
        // definition made it, and the later arguments do not move up.
        if (!argument) continue;
        if (target.slot) {
            target.slot->replaceWith(argument);
            continue;
        }
        argument->setDeletable(true);
        if (call->type == KDBlockType::LISTENER) argument->replaceable = false;
        // The row's start is fetched again because the first part may itself have been a slot that
        // was replaced in an earlier round, which would leave the row pointer on a block outside
        // the row.
        KDBlock* head = call->inputs ? call->inputs : call->children;
        // The neighbour is looked up anew for each added argument, so the second lands behind the
        // first and their order is kept. A groupEnd has a predecessor in any case, since the "+"
        // part stands somewhere before it.
        KDBlock* after = target.groupEnd ? target.groupEnd->prev : head->getLast();
        after->insertAfter(argument);
    }
}

}  // namespace

// ---- definitions

KDBlock* KDCharacter::readDefinition(const json& record) {
    // Returns null for whatever is not an acceptable definition, including the plain program
    // records, whose "blockType" does not begin with "define". readPrograms can therefore offer
    // every record to this method and then to readProgram.
    if (!record.is_object()) return nullptr;
    auto attributesEntry = record.find("attributes");
    if (attributesEntry == record.end() || !attributesEntry->is_object()) return nullptr;
    const json& attributes = *attributesEntry;
    const std::string* blockType = recordText(attributes, "blockType");
    const std::string* id = recordText(attributes, "definitionId");
    if (!blockType || !id || blockType->compare(0, 6, "define") != 0) return nullptr;

    // The first definition of an id wins, except that a sprite's own definition takes the place of a
    // library's one inside that sprite.
    bool decorated = !id->empty() && (*id)[0] == '@';
    // An id without "@" is also looked up with it: "jump" checks "jump" and "@jump", but "@jump"
    // checks only itself. The empty key stands for no second lookup and is skipped.
    for (const std::string& key : {*id, decorated ? std::string() : "@" + *id}) {
        auto existing = key.empty() ? definitionsById.end() : definitionsById.find(key);
        if (existing == definitionsById.end()) continue;
        // An existing definition gives way only if it is included and this character is not the
        // library. The id test matters inside the library, where an included definition must still
        // hold against a later duplicate.
        if (!existing->second->included || _id == kLibraryId) return nullptr;
    }

    auto kind = definitionKinds().find(*blockType);
    if (kind == definitionKinds().end()) return nullptr;
    KDBlock* definition = KDBlock::create(kind->second.type, kind->second.group);
    definition->subType = kind->second.subType;
    if (definition->type == KDBlockType::VARIABLE) {
        // The id of a variable definition is itself the variable's key, so an id of another form
        // gives no definition at all.
        if (!isVariableKey(*id)) return nullptr;
        KDVariable* variable = variableFromKey(*id);
        if (const std::string* label = recordText(attributes, "label")) variable->setDisplayName(*label);
        if (textOr(attributes, "persistent", "") == "1") variable->setPersistent(true);
        definition->setVariable(variable);
    }
    definition->setDefinitionId(*id);

    applyTopAttributes(definition, attributes);
    if (const std::string* group = recordText(attributes, "group")) {
        // Comes after creation so that a group named in the record replaces the one from the kinds
        // table.
        definition->setGroup(KDBlock::getGroupByName(*group));
    }
    if (const std::string* color = recordText(attributes, "backgroundColor")) {
        definition->backgroundColor = hexToColor(*color);
    }
    for (const json& element : arrayOrEmpty(attributes, "argumentOrder")) {
        // Strings only: ["1", "0"] is stored as 1, 0. Calls cloned from this definition carry the
        // list along, and readCall uses it to arrange their arguments.
        if (element.is_string()) definition->argumentOrder.push_back(recordInteger(element.get<std::string>()));
    }

    // Every FUNCTION keeps its row in children, where its calls and the writer look for it.
    bool partsInChildren = definition->type == KDBlockType::FUNCTION;
    // Entries that readInputEntry does not know are skipped, and the parts after them close up.
    // Else labels are kept apart from the row, so they do not count as row parts when arguments
    // are filled in.
    for (const json& entry : arrayOrEmpty(record, "input")) {
        KDBlock* part = readInputEntry(entry);
        if (!part) continue;
        if (part->type == KDBlockType::LABEL_ELSE) definition->appendElseLabel(part);
        else if (partsInChildren) definition->appendChild(part);
        else definition->appendInput(part);
    }
    return definition;
}

// ---- programs and bodies

KDBlock* KDCharacter::readProgram(const json& record) {
    // Gives the first block of a chain: for an action, function, return or condition a DEFINE head
    // followed by its body, for any other record the calls themselves. The definitions should be
    // in place beforehand, because readCall looks each call's name up and builds a makeshift block
    // for a name it does not find.
    if (!record.is_object()) return nullptr;
    auto attributesEntry = record.find("attributes");
    if (attributesEntry == record.end() || !attributesEntry->is_object()) return nullptr;
    const json& attributes = *attributesEntry;
    std::string blockType = textOr(attributes, "blockType", "");
    std::string id = textOr(attributes, "definitionId", "");
    auto program = record.find("program");
    bool hasProgram = program != record.end() && program->is_array();

    KDBlock* first = nullptr;
    // A condition is written back as a function, so it has a body like one.
    if (blockType == "defineAction" || blockType == "defineFunction" || blockType == "defineReturn" ||
        blockType == "defineCondition") {
        // One body per id: the insert fails for a repeated id, and the later record is dropped
        // before any block is made for it.
        if (!bodyIds.insert(id).second) return nullptr;
        KDBlock* head = KDBlock::create(KDBlockType::DEFINE, kGroupNew);
        for (const json& entry : arrayOrEmpty(record, "input")) head->appendInput(readHeadEntry(entry));
        head->setDefinitionId(id);
        if (!hasProgram) return head;
        head->insertAfter(readCallChain(*program, false));
        first = head;
    } else {
        if (!hasProgram) return nullptr;
        first = readCallChain(*program, false);
        if (!first) return nullptr;
    }

    // The record's attributes go to the first block only. readCall has reset that block's
    // hideLevel to 0, so a level seen here comes from this record and not from the definition.
    applyTopAttributes(first, attributes);
    const std::string* x = recordText(attributes, "x");
    const std::string* y = recordText(attributes, "y");
    // Half a position is no position: unless both coordinates are present, the block stays without
    // one.
    if (x && y) {
        first->position = engine::Vec2(recordReal(*x), recordReal(*y));
        first->hasPosition = true;
    }
    // Counting takes place only when block limits exist, so readMaxBlocks has to run before the
    // programs are read. A program whose first block has a hide level other than 0 is not counted.
    if (!maxBlocks.empty() && first->hideLevel == 0) KDBlock::walk(first, incrementBlockCountVisitor());
    return first;
}

// ---- calls

KDBlock* KDCharacter::readCallChain(const json& calls, bool asArguments) {
    // Accepts a single call object as well as an array of calls. Elements that yield no block are
    // left out and their neighbours are joined.
    if (calls.is_object()) return readCall(calls, asArguments);
    if (!calls.is_array()) return nullptr;
    KDBlock* first = nullptr;
    KDBlock* last = nullptr;
    for (const json& call : calls) {
        KDBlock* block = readCall(call, asArguments);
        if (!block) continue;
        if (!first) first = block;
        else last->insertAfter(block);
        last = block->getLast();
    }
    return first;
}

// The text comes from the call, while the input type, the SELECT choices and a non-empty
// placeholder come from the slot it will replace. Without a slot, as for added arguments, the
// value keeps the defaults of KDValue::create.
KDValue* KDCharacter::createArgumentValue(const std::string& text, const KDValue* slotValue) {
    KDValue* made = KDValue::create();
    if (slotValue) {
        made->setInputType(slotValue->getInputType());
        if (slotValue->getInputType() == KDInputType::SELECT) made->setChoices(slotValue->getChoices());
        if (!slotValue->getPlaceholder().empty()) made->setPlaceholder(slotValue->getPlaceholder());
    }
    made->setString(text);
    return made;
}

// Clones the definition named by "call" and puts the record's arguments and nested blocks into the
// clone. asArgument matters only when the name is unknown: it then decides between a FUNCTION and
// an ACTION, whereas a known name takes its type from the definition.
KDBlock* KDCharacter::readCall(const json& call, bool asArgument) {
    const std::string* name = recordText(call, "call");
    if (!name) return nullptr;
    KDBlock* definition = findDefinition(*name);
    auto callArgsEntry = call.find("callArgs");
    bool hasArguments = callArgsEntry != call.end() && callArgsEntry->is_array();
    std::vector<const json*> arguments;
    if (hasArguments) {
        for (const json& element : *callArgsEntry) {
            if (isArgumentElement(element)) arguments.push_back(&element);
        }
    }

    // The block of one argument; slotValue gives a text argument the slot's input type and choices.
    auto argumentBlock = [this](const json& element, const KDValue* slotValue) -> KDBlock* {
        if (element.is_object()) return readCallChain(element, true);
        const std::string& text = element.get_ref<const std::string&>();
        if (isVariableKey(text)) {
            KDBlock* variableDefinition = findDefinition(text);
            int32_t group = variableDefinition ? variableDefinition->group : kGroupNew;
            KDBlock* made = KDBlock::create(KDBlockType::VARIABLE, group);
            // A defined variable is cloned, so the block gets the definition's data with an object
            // of its own. A key without a definition still gives a usable variable, built from the
            // key alone.
            bool known = variableDefinition && variableDefinition->variable;
            made->setVariable(known ? variableDefinition->variable->clone() : variableFromKey(text));
            return made;
        }
        KDBlock* made = KDBlock::create(KDBlockType::VALUE, 0);
        made->setValue(createArgumentValue(text, slotValue));
        return made;
    };

    KDBlock* block = nullptr;
    if (!definition) {
        KDLog("unknown block \"%s\" in the programs of character %d \"%s\"", name->c_str(), _id, _name.c_str());
        block = KDBlock::create(asArgument ? KDBlockType::FUNCTION : KDBlockType::ACTION,
                                asArgument ? kGroupSensing : kGroupMotion);
        KDBlock* caption = KDBlock::create(KDBlockType::LABEL, 0);
        caption->text = *name;
        block->appendAt(caption, asArgument ? KDBlock::PLACE_CHILDREN : KDBlock::PLACE_INPUTS);
        block->setDefinitionId(*name);
        KDBlock* last = caption;
        for (const json* element : arguments) {
            KDBlock* argument = argumentBlock(*element, nullptr);
            if (!argument) continue;
            last->insertAfter(argument);
            last = argument->getLast();
        }
    } else {
        block = KDBlock::clone(definition);
        KDBlock::cloneLinked(definition, block);
        // Both settings belong to the definition: readPrograms may have made it deletable, and its
        // record may have given it a hide level. A call must inherit neither.
        block->setDeletable(false);
        block->hideLevel = 0;
        if (hasArguments) {
            std::vector<const json*> placed(arguments.size());
            std::vector<size_t> places = argumentPlaces(block->argumentOrder, arguments.size());
            // The places must be a permutation of the argument indices, because a gap would leave
            // a null pointer that fillArguments dereferences. With places 1, 0 the record's "a",
            // "b" become "b", "a" in row order.
            for (size_t i = 0; i < arguments.size(); ++i) placed[places[i]] = arguments[i];
            // Tested on the arranged arguments, so it is the first in row order that counts. Only
            // the literal text "other" changes the subType; a nested call or another text keeps
            // the definition's.
            if (*name == "@stopProcessor" && !placed.empty() && placed[0]->is_string() &&
                placed[0]->get_ref<const std::string&>() == "other") {
                block->subType = 4;
            }
            fillArguments(block, placed, argumentBlock);
        }
    }

    // Nested blocks are attached last, after fillArguments has searched the row, which for a block
    // without inputs is the children list itself.
    auto children = call.find("children");
    if (children != call.end() && children->is_array()) block->appendChild(readCallChain(*children, false));
    auto elses = call.find("else");
    if (elses != call.end() && elses->is_array()) block->appendElse(readCallChain(*elses, false));
    return block;
}

// ---- default parts

KDBlock* KDCharacter::createDefaultInput(KDBlock* part) {
    // Finds the part to put back when the given one leaves its row. The walk to the row's start
    // yields the part's index, whether a "+" part stands before it, and the call, which is read
    // from the first part's parent.
    if (!part) return nullptr;
    KDBlock* first = part;
    int32_t index = 0;
    bool added = false;
    while (first->prev) {
        first = first->prev;
        ++index;
        if (first->type == KDBlockType::ADD_VALUE) added = true;
    }
    KDBlock* call = first->parent;
    if (!call) return nullptr;
    KDBlock* definition = findDefinition(call->getDefinitionId());
    if (!definition) return nullptr;
    // Behind a "+" part the number of arguments varies, so an index there says nothing about the
    // definition's row. A listener gets a copy of the part itself, other calls a fresh empty
    // value.
    if (added) {
        KDBlock* made = nullptr;
        if (call->type == KDBlockType::LISTENER) {
            made = KDBlock::clone(part);
        } else {
            made = KDBlock::create(KDBlockType::VALUE, 0);
            made->setValue(KDValue::create());
        }
        made->setDeletable(true);
        return made;
    }
    // No "+" part came before, so call and definition match part by part: index 2 is the
    // definition's third part. The result is null if the definition's row is shorter than that.
    KDBlock* same = call->type == KDBlockType::FUNCTION ? definition->children : definition->inputs;
    for (int32_t i = 0; same && i < index; ++i) same = same->next;
    return same ? KDBlock::clone(same) : nullptr;
}
