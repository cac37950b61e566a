#include "store/KDProjectRef.h"

KDProjectRef::KDProjectRef(int32_t id) : _id(id) {}

KDProjectRef* KDProjectRef::create(int32_t id) {
    auto* project = new KDProjectRef(id);
    project->autorelease();
    return project;
}
