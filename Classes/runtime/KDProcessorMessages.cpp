// The message part of KDProcessor: broadcasts, targeted sends, send-and-wait and the target lookups.
#include "runtime/KDProcessor.h"

#include <nlohmann/json.hpp>

#include "engine/2d/Sprite.h"
#include "model/KDListenerManager.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDBlock.h"
#include "model/KDEditorContext.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDModelContext.h"
#include "runtime/KDProcessorStackState.h"

namespace {

// rfind may only match at position 0 here, so the prefix is tested without a search through the
// rest of the text.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Walks the target depth first: an array, nested ones too, is resolved element by element with the
// same values and wait flag, and a text by its prefix. Numbers, objects, null and texts with
// another prefix start nothing.
void resolveJsonTargets(KDProcessor* sender, const nlohmann::json& target, const std::string& name,
                        const std::vector<KDValue*>& values, bool wait) {
    if (target.is_array()) {
        for (const nlohmann::json& element : target) resolveJsonTargets(sender, element, name, values, wait);
        return;
    }
    if (!target.is_string()) return;
    const std::string& text = target.get_ref<const std::string&>();
    KDListenerManager* listeners = KDListenerManager::getInstance();
    if (startsWith(text, kCharacterRefPrefix)) {
        KDCharacter* character = KDProcessor::findCharacterById(parseCharacterRef(text));
        if (!character) return;
        const KDListenerManager::ListenerSet handlers = listeners->findListeners(character, name);
        const auto instances = character->instances;
        // The 2 skips the first two values: of four, values[2] and values[3] are bound for the
        // handler.
        for (KDInstance* instance : instances) KDProcessor::startHandlers(sender, handlers, instance, values, 2, wait);
    } else if (startsWith(text, kInstanceRefPrefix)) {
        KDProcessor::startHandlersOnInstance(sender, parseInstanceRef(text), name, values, 2, wait);
    } else if (startsWith(text, kTagRefPrefix)) {
        // Five is the length of "@tag:", so "@tag:enemy" leaves "enemy"; the number has to change
        // together with kTagRefPrefix.
        const std::string tag = text.substr(5);
        const KDListenerManager::ListenersByCharacter byCharacter = listeners->findListenersByName(name);
        // Tags sit on instances, not on characters, so each character listening to the name is
        // visited and its instances are filtered by tag.
        for (const auto& [character, handlers] : byCharacter) {
            const auto instances = character->instances;
            for (KDInstance* instance : instances) {
                if (instance->m_tag == tag) KDProcessor::startHandlers(sender, handlers, instance, values, 2, wait);
            }
        }
    }
}

// Works in mutual recursion with findNearestTarget: arrays are flattened here, and each other
// element is wrapped in a value and reduced there to at most one instance. The set merges an
// instance that several elements name.
void collectNearestCandidates(KDProcessor* script, const nlohmann::json& target, std::set<KDInstance*>& found) {
    if (target.is_array()) {
        for (const nlohmann::json& element : target) collectNearestCandidates(script, element, found);
        return;
    }
    KDValue* text = KDValue::create();
    text->setJson(target);
    if (KDInstance* nearest = script->findNearestTarget(text)) found.insert(nearest);
}

}  // namespace

void KDProcessor::sendMessage(KDProcessor* sender, const std::string& name, const std::vector<KDValue*>& values,
                              bool wait) {
    // Copies: the handlers started here may register or drop listeners and instances.
    const KDListenerManager::ListenersByCharacter byCharacter =
        KDListenerManager::getInstance()->findListenersByName(name);
    for (const auto& [character, handlers] : byCharacter) {
        const auto instances = character->instances;
        // The 1 skips values[0] alone: of three values, the handlers get the last two.
        for (KDInstance* instance : instances) startHandlers(sender, handlers, instance, values, 1, wait);
    }
}

void KDProcessor::resolveTargets(KDProcessor* sender, const KDValue* target, const std::string& name,
                                 const std::vector<KDValue*>& values, bool wait) {
    if (!target) return;
    resolveJsonTargets(sender, target->finalValue()->getJson(), name, values, wait);
}

void KDProcessor::startHandlersOnInstance(KDProcessor* sender, KDInstance* instance, const std::string& name,
                                          const std::vector<KDValue*>& values, size_t first, bool wait) {
    // Looking the handle up must give back this very pointer, otherwise the instance is no longer
    // the live one. The character is needed because listeners are found by character and name.
    if (!instance || KDInstance::findLive(instance->getHandle()) != instance || !instance->getCharacter()) return;
    const KDListenerManager::ListenerSet handlers =
        KDListenerManager::getInstance()->findListeners(instance->getCharacter(), name);
    startHandlers(sender, handlers, instance, values, first, wait);
}

void KDProcessor::startHandlers(KDProcessor* sender, const std::set<KDBlock*>& handlers, KDInstance* instance,
                                const std::vector<KDValue*>& values, size_t first, bool wait) {
    if (!instance || KDInstance::findLive(instance->getHandle()) != instance || !instance->m_sprite ||
        !instance->m_sprite->getParent() || handlers.empty()) {
        return;
    }
    // Scripts are created first with no arguments and bound in a second pass. A handler for which
    // create gives null is left out, so nobody waits for it: with three handlers of which one
    // still runs, two scripts are started and two children counted.
    std::vector<std::pair<KDProcessor*, KDBlock*>> started;
    for (KDBlock* handler : handlers) {
        if (KDProcessor* script = create(instance, handler, {})) started.emplace_back(script, handler);
    }
    for (auto& [script, handler] : started) {
        // The front of the execution stack is the script's bottom frame, so the arguments become
        // locals of the handler itself. Without a sender there is no source instance to read
        // instance variables from.
        bindArguments(sender ? sender->instance : nullptr, values, first, script->executionStack.front(), handler);
        if (wait && sender) {
            script->parent = sender;
            sender->children.insert(script);
            // Reached only for a script that did start: when none does, the sender keeps its flag
            // as it was and goes on without waiting.
            sender->setWaiting(true);
        }
    }
}

// While an editor is open only its project's characters count: another live character may share the id.
KDCharacter* KDProcessor::findCharacterById(int32_t id) {
    if (KDModelContext::get().hasEditor()) {
        for (KDCharacter* character : KDEditorContext::get().projectCharacters()) {
            if (character && character->getId() == id) return character;
        }
        // A miss ends here rather than falling through to the live characters, which could give a
        // character of another project with the same id.
        return nullptr;
    }
    for (KDCharacter* character : liveCharacters) {
        if (character->getId() == id) return character;
    }
    return nullptr;
}

void KDProcessor::resetResponses() {
    KDVariable* responses = findOrCreateLocalVariable("responses");
    if (responses) responses->setJson(nlohmann::json::array());
}

// An array is settled in two rounds: each element gives its own nearest instance, then the nearest
// of those wins. Two characters with three instances each thus leave at most two candidates for
// the last comparison.
KDInstance* KDProcessor::findNearestTarget(const KDValue* target) {
    if (!target || !instance) return nullptr;
    const nlohmann::json& json = target->finalValue()->getJson();
    if (json.is_array()) {
        std::set<KDInstance*> found;
        collectNearestCandidates(this, json, found);
        return found.empty() ? nullptr : KDInstance::findNearest(instance, found);
    }
    if (!json.is_string()) return nullptr;
    const std::string& text = json.get_ref<const std::string&>();
    if (startsWith(text, kCharacterRefPrefix)) {
        KDCharacter* character = findCharacterById(parseCharacterRef(text));
        KDCharacter* own = instance->getCharacter();
        // The stage rule holds for each array element separately, since elements come back through
        // this method: asked from the stage, an array of a "@character:" and an "@instance:" text
        // can still give the instance.
        if (!character || (own && own->isStage)) return nullptr;
        std::set<KDInstance*> candidates(character->instances.begin(), character->instances.end());
        return KDInstance::findNearest(instance, candidates);
    }
    // A named instance is returned without measuring any distance, and from the stage as well.
    if (startsWith(text, kInstanceRefPrefix)) return parseInstanceRef(text);
    // Tag texts end here too: they select receivers of a message but name no nearest target.
    return nullptr;
}
