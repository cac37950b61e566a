// KDPlaybackDelegate: follows a voice played by PlatformFunctions::startVoicePlayback (the sound editor's
// play cursor). Main thread.
#pragma once

class KDPlaybackDelegate {
public:
    virtual ~KDPlaybackDelegate() = default;
    virtual void onPlaybackInterval(float seconds) = 0;   // the position, once per report interval
    virtual void onPlaybackComplete() = 0;                // exactly once per playback that was not stopped
};
