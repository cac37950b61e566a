/*
 * Pairs one retain in the constructor with one release in the destructor for the target and each
 * argument, so a message can outlive the callback that posted it. Null entries keep their place
 * but are skipped.
 */
#include "model/KDMessageQueueItem.h"

#include "foundation/KDValue.h"
#include "model/KDInstance.h"

KDMessageQueueItem::KDMessageQueueItem(const std::string& name, KDInstance* target,
                                       const std::vector<KDValue*>& arguments)
    : _name(name), _target(target), _arguments(arguments) {
    if (_target) _target->retain();
    for (KDValue* argument : _arguments) {
        if (argument) argument->retain();
    }
}

KDMessageQueueItem::~KDMessageQueueItem() {
    if (_target) _target->release();
    for (KDValue* argument : _arguments) {
        if (argument) argument->release();
    }
}
