// CPlayer: the voice player. Plays one sound file at a time from a chosen position and tells when the file
// is ready and when playback has reached its end. OpenURL checks the file at once and decodes it on a
// worker thread; SetOnOpened's function follows on the main thread. SetOnComplete's function runs on the
// main thread, from the director's frame, once playback has ended (Stop gives no completion). Without an
// audio device it plays silently along the director's clock. Main thread only; status codes are 0 for
// success and negative for failure. Used by the platform layer's voice playback.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/base/Ref.h"

namespace engine {
namespace audio {

class CPlayer : public Ref {
public:
    // *player receives a new player holding one reference (release() frees it).
    static int CreateInstance(CPlayer** player);

    void SetOnOpened(std::function<void()> callback);
    void SetOnComplete(std::function<void()> callback);

    // Closes what is open and opens `path`. Negative when the file holds no playable sound. An open that
    // fails later, while decoding, reports completion instead of opened.
    int OpenURL(const std::string& path);
    int SetPosition(float seconds);      // where the next Play starts, or a jump while playing
    // Plays the open file `playCount` times (at least once) at `pitch` (2 = an octave up, twice as fast),
    // `pan` (-1 left .. 1 right) and `gain` (0..1). Negative before the file is opened.
    int Play(int playCount, float pitch, float pan, float gain);
    float GetPosition() const;           // seconds into the file
    float GetDuration() const;           // seconds; 0 until opened
    int Stop();                          // back to the start, no completion
    int Close();                         // stops and forgets the file; a pending open is dropped

    ~CPlayer() override;

private:
    CPlayer();
    struct Impl;
    std::shared_ptr<Impl> _impl;
};

}  // namespace audio
}  // namespace engine
