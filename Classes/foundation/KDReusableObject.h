// KDReusableObject: a KDObject that goes back to a free pool of its class instead of being deleted
// (values, variables, script frames). Each pooled class keeps its pool with KDObjectPool and overrides
// `recycle` to return the object there. Main thread only.
#pragma once
#include <cstddef>
#include <vector>

#include "foundation/KDObject.h"

class KDReusableObject : public KDObject {
public:
    static constexpr size_t kPoolGrowth = 100;     // objects made at once when a pool is empty
    static constexpr size_t kPoolCapacity = 1000;  // idle objects a pool keeps; more are deleted

    // An idle object in a pool holds no reference; a handed-out one holds exactly one.
    void prepareForPool() { setReferenceCount(0); }
    void takeFromPool() { setReferenceCount(1); }

protected:
    KDReusableObject() = default;
};

// The free pool of one class T (derived from KDReusableObject; a T with a protected constructor or
// destructor befriends KDObjectPool<T>).
// `take` hands out an object with one reference, making kPoolGrowth objects when the pool is empty;
// `put` keeps an idle object unless kPoolCapacity are already waiting (then the caller deletes it).
template <typename T>
class KDObjectPool {
public:
    KDObjectPool() = default;
    KDObjectPool(const KDObjectPool&) = delete;
    KDObjectPool& operator=(const KDObjectPool&) = delete;
    ~KDObjectPool() { clear(); }

    T* take() {
        if (_idle.empty()) {
            _idle.reserve(KDReusableObject::kPoolGrowth);
            for (size_t i = 0; i < KDReusableObject::kPoolGrowth; ++i) {
                T* object = new T();
                object->prepareForPool();
                _idle.push_back(object);
            }
        }
        T* object = _idle.back();
        _idle.pop_back();
        object->takeFromPool();
        return object;
    }

    bool put(T* object) {
        if (_idle.size() >= KDReusableObject::kPoolCapacity) return false;
        _idle.push_back(object);
        return true;
    }

    size_t idleCount() const { return _idle.size(); }

    // Deletes every idle object (tests, and the end of the process).
    void clear() {
        std::vector<T*> idle;
        idle.swap(_idle);
        for (T* object : idle) delete object;
    }

private:
    std::vector<T*> _idle;
};
