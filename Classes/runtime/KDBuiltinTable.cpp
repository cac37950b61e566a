#include "runtime/KDBuiltinTable.h"

#include <algorithm>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "foundation/KDInputType.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "runtime/KDControlBuiltins.h"
#include "runtime/KDOperatorBuiltins.h"
#include "runtime/KDVariableBuiltins.h"
#include "runtime/KDTextBuiltins.h"
#include "runtime/KDEditorBuiltins.h"
#include "runtime/KDMotionBuiltins.h"
#include "runtime/KDPenBuiltins.h"
#include "runtime/KDSoundBuiltins.h"
#include "runtime/KDNetworkBuiltins.h"
#include "runtime/KDDeviceBuiltins.h"
#include "runtime/KDProductBuiltins.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDProcessorStackState.h"

namespace {

bool registered = false;

std::unordered_map<std::string, KDBuiltinTable::Operation>& table() {
    static std::unordered_map<std::string, KDBuiltinTable::Operation> builtins;
    return builtins;
}

KDBuiltinTable::Operation operationOf(const KDBuiltinTable::Builtin& builtin) {
    const auto* function = builtin.target<KDBuiltinTable::Function>();
    KDBuiltinTable::Operation operation;
    operation.builtin = builtin;
    operation.function = function ? *function : nullptr;
    return operation;
}

// Whether the value is a local of the scope that only the scope and the return's row hold (the return's
// own reference aside), of the input type and choices that a copy of it would have: the scope lets go of
// it as it ends, so the copy would be the same as the local itself.
bool endsWithItsScope(const KDProcessorStackState* scope, const KDValue* value) {
    const KDVariable* local = value->asVariable();
    return local && local->getKind() == KDVariable::LOCAL && value->getReferenceCount() == 3 &&
           scope->findLocal(local->getNameIndex()) == local && local->getInputType() == KDInputType::TEXT &&
           local->getChoices().is_object() && local->getChoices().empty();
}

// "@return" (value): ends the innermost user-defined block body, or the script at its bottom level,
// with a copy of the value as its result.
KDValue* returnValue(KDProcessor* script, const std::string&, std::vector<KDValue*>& arguments,
                     KDProcessorStackState*) {
    KDValue* value = arguments.empty() ? nullptr : arguments[0];
    if (value) value->retain();
    KDProcessorStackState* scope = script->scopeChain.empty() ? nullptr : script->scopeChain.back();
    while (!script->executionStack.empty() && script->executionStack.back() != scope) script->popFrame();
    if (scope) {
        // A value that only the return's own row holds (a reporter's result) becomes the result itself, and
        // so does a local that ends with the scope; any other (a variable, a value held elsewhere) is copied.
        if (value && !value->asVariable() && value->getReferenceCount() == 2) scope->setResult(value);
        else if (value && endsWithItsScope(scope, value)) scope->setResult(value);
        else scope->adoptResult(value ? value->duplicate() : nullptr);
        scope->setCurrentBlock(nullptr);
    }
    if (value) value->release();
    return nullptr;
}

// "@sleep" (seconds).
KDValue* sleepSeconds(KDProcessor* script, const std::string&, std::vector<KDValue*>& arguments,
                      KDProcessorStackState*) {
    script->sleep(arguments.empty() ? 0.0 : arguments[0]->finalValue()->getNumber());
    return nullptr;
}

// Puts the arguments into the table's order in place when the table moves each of the first arguments
// to a place of its own (the usual case): the same references in other places. False, with nothing
// changed, for any other table.
bool permuteArguments(std::vector<KDValue*>& arguments, const std::vector<int32_t>& order) {
    constexpr size_t kMost = 16;
    const size_t count = std::min(order.size(), arguments.size());
    if (count == 2 && order[0] + order[1] == 1 && (order[0] == 0 || order[0] == 1)) {
        // Two arguments, the usual row: kept or swapped.
        if (order[0] == 1) std::swap(arguments[0], arguments[1]);
        return true;
    }
    if (count > kMost) return false;
    uint32_t used = 0;
    for (size_t i = 0; i < count; ++i) {
        int32_t from = order[i];
        if (from < 0 || static_cast<size_t>(from) >= count || (used & (1u << from))) return false;
        used |= 1u << from;
    }
    KDValue* ordered[kMost];
    for (size_t i = 0; i < count; ++i) ordered[i] = arguments[static_cast<size_t>(order[i])];
    std::copy(ordered, ordered + count, arguments.begin());
    return true;
}

// The operations built so far; registerBuiltins enters them in the order of names().
const std::map<std::string, KDBuiltinTable::Builtin>& implementations() {
    static const std::map<std::string, KDBuiltinTable::Builtin> built = {
        {"@return", returnValue},
        {"@sleep", sleepSeconds},
    };
    return built;
}

// The groups of operations, each by name.
const std::vector<const std::map<std::string, KDBuiltinTable::Builtin>*>& groups() {
    static const std::vector<const std::map<std::string, KDBuiltinTable::Builtin>*> all = {
        &KDControlBuiltins::all(),
        &KDOperatorBuiltins::all(),
        &KDVariableBuiltins::all(),
        &KDTextBuiltins::all(),
        &KDEditorBuiltins::all(),
        &KDMotionBuiltins::all(),
        &KDPenBuiltins::all(),
        &KDSoundBuiltins::all(),
        &KDNetworkBuiltins::all(),
        &KDDeviceBuiltins::all(),
        &KDProductBuiltins::all(),
    };
    return all;
}

}  // namespace

// The operations that only read their arguments (and the two that set a variable through the
// instance), the common ones of counting, arithmetic, comparison and list building.
const char* const kReadingInPlace[] = {
    "@setVariable", "@addToVariable", "@add", "@sub", "@mult", "@div", "@mod", "@and", "@or", "@not", "@eq",
    "@ne", "@gt", "@lt", "@gte", "@lte", "@min", "@max", "@floor", "@ceil", "@sqrt", "@abs", "@log", "@log10",
    "@pow", "@sin", "@cos", "@tan", "@atan2", "@cat", "@getValueForKey", "@pushBackArray", "@forward",
    "@forwardN", "@random", "@bitwiseAnd", "@bitwiseOr", "@bitwiseXor",
};

// The operations that run without a frame of their own: arithmetic, comparison, logic and the other
// operators, the random number, the operations on texts, variables, lists and dictionaries.
const char* const kRunningWithoutFrame[] = {
    "@cat", "@add", "@sub", "@mult", "@div", "@mod", "@and", "@or", "@eq", "@ne", "@gt", "@lt", "@gte", "@lte",
    "@min", "@max", "@floor", "@ceil", "@round", "@not", "@bitwiseAnd", "@bitwiseNot", "@bitwiseOr",
    "@bitwiseXor", "@sqrt", "@abs", "@log", "@log10", "@pow", "@sin", "@cos", "@tan", "@atan2", "@random",
    "@strlen", "@toCharArray", "@substr", "@toLowerCase", "@toUpperCase",
    "@setVariable", "@addToVariable", "@evalVariable", "@array", "@dictionary", "@array2dictionary",
    "@getValueForKey", "@setValueForKey", "@isArray", "@isDictionary", "@countItems", "@shuffleArray",
    "@pushBackArray", "@popBackArray", "@joinArray", "@sortArray", "@keyArrayOfDictionary",
    "@valueArrayOfDictionary", "@getInstanceVariable", "@getInstanceVariables",
};

void KDBuiltinTable::registerBuiltins() {
    if (registered) return;
    registered = true;
    for (const std::string& name : names()) {
        auto implementation = implementations().find(name);
        if (implementation != implementations().end()) table()[name] = operationOf(implementation->second);
        for (const auto* group : groups()) {
            auto operation = group->find(name);
            if (operation != group->end()) table()[name] = operationOf(operation->second);
        }
    }
    for (const char* name : kReadingInPlace) {
        auto found = table().find(name);
        if (found != table().end()) found->second.readsInPlace = true;
    }
    for (const char* name : kRunningWithoutFrame) {
        auto found = table().find(name);
        if (found != table().end()) found->second.runsWithoutFrame = true;
    }
    for (const auto& [name, form] : KDVariableBuiltins::twoValueForms()) {
        auto found = table().find(name);
        if (found == table().end()) continue;
        found->second.onTwoValues = form;
        found->second.answersInPlace = true;
    }
    for (const auto* group : {&KDOperatorBuiltins::numberForms(), &KDTextBuiltins::numberForms()}) {
        for (const auto& [name, forms] : *group) {
            auto found = table().find(name);
            if (found == table().end()) continue;
            found->second.onNumbers = forms;
            found->second.answersInPlace = forms.any();
        }
    }
}

bool KDBuiltinTable::isRegistered() { return registered; }

const KDBuiltinTable::Builtin* KDBuiltinTable::find(const std::string& name) {
    auto it = table().find(name);
    return it == table().end() ? nullptr : &it->second.builtin;
}

const KDBuiltinTable::Entry* KDBuiltinTable::findEntry(const std::string& name) {
    auto it = table().find(name);
    return it == table().end() ? nullptr : &*it;
}

const KDBuiltinTable::Entry* KDBuiltinTable::lookUpForBlock(const KDBlock* block, bool prefixed) {
    const std::string& id = block->getDefinitionId();
    const Entry* entry = findEntry(prefixed ? "@" + id : id);
    block->builtinNote = {KDBlock::getDefinitionIdEdits(), prefixed, entry};
    return entry;
}

void KDBuiltinTable::orderArguments(std::vector<KDValue*>& arguments, const std::vector<int32_t>& order) {
    if (permuteArguments(arguments, order)) return;
    // Each place holds its own reference, so a table naming one value twice cannot free it early.
    static std::vector<KDValue*> ordered;
    ordered.assign(arguments.begin(), arguments.end());
    size_t count = std::min(order.size(), arguments.size());
    for (size_t i = 0; i < count; ++i) {
        int32_t from = order[i];
        if (from >= 0 && static_cast<size_t>(from) < arguments.size()) ordered[i] = arguments[from];
    }
    for (KDValue* value : ordered) value->retain();
    for (KDValue* value : arguments) value->release();
    std::copy(ordered.begin(), ordered.end(), arguments.begin());
}

size_t KDBuiltinTable::size() { return table().size(); }

void KDBuiltinTable::add(const std::string& name, const Builtin& builtin) { table()[name] = operationOf(builtin); }

const std::vector<std::string>& KDBuiltinTable::names() {
    static const std::vector<std::string> all = {
        "@return",
        "@cat", "@add", "@sub", "@mult", "@div", "@mod", "@and", "@or", "@eq", "@ne", "@gt", "@lt", "@gte",
        "@lte", "@min", "@max", "@floor", "@ceil", "@round", "@not", "@bitwiseAnd", "@bitwiseNot",
        "@bitwiseOr", "@bitwiseXor", "@sqrt", "@abs", "@log", "@log10", "@pow", "@sin", "@cos", "@tan",
        "@atan2",
        "@screenLeft", "@screenRight", "@screenTop", "@screenBottom", "@characterLeft", "@characterRight",
        "@characterTop", "@characterBottom", "@touchX", "@touchY", "@isStarted", "@isInactive", "@hitWith",
        "@hitOnPositionWith", "@hitWithSomething", "@bringToFront", "@selfInstance", "@isOutSideOfStage",
        "@isFullyOutSideOfStage", "@gotToTouchPoint", "@moveToInsideStage", "@moveTo", "@warpStage",
        "@dump",
        "@stopSaying", "@say", "@ask", "@sleep", "@clone2position", "@clone", "@clone2", "@clone2random",
        "@instanceNumber", "@sendMessage", "@sendMessage2", "@sendMessageAndWait", "@sendMessage2AndWait",
        "@leave",
        "@setVariable", "@addToVariable", "@evalVariable", "@array", "@dictionary", "@array2dictionary",
        "@getValueForKey", "@setValueForKey", "@isArray", "@isDictionary", "@countItems", "@shuffleArray",
        "@pushBackArray", "@popBackArray", "@joinArray", "@sortArray", "@keyArrayOfDictionary",
        "@valueArrayOfDictionary",
        "@forward", "@forwardN", "@hideN", "@showN", "@scaleByN",
        "@random", "@date", "@time", "@timeInMillis", "@setFps", "@fps",
        "@nextPose", "@setPose", "@setPoseIndex",
        "@playSound", "@playSoundAndWait", "@playSoundIndex", "@playSoundIndexAndWait", "@stopSound",
        "@stopSoundByIndex", "@stopAllSounds", "@setSoundVolume", "@getSoundVolume",
        "@setStar", "@getStar", "@steps", "@openProject", "@startProject", "@stopProject", "@stopProcessor",
        "@isProcessorAlmostFinished",
        "@bounceAtEdge", "@bounceAtHit", "@angleToNearest", "@angleToNearest2",
        "@captureImage", "@writeImage", "@saveImage", "@loadImage", "@scanBarcode", "@startAccelerometer",
        "@accelerationX", "@accelerationY", "@accelerationZ", "@tiltAngle", "@tiltScalar", "@battery",
        "@orientation", "@brightness", "@setBrightness",
        "@registerProductByBarcode", "@findProductByBarcode",
        "@captureMovie", "@pickMovie", "@capturePhoto", "@pickImage",
        "@uploadFile", "@downloadFile",
        "@downloadAndPlayMovie", "@playMovie",
        "@saveData", "@savedData", "@removeData", "@runStuduinoMini",
        "@setBreakPoint", "@callCounts", "@clearCallCounts", "@isScrapped", "@isEditing", "@getTeacherMode",
        "@dialog",
        "@clearPen", "@stamp", "@setPenSize", "@setPenColor", "@setPenAlpha", "@startPen", "@stopPen",
        "@shiftPenLeft", "@shiftPenRight", "@shiftPenUp", "@shiftPenDown", "@unshiftPen", "@setPenFontSize",
        "@drawText", "@drawTextAt", "@setPenAnchorPoint", "@setPenAlignment", "@setPenZ", "@bringPenToFront",
        "@encodeColor",
        "@isPlayingMovies", "@hasPlayedMovies",
        "@skillLevel",
        "@tutorial",
        "@cm2px", "@isSharedWork",
        "@getInstanceVariable", "@getInstanceVariables",
        "@encodeQRcode", "@encodeBarcode", "@encodeTag", "@strlen", "@toCharArray", "@substr",
        "@toLowerCase", "@toUpperCase", "@pressKey", "@projectTitle", "@nickname", "@platform",
        "@enterLabel", "@selectLabel",
        "@setInstrument", "@loadNote", "@playNote", "@playNoteAndWait", "@loadDrum", "@playDrum",
        "@playDrumAndWait", "@rest", "@stopwatch", "@resetStopwatch", "@isCharacter",
        "@playSystemSoundEffect",
    };
    return all;
}
