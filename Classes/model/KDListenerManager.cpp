/*
 * Keeps two mirrored indexes of listener blocks, one from name to character to blocks and one from
 * block to character to name. Adding writes both; removal starts from the block, learns the names
 * from the second index and then edits the first. Posting a targeted message consults the first
 * index before it queues anything, and popMessage hands the oldest item and its ownership to the
 * caller. The message-name counts live in KDMessageNames, to which the count methods only forward.
 */
#include "model/KDListenerManager.h"

#include "foundation/KDMessageNames.h"

#include "model/KDInstance.h"

KDListenerManager* KDListenerManager::getInstance() {
    // Built at the first call; nothing here deletes it, so the pointer may be kept.
    static KDListenerManager* instance = new KDListenerManager();
    return instance;
}

const char* KDListenerManager::getClassName() const { return "KDListenerManager"; }

void KDListenerManager::addListener(KDCharacter* character, const std::string& name, KDBlock* listener) {
    // operator[] creates the missing levels on the way, so the first listener of a name needs no
    // setup.
    _listenersByName[name][character].insert(listener);
    _namesByListener[listener][character] = name;
}

void KDListenerManager::addKeyPressedListener(KDCharacter* character, const std::string& key, KDBlock* listener) {
    // Key events share the index with ordinary names, and the prefix keeps them apart: key "a" is
    // stored as "~onKeyPressed:a".
    addListener(character, kKeyPressedEventPrefix + key, listener);
}

void KDListenerManager::addKeyReleasedListener(KDCharacter* character, const std::string& key, KDBlock* listener) {
    addListener(character, kKeyReleasedEventPrefix + key, listener);
}

void KDListenerManager::removeListeners(KDBlock* listener) {
    auto registrations = _namesByListener.find(listener);
    if (registrations == _namesByListener.end()) return;
    for (const auto& [character, name] : registrations->second) {
        if (name.empty()) continue;
        auto byName = _listenersByName.find(name);
        if (byName == _listenersByName.end()) continue;
        auto byCharacter = byName->second.find(character);
        // A set that becomes empty stays in the index; findListeners then returns it empty, which
        // postMessage treats like no entry at all.
        if (byCharacter != byName->second.end()) byCharacter->second.erase(listener);
    }
    // Erased only after the loop, which walks the map stored in this entry.
    _namesByListener.erase(registrations);
}

void KDListenerManager::removeListener(KDCharacter* character, KDBlock* listener) {
    auto registrations = _namesByListener.find(listener);
    if (registrations == _namesByListener.end()) return;
    auto registration = registrations->second.find(character);
    if (registration == registrations->second.end()) return;
    auto byName = _listenersByName.find(registration->second);
    if (byName != _listenersByName.end()) {
        auto byCharacter = byName->second.find(character);
        if (byCharacter != byName->second.end()) byCharacter->second.erase(listener);
    }
    // The name inside this entry was needed for the lookup above, so the entry goes last.
    registrations->second.erase(registration);
    if (registrations->second.empty()) _namesByListener.erase(registrations);
}

// Returns a reference to the live set, or to a shared empty one. A caller that adds or removes
// listeners while iterating changes the very set it walks.
const KDListenerManager::ListenerSet& KDListenerManager::findListeners(KDCharacter* character,
                                                                       const std::string& name) const {
    auto byName = _listenersByName.find(name);
    if (byName == _listenersByName.end()) return _noListeners;
    auto byCharacter = byName->second.find(character);
    return byCharacter == byName->second.end() ? _noListeners : byCharacter->second;
}

const KDListenerManager::ListenersByCharacter& KDListenerManager::findListenersByName(const std::string& name) const {
    auto byName = _listenersByName.find(name);
    return byName == _listenersByName.end() ? _noDefinitions : byName->second;
}

bool KDListenerManager::postMessage(const std::string& name, KDInstance* target,
                                    const std::vector<KDValue*>& arguments) {
    // Without a target the listener check is skipped, since no single character can be asked.
    if (target && findListeners(target->getCharacter(), name).empty()) return false;
    _queue.push_back(std::make_unique<KDMessageQueueItem>(name, target, arguments));
    return true;
}

std::unique_ptr<KDMessageQueueItem> KDListenerManager::popMessage() {
    if (_queue.empty()) return nullptr;
    // Ownership moves out first, because pop_front destroys the slot.
    std::unique_ptr<KDMessageQueueItem> item = std::move(_queue.front());
    _queue.pop_front();
    return item;
}

void KDListenerManager::clear() {
    std::deque<std::unique_ptr<KDMessageQueueItem>> items;
    items.swap(_queue);   // releasing a target or an argument must not meet a queue in mid-change
    while (!items.empty()) items.pop_front();
    _listenersByName.clear();
    _namesByListener.clear();
    KDMessageNames::getInstance().clear();
}

void KDListenerManager::countMessageName(const std::string& name) { KDMessageNames::getInstance().count(name); }

void KDListenerManager::uncountMessageName(const std::string& name) { KDMessageNames::getInstance().uncount(name); }

const std::map<std::string, uint32_t>& KDListenerManager::getMessageNameCounts() const {
    return KDMessageNames::getInstance().getCounts();
}
