// KDCaptureDevices: the sound inputs the voice recorder may use. The system's are KDOpenALCaptureDevices;
// tests give a stand-in (PlatformFunctions::setCaptureDevices). Used from the recording thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

class KDCaptureStream;

class KDCaptureDevices {
public:
    virtual ~KDCaptureDevices() = default;
    virtual std::vector<std::string> deviceNames() = 0;   // in the system's order
    // The named input opened and started for mono 16-bit samples at the rate; null when it cannot be opened.
    virtual std::unique_ptr<KDCaptureStream> open(const std::string& name, int sampleRate) = 0;
};
