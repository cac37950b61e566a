// KDTrimDelegate: told when PlatformFunctions::trimSound is done (the sound editor), on the thread that asked.
#pragma once
#include <string>

class KDTrimDelegate {
public:
    virtual ~KDTrimDelegate() = default;
    virtual void onTrimComplete(const std::string& sourcePath) = 0;   // also when nothing was written
};
