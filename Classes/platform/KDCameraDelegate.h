// KDCameraDelegate: receives the picture of PlatformFunctions::pickImage (picture and pose editors, the
// program helper). Called on the main thread.
#pragma once
#include <string>

class KDCameraDelegate {
public:
    virtual ~KDCameraDelegate() = default;
    // `path` is empty when nothing was obtained; `autoLevel` asks for the automatic level correction.
    virtual void onCameraImage(const std::string& path, bool autoLevel) = 0;
};
