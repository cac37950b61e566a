// KDOpenALCaptureDevices: the system's sound inputs through OpenAL Soft's capture devices.
#pragma once
#include "platform/KDCaptureDevices.h"

class KDOpenALCaptureDevices : public KDCaptureDevices {
public:
    std::vector<std::string> deviceNames() override;
    std::unique_ptr<KDCaptureStream> open(const std::string& name, int sampleRate) override;
};
