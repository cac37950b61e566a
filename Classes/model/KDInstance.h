// KDInstance: one live instance of a character on the stage. Every instance has a handle, a 64-bit number
// given out once in increasing order and never reused, so "@instance:" texts never name a later instance
// that happens to reuse a memory address. `liveInstances` maps the handles of the instances standing on
// the stage to them. Instances refer to their character without owning it. Main thread only.
#pragma once
#include <cstdint>
#include <map>

#include "foundation/KDObject.h"

class KDCharacter;
class KDInstance;

// The instances between addToStage and leave (or their destruction), by handle.
extern std::map<uint64_t, KDInstance*> liveInstances;

class KDInstance : public KDObject {
public:
    // A new instance of the character, placed (addToStage) and autoreleased.
    static KDInstance* create(KDCharacter* character);
    // The live instance with that handle, or null.
    static KDInstance* findLive(uint64_t handle);

    const char* getClassName() const override;
    KDCharacter* getCharacter() const { return _character; }
    uint64_t getHandle() const { return _handle; }
    void addToStage();   // joins liveInstances
    void leave();        // leaves liveInstances; a second call changes nothing

protected:
    explicit KDInstance(KDCharacter* character);
    ~KDInstance() override;

private:
    KDCharacter* _character;
    uint64_t _handle;
};
