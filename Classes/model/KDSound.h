// KDSound: one sound of a character. So far: its id, its name and the default name; the sound files and
// samples come with the sound resource reader. Owned by its character (one reference each); main thread.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/KDObject.h"

class KDSound : public KDObject {
public:
    static KDSound* create(int32_t id, const std::string& name);   // autoreleased

    const char* getClassName() const override;
    int32_t getId() const { return _id; }
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    // The translated "Sound" followed by id - 10000000 when that is at least 1.
    std::string getDefaultName() const;
    bool hasDefaultName() const { return _name == getDefaultName(); }

protected:
    KDSound(int32_t id, const std::string& name);

private:
    int32_t _id;
    std::string _name;
};
