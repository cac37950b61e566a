#include "foundation/KDObject.h"

#include <vector>

// The autoreleased objects: flat lists of places, appended to and taken over whole. A place whose object
// ended is cleared to null instead of being searched for and removed.
struct KDAutoreleaseLists {
    struct Owed {
        KDObject* object;
        uint32_t releases;
    };
    std::vector<KDObject*> pending;   // autoreleased since the last drain, in order
    size_t cleared = 0;               // places of `pending` whose object ended
    std::vector<Owed> draining;       // taken by the running drain, with the releases owed
    bool drainRunning = false;
};

namespace {

// Capacity kept between drains; a list that grew beyond it after a frame of many objects is shrunk.
constexpr size_t kKeptCapacity = 1 << 16;

// Never destroyed, so objects that outlive static destruction (pools emptied at exit) can still end.
KDAutoreleaseLists& autoreleaseLists() {
    static KDAutoreleaseLists* lists = new KDAutoreleaseLists();
    return *lists;
}

}  // namespace

KDObject::~KDObject() {
    forgetPendingReleases();
}

std::string KDObject::describe() const { return std::string(); }

bool KDObject::recycle() {
    return false;
}

void KDObject::releaseLast() {
    if (_referenceCount == 0) return;
    _referenceCount = 0;
    // Gone (or idle in a pool) while still pending: no drain may touch it again.
    if (_pendingSlot != kNoSlot || _drainSlot != kNoSlot) forgetPendingReleases();
    if (!recycle()) delete this;
}

void KDObject::autorelease() {
    ++_autoreleaseCount;
    if (_pendingSlot != kNoSlot) return;
    std::vector<KDObject*>& pending = autoreleaseLists().pending;
    _pendingSlot = static_cast<uint32_t>(pending.size());
    pending.push_back(this);
}

void KDObject::forgetPendingReleases() {
    if (_pendingSlot == kNoSlot && _drainSlot == kNoSlot) return;
    KDAutoreleaseLists& lists = autoreleaseLists();
    if (_pendingSlot != kNoSlot) {
        lists.pending[_pendingSlot] = nullptr;
        ++lists.cleared;
        _pendingSlot = kNoSlot;
    }
    if (_drainSlot != kNoSlot) {
        lists.draining[_drainSlot].object = nullptr;
        _drainSlot = kNoSlot;
    }
    _autoreleaseCount = 0;
}

void KDObject::drainAutoreleasePool() {
    KDAutoreleaseLists& lists = autoreleaseLists();
    if (lists.drainRunning) return;
    if (lists.pending.size() == lists.cleared) {
        lists.pending.clear();
        lists.cleared = 0;
        return;
    }
    lists.drainRunning = true;
    std::vector<KDAutoreleaseLists::Owed>& draining = lists.draining;
    draining.reserve(lists.pending.size() - lists.cleared);
    for (KDObject* object : lists.pending) {
        if (!object) continue;
        object->_pendingSlot = kNoSlot;
        object->_drainSlot = static_cast<uint32_t>(draining.size());
        draining.push_back({object, object->_autoreleaseCount});
        object->_autoreleaseCount = 0;
    }
    lists.pending.clear();
    lists.cleared = 0;
    for (size_t i = 0; i < draining.size(); ++i) {
        KDObject* object = draining[i].object;
        if (!object) continue;
        object->_drainSlot = kNoSlot;
        // Each release may end the object; never release it more often than it has references.
        uint32_t releases = draining[i].releases;
        if (releases > object->_referenceCount) releases = object->_referenceCount;
        for (uint32_t n = 0; n < releases; ++n) object->release();
    }
    draining.clear();
    if (draining.capacity() > kKeptCapacity) draining.shrink_to_fit();
    if (lists.pending.capacity() > kKeptCapacity && lists.pending.size() < kKeptCapacity) {
        lists.pending.shrink_to_fit();
    }
    lists.drainRunning = false;
}

size_t KDObject::pendingAutoreleaseCount() {
    const KDAutoreleaseLists& lists = autoreleaseLists();
    return lists.pending.size() - lists.cleared;
}
