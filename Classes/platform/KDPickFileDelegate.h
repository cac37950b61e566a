// KDPickFileDelegate: receives the file chosen through PlatformFunctions::pickMedia (sound editor, the
// program helper). Called on the main thread.
#pragma once
#include <string>

class KDPickFileDelegate {
public:
    virtual ~KDPickFileDelegate() = default;
    virtual void onPickFile(const std::string& path) = 0;   // "" when nothing was chosen
};
