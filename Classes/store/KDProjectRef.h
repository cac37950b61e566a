// KDProjectRef: the record of one project in lists, passed around by the project pages, the coding scene
// and the program editor. So far: the project id and the id of its shared copy on the server (0 when the
// project is not shared). Reference counted by the engine; main thread only.
#pragma once
#include <cstdint>

#include "engine/base/Ref.h"

class KDProjectRef : public engine::Ref {
public:
    static KDProjectRef* create(int32_t id);   // autoreleased

    int32_t getId() const { return _id; }
    int32_t getSharedProjectId() const { return _sharedProjectId; }
    void setSharedProjectId(int32_t sharedProjectId) { _sharedProjectId = sharedProjectId; }

protected:
    explicit KDProjectRef(int32_t id);

private:
    int32_t _id;
    int32_t _sharedProjectId = 0;
};
