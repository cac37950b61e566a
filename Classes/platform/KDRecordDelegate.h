// KDRecordDelegate: hears about a voice recording started by PlatformFunctions::startVoiceRecording (the
// sound editor). Both reports arrive on the main thread, in the order they are made.
#pragma once
#include <string>

class KDRecordDelegate {
public:
    virtual ~KDRecordDelegate() = default;
    // Once per report interval of recorded sound: the level in dB (20 log10((peak + 1) / 65535)) and the peak.
    virtual void onRecordInterval(float decibels, float peak) = 0;
    // Once at the end, whether or not a file was written to `path`.
    virtual void onRecordComplete(const std::string& path) = 0;
    // In place of onRecordComplete when the program ends before the recording does (the director gone
    // when the recording ended): nothing more is reported. Called on the main thread, from
    // Director::destroyInstance.
    virtual void onRecordAbandoned(const std::string& /*path*/) {}
};
