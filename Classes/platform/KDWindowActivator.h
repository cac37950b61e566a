// KDWindowActivator: brings another program's top-level window to the front by its title. The platform
// layer reaches the desktop's windows only through it, so tests can answer in its place
// (PlatformFunctions::setWindowActivator). Implementations are safe on any thread.
#pragma once
#include <string>

class KDWindowActivator {
public:
    virtual ~KDWindowActivator() = default;

    // Raises and focuses the first top-level window whose title is exactly `title`; false when no such
    // window exists or the desktop cannot be reached.
    virtual bool activate(const std::string& title) = 0;
};
