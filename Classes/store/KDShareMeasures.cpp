/*
 * Walks sprite JSON to judge its programs in two separate ways. runnablePrograms picks the block
 * arrays that would run, and both the count and the collected calls are built on that one
 * selection. Fingerprinting applies its own, stricter hiding test, strips empty arrays from a copy
 * and hashes the serialized text. Malformed parts are skipped rather than reported, so a damaged
 * document gives smaller results, not errors.
 */
#include "store/KDShareMeasures.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "foundation/KDJson.h"
#include "foundation/KDNumberUtils.h"

namespace {

const std::string* textMember(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    // The pointer leads into the object itself, so it is valid only while the document lives
    // unchanged.
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

const nlohmann::json* member(const nlohmann::json& object, const char* key, bool (nlohmann::json::*is)() const) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found != object.end() && ((*found).*is)() ? &*found : nullptr;
}

const nlohmann::json* objectMember(const nlohmann::json& object, const char* key) {
    return member(object, key, &nlohmann::json::is_object);
}

const nlohmann::json* arrayMember(const nlohmann::json& object, const char* key) {
    return member(object, key, &nlohmann::json::is_array);
}

// rfind with position 0 can match only at the start, so the rest of the text is not searched.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A hiding attribute (a decimal text) that says hidden: 1 or more.
bool hiddenBy(const nlohmann::json& attributes, const char* key) {
    // An attribute that is missing or not a text leaves the item visible, and so does "0".
    const std::string* level = textMember(attributes, key);
    return level && toInt(*level) >= 1;
}

// The "program" arrays of the sprite that an event starts and something follows, in order; none for a
// malformed or hidden sprite.
std::vector<const nlohmann::json*> runnablePrograms(const nlohmann::json& sprite) {
    std::vector<const nlohmann::json*> selected;
    const nlohmann::json* attributes = objectMember(sprite, "attributes");
    const nlohmann::json* programs = arrayMember(sprite, "programs");
    if (!attributes || !programs || hiddenBy(*attributes, "invisibleOnPalet")) return selected;
    for (const nlohmann::json& program : *programs) {
        const nlohmann::json* programAttributes = objectMember(program, "attributes");
        const nlohmann::json* blocks = arrayMember(program, "program");
        if (!programAttributes || !blocks || hiddenBy(*programAttributes, "hideLevel")) continue;
        // An event block alone starts nothing. The check also ensures that front() below has an
        // element.
        if (blocks->size() < 2) continue;
        const std::string* call = textMember(blocks->front(), "call");
        if (!call || !startsWith(*call, "~on")) continue;
        selected.push_back(blocks);
    }
    return selected;
}


}  // namespace

int32_t KDShareMeasures::countRunnablePrograms(const nlohmann::json& sprite) {
    int32_t count = 0;
    // Adds top-level blocks, the event block included, not programs: two selected programs of 3
    // and 5 blocks give 8. Blocks nested in "children" are not counted.
    for (const nlohmann::json* blocks : runnablePrograms(sprite)) count += static_cast<int32_t>(blocks->size());
    return count;
}

void KDShareMeasures::collectProgramCalls(const nlohmann::json& sprite, std::set<std::string>& calls) {
    for (const nlohmann::json* blocks : runnablePrograms(sprite)) collectBlockCalls(*blocks, calls);
}

void KDShareMeasures::collectBlockCalls(const nlohmann::json& blocks, std::set<std::string>& calls) {
    if (!blocks.is_array()) return;
    for (const nlohmann::json& block : blocks) {
        if (!block.is_object()) continue;
        // "@add" is stored as "add" and "jump" as it is, while "~if" is left out. The set keeps
        // one entry however often a call occurs.
        if (const std::string* call = textMember(block, "call")) {
            if (startsWith(*call, "@")) {
                calls.insert(call->substr(1));
            } else if (!startsWith(*call, "~")) {
                calls.insert(*call);
            }
        }
        // Goes down whatever the block's own call was, even a missing one, so operations inside a
        // reserved block are still found.
        if (const nlohmann::json* children = arrayMember(block, "children")) collectBlockCalls(*children, calls);
    }
}

uint64_t KDShareMeasures::hashFnv1a(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;
    // Unsigned bytes matter: a signed char above 127 would be sign-extended and flip the upper
    // bits of the hash in the xor.
    for (unsigned char byte : bytes) {
        hash ^= byte;
        // The product wraps modulo 2^64, which is defined for unsigned types and part of the
        // algorithm.
        hash *= 1099511628211ull;
    }
    return hash;
}

void KDShareMeasures::removeEmptyArrays(nlohmann::json& value) {
    if (value.is_array()) {
        for (nlohmann::json& element : value) removeEmptyArrays(element);
        return;
    }
    if (!value.is_object()) return;
    for (auto it = value.begin(); it != value.end();) {
        if (it->is_array() && it->empty()) {
            // erase returns the member after the removed one, so the iterator advances by itself
            // only in the other branch.
            it = value.erase(it);
        } else {
            // The value stays even if it ends up empty as an object: {"a":[],"b":{"c":[]}} becomes
            // {"b":{}}. Empty arrays that are elements of another array stay too.
            removeEmptyArrays(*it);
            ++it;
        }
    }
}

void KDShareMeasures::fingerprintPrograms(const nlohmann::json& sprite, std::vector<uint64_t>& fingerprints) {
    if (!sprite.is_object()) return;
    const nlohmann::json* attributes = objectMember(sprite, "attributes");
    // The mere presence of the text hides the sprite here, even "0", unlike hiddenBy, which
    // compares the level.
    if (attributes && textMember(*attributes, "invisibleOnPalet")) return;
    const nlohmann::json* programs = arrayMember(sprite, "programs");
    if (!programs) return;
    for (const nlohmann::json& program : *programs) {
        const nlohmann::json* blocks = arrayMember(program, "program");
        if (!blocks) continue;
        const nlohmann::json* programAttributes = objectMember(program, "attributes");
        if (programAttributes && textMember(*programAttributes, "hideLevel")) continue;
        const std::string* call = blocks->empty() ? nullptr : textMember(blocks->front(), "call");
        const bool startsReserved = call && startsWith(*call, "~");
        // A program without an "input" object counts only if its first block's call starts with
        // "~"; an empty one therefore needs the inputs.
        if (!objectMember(program, "input") && !startsReserved) continue;
        // Works on a copy because the document is const and must keep its empty arrays.
        nlohmann::json cleaned = *blocks;
        removeEmptyArrays(cleaned);
        // Since the empty arrays are gone, two programs that differ only in such members get the
        // same fingerprint.
        fingerprints.push_back(hashFnv1a(serializeJson(cleaned)));
    }
}

std::vector<uint64_t> KDShareMeasures::collectProgramFingerprints(const std::string& documentText) {
    std::vector<uint64_t> fingerprints;
    const nlohmann::json document = parseJson(documentText);
    if (!document.is_object()) return fingerprints;
    if (const nlohmann::json* background = objectMember(document, "background")) {
        fingerprintPrograms(*background, fingerprints);
    }
    if (const nlohmann::json* characters = arrayMember(document, "characters")) {
        for (const nlohmann::json& character : *characters) fingerprintPrograms(character, fingerprints);
    }
    // Sorting makes the result independent of the order of characters and programs. Duplicates are
    // kept, so repeated programs still show.
    std::sort(fingerprints.begin(), fingerprints.end());
    return fingerprints;
}
