// Ref: intrusive reference count shared by nodes, actions, the scheduler and every engine object that
// is handed around. A new Ref holds one reference; autorelease() hands it to the AutoreleasePool, which
// the director drains at the end of each frame. Main thread only.
#pragma once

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

}  // namespace engine
