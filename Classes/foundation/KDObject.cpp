#include "foundation/KDObject.h"

#include <map>
#include <set>

namespace {

struct AutoreleaseSets {
    std::set<KDObject*> pending;                 // autoreleased since the last drain
    std::map<KDObject*, uint32_t> draining;      // taken by the running drain, with the releases owed
};

// Never destroyed, so objects that outlive static destruction (pools emptied at exit) can still end.
AutoreleaseSets& autoreleaseSets() {
    static AutoreleaseSets* sets = new AutoreleaseSets();
    return *sets;
}

}  // namespace

KDObject::~KDObject() {
    forgetPendingReleases();
}

std::string KDObject::describe() const { return std::string(); }

bool KDObject::recycle() {
    return false;
}

void KDObject::release() {
    if (_referenceCount == 0) return;
    if (--_referenceCount > 0) return;
    // Gone (or idle in a pool) while still pending: no drain may touch it again.
    forgetPendingReleases();
    if (!recycle()) delete this;
}

void KDObject::autorelease() {
    ++_autoreleaseCount;
    autoreleaseSets().pending.insert(this);
}

void KDObject::forgetPendingReleases() {
    AutoreleaseSets& sets = autoreleaseSets();
    if (_autoreleaseCount > 0) {
        _autoreleaseCount = 0;
        sets.pending.erase(this);
    }
    if (!sets.draining.empty()) sets.draining.erase(this);
}

void KDObject::drainAutoreleasePool() {
    AutoreleaseSets& sets = autoreleaseSets();
    if (sets.pending.empty() || !sets.draining.empty()) return;
    for (KDObject* object : sets.pending) {
        sets.draining.emplace_hint(sets.draining.end(), object, object->_autoreleaseCount);
        object->_autoreleaseCount = 0;
    }
    sets.pending.clear();
    while (!sets.draining.empty()) {
        auto first = sets.draining.begin();
        KDObject* object = first->first;
        uint32_t releases = first->second;
        sets.draining.erase(first);
        // Each release may end the object; never release it more often than it has references.
        if (releases > object->_referenceCount) releases = object->_referenceCount;
        for (uint32_t i = 0; i < releases; ++i) object->release();
    }
}

size_t KDObject::pendingAutoreleaseCount() {
    return autoreleaseSets().pending.size();
}
