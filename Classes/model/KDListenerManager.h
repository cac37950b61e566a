// KDListenerManager: the one message bus of the block language. It indexes the listener blocks of every
// character by message name, queues the messages that engine callbacks post (taps, keys, contacts) until
// the coding scene's step hook drains the queue once per frame, and keeps the use counts of the message
// names that message-type values hold. It holds no references on the characters and blocks it indexes;
// their owners register and unregister them. One instance for the whole program; main thread only.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/KDMessageQueueItem.h"
#include "foundation/KDObject.h"

class KDBlock;
class KDCharacter;
class KDInstance;
class KDValue;

constexpr const char* kKeyPressedEventPrefix = "~onKeyPressed:";
constexpr const char* kKeyReleasedEventPrefix = "~onKeyReleased:";

class KDListenerManager : public KDObject {
public:
    using ListenerSet = std::set<KDBlock*>;
    using ListenersByCharacter = std::map<KDCharacter*, ListenerSet>;

    static KDListenerManager* getInstance();
    const char* getClassName() const override;

    // Listeners. Adding the same block for the same character and name twice keeps one entry.
    void addListener(KDCharacter* character, const std::string& name, KDBlock* listener);
    void addKeyPressedListener(KDCharacter* character, const std::string& key, KDBlock* listener);
    void addKeyReleasedListener(KDCharacter* character, const std::string& key, KDBlock* listener);
    void removeListeners(KDBlock* listener);   // every registration of the block
    void removeListener(KDCharacter* character, KDBlock* listener);   // only the character's registration
    const ListenerSet& findListeners(KDCharacter* character, const std::string& name) const;
    const ListenersByCharacter& findListenersByName(const std::string& name) const;

    // The queue, first in, first out. A post to a target whose character does not listen for the name is
    // refused (false) and queues nothing; a post without a target is always queued.
    bool postMessage(const std::string& name, KDInstance* target, const std::vector<KDValue*>& arguments);
    std::unique_ptr<KDMessageQueueItem> popMessage();   // null when the queue is empty
    size_t queuedCount() const { return _queue.size(); }

    // Deletes the queued items (releasing their targets and arguments), then forgets every listener and
    // every message-name count.
    void clear();

    // Use counts of message names: a name enters at its first count and leaves when its count falls to 0.
    void countMessageName(const std::string& name);
    void uncountMessageName(const std::string& name);
    const std::map<std::string, uint32_t>& getMessageNameCounts() const;

private:
    KDListenerManager() = default;

    std::deque<std::unique_ptr<KDMessageQueueItem>> _queue;
    std::map<std::string, ListenersByCharacter> _listenersByName;
    std::map<KDBlock*, std::map<KDCharacter*, std::string>> _namesByListener;
    const ListenerSet _noListeners{};
    const ListenersByCharacter _noDefinitions{};
};
