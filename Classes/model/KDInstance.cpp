#include "model/KDInstance.h"

std::map<uint64_t, KDInstance*> liveInstances;

namespace {

uint64_t nextInstanceHandle = 1;

}  // namespace

KDInstance::KDInstance(KDCharacter* character) : _character(character), _handle(nextInstanceHandle++) {}

KDInstance::~KDInstance() { leave(); }

KDInstance* KDInstance::create(KDCharacter* character) {
    KDInstance* instance = new KDInstance(character);
    instance->addToStage();
    instance->autorelease();
    return instance;
}

KDInstance* KDInstance::findLive(uint64_t handle) {
    auto found = liveInstances.find(handle);
    return found == liveInstances.end() ? nullptr : found->second;
}

const char* KDInstance::getClassName() const { return "KDInstance"; }

void KDInstance::addToStage() { liveInstances[_handle] = this; }

void KDInstance::leave() { liveInstances.erase(_handle); }
