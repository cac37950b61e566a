/*
 * Builds the blocks behind user-made definitions and puts them into a sprite. A definition starts
 * in createDefinition and gains parts from createPart; commit then checks it, registers it with
 * the sprite and, unless it is a variable, names its value parts and builds a DEFINE header that
 * becomes a program of the sprite. Committing the same definition again swaps the old header for a
 * new one at the same place. The definition id ties these steps together: it finds the registered
 * definition, the existing header and the instances' variable.
 */
#include "editor/KDDefinitionBuilder.h"

#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "foundation/I18N.h"
#include "foundation/KDInputType.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "runtime/KDSynthesizer.h"

namespace {

constexpr int32_t kGroupInternal = static_cast<int32_t>(KDBlockGroup::Internal);
constexpr int32_t kGroupNew = static_cast<int32_t>(KDBlockGroup::New);

// The instruments "+Instrument" offers: the key stored, the label shown (translated).
const std::vector<std::pair<const char*, const char*>>& instrumentChoices() {
    static const std::vector<std::pair<const char*, const char*>> choices = {
        {"01-piano", " 1. Piano"},         {"02-organ", " 2. Organ"},
        {"03-guitar", " 3. Guitar"},       {"04-electric-guitar", " 4. Electric Guitar"},
        {"05-bass", " 5. Bass"},           {"06-cello", " 6. Cello"},
        {"07-trombone", " 7. Trombone"},   {"08-clarinet", " 8. Clarinet"},
        {"09-saxophone", " 9. Saxophone"}, {"10-flute", "10. Flute"},
        {"11-choir", "11. Choir"},         {"12-vibraphone", "12. Vibraphone"},
        {"13-steel-drum", "13. Steel Drum"}, {"14-marimba", "14. Marimba"},
    };
    return choices;
}

KDBlock* valuePart(KDValue* value) {
    KDBlock* part = KDBlock::create(KDBlockType::VALUE, kGroupInternal);
    part->setValue(value);
    return part;
}

// The text is stored as a string whatever the input type, so a number part can hold the word
// "Number". caption() falls back on that text when the value has no placeholder, which makes it
// the argument's name.
KDBlock* valuePart(KDInputType inputType, const std::string& text) {
    KDValue* value = KDValue::create();
    value->setInputType(inputType);
    value->setString(text);
    return valuePart(value);
}

// A pooled variable may still carry the state of its last use, so it is reset before it is named.
// The result is autoreleased: whoever keeps it has to hold a reference of its own.
KDVariable* newVariable(const std::string& name, KDVariable::Kind kind) {
    KDVariable* variable = KDVariable::getPooled();
    variable->reset();
    variable->setName(name, kind);
    variable->autorelease();
    return variable;
}

}  // namespace

// The tag of each button is what createPart expects, so a new button also needs a case there; a
// tag without one yields null.
const std::vector<KDDefinitionBuilder::ParameterButton>& KDDefinitionBuilder::parameterButtons() {
    static const std::vector<ParameterButton> buttons = {
        {LabelPart, "+Label", true},          {TextPart, "+Text", true},       {NumberPart, "+Number", true},
        {SpritePart, "+Sprite", true},        {VariablePart, "+Variable", true}, {AnglePart, "+Angle", false},
        {SelectPart, "+Select", false},       {PosePart, "+Pose", false},      {InstrumentPart, "+Instrument", false},
        {NotePart, "+Note", false},           {DrumPart, "+Drum", false},
    };
    return buttons;
}

// Returns null for kinds other than ACTION, FUNCTION and VARIABLE. The id comes from the time
// alone, 1500 giving "def1500", so separate definitions need different milliseconds.
KDBlock* KDDefinitionBuilder::createDefinition(KDBlockType kind, int64_t milliseconds) {
    if (kind != KDBlockType::ACTION && kind != KDBlockType::FUNCTION && kind != KDBlockType::VARIABLE) return nullptr;
    KDBlock* block = KDBlock::create(kind, kGroupNew);
    block->setDefinitionId("def" + std::to_string(milliseconds));
    if (kind == KDBlockType::VARIABLE) {
        // The variable's internal name is the definition id, and only the display name is meant
        // for the user. Renaming through the display name therefore leaves the link to the
        // instances' variable intact.
        KDVariable* variable = newVariable(block->getDefinitionId(), KDVariable::INSTANCE);
        variable->setDisplayName(translate("Variable"));
        variable->setPersistent(true);
        block->setVariable(variable);
    }
    return block;
}

KDBlock* KDDefinitionBuilder::createPart(int32_t tag) {
    switch (tag) {
    case LabelPart: {
        KDBlock* part = KDBlock::create(KDBlockType::LABEL, kGroupInternal);
        part->setLabel(translate("Label"));
        return part;
    }
    case TextPart: return valuePart(KDInputType::TEXT, translate("Text"));
    case NumberPart: return valuePart(KDInputType::NUMBER, translate("Number"));
    case SpritePart: return valuePart(KDInputType::CHARACTER, translate("Sprite"));
    case VariablePart: return valuePart(KDInputType::VARIABLE, translate("Variable"));
    case AnglePart: return valuePart(KDInputType::ANGLE, "0");
    case SelectPart: return valuePart(KDInputType::SELECT, "");
    case PosePart: return valuePart(KDInputType::POSE, "");
    case InstrumentPart: {
        // A default nlohmann object sorts its keys as text. The two-digit prefixes keep the
        // instruments in numeric order; with "2-" and "10-" the tenth would come before the
        // second.
        nlohmann::json choices = nlohmann::json::object();
        for (const auto& [key, label] : instrumentChoices()) choices[key] = translate(label);
        KDValue* value = KDValue::create();
        value->setInputType(KDInputType::SELECT);
        value->setChoices(choices);
        value->setPlaceholder(translate("Instrument"));
        value->setString(instrumentChoices().front().first);
        return valuePart(value);
    }
    case NotePart: {
        KDValue* value = KDValue::create();
        value->setInputType(KDInputType::NOTE);
        value->setNumber(false, 60);
        value->setPlaceholder(translate("Note"));
        return valuePart(value);
    }
    case DrumPart: return valuePart(KDSynthesizer::createDrumChoiceValue());
    default: return nullptr;
    }
}

// A FUNCTION keeps its row of parts in `children`, other definitions in `inputs`. Code that walks
// the parts has to start here to work for both. A null definition gives an empty row.
KDBlock* KDDefinitionBuilder::firstPart(const KDBlock* definition) {
    if (!definition) return nullptr;
    return definition->type == KDBlockType::FUNCTION ? definition->children : definition->inputs;
}

// Names come back in the order and number of the captions. The first use of a caption stays bare
// and repeats get their count: "Text", "Text", "" become "Text", "Text(2)", "(1)", and a second
// empty caption becomes "(2)".
std::vector<std::string> KDDefinitionBuilder::argumentNames(const std::vector<std::string>& captions) {
    std::map<std::string, int32_t> occurrences;
    std::vector<std::string> names;
    names.reserve(captions.size());
    for (const std::string& text : captions) {
        const int32_t count = ++occurrences[text];
        if (count > 1) names.push_back(text + "(" + std::to_string(count) + ")");
        else names.push_back(text.empty() ? "(1)" : text);
    }
    return names;
}

std::string KDDefinitionBuilder::caption(const KDBlock* part) {
    if (!part || !part->value) return "";
    if (!part->value->getPlaceholder().empty()) return part->value->getPlaceholder();
    return part->value->finalValue()->getText();
}

// Labels are skipped, so they take no argument name and do not affect the numbering. Each call
// replaces the parts' variables, input types and labels, which lets the names follow captions
// edited since the last commit.
void KDDefinitionBuilder::nameArguments(KDBlock* definition) {
    std::vector<KDBlock*> parts;
    std::vector<std::string> captions;
    for (KDBlock* part = firstPart(definition); part; part = part->next) {
        if (part->type != KDBlockType::VALUE) continue;
        parts.push_back(part);
        captions.push_back(caption(part));
    }
    const std::vector<std::string> names = argumentNames(captions);
    for (size_t i = 0; i < parts.size(); ++i) {
        KDVariable* variable = newVariable(names[i], KDVariable::LOCAL);
        parts[i]->setVariable(variable);
        parts[i]->setInputType(variableKey(names[i], KDVariable::LOCAL));
        parts[i]->inputLabel = names[i];
    }
}

// Needs a non-null definition whose value parts were already named by nameArguments: a value part
// without a variable is only copied and gets no argument block.
KDBlock* KDDefinitionBuilder::createHeader(const KDBlock* definition) {
    KDBlock* header = KDBlock::create(KDBlockType::DEFINE, kGroupNew);
    header->setDefinitionId(definition->getDefinitionId());
    if (definition->hideLevel < 4) header->hideLevel = definition->hideLevel;
    for (const KDBlock* part = firstPart(definition); part; part = part->next) {
        KDBlock* copy = KDBlock::clone(part);   // the part alone: cloneLinked would follow its row
        copy->setDeletable(false);
        // The copy joins the row before it is replaced below, because replaceWith puts the
        // argument block where the copy stands.
        header->appendInput(copy);
        if (copy->type != KDBlockType::VALUE || !part->variable) continue;
        KDBlock* argument = KDBlock::create(KDBlockType::VARIABLE, kGroupNew);
        // The header's argument gets its own clone, so it does not share a variable object with
        // the definition's part.
        argument->setVariable(part->variable->clone());
        argument->replaceable = false;
        copy->replaceWith(argument);
    }
    return header;
}

// The longer prefix is tested first; otherwise "$_score" would give "_score" instead of "score".
// An id without a prefix, such as "def1500", is returned unchanged and so equals the name
// createDefinition gave its variable.
std::string KDDefinitionBuilder::instanceVariableName(const std::string& definitionId) {
    if (definitionId.rfind("$_", 0) == 0) return definitionId.substr(2);
    if (definitionId.rfind("$", 0) == 0) return definitionId.substr(1);
    return definitionId;
}

// Names made only of blanks, the full-width space included, count as empty. Without a sprite that
// is the only check.
KDDefinitionBuilder::VariableName KDDefinitionBuilder::checkVariableName(const KDCharacter* sprite,
                                                                          const KDBlock* definition) {
    if (!definition || !definition->variable) return VariableName::Accepted;
    const std::string& name = definition->variable->getDisplayName();
    if (name.find_first_not_of(" \t\r\n\u3000") == std::string::npos) return VariableName::Empty;
    if (!sprite) return VariableName::Accepted;
    for (const auto& [id, other] : sprite->definitionsById) {
        // The definition itself is passed over so that it can be committed again under its own
        // name. Hidden variables do not reserve their names either.
        if (other == definition || other->type != KDBlockType::VARIABLE || other->hideLevel != 0) continue;
        if (other->variable && other->variable != definition->variable &&
            other->variable->getDisplayName() == name) {
            return VariableName::Taken;
        }
    }
    return VariableName::Accepted;
}

KDDefinitionBuilder::Commit KDDefinitionBuilder::commit(KDCharacter* sprite, KDBlock* definition,
                                                        const engine::Vec2& newProgramPlace) {
    Commit result;
    if (!sprite || !definition) return result;
    // The name is checked before anything is changed, so a refused commit leaves the sprite as it
    // was.
    if (definition->type == KDBlockType::VARIABLE && checkVariableName(sprite, definition) != VariableName::Accepted) {
        result.refused = true;
        return result;
    }
    // Compares the pointer and not just the id: a different block registered under this id does
    // not count as this definition being there already.
    if (sprite->findDefinition(definition->getDefinitionId()) != definition) {
        sprite->addDefinition(definition, true);
        result.added = true;
    }
    if (definition->type == KDBlockType::VARIABLE) {
        const std::string name = instanceVariableName(definition->getDefinitionId());
        for (KDInstance* instance : sprite->instances) instance->getVariable(name);
        return result;
    }

    // Must run before createHeader, which clones the variables set here.
    nameArguments(definition);
    KDBlock* header = createHeader(definition);
    if (KDBlock* old = sprite->findFunctionBody(definition->getDefinitionId())) {
        // The new header takes over the old one's place on the canvas; newProgramPlace is used
        // only when the sprite has no header for this id yet.
        header->position = old->position;
        header->hasPosition = old->hasPosition;
        old->destroyView();
        // The old row is cleaned up while it still hangs on the old header: its views go and its
        // parts' program ids are unregistered before the header is swapped and removed.
        for (KDBlock* part = old->inputs; part; part = part->next) {
            part->destroyViewTree();
            sprite->unregisterProgramId(part);
        }
        // replaceWith lets go of one reference as if a list had held the old header; the sprite's
        // programs hold it instead, and removeProgram lets go of that one.
        old->retain();
        old->replaceWith(header);
        sprite->unregisterProgramId(old);
        sprite->removeProgram(old);
        result.replaced = true;
    } else {
        header->position = newProgramPlace;
        header->hasPosition = true;
    }
    sprite->addProgram(header);
    result.header = header;
    return result;
}
