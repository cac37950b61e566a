// KDProjectManager: one user's store of projects: the lists of the contents, the projects database and
// the work on projects (load, copy, import, download). The user object makes it on first use and owns
// it. So far only the object itself; a later issue grows it. Main thread only.
#pragma once
#include "foundation/KDObject.h"

class KDProjectManager : public KDObject {
public:
    KDProjectManager() = default;
    const char* getClassName() const override;
};
