/*
 * Counts references and deletes the object from inside the release that drops the last one, so
 * callers must not touch it afterwards.
 */
#include "engine/base/Ref.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"

namespace engine {

Ref::Ref() = default;

Ref::~Ref() = default;

void Ref::retain() { ++_referenceCount; }

void Ref::release() {
    // Decrementing an unsigned zero would wrap to a huge count.
    if (_referenceCount == 0) {
        log("Ref::release: object %p has no reference left", static_cast<void*>(this));
        return;
    }
    if (--_referenceCount == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::getInstance()->addObject(this);
    return this;
}

}  // namespace engine
