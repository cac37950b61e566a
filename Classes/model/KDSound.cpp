#include "model/KDSound.h"

#include "model/KDCharacter.h"

KDSound::KDSound(int32_t id, const std::string& name) : _id(id), _name(name) {}

KDSound* KDSound::create(int32_t id, const std::string& name) {
    KDSound* sound = new KDSound(id, name);
    sound->autorelease();
    return sound;
}

const char* KDSound::getClassName() const { return "KDSound"; }

std::string KDSound::getDefaultName() const { return KDCharacter::numberedName("Sound", _id); }
