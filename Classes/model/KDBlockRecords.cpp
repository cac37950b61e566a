// The writers of the block records: definition, program and call records of the project document.
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/KDColorUtils.h"
#include "foundation/KDLog.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDRecordRules.h"
#include "model/KDCharacter.h"

using nlohmann::json;

namespace {

// The stored form of a slot's value: its JSON form, where the empty value is the empty text.
json valueJson(const KDValue* value) {
    // A missing value gives the same empty text as a null JSON form, so an unfilled slot still
    // takes its place among the call arguments and the later ones do not shift.
    if (!value) return "";
    const json& form = value->getJson();
    return form.is_null() ? json("") : form;
}

// The text a definition stores as a slot's default: the key of a select value, the text otherwise.
std::string defaultText(const KDValue* value) {
    if (!value) return "";
    // A SELECT value whose JSON form is not a string falls through to its text, because
    // get<std::string>() throws on another JSON type.
    if (value->getInputType() == KDInputType::SELECT && value->getJson().is_string()) {
        return value->getJson().get<std::string>();
    }
    return value->getText();
}

// Gives null for a type or loop subtype without a name here, such as loop subtype 5; toJson then
// leaves out the blockType attribute.
const char* blockTypeName(const KDBlock* block) {
    switch (block->type) {
    case KDBlockType::ACTION: return block->subType == 5 ? "defineReturn" : "defineAction";
    case KDBlockType::FUNCTION: return "defineFunction";
    case KDBlockType::VARIABLE: return "defineVariable";
    case KDBlockType::IF: return "defineIf";
    case KDBlockType::IFELSE: return "defineIfElse";
    case KDBlockType::LISTENER: return "defineListener";
    case KDBlockType::NEW: return "defineNew";
    case KDBlockType::LOOP:
        switch (block->subType) {
        case 1: return "defineLoop";
        case 2: return "defineWhile";
        case 3: return "defineUntil";
        case 4: return "defineFor";
        case 6: return "defineSynchronized";
        default: return nullptr;
        }
    default: return nullptr;
    }
}

// Decides which blocks of a chain chainToJson writes. A block of another type, such as VARIABLE or
// NEW, is passed over together with the chains it holds, while the blocks after it are still
// written.
bool isCallKind(KDBlockType type) {
    switch (type) {
    case KDBlockType::ACTION:
    case KDBlockType::FUNCTION:
    case KDBlockType::LOOP:
    case KDBlockType::IF:
    case KDBlockType::IFELSE:
    case KDBlockType::LISTENER: return true;
    default: return false;
    }
}

// Turns one part of a definition's row into its record. A part type without a record gives JSON
// null, which toJson tests for and does not add to the input array.
json inputEntry(const KDBlock* part) {
    json entry = json::object();
    switch (part->type) {
    case KDBlockType::LABEL:
        entry["type"] = "inLabel";
        entry["value"] = part->text;
        break;
    case KDBlockType::LABEL_IMG:
        entry["type"] = "inLabelImage";
        entry["value"] = part->imageName;
        break;
    case KDBlockType::ADD_VALUE:
        entry["type"] = "addValue";
        entry["value"] = part->inputType;
        entry["scale"] = "2.0";
        break;
    case KDBlockType::VALUE: {
        const KDValue* value = part->value;
        // A slot without a value counts as TEXT. SELECT can therefore only come from a value that
        // exists, which is why getChoices below needs no null test.
        KDInputType inputType = value ? value->getInputType() : KDInputType::TEXT;
        entry["picker"] = KDBlock::getInputTypeName(static_cast<int32_t>(inputType));
        if (inputType == KDInputType::SELECT) entry["options"] = value->getChoices();
        entry["type"] = "inValue";
        entry["value"] = part->inputType;
        entry["label"] = part->inputLabel;
        entry["default"] = defaultText(value);
        if (value && !value->getPlaceholder().empty()) entry["placeholder"] = value->getPlaceholder();
        break;
    }
    default: return nullptr;
    }
    return entry;
}

// Written for programs and definitions alike; level 0 and a separable block are told by the
// absence of the attribute.
void addTopAttributes(const KDBlock* top, json& attributes) {
    if (top->hideLevel > 0) attributes["hideLevel"] = top->hideLevel;
    if (top->inseparable) attributes["inseparable"] = "1";
}

void addPosition(const KDBlock* top, json& attributes) {
    if (!top->hasPosition) return;
    attributes["x"] = recordNumber(top->position.x);
    attributes["y"] = recordNumber(top->position.y);
}

}  // namespace

// Writes one of two shapes. A program gets its own position and the chain that starts at this
// block; a definition gets its naming attributes, its row as input and, for an ACTION or FUNCTION
// with an owner, the chain of the body that the owner finds for it.
json KDBlock::toJson(KDCharacter* owner, bool asDefinition) const {
    json attributes = json::object();
    addTopAttributes(this, attributes);
    json record = json::object();
    if (!asDefinition) {
        attributes["type"] = "program";
        addPosition(this, attributes);
        record["attributes"] = attributes;
        record["program"] = chainToJson();
        return record;
    }

    if (const char* name = blockTypeName(this)) attributes["blockType"] = name;
    // A variable definition is keyed by the variable's name and kind. Without a variable object
    // the block's own definitionId is written instead, as for other types.
    if (type == KDBlockType::VARIABLE && variable) {
        attributes["definitionId"] = variableKey(variable->getName(), variable->getKind());
        attributes["label"] = variable->getDisplayName();
        if (variable->isPersistent()) attributes["persistent"] = "1";
    } else {
        attributes["definitionId"] = definitionId;
    }
    // Group 0 too: absent, the reader would give the block type's own group.
    if (!getGroupName(group).empty()) attributes["group"] = getGroupName(group);
    if (backgroundColor != color) attributes["backgroundColor"] = colorToHex(backgroundColor);

    if (type != KDBlockType::VARIABLE) {
        json input = json::array();
        // A FUNCTION holds its row in children and other blocks hold it in inputs; toCallJson
        // makes the same choice, so definition and call read the same row.
        for (const KDBlock* part = type == KDBlockType::FUNCTION ? children : inputs; part; part = part->next) {
            json entry = inputEntry(part);
            if (!entry.is_null()) input.push_back(std::move(entry));
        }
        // The else labels share the array with the inputs and come after them, so only their type
        // "inLabelElse" tells the two rows apart.
        for (const KDBlock* part = elseLabels; part; part = part->next) {
            input.push_back({{"type", "inLabelElse"}, {"value", part->elseText}});
        }
        record["input"] = std::move(input);
    }
    // The position stored with such a definition is that of its body, not that of the definition
    // block. Without an owner or a found body, neither program nor position is written.
    if ((type == KDBlockType::ACTION || type == KDBlockType::FUNCTION) && owner) {
        if (KDBlock* body = owner->findFunctionBody(definitionId)) {
            record["program"] = body->chainToJson();
            addPosition(body, attributes);
        }
    }
    // Has to come after the body lookup, since addPosition may still add x and y to the
    // attributes, and the move empties the local object.
    record["attributes"] = std::move(attributes);
    return record;
}

// Writes this block and those after it as an array of calls, going down into inner and else chains
// by recursion, so the nesting of the arrays follows that of the blocks.
json KDBlock::chainToJson() const {
    json calls = json::array();
    for (const KDBlock* block = this; block; block = block->next) {
        if (!isCallKind(block->type)) continue;
        json call = block->toCallJson();
        // The children of a FUNCTION are its row; any other block writes the chains it holds.
        if (block->children && block->type != KDBlockType::FUNCTION) call["children"] = block->children->chainToJson();
        if (block->elses) call["else"] = block->elses->chainToJson();
        calls.push_back(std::move(call));
    }
    return calls;
}

// Collects the arguments in row order, then writes them in the order that argumentPlaces gives. A
// FUNCTION placed in a slot becomes a nested call object; labels, images and the add button carry
// no argument.
json KDBlock::toCallJson() const {
    std::vector<json> arguments;
    for (const KDBlock* part = type == KDBlockType::FUNCTION ? children : inputs; part; part = part->next) {
        switch (part->type) {
        case KDBlockType::VALUE: arguments.push_back(valueJson(part->value)); break;
        case KDBlockType::VARIABLE:
            // Uses the same key as the variable's definition record, so that the two match; a part
            // without a variable object falls back on its definition id.
            arguments.emplace_back(part->variable ? variableKey(part->variable->getName(), part->variable->getKind())
                                                  : part->getDefinitionId());
            break;
        case KDBlockType::FUNCTION: arguments.push_back(part->toCallJson()); break;
        case KDBlockType::LABEL:
        case KDBlockType::LABEL_ELSE:
        case KDBlockType::LABEL_IMG:
        case KDBlockType::ADD_VALUE: break;
        default: KDLog("unexpected block type:%d", static_cast<int>(part->type)); break;
        }
    }
    // The places are indexes into the collected arguments and must stay below their count. Places
    // 1, 0 for the arguments "a", "b" would write "b", "a".
    std::vector<size_t> places = argumentPlaces(argumentOrder, arguments.size());
    json callArgs = json::array();
    for (size_t place : places) callArgs.push_back(arguments[place]);

    json call = json::object();
    // A callName, when set, takes precedence over the definition id.
    call["call"] = callName.empty() ? definitionId : callName;
    call["callArgs"] = std::move(callArgs);
    return call;
}
