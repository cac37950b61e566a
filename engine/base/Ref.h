// Ref: intrusive reference count shared by nodes, actions, the scheduler and every engine object that
// is handed around. A new Ref holds one reference; autorelease() hands it to the AutoreleasePool, which
// the director drains at the end of each frame. Main thread only.
#pragma once
#include <memory>

namespace engine {

class Ref {
public:
    void retain();
    void release();           // deletes the object when the last reference goes
    Ref* autorelease();       // gives one reference to the pool; returns this
    unsigned int getReferenceCount() const { return _referenceCount; }

    virtual ~Ref();

protected:
    Ref();
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

private:
    unsigned int _referenceCount = 1;
};

// One reference to `object`, shared by the copies of the pointer and released when the last of them
// goes. A function posted to the main thread that captures one lets go of the object whether it runs
// or is dropped unrun (Director::performInMainThread).
template <class T>
std::shared_ptr<T> holdRef(T* object) {
    if (object) object->retain();
    return std::shared_ptr<T>(object, [](T* held) {
        if (held) held->release();
    });
}

}  // namespace engine
