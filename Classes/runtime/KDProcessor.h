// KDProcessor: one running script of the block language. So far it carries what the frame timers and the
// message bus need of a script: its id and the waiting flag that the step loop respects (a waiting script
// is not stepped). Reference counted; main thread only.
#pragma once
#include <cstdint>

#include "foundation/KDObject.h"

class KDProcessor : public KDObject {
public:
    static KDProcessor* create();   // autoreleased, with the next script id

    const char* getClassName() const override;
    uint32_t getId() const { return _id; }
    bool isWaiting() const { return _waiting; }
    void setWaiting(bool waiting) { _waiting = waiting; }

protected:
    KDProcessor();

private:
    uint32_t _id;
    bool _waiting = false;
};
