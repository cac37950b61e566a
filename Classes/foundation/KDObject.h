// KDObject: the intrusive reference-counted base of the program's model objects (blocks, characters,
// instances, scripts, values, HTTP requests, ...). A new object holds one reference; `autorelease` hands
// one reference to the process-wide pending list, which the running scene drains once per frame.
// Separate from engine::Ref, which counts what is drawn. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class KDObject {
public:
    virtual ~KDObject();
    virtual const char* getClassName() const = 0;
    // Asked once by `release` when the count reaches 0: true means the object took care of itself
    // (went back to its pool) and must not be deleted.
    virtual bool recycle();
    // The name users read where a reference text names this object (an instance shows its character's
    // name); "" by default.
    virtual std::string describe() const;

    void retain() { ++_referenceCount; }
    void release() {
        if (_referenceCount > 1) --_referenceCount;
        else releaseLast();
    }
    // One more release at the next drain; the object is pending at most once however often it is called.
    void autorelease();

    uint32_t getReferenceCount() const { return _referenceCount; }
    uint32_t getAutoreleaseCount() const { return _autoreleaseCount; }

    // Releases every pending object as often as it was autoreleased since the last drain, in the order
    // in which they were first autoreleased. The pending list is taken over whole before anything is
    // released: objects autoreleased during the drain (by destructors) wait for the next one.
    static void drainAutoreleasePool();
    static size_t pendingAutoreleaseCount();

protected:
    KDObject() = default;
    KDObject(const KDObject&) = delete;
    KDObject& operator=(const KDObject&) = delete;

    // For pools: an idle object holds no reference and is pending nowhere; a handed-out one holds one.
    void setReferenceCount(uint32_t count) { _referenceCount = count; }

private:
    static constexpr uint32_t kNoSlot = UINT32_MAX;
    friend struct KDAutoreleaseLists;

    void releaseLast();
    void forgetPendingReleases();

    uint32_t _referenceCount = 1;
    uint32_t _autoreleaseCount = 0;
    // Where the object stands in the pending list and in the list of the running drain, so that an
    // object that ends while listed only clears its own place.
    uint32_t _pendingSlot = kNoSlot;
    uint32_t _drainSlot = kNoSlot;
};
