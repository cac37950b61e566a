// The measures by which the home screen judges whether a project is worth sharing: the blocks that run,
// the operations used, and how far a remix has moved from its source, compared by fingerprints of the
// programs.
#include "store/KDProjectManager.h"

#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "foundation/KDFileUtils.h"
#include "foundation/KDJson.h"
#include "foundation/KDNumberUtils.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectPaths.h"
#include "store/KDProjectRef.h"

namespace {

// Measures a project by its document: how many blocks sit in programs that can run, which calls
// they use, and how far the programs differ from those of the project it was remixed from. The
// first two measures share runnablePrograms, which picks the visible programs started by an event.
// The comparison has its own, different selection: fingerprintPrograms hashes each program,
// collectProgramFingerprints sorts the hashes, and compareWithOriginal weighs the two sorted lists
// against each other. Malformed parts of a document are skipped, not reported.
constexpr int32_t kLessonIdEnd = 20000000;

const std::string* textMember(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

const nlohmann::json* member(const nlohmann::json& object, const char* key, bool (nlohmann::json::*is)() const) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    // The type check is passed in as a member function, so a value of the wrong type looks the
    // same to the caller as a missing key.
    return found != object.end() && ((*found).*is)() ? &*found : nullptr;
}

const nlohmann::json* objectMember(const nlohmann::json& object, const char* key) {
    return member(object, key, &nlohmann::json::is_object);
}

const nlohmann::json* arrayMember(const nlohmann::json& object, const char* key) {
    return member(object, key, &nlohmann::json::is_array);
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A hiding attribute (a decimal text) that says hidden: 1 or more.
bool hiddenBy(const nlohmann::json& attributes, const char* key) {
    const std::string* level = textMember(attributes, key);
    return level && toInt(*level) >= 1;
}

// The "program" arrays of the sprite that an event starts and something follows, in order; none for a
// malformed or hidden sprite.
std::vector<const nlohmann::json*> runnablePrograms(const nlohmann::json& sprite) {
    // The pointers lead into the sprite, which must outlive the result unchanged.
    std::vector<const nlohmann::json*> selected;
    const nlohmann::json* attributes = objectMember(sprite, "attributes");
    const nlohmann::json* programs = arrayMember(sprite, "programs");
    if (!attributes || !programs || hiddenBy(*attributes, "invisibleOnPalet")) return selected;
    for (const nlohmann::json& program : *programs) {
        const nlohmann::json* programAttributes = objectMember(program, "attributes");
        const nlohmann::json* blocks = arrayMember(program, "program");
        if (!programAttributes || !blocks || hiddenBy(*programAttributes, "hideLevel")) continue;
        // A lone starting block does nothing, so at least one more has to follow it.
        if (blocks->size() < 2) continue;
        const std::string* call = textMember(blocks->front(), "call");
        if (!call || !startsWith(*call, "~on")) continue;
        selected.push_back(blocks);
    }
    return selected;
}

std::string readIfExists(const std::string& path, bool& exists) {
    // The flag tells a missing file from an empty one, as both give empty text.
    exists = !path.empty() && KDFileUtils::isFileExist(path);
    return exists ? KDFileUtils::getStringFromFile(path) : std::string();
}

}  // namespace

// Adds up blocks, not programs: two runnable programs of 3 and 5 blocks give 8. The starting block
// is included, blocks nested in "children" are not.
int32_t KDProjectManager::countRunnablePrograms(const nlohmann::json& sprite) {
    int32_t count = 0;
    for (const nlohmann::json* blocks : runnablePrograms(sprite)) count += static_cast<int32_t>(blocks->size());
    return count;
}

void KDProjectManager::collectProgramCalls(const nlohmann::json& sprite, std::set<std::string>& calls) {
    for (const nlohmann::json* blocks : runnablePrograms(sprite)) collectBlockCalls(*blocks, calls);
}

// Gathers the distinct calls at every depth. A leading "@" is cut, so "@jump" and "jump" become
// one entry; calls beginning with "~" are left out, but their children are still visited.
void KDProjectManager::collectBlockCalls(const nlohmann::json& blocks, std::set<std::string>& calls) {
    if (!blocks.is_array()) return;
    for (const nlohmann::json& block : blocks) {
        if (!block.is_object()) continue;
        if (const std::string* call = textMember(block, "call")) {
            if (startsWith(*call, "@")) {
                calls.insert(call->substr(1));
            } else if (!startsWith(*call, "~")) {
                calls.insert(*call);
            }
        }
        if (const nlohmann::json* children = arrayMember(block, "children")) collectBlockCalls(*children, calls);
    }
}

uint64_t KDProjectManager::hashFnv1a(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;
    // Bytes are taken as unsigned, since a negative char would be sign-extended and flip the upper
    // bits of the hash. The multiplication wraps modulo 2^64, as the algorithm intends.
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Drops object members that hold an empty array, so a block with "children": [] and one without
// the key serialize alike. Empty arrays inside arrays stay, and so do objects emptied this way; no
// array gets shorter, so a single pass is enough.
void KDProjectManager::removeEmptyArrays(nlohmann::json& value) {
    if (value.is_array()) {
        for (nlohmann::json& element : value) removeEmptyArrays(element);
        return;
    }
    if (!value.is_object()) return;
    for (auto it = value.begin(); it != value.end();) {
        if (it->is_array() && it->empty()) {
            it = value.erase(it);
        } else {
            removeEmptyArrays(*it);
            ++it;
        }
    }
}

void KDProjectManager::fingerprintPrograms(const nlohmann::json& sprite, std::vector<uint64_t>& fingerprints) {
    if (!sprite.is_object()) return;
    const nlohmann::json* attributes = objectMember(sprite, "attributes");
    // Stricter than runnablePrograms: here the presence of the text hides the sprite, even if it
    // is "0". The same goes for "hideLevel" below.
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
        // A program counts if it has an "input" object or its first call begins with "~"; its
        // length does not matter.
        if (!objectMember(program, "input") && !startsReserved) continue;
        nlohmann::json cleaned = *blocks;
        removeEmptyArrays(cleaned);
        // Only the blocks are hashed, not the program's attributes or its sprite, so moving a
        // program to another character leaves its fingerprint the same.
        fingerprints.push_back(hashFnv1a(serializeJson(cleaned)));
    }
}

std::vector<uint64_t> KDProjectManager::collectProgramFingerprints(const std::string& documentText) {
    std::vector<uint64_t> fingerprints;
    const nlohmann::json document = parseJson(documentText);
    if (!document.is_object()) return fingerprints;
    if (const nlohmann::json* background = objectMember(document, "background")) {
        fingerprintPrograms(*background, fingerprints);
    }
    if (const nlohmann::json* characters = arrayMember(document, "characters")) {
        for (const nlohmann::json& character : *characters) fingerprintPrograms(character, fingerprints);
    }
    // compareWithOriginal merges two of these lists with std::set_union, which requires sorted
    // input. Duplicates are kept.
    std::sort(fingerprints.begin(), fingerprints.end());
    return fingerprints;
}

double KDProjectManager::compareWithOriginal(KDProjectRef* project) {
    if (!project) return 0.0;
    const int32_t original = project->originalProjectId;
    // No source to compare with counts as fully changed: ids of 0 or less, and those from 20000000
    // up to and including SHARED_ID_BASE.
    if (original <= 0 || (original >= kLessonIdEnd && original <= KDProjectRef::SHARED_ID_BASE)) return 1.0;

    const std::string folder = KDProjectPaths::getProjectDirectory(project->id, currentQuery().selector);
    if (folder.empty()) return 0.0;
    // A lesson or content project lies where its row's list keeps it, a server work among the works.
    std::string sourceSelector = "works";
    if (original < kLessonIdEnd) {
        sourceSelector = projectDatabase
                             ? projectDatabase->findSelectorNameById(projectDatabase->findProjectById(original).selector_id)
                             : std::string();
    }
    const std::string sourceFolder = KDProjectPaths::getProjectDirectory(original, sourceSelector);

    bool ownExists = false;
    const std::string own = readIfExists(KDProjectPaths::findProjectJsonPath(folder), ownExists);
    bool sourceExists = false;
    std::string source = sourceFolder.empty() ? std::string() : readIfExists(KDProjectPaths::findProjectJsonPath(sourceFolder), sourceExists);
    // The source's own folder comes first; the copies in the remix's folder, first the original
    // document and then the backup, are used only when nothing was found before.
    if (!sourceExists) source = readIfExists(KDProjectPaths::getOriginalJsonPath(folder), sourceExists);
    if (!sourceExists) source = readIfExists(KDProjectPaths::findBackupJsonPath(folder), sourceExists);
    if (!ownExists || !sourceExists) return 0.0;

    const std::vector<uint64_t> mine = collectProgramFingerprints(own);
    const std::vector<uint64_t> theirs = collectProgramFingerprints(source);
    // Also keeps the division below from a zero divisor. Programs on one side only give 1.0, none
    // on either side 0.0.
    if (mine.empty() || theirs.empty()) return mine.size() != theirs.size() ? 1.0 : 0.0;
    std::vector<uint64_t> both;
    std::set_union(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(both));
    const size_t smaller = std::min(mine.size(), theirs.size());
    // Equal lists give 0. Three programs each with two in common make a union of 4, and 4/3 - 1 is
    // about 0.33; three each with none in common give 6/3 - 1 = 1. The result can exceed 1: one
    // source program kept among four gives 4/1 - 1 = 3.
    return static_cast<double>(both.size()) / static_cast<double>(smaller) - 1.0;
}
