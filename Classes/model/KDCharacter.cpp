/*
 * Keeps a character's assets, instances and blocks under reference counting and makes its blocks
 * findable by id. Definitions and programs enter through the add methods, which retain them and
 * update the id indexes, and leave through the matching remove methods, which must undo exactly
 * what adding did. Lookups try the character's own index, then its included libraries, then the
 * same id with "@" in front. Calls remember their lookup results, which stay valid while two
 * global edit counters stand still, so a change to a definition or body index has to be followed
 * by noteDefinitionEdit().
 */
#include "model/KDCharacter.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "engine/platform/FileUtils.h"
#include "foundation/I18N.h"
#include "foundation/KDGlobals.h"
#include "model/KDListenerManager.h"
#include "foundation/KDLog.h"
#include "foundation/KDValue.h"
#include "foundation/KDVariable.h"
#include "model/KDInstance.h"
#include "model/KDModelContext.h"
#include "model/KDPoseImage.h"
#include "model/KDSound.h"
#include "model/UndoRecord.h"
#include "platform/PlatformFunctions.h"

std::set<KDCharacter*> liveCharacters;

namespace {
bool endsWith(const std::string& text, const std::string& tail) {
    // The size test must come first: with a longer tail the unsigned subtraction would wrap round
    // and compare() would throw out_of_range.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The text of the first part of a listener's row that is neither a label nor an image; false when that
// part is not a value slot or there is none.
bool listenerValueText(const KDBlock* top, std::string& out) {
    for (const KDBlock* part = top->inputs; part; part = part->next) {
        if (part->type == KDBlockType::LABEL || part->type == KDBlockType::LABEL_IMG) continue;
        if (part->type != KDBlockType::VALUE || !part->value) return false;
        out = part->value->getText();
        return true;
    }
    return false;
}

template <typename T>
void addReplacingSameId(std::vector<T*>& items, T* item) {
    // Retaining before the search matters when the item is already in the list: it then replaces
    // itself, and the release below cannot take away its last reference.
    item->retain();
    for (T*& existing : items) {
        if (existing->getId() == item->getId()) {
            T* replaced = existing;
            // The new item takes the old one's slot, so the order of the list survives: adding id
            // 2 to ids 1, 2, 3 still gives 1, 2, 3.
            existing = item;
            replaced->release();
            return;
        }
    }
    items.push_back(item);
}

template <typename T>
void releaseAll(std::vector<T*>& items) {
    std::vector<T*> taken;
    // The list is emptied before the first release, so code run by an item's destructor finds no
    // half-released entries in it.
    taken.swap(items);
    for (T* item : taken) item->release();
}
}  // namespace

bool KDCharacter::ByHandle::operator()(const KDInstance* a, const KDInstance* b) const {
    // Two instances with equal handles count as one in the set, and a handle must not change while
    // its instance is in there, or the set can no longer find it.
    return a->getHandle() < b->getHandle();
}

// ---- construction

KDCharacter::KDCharacter(int32_t id, const std::string& name) : _id(id) {
    setName(name);
    liveCharacters.insert(this);
}

// The character stays in liveCharacters until its blocks, assets and instances are gone, so code
// that looks it up during this teardown still finds it.
KDCharacter::~KDCharacter() {
    editorGeometry.reset();
    clearBlocks(true);
    clearPoses();
    clearSounds();
    removeAllInstances();
    liveCharacters.erase(this);
}

KDCharacter* KDCharacter::create(int32_t id, const std::string& name) {
    // The caller gets no reference of its own; it has to retain the character to keep it beyond
    // the autorelease.
    KDCharacter* character = new KDCharacter(id, name);
    character->autorelease();
    return character;
}

const char* KDCharacter::getClassName() const { return "KDCharacter"; }

// ---- names

std::string KDCharacter::numberedName(const std::string& word, int32_t id) {
    // The subtraction is done in 64 bits because a very negative id would overflow 32. Id 10000003
    // gives 3 and so "Sprite3" for the word "Sprite" untranslated; id 1 gives a negative number
    // and the bare word.
    int64_t number = static_cast<int64_t>(id) - 10000000;
    std::string name = translate(word, textDomain);
    if (number >= 1) name += std::to_string(number);
    return name;
}

std::string KDCharacter::getDefaultName(int32_t id) { return numberedName("Sprite", id); }

void KDCharacter::setName(const std::string& name) { _name = name.empty() ? getDefaultName(_id) : name; }

bool KDCharacter::hasDefaultName() const {
    if (isStage) return _name == translate("Backdrop", textDomain);
    return _name == getDefaultName(_id);
}

// ---- poses, sounds, instances

void KDCharacter::addPose(KDPoseImage* pose) { addReplacingSameId(poses, pose); }
void KDCharacter::clearPoses() { releaseAll(poses); }
void KDCharacter::addSound(KDSound* sound) { addReplacingSameId(sounds, sound); }
void KDCharacter::clearSounds() { releaseAll(sounds); }

void KDCharacter::addInstance(KDInstance* instance) {
    // Only a real insertion retains, and only a real erase in removeInstance releases, so repeated
    // calls keep the reference count balanced.
    if (instances.insert(instance).second) instance->retain();
}

void KDCharacter::removeInstance(KDInstance* instance) {
    if (instances.erase(instance)) instance->release();
}

void KDCharacter::removeAllInstances() {
    // Works on a copy, since removeInstance erases from the set that would otherwise be iterated.
    std::vector<KDInstance*> standing(instances.begin(), instances.end());
    for (KDInstance* instance : standing) {
        instance->leave();
        removeInstance(instance);
    }
}

// ---- library sprites

bool KDCharacter::isPlainLibraryName(const std::string& name) {
    // The explicit length 3 keeps the NUL character in the set of forbidden ones; without it the
    // string would end before the NUL. Two dots in a row are refused anywhere, so "a..b" fails
    // too.
    return !name.empty() && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
           name.find("..") == std::string::npos;
}

std::string KDCharacter::prepareIncludeFile(const std::string& name) {
    if (!isPlainLibraryName(name)) {
        KDLog("prepareIncludeFile: skipped library name %s", name.c_str());
        return "";
    }
    std::string userDirectory = KDModelContext::get().userDirectory();
    if (userDirectory.empty()) return "";
    std::string relative = "include/" + name;
    // "cat" becomes "include/cat.json", or "include/cat-ja.json" in Japanese. A name that already
    // ends in ".json" is taken as it is, in either language.
    if (!endsWith(name, ".json")) relative += interfaceIsJapanese() ? "-ja.json" : ".json";
    std::string full = userDirectory + "/" + relative;
    engine::FileUtils::getInstance()->createDirectory(full.substr(0, full.rfind('/')));
    // The outcome of the copy is not looked at here, so a returned path does not prove that the
    // file exists; includeFilePaths tests that itself.
    PlatformFunctions::copyTree(relative, full);
    return full;
}

std::vector<std::string> KDCharacter::includeFilePaths(const std::vector<std::string>& names,
                                                       const std::string& folder) {
    std::vector<std::string> paths;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!folder.empty()) {
        // Trailing slashes go so that the joined paths have a single one: "p/include//" becomes
        // "p/include". A lone "/" is kept.
        std::string base = folder;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        for (const std::string& entry : PlatformFunctions::listDirectory(base)) {
            std::string path = base + "/" + entry;
            if (files->isFileExist(path)) paths.push_back(path);
        }
    }
    for (const std::string& name : names) {
        std::string path = prepareIncludeFile(name);
        if (!path.empty() && files->isFileExist(path)) paths.push_back(path);
    }
    return paths;
}

// Includes a library by reference: its definitions stay in its own index, reached through
// includedLibraries, while its programs are added to this character's set. Including the same
// library again neither retains nor lists it twice, and addProgram ignores the programs already
// held.
void KDCharacter::addIncludedBlocks(const KDCharacter* library) {
    if (library != this && std::find(includedLibraries.begin(), includedLibraries.end(), library) == includedLibraries.end()) {
        const_cast<KDCharacter*>(library)->retain();
        includedLibraries.push_back(library);
        noteDefinitionEdit();
        // What is included now covers own definitions of the same ids, until own ones are added again.
        for (auto own = definitionsById.begin(); own != definitionsById.end();) {
            // findIndexed also searches the libraries that this library includes, so their ids
            // cover own definitions as well. Only the index entry goes; the definition itself
            // stays in definitions and remains retained.
            if (library->findIndexed(own->first)) own = definitionsById.erase(own);
            else ++own;
        }
    }
    for (KDBlock* program : library->programs) {
        // The blocks are shared with the library, so this level is set on the library's own
        // programs. Being above 0, it also keeps them out of countProgramBlocks.
        program->hideLevel = 3;
        addProgram(program);
    }
}

// Removes all blocks, or with false only those not marked as included. The work goes through the
// remove methods, so that listeners, indexes and reference counts are undone one block at a time.
void KDCharacter::clearBlocks(bool includingLibrary) {
    auto own = [includingLibrary](const KDBlock* block) { return includingLibrary || !block->included; };
    // With every block going, no library block has to be found again behind a removed own one.
    if (includingLibrary) {
        noteDefinitionEdit();
        definitionsById.clear();
        functionBodies.clear();
        releaseLibraries();
    }

    // The blocks are collected first because each removal below erases from the container they
    // come from.
    std::vector<KDBlock*> doomed;
    std::copy_if(definitions.begin(), definitions.end(), std::back_inserter(doomed), own);
    KDLog("clearDefinitions: %d", static_cast<int>(doomed.size()));
    for (KDBlock* definition : doomed) removeDefinition(definition);

    doomed.clear();
    std::copy_if(programs.begin(), programs.end(), std::back_inserter(doomed), own);
    KDLog("clearPrograms: %d", static_cast<int>(doomed.size()));
    for (KDBlock* program : doomed) removeProgram(program);

    doomed.clear();
    for (const auto& entry : blocksByProgramId) {
        if (own(entry.second)) doomed.push_back(entry.second);
    }
    KDLog("clearProgramIds: %d", static_cast<int>(doomed.size()));
    for (KDBlock* block : doomed) unregisterProgramId(block);

    lastProgramId = 0;
    bodyIds.clear();
}

// ---- definitions and programs

void KDCharacter::releaseLibraries() {
    std::vector<const KDCharacter*> libraries;
    // The list is emptied before the releases, so a lookup made while a library is being destroyed
    // cannot reach it through this character.
    libraries.swap(includedLibraries);
    noteDefinitionEdit();
    for (const KDCharacter* library : libraries) const_cast<KDCharacter*>(library)->release();
}

// Gathers recursively, as a library may include others. The pointers are not retained for the
// caller.
std::vector<KDBlock*> KDCharacter::allDefinitions() const {
    std::vector<KDBlock*> all(definitions.begin(), definitions.end());
    for (const KDCharacter* library : includedLibraries) {
        std::vector<KDBlock*> more = library->allDefinitions();
        all.insert(all.end(), more.begin(), more.end());
    }
    std::sort(all.begin(), all.end(), KDBlock::ByCreation());
    // A library reached by two routes contributes its definitions twice. unique() drops only
    // neighbours, so it depends on the sort above having brought equal pointers together.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

KDBlock* KDCharacter::findIndexed(const std::string& definitionId) const {
    const auto* entry = findIndexedEntry(definitionId);
    return entry ? entry->second : nullptr;
}

// Searches the own index, then the libraries from the last included to the first, each with its
// own libraries before the next one. The returned entry stays valid when the map grows, but not
// once it is erased.
const std::pair<const std::string, KDBlock*>* KDCharacter::findIndexedEntry(const std::string& definitionId) const {
    auto found = definitionsById.find(definitionId);
    if (found != definitionsById.end()) return &*found;
    for (auto library = includedLibraries.rbegin(); library != includedLibraries.rend(); ++library) {
        if (const auto* entry = (*library)->findIndexedEntry(definitionId)) return entry;
    }
    return nullptr;
}

// An exact match wins. Otherwise "jump" also finds "@jump", and that block's callName is then set
// to "jump", which is why this lookup is not const. An id that already starts with "@" is not
// prefixed again.
KDBlock* KDCharacter::findDefinition(const std::string& definitionId) {
    if (KDBlock* found = findIndexed(definitionId)) return found;
    if (!definitionId.empty() && definitionId[0] == '@') return nullptr;
    KDBlock* found = findIndexed("@" + definitionId);
    if (!found) return nullptr;
    found->callName = definitionId;
    return found;
}

KDBlock* KDCharacter::findFunctionBody(const std::string& definitionId) {
    auto found = functionBodies.find(definitionId);
    if (found != functionBodies.end()) return found->second;
    if (!definitionId.empty() && definitionId[0] == '@') return nullptr;
    found = functionBodies.find("@" + definitionId);
    if (found == functionBodies.end()) return nullptr;
    found->second->callName = definitionId;
    return found->second;
}

namespace {

// One counter serves all characters, so an edit in a library also outdates the notes of calls in
// characters that include it. Relaxed order is enough for the count itself, but it does not
// publish other data between threads.
std::atomic<uint64_t> definitionEdits{1};

}  // namespace

uint64_t KDCharacter::getDefinitionEdits() { return definitionEdits.load(std::memory_order_relaxed); }

void KDCharacter::noteDefinitionEdit() { definitionEdits.fetch_add(1, std::memory_order_relaxed); }

// Answers from the call's note when both edit counters and the character still match, and
// otherwise searches functionBodies and writes a new note. The character is part of the test
// because the same call block can be looked up through several characters, each with its own
// bodies.
KDBlock* KDCharacter::findFunctionBodyOf(const KDBlock* call) {
    const std::string& id = call->getDefinitionId();
    KDBlock::CallTarget& note = call->callTarget;
    const uint64_t edits = getDefinitionEdits();
    const uint64_t idEdits = KDBlock::getDefinitionIdEdits();
    if (note.definitionEdits == edits && note.idEdits == idEdits && note.character == this) {
        // A remembered result must leave callName as a full search would. Comparing first avoids a
        // string assignment on each repeated call.
        if (note.bodyPrefixed && note.body->callName != id) note.body->callName = id;
        return note.body;
    }
    // The whole note is reset, since a definition remembered for the old body must not survive
    // next to a new one. A failed search returns before the fields are filled, so it is not
    // remembered and is repeated next time.
    note = KDBlock::CallTarget();
    auto found = functionBodies.find(id);
    bool prefixed = false;
    if (found == functionBodies.end()) {
        if (!id.empty() && id[0] == '@') return nullptr;
        found = functionBodies.find("@" + id);
        if (found == functionBodies.end()) return nullptr;
        found->second->callName = id;
        prefixed = true;
    }
    note.definitionEdits = edits;
    note.idEdits = idEdits;
    note.character = this;
    note.body = found->second;
    note.bodyPrefixed = prefixed;
    return note.body;
}

// Extends the note that findFunctionBodyOf wrote, so that method should run first for the same
// call. Without a current note for this body the search still gives an answer, but nothing is
// stored.
KDBlock* KDCharacter::findDefinitionOf(const KDBlock* call, KDBlock* body) {
    KDBlock::CallTarget& note = call->callTarget;
    const std::string& id = body->getDefinitionId();
    const bool noted = note.definitionEdits == getDefinitionEdits() && note.idEdits == KDBlock::getDefinitionIdEdits() &&
                       note.character == this && note.body == body;
    if (noted && note.definition) {
        if (note.definitionPrefixed && note.definition->callName != id) note.definition->callName = id;
        return note.definition;
    }
    const auto* entry = findIndexedEntry(id);
    bool prefixed = false;
    // The "@" form is tried only when the plain id was not found and does not itself start with
    // "@", the same rule as in findDefinition.
    if (!entry && !(!id.empty() && id[0] == '@')) {
        entry = findIndexedEntry("@" + id);
        if (entry) entry->second->callName = id;
        prefixed = true;
    }
    if (!entry) return nullptr;
    if (noted) {
        note.definition = entry->second;
        note.definitionPrefixed = prefixed;
    }
    return entry->second;
}

KDVariable* KDCharacter::findVariableDefinition(const std::string& name, int32_t level) const {
    const KDBlock* best = nullptr;
    for (const KDBlock* definition : allDefinitions()) {
        // Only the definition an id finds counts, not one that another of the same id covers.
        if (findIndexed(definition->getDefinitionId()) != definition) continue;
        if (definition->type != KDBlockType::VARIABLE || !definition->variable) continue;
        if (definition->variable->getDisplayName() != name || definition->hideLevel != level) continue;
        // Among several matches the lowest serial wins, whatever the order of the list.
        if (!best || definition->serial < best->serial) best = definition;
    }
    return best ? best->variable : nullptr;
}

void KDCharacter::addDefinition(KDBlock* definition, bool assignId) {
    if (assignId) {
        // Starting at -1 gives the first definition id 0. Library definitions count too, and gaps
        // are not filled: after 0, 1 and 4 comes 5.
        int32_t largest = -1;
        for (const KDBlock* existing : allDefinitions()) largest = std::max(largest, existing->id);
        definition->id = largest + 1;
    }
    definition->retain();
    // If the set already held the definition, the extra reference is given back, so the set owns
    // just one.
    if (!definitions.insert(definition).second) definition->release();
    // The latest added definition takes over the id; an earlier one with the same id stays in the
    // set, where removeDefinition can find it again.
    definitionsById[definition->getDefinitionId()] = definition;
    noteDefinitionEdit();
}

void KDCharacter::removeDefinition(KDBlock* definition) {
    // The id is copied because the release below may destroy the definition, and the id is still
    // needed for the search after it.
    const std::string id = definition->getDefinitionId();
    auto indexed = definitionsById.find(id);
    bool wasIndexed = indexed != definitionsById.end() && indexed->second == definition;
    if (wasIndexed) definitionsById.erase(indexed);
    if (definitions.erase(definition)) definition->release();
    noteDefinitionEdit();
    if (!wasIndexed) return;
    // A library definition of the same id that an own one covered is found again.
    for (auto other = definitions.rbegin(); other != definitions.rend(); ++other) {
        if ((*other)->getDefinitionId() == id) {
            definitionsById[id] = *other;
            break;
        }
    }
}

// Message and key listeners are filed under the text of their first value slot, and without such
// text they are not registered at all. Other kinds are filed under their own id, and only these
// can raise the hit counters.
void KDCharacter::registerListener(KDBlock* top, bool countHits) {
    KDListenerManager* bus = KDListenerManager::getInstance();
    const std::string& kind = top->getDefinitionId();
    std::string valueText;
    if (kind == "~onMessage") {
        if (listenerValueText(top, valueText)) bus->addListener(this, valueText, top);
    } else if (kind == "~onKeyPressed") {
        if (listenerValueText(top, valueText)) bus->addKeyPressedListener(this, valueText, top);
    } else if (kind == "~onKeyReleased") {
        if (listenerValueText(top, valueText)) bus->addKeyReleasedListener(this, valueText, top);
    } else {
        bus->addListener(this, kind, top);
        if (!countHits) return;
        if (kind == "~onHitEnter") ++hitEnterListenerCount;
        else if (kind == "~onHitStay") ++hitStayListenerCount;
        else if (kind == "~onHitExit") ++hitExitListenerCount;
    }
}

void KDCharacter::addProgram(KDBlock* top) {
    // This test keeps a second add from registering the listener, raising the hit counters or
    // retaining the program again.
    if (programs.count(top)) return;
    if (top->type == KDBlockType::LISTENER) registerListener(top, true);
    if (top->type == KDBlockType::DEFINE) {
        // The first body of an id wins, except that a character's own body wins over a library's.
        KDBlock* existing = findFunctionBody(top->getDefinitionId());
        if (!existing || (existing->included && !top->included)) functionBodies[top->getDefinitionId()] = top;
        noteDefinitionEdit();
    }
    // Included programs get no program ids, because their blocks are shared and a block has room
    // for one programId only.
    if (!top->included) {
        KDBlock::BlockSet blocks;
        KDBlock::collectCandidates(top, blocks, true, true, true, true);
        for (KDBlock* block : blocks) registerProgramId(block);
    }
    top->retain();
    programs.insert(top);
}

void KDCharacter::removeProgram(KDBlock* top) {
    if (!programs.count(top)) return;
    if (top->type == KDBlockType::LISTENER) {
        // A library program stays registered for the other characters holding it.
        KDListenerManager::getInstance()->removeListener(this, top);
        const std::string& kind = top->getDefinitionId();
        if (kind == "~onHitEnter") --hitEnterListenerCount;
        else if (kind == "~onHitStay") --hitStayListenerCount;
        else if (kind == "~onHitExit") --hitExitListenerCount;
    }
    bool wasBody = false;
    if (top->type == KDBlockType::DEFINE) {
        auto body = functionBodies.find(top->getDefinitionId());
        wasBody = body != functionBodies.end() && body->second == top;
        if (wasBody) functionBodies.erase(body);
        noteDefinitionEdit();
    }
    // The program leaves the set before the search for a successor, so that it cannot be chosen as
    // its own replacement.
    programs.erase(top);
    if (wasBody) {
        // A library body of the same id that an own one covered is found again.
        for (KDBlock* other : programs) {
            if (other->type == KDBlockType::DEFINE && other->getDefinitionId() == top->getDefinitionId()) {
                functionBodies[top->getDefinitionId()] = other;
                break;
            }
        }
    }
    // The release comes last because the search above still reads the program's id, and this may
    // be the last reference.
    top->release();
}

// A programId of 0 means unregistered. The counter is raised before use, so the first block gets
// 1, and the index keeps a reference to each block until unregisterProgramId.
void KDCharacter::registerProgramId(KDBlock* block) {
    if (block->programId != 0) return;
    block->retain();
    block->programId = static_cast<uint64_t>(++lastProgramId);
    blocksByProgramId[block->programId] = block;
}

void KDCharacter::unregisterProgramId(KDBlock* block) {
    if (block->programId == 0) return;
    auto entry = blocksByProgramId.find(block->programId);
    // The entry is erased only if it still points to this block, so a different block filed under
    // the same number keeps its place.
    if (entry != blocksByProgramId.end() && entry->second == block) blocksByProgramId.erase(entry);
    block->programId = 0;
    block->release();
}

KDBlock::Visitor KDCharacter::markIncludedDefinitionBlock(bool flag) {
    return [flag](KDBlock* block) {
        block->included = flag;
        block->hideLevel = 2;
        return false;
    };
}

KDBlock::Visitor KDCharacter::markIncludedProgramBlock(bool flag) {
    return [flag](KDBlock* block) {
        block->included = flag;
        block->hideLevel = 3;
        return false;
    };
}

bool KDCharacter::compareSortKeys(const KDBlock* a, const KDBlock* b) { return a->sortKey < b->sortKey; }

// ---- counts and limits

void KDCharacter::incrementBlockCount(const std::string& definitionId) {
    // An id not counted before starts at 0 in the map, so its first block gives 1.
    int32_t count = ++blockCounts[definitionId];
    KDLog("+blockCounts[%s]=%d", definitionId.c_str(), count);
}

KDBlock::Visitor KDCharacter::incrementBlockCountVisitor() {
    // The visitor holds a plain pointer to the character and must not be used after the character
    // is gone.
    return [this](KDBlock* block) {
        if (!block->getDefinitionId().empty()) incrementBlockCount(block->getDefinitionId());
        return false;
    };
}

KDBlock::Visitor KDCharacter::decrementBlockCount() {
    return [this](KDBlock* block) {
        if (block->getDefinitionId().empty()) return false;
        int32_t count = --blockCounts[block->getDefinitionId()];
        KDLog("-blockCounts[%s]=%d", block->getDefinitionId().c_str(), count);
        return false;
    };
}

int32_t KDCharacter::countProgramBlocks() const {
    int32_t total = 0;
    for (const KDBlock* top : programs) {
        // Hidden programs, such as library programs marked with level 3, do not count.
        if (top->hideLevel > 0) continue;
        if (top->type != KDBlockType::DEFINE && top->type != KDBlockType::LISTENER) continue;
        // The head block itself is left out: with counts of 2 for children, 0 for elses and 3 for
        // next, the program adds 5.
        total += KDBlock::countBlocks(top->children) + KDBlock::countBlocks(top->elses) +
                 KDBlock::countBlocks(top->next);
    }
    return total;
}

std::map<std::string, int32_t> KDCharacter::findExceededLimits() {
    for (const auto& [definitionId, limit] : maxBlocks) {
        auto count = blockCounts.find(definitionId);
        // A limit is exceeded only above it: with a limit of 5, five blocks pass and six are
        // reported. An id without a count is skipped.
        if (count == blockCounts.end() || count->second <= limit) continue;
        // An exceeded id whose definition cannot be found is passed over, and the search goes on
        // with the next limit in id order.
        if (KDBlock* definition = findDefinition(definitionId)) return {{definition->getDisplayText(), limit}};
    }
    return {};
}
