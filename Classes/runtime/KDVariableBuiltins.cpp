/*
 * Carries out script operations that set variables, build and change lists and dictionaries, and
 * read the variables of other instances. Reading operations take an argument's JSON through
 * jsonAt; changing ones follow the reference chain with lastValueAt or variableOf, so that the
 * change lands in the value the script refers to and not in a passing reference. Local variables
 * are written directly, while others go through the script's instance, which may answer with a
 * different stored variable whose content is then copied back. Wrong kinds of argument end in no
 * change or an empty result, not an error. The changing operations return null.
 */
#include "runtime/KDVariableBuiltins.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/KDJson.h"
#include "foundation/KDKeyPath.h"
#include "foundation/KDNumberUtils.h"
#include "foundation/KDRandom.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "runtime/KDBuiltinArguments.h"
#include "runtime/KDProcessor.h"

namespace {

using Arguments = std::vector<KDValue*>;
using Frame = KDProcessorStackState;
using Args = KDBuiltinArguments;
using Json = nlohmann::json;

// pushBackArray adds nothing to a list that already has this many items (1048576), which bounds
// the memory a script can fill by pushing in a loop.
constexpr size_t kListLimit = 0x100000;

const Json& jsonAt(const Arguments& arguments, size_t position) {
    // A static null, so that the returned reference stays valid when the argument is missing. In
    // the other case the reference points into the argument's value and must not be relied on
    // after that value changes.
    static const Json none;
    const KDValue* value = Args::valueAt(arguments, position);
    return value ? value->getJson() : none;
}

// The end of the argument's reference chain, which the changing operations change in place.
KDValue* lastValueAt(const Arguments& arguments, size_t position) {
    KDValue* value = position < arguments.size() ? arguments[position] : nullptr;
    while (value && value->getType() == KDValue::REFERENCE && value->getTarget()) value = value->getTarget();
    return value;
}

// The variable argument at the end of its chain of variables; null when the argument is no variable.
KDVariable* variableOf(KDValue* argument) {
    KDVariable* variable = argument ? argument->asVariable() : nullptr;
    while (variable && variable->getTarget()) {
        KDVariable* next = variable->getTarget()->asVariable();
        // A variable may refer to a plain value; the chain then stops at the last variable, since
        // only a variable can be stored to by name.
        if (!next) break;
        variable = next;
    }
    return variable;
}

KDVariable* variableAt(const Arguments& arguments, size_t position) {
    return variableOf(position < arguments.size() ? arguments[position] : nullptr);
}

KDValue* at(const Arguments& arguments, size_t position) {
    return position < arguments.size() ? arguments[position] : nullptr;
}

// Changes the JSON of a list or dictionary value in place; false (nothing changes) when the value holds
// neither. Its text is made again when it is asked for.
template <typename Change>
bool changeContainer(KDValue* container, Change change) {
    // A null container counts as no change. The callback gets the JSON itself, so references into
    // that JSON taken earlier may no longer hold once it has run.
    return container && container->changeContainer(change);
}

// Stores the value in an instance variable of the script's instance (a property runs its setter) and
// lets the argument show what was stored.
void storeInInstance(KDProcessor* script, KDVariable* variable, KDValue* value) {
    if (!script->instance) return;
    KDVariable* stored = script->instance->setVariable(variable, value);
    // When the instance keeps its own variable apart from the argument, the argument takes over
    // the stored content, so a later read through it sees what was really stored, for example
    // after a setter altered the value.
    if (stored && stored != variable) {
        variable->releaseContent();
        variable->copyFrom(stored);
    }
}

// "@setVariable" (variable, value) and "@addToVariable" (variable, amount) on their two arguments.
KDValue* setVariableTo(KDProcessor* script, KDValue* target, KDValue* value) {
    KDVariable* variable = variableOf(target);
    if (!variable) return nullptr;
    if (variable->getKind() == KDVariable::LOCAL) {
        // A missing value sets a local variable to JSON null instead of leaving the old content.
        if (value) variable->setJsonOf(value);
        else variable->setJson(Json());
    } else {
        storeInInstance(script, variable, value);
    }
    return nullptr;
}

KDValue* setVariable(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    return setVariableTo(script, at(arguments, 0), at(arguments, 1));
}

// Adds in up to two ways: a quick one for two numbers into an instance variable, then a general
// one that builds the sum in a scratch value. The quick way only returns early when it stored the
// number or the sum is not finite; otherwise control falls through to the general way.
KDValue* addToVariableBy(KDProcessor* script, KDValue* target, KDValue* amount) {
    KDVariable* variable = variableOf(target);
    if (!variable) return nullptr;
    // Two numbers go straight into an instance variable that is no property.
    double number = 0;
    if (variable->getKind() != KDVariable::LOCAL && script->instance &&
        KDValue::addsAsNumbers(variable, amount, number)) {
        // A sum that overflows to infinity, or is NaN, leaves the variable as it was.
        if (!std::isfinite(number)) return nullptr;
        // Null means that the number could not be stored directly, so the general way below does
        // the work.
        if (KDVariable* stored = script->instance->setVariableToNumber(variable, number)) {
            if (stored != variable) {
                variable->releaseContent();
                variable->copyFrom(stored);
            }
            return nullptr;
        }
    }
    // The sum needs a place of its own, because the variable is both an operand and the target. If
    // add fails, the variable has not been touched.
    Args::OwnedValue sum = Args::scratchValue();
    if (!KDValue::add(sum.get(), variable, amount)) return nullptr;
    if (variable->getKind() == KDVariable::LOCAL) {
        variable->releaseContent();
        variable->copyFrom(sum.get());
    } else {
        storeInInstance(script, variable, sum.get());
    }
    return nullptr;
}

KDValue* addToVariable(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    return addToVariableBy(script, at(arguments, 0), at(arguments, 1));
}

// Reads the second argument's text as JSON and stores the outcome in the variable given first.
KDValue* evalVariable(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    KDVariable* variable = variableAt(arguments, 0);
    if (!variable) return nullptr;
    // A copy and not a reference, because the second argument may refer to the very variable that
    // is about to change.
    const std::string text = Args::textAt(arguments, 1);
    if (variable->getKind() == KDVariable::LOCAL) {
        variable->setJsonText(text);
    } else if (script->instance) {
        // The text is parsed into a clone, so the script's own argument keeps its content; without
        // a second argument a new value takes its place.
        KDValue* parsed = arguments.size() > 1 && arguments[1] ? arguments[1]->clone() : KDValue::create();
        parsed->setJsonText(text);
        script->instance->setVariable(variable->getName(), parsed);
    }
    return nullptr;
}

KDValue* makeArray(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    Json list = Json::array();
    // Missing values go in as JSON null, so the list has as many items as the call had arguments.
    for (size_t i = 0; i < arguments.size(); ++i) list.push_back(jsonAt(arguments, i));
    return KDValue::create()->setJson(list);
}

KDValue* makeDictionary(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    Json dictionary = Json::object();
    // Arguments are taken as key and value in turn. A last key without a value is dropped, so five
    // arguments give at most two entries, and a repeated key keeps its last value.
    for (size_t i = 0; i + 1 < arguments.size(); i += 2) dictionary[Args::textAt(arguments, i)] = jsonAt(arguments, i + 1);
    return KDValue::create()->setJson(dictionary);
}

// A string key as it is, a number in its plain form; false for anything else.
bool elementKey(const Json& element, std::string& key) {
    if (element.is_string()) {
        key = element.get<std::string>();
        return true;
    }
    if (element.is_number()) {
        key = KDValue::numberText(false, element.get<double>());
        return true;
    }
    return false;
}

// Accepts three layouts, also mixed in one list: dictionaries, [key, value] pairs, and keys each
// followed by their value. For example [["a", 1], "b", 2, {"c": 3}] gives a = 1 from the pair, b =
// 2 from items 1 and 2, and c = 3 from the dictionary at item 3.
KDValue* arrayToDictionary(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    Json dictionary = Json::object();
    const Json& list = jsonAt(arguments, 0);
    if (list.is_array()) {
        size_t i = 0;
        while (i < list.size()) {
            const Json& element = list[i];
            std::string key;
            if (element.is_object()) {
                dictionary = mergeJsonObjects(dictionary, element);
                i += 1;
            } else if (element.is_array() && element.size() == 2) {
                if (elementKey(element[0], key)) dictionary[key] = element[1];
                i += 1;
            } else {
                // The next item is taken as the value whatever its kind, so a dictionary after a
                // key is stored under that key and not merged. A key at the very end has no value
                // and is dropped.
                if (i + 1 < list.size() && elementKey(element, key)) dictionary[key] = list[i + 1];
                // Two items are passed even when the first is no usable key, which keeps the
                // following keys and values in step.
                i += 2;
            }
        }
    }
    return KDValue::create()->setJson(dictionary);
}

// A list argument is a path of several steps, anything else one step.
Json keyPathAt(const Arguments& arguments, size_t position) {
    const Json& key = jsonAt(arguments, position);
    return key.is_array() ? key : Json::array({key});
}

KDValue* getValueForKey(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    const Json& key = jsonAt(arguments, 1);
    const Json* element = key.is_array() ? findAtKeyPath(jsonAt(arguments, 0), key, 0) : findAtKey(jsonAt(arguments, 0), key);
    // A key that is not found gives no result at all, which differs from an element found to hold
    // JSON null.
    return element ? Args::json(frame, *element) : nullptr;
}

KDValue* setValueForKey(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    // Path and value are copied before the change, since either may come from the container that
    // is being changed and would then shift under the write.
    const Json path = keyPathAt(arguments, 1);
    const Json value = jsonAt(arguments, 2);
    changeContainer(lastValueAt(arguments, 0), [&](Json& json) { setValueForKeyPath(json, path, 0, value); });
    return nullptr;
}

KDValue* isArray(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    return Args::boolean(frame, jsonAt(arguments, 0).is_array());
}

KDValue* isDictionary(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    return Args::boolean(frame, jsonAt(arguments, 0).is_object());
}

KDValue* countItems(KDProcessor*, const std::string&, Arguments& arguments, Frame* frame) {
    const Json& json = jsonAt(arguments, 0);
    // Texts, numbers and other single values count as 0; asking their JSON for its size would give
    // 1.
    bool container = json.is_array() || json.is_object();
    return Args::number(frame, container ? static_cast<double>(json.size()) : 0);
}

KDValue* shuffleArray(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    KDValue* list = lastValueAt(arguments, 0);
    // Checked here because changeContainer also accepts dictionaries, which have no positions to
    // swap.
    if (!list || !list->getJson().is_array()) return nullptr;
    changeContainer(list, [](Json& json) {
        // Walks forward and swaps each item with one at a random place j up to its own, so every
        // item moves only by swaps and none is lost or doubled. Lists of no or one item never
        // enter the loop.
        for (size_t i = 1; i < json.size(); ++i) {
            size_t j = static_cast<size_t>(randomInt(0, static_cast<int32_t>(i)));
            if (j != i) std::swap(json[i], json[j]);
        }
    });
    return nullptr;
}

// The item comes first and the list second, the reverse of the other list operations here.
KDValue* pushBackArray(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    KDValue* list = lastValueAt(arguments, 1);
    if (!list) return nullptr;
    const Json& items = list->getJson();
    if (!items.is_array() || items.size() >= kListLimit) return nullptr;
    // A number goes in as its JSON form would, without that form being made.
    const KDValue* item = Args::valueAt(arguments, 0);
    if (item && item->finalValue()->getType() == KDValue::NUMBER) {
        const double number = item->getNumber();
        changeContainer(list, [number](Json& json) { json.push_back(number); });
        return nullptr;
    }
    const Json& value = jsonAt(arguments, 0);
    // Same address means that the item is the list itself. Pushing it directly would read the list
    // while it grows, so a copy taken beforehand goes in and the list gains its former content as
    // one nested item.
    if (&value == &items) {
        Json copy = value;   // a list appended to itself
        changeContainer(list, [&](Json& json) { json.push_back(std::move(copy)); });
    } else {
        changeContainer(list, [&](Json& json) { json.push_back(value); });
    }
    return nullptr;
}

KDValue* popBackArray(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    KDValue* list = lastValueAt(arguments, 0);
    // The empty test matters: size() - 1 on an empty list would wrap round to a huge index for
    // erase.
    if (!list || !list->getJson().is_array() || list->getJson().empty()) return nullptr;
    changeContainer(list, [](Json& json) { json.erase(json.size() - 1); });
    return nullptr;
}

std::string elementText(const Json& element) {
    // References inside a string are expanded for the joined text only; the list keeps the
    // original string.
    if (element.is_string()) return expandReferences(element.get<std::string>());
    if (element.is_number()) return KDValue::numberText(false, element.get<double>());
    return serializeJson(element);
}

KDValue* joinArray(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    const Json& list = jsonAt(arguments, 0);
    std::string joined;
    if (list.is_array()) {
        const std::string& separator = Args::textAt(arguments, 1);
        for (size_t i = 0; i < list.size(); ++i) {
            // The separator goes before each item but the first, so an empty string still shows:
            // "a", "" and "b" joined with "-" give "a--b". An argument that is no list gives an
            // empty text.
            if (i > 0) joined += separator;
            joined += elementText(list[i]);
        }
    }
    return Args::text(joined);
}

// Strings that read wholly as decimal integers become those numbers; a number too large to be finite
// stays the string it was.
void numbersFromIntegerTexts(Json& list) {
    for (Json& element : list) {
        if (!element.is_string()) continue;
        // This refers to the string inside the element, so it must not be used after the element
        // is assigned a number below.
        const std::string& text = element.get_ref<const std::string&>();
        if (!isIntegerText(text)) continue;
        double number = std::strtod(text.c_str(), nullptr);
        if (!std::isfinite(number)) continue;
        // The bound is 2 to the power 53, below which a double holds every integer exactly. "42"
        // becomes the integer 42, while "9007199254740993" is rounded by strtod to the bound
        // itself and is therefore stored as a double.
        if (number == std::trunc(number) && std::fabs(number) < 9007199254740992.0) {
            element = static_cast<int64_t>(number);
        } else {
            element = number;
        }
    }
}

// Takes the visible text when it is one of the two orders, else the string held in the argument's
// JSON, as for a choice input whose label differs from its key.
std::string orderAt(const Arguments& arguments, size_t position) {
    const std::string& text = Args::textAt(arguments, position);
    if (text == "asc" || text == "desc") return text;
    const Json& json = jsonAt(arguments, position);
    return json.is_string() ? json.get<std::string>() : text;
}

// A JSON number as a double, as get<double> gives it, without its general conversion.
double numberOf(const nlohmann::json& number) {
    switch (number.type()) {
    case nlohmann::json::value_t::number_integer: return double(*number.get_ptr<const Json::number_integer_t*>());
    case nlohmann::json::value_t::number_unsigned: return double(*number.get_ptr<const Json::number_unsigned_t*>());
    default: return *number.get_ptr<const Json::number_float_t*>();
    }
}

// A list of numbers only, sorted by their values read once: the comparisons answer as the general
// ones do for two numbers, so the list comes out in the same order. False (nothing done) when an item
// is no number.
bool sortNumbers(Json::array_t& items, bool ascending) {
    // All items are checked before anything moves, so a false answer leaves the list whole for the
    // general sort.
    for (const Json& item : items) {
        if (!item.is_number()) return false;
    }
    // The keys are sorted with the places they came from, and the items then moved once each.
    struct Keyed {
        double key;
        size_t place;
    };
    // Both buffers outlive the call to save allocations and are cleared before use, so nothing
    // carries over from one sort to the next.
    static thread_local std::vector<Keyed> keyed;
    static thread_local Json::array_t sorted;
    keyed.clear();
    for (size_t i = 0; i < items.size(); ++i) keyed.push_back({numberOf(items[i]), i});
    if (ascending) std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    else std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return b.key < a.key; });
    sorted.clear();
    // For 3, 1, 2 in ascending order the keys come out with places 1, 2, 0, and the items are
    // moved from those places in turn. Each place occurs once, so no item is moved twice.
    for (const Keyed& entry : keyed) sorted.push_back(std::move(items[entry.place]));
    // The list takes the sorted items and the buffer takes the list's old storage, whose items
    // were moved away and are now cleared.
    items.swap(sorted);
    sorted.clear();
    // The room of a usual list stays for the next sort; that of a long one goes.
    if (keyed.capacity() > 4096) {
        keyed = std::vector<Keyed>();
        sorted = Json::array_t();
    }
    return true;
}

KDValue* sortArray(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    const std::string order = orderAt(arguments, 1);
    KDValue* list = lastValueAt(arguments, 0);
    if (!list || !list->getJson().is_array()) return nullptr;
    changeContainer(list, [&](Json& json) {
        // Runs before the order is looked at, so integer texts become numbers even when the order
        // is unknown and the items keep their places. It also makes "10" sort after "9", which
        // comparing them as texts would not.
        numbersFromIntegerTexts(json);
        // The list's own vector: its iterators cost nothing, where the JSON's check the type at each use.
        Json::array_t& items = json.get_ref<Json::array_t&>();
        if (order != "asc" && order != "desc") return;
        if (sortNumbers(items, order == "asc")) return;
        if (order == "asc") std::sort(items.begin(), items.end(), KDVariableBuiltins::compareValuesAscending);
        else std::sort(items.begin(), items.end(), KDVariableBuiltins::compareValuesDescending);
    });
    return nullptr;
}

// Keys come out in sorted order, the order in which nlohmann::json keeps an object. valueArray
// walks the same way, so item i of one belongs to item i of the other.
KDValue* keyArray(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    Json keys = Json::array();
    const Json& dictionary = jsonAt(arguments, 0);
    if (dictionary.is_object()) {
        for (const auto& entry : dictionary.items()) keys.push_back(entry.key());
    }
    return KDValue::create()->setJson(keys);
}

KDValue* valueArray(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    Json values = Json::array();
    const Json& dictionary = jsonAt(arguments, 0);
    if (dictionary.is_object()) {
        for (const auto& entry : dictionary.items()) values.push_back(entry.value());
    }
    return KDValue::create()->setJson(values);
}

// The instance a target text names: a live "@instance:", or the first live instance of the
// "@character:" of that id.
KDInstance* targetInstance(const std::string& target) {
    if (isInstanceRef(target)) return parseInstanceRef(target);
    if (!isCharacterRef(target)) return nullptr;
    KDCharacter* character = KDProcessor::findCharacterById(parseCharacterRef(target));
    if (!character) return nullptr;
    for (KDInstance* instance : character->instances) {
        // The handle must lead back to this same instance; one that is no longer live, or whose
        // handle now finds another, is passed over.
        if (KDInstance::findLive(instance->getHandle()) == instance) return instance;
    }
    return nullptr;
}

// A definition id of a variable, or a display name of the character's own or else its library
// variables, gives the variable's name; any other name is used as it is.
std::string resolveVariableName(KDCharacter* character, const std::string& name) {
    if (!character) return name;
    KDBlock* definition = character->findDefinition(name);
    if (definition && definition->type == KDBlockType::VARIABLE && definition->variable) {
        return definition->variable->getName();
    }
    // The character's own variables are searched before the library ones, so on equal display
    // names the character's own wins.
    for (int32_t level : {0, 2}) {
        if (KDVariable* variable = character->findVariableDefinition(name, level)) return variable->getName();
    }
    return name;
}

KDValue* getInstanceVariable(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    KDInstance* instance = targetInstance(Args::textAt(arguments, 0));
    if (!instance) return KDValue::create();
    KDVariable* variable =
        instance->getVariable(resolveVariableName(instance->getCharacter(), Args::textAt(arguments, 1)));
    // Returns the variable itself, not a copy, so the caller holds the instance's own object. An
    // unknown target or name gives a fresh empty value and not null.
    return variable ? static_cast<KDValue*>(variable) : KDValue::create();
}

KDValue* getInstanceVariables(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    KDInstance* instance = targetInstance(Args::textAt(arguments, 0));
    if (!instance) return KDValue::create();
    Json dictionary = Json::object();
    for (KDVariable* variable : instance->getDefinedVariables()) {
        // Entries go by display name, so of two variables shown under the same name the later one
        // stays.
        dictionary[variable->getDisplayName()] = variable->getJson();
    }
    return KDValue::create()->setJson(dictionary);
}

}  // namespace

// Numbers come before strings, two numbers go by value and two strings by their bytes. Pairs with
// any other kind are compared by their JSON text.
bool KDVariableBuiltins::compareValuesAscending(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.is_number() && b.is_number()) return numberOf(a) < numberOf(b);
    if (a.is_number() && b.is_string()) return true;
    if (a.is_string() && b.is_number()) return false;
    if (a.is_string() && b.is_string()) return a.get_ref<const std::string&>() < b.get_ref<const std::string&>();
    return serializeJson(a) < serializeJson(b);
}

bool KDVariableBuiltins::compareValuesDescending(const nlohmann::json& a, const nlohmann::json& b) {
    // The operands are swapped and the answer is not negated: two equal items must give false both
    // ways, which std::sort requires of its comparison.
    return compareValuesAscending(b, a);
}

const std::map<std::string, KDBuiltinTable::Builtin>& KDVariableBuiltins::all() {
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = {
        {"@setVariable", setVariable},
        {"@addToVariable", addToVariable},
        {"@evalVariable", evalVariable},
        {"@array", makeArray},
        {"@dictionary", makeDictionary},
        {"@array2dictionary", arrayToDictionary},
        {"@getValueForKey", getValueForKey},
        {"@setValueForKey", setValueForKey},
        {"@isArray", isArray},
        {"@isDictionary", isDictionary},
        {"@countItems", countItems},
        {"@shuffleArray", shuffleArray},
        {"@pushBackArray", pushBackArray},
        {"@popBackArray", popBackArray},
        {"@joinArray", joinArray},
        {"@sortArray", sortArray},
        {"@keyArrayOfDictionary", keyArray},
        {"@valueArrayOfDictionary", valueArray},
        {"@getInstanceVariable", getInstanceVariable},
        {"@getInstanceVariables", getInstanceVariables},
    };
    return operations;
}

// These are the same functions that the list forms above call after picking out their two
// arguments, so both routes behave alike and a change to one reaches the other.
const std::map<std::string, KDBuiltinTable::OnTwoValues>& KDVariableBuiltins::twoValueForms() {
    static const std::map<std::string, KDBuiltinTable::OnTwoValues> forms = {
        {"@setVariable", setVariableTo},
        {"@addToVariable", addToVariableBy},
    };
    return forms;
}
