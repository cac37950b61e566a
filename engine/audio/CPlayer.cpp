/*
 * Plays one decoded sound on one OpenAL source, or along a clock built from frame times when
 * nothing can sound. OpenURL probes the file, then a worker decodes it and posts the result to the
 * main thread, where opened stores it and reports it. Play queues the sound and starts a per-frame
 * watch, which finds the end and reports completion. The state decides which calls are accepted,
 * and the generation number drops results posted for an earlier open. The worker never touches
 * Impl itself.
 */
#include "engine/audio/CPlayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <AL/al.h>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/SoundBuffer.h"
#include "engine/audio/SourceSetup.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/media/AudioDecoder.h"
#include "engine/platform/FileUtils.h"

namespace engine {
namespace audio {

namespace {
constexpr int kOk = 0;
constexpr int kFailed = -1;
constexpr int kMaxPlayCount = 64;
const char* const kWatchKey = "CPlayer::watch";
}  // namespace

struct CPlayer::Impl : std::enable_shared_from_this<Impl> {
    enum class State { Idle, Opening, Ready, Playing, Finished };

    std::shared_ptr<AudioDevice> device;
    ALuint source = 0;
    std::function<void()> onOpened;
    std::function<void()> onComplete;

    State state = State::Idle;
    unsigned int generation = 0;            // bumped by every open and close; stale reports are dropped
    std::thread loader;
    std::shared_ptr<std::atomic<bool>> cancel;
    Scheduler* scheduler = nullptr;         // retained while the watch runs
    bool watching = false;

    std::shared_ptr<SoundBuffer> sound;
    double startPosition = 0;               // seconds; where Play begins
    double silentClock = 0;                 // seconds played, when there is no device
    double playLength = 0;                  // seconds that Play covers from the start of the file
    float pitch = 1.0f;

    // The watch must stop first, because releaseScheduler returns early while it runs. The source
    // lets go of its buffers before the sound member is destroyed, since OpenAL refuses to delete
    // a buffer still attached to a source. The device is declared first and so is the last member
    // to go.
    ~Impl() {
        stopLoader();
        stopWatch();
        releaseScheduler();
        if (source) {
            alSourceStop(source);
            alSourcei(source, AL_BUFFER, 0);
            alDeleteSources(1, &source);
        }
    }

    bool audible() const { return source != 0 && sound && sound->getName() != 0; }
    double duration() const { return sound ? sound->getDuration() : 0.0; }

    // Sets the flag and then waits. SoundBuffer::load checks the flag after each chunk, so the
    // join does not have to wait for the rest of a long file.
    void stopLoader() {
        if (cancel) cancel->store(true);
        if (loader.joinable()) loader.join();
        cancel.reset();
    }

    void holdScheduler() {
        if (scheduler) return;
        scheduler = Director::getInstance()->getScheduler();
        scheduler->retain();
    }

    // Does nothing while the watch is scheduled, so callers run stopWatch first; in the other
    // order the reference would stay held.
    void releaseScheduler() {
        if (!scheduler || watching) return;
        scheduler->release();
        scheduler = nullptr;
    }

    void startWatch() {
        if (watching) return;
        holdScheduler();
        watching = true;
        // The scheduled function holds a bare this, so the watch must be stopped before Impl dies,
        // as the destructor does.
        scheduler->schedule([this](float dt) { watch(dt); }, this, 0.0f, false, kWatchKey);
    }

    void stopWatch() {
        if (!watching) return;
        scheduler->unschedule(kWatchKey, this);
        watching = false;
    }

    // Setting buffer 0 also empties the queue, so the next Play can fill it afresh. OpenAL refuses
    // this on a playing source, hence the stop before it.
    void stopSource() {
        if (!source) return;
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
    }

    // Once per frame while playing: notices the end of playback.
    void watch(float dt) {
        if (state != State::Playing) return;
        bool ended = false;
        if (audible()) {
            ALint playing = AL_STOPPED;
            alGetSourcei(source, AL_SOURCE_STATE, &playing);
            ended = playing == AL_STOPPED;
        } else {
            // At pitch 2 a frame of 0.02 s moves the clock 0.04 s through the file, as a real
            // source would.
            silentClock += static_cast<double>(dt) * pitch;
            ended = silentClock >= playLength;
        }
        if (!ended) return;
        std::shared_ptr<Impl> self = shared_from_this();   // the callback may release the player
        // State and watch are settled before the callback runs, so a callback that calls Play
        // again keeps the new state and the new watch.
        state = State::Finished;
        stopWatch();
        releaseScheduler();
        std::function<void()> callback = onComplete;   // the callback may replace or close
        if (callback) callback();
    }

    void opened(unsigned int openGeneration, std::shared_ptr<SoundBuffer> loaded) {
        // The first OpenURL runs as generation 1 and a second as 2, so a late result carrying 1 is
        // ignored here. The worker has nothing left to do once it has posted, so the join below
        // hardly waits.
        if (openGeneration != generation || state != State::Opening) return;
        if (loader.joinable()) loader.join();
        cancel.reset();
        releaseScheduler();
        if (!loaded) {
            state = State::Idle;
            std::function<void()> callback = onComplete;
            if (callback) callback();
            return;
        }
        sound = std::move(loaded);
        startPosition = 0;
        state = State::Ready;
        std::function<void()> callback = onOpened;
        if (callback) callback();
    }
};

CPlayer::CPlayer() : _impl(std::make_shared<Impl>()) {
    _impl->device = AudioDevice::acquire();
    if (!_impl->device->isSilent()) _impl->source = createSource();
}

CPlayer::~CPlayer() = default;

int CPlayer::CreateInstance(CPlayer** player) {
    if (!player) return kFailed;
    *player = new CPlayer();
    return kOk;
}

void CPlayer::SetOnOpened(std::function<void()> callback) { _impl->onOpened = std::move(callback); }
void CPlayer::SetOnComplete(std::function<void()> callback) { _impl->onComplete = std::move(callback); }

int CPlayer::OpenURL(const std::string& url) {
    // Closing comes first, so a file that fails the probe still leaves the previous one closed. It
    // also bumps the generation that is read below.
    Close();
    std::string path = FileUtils::getInstance()->fullPathForFilename(url);
    if (path.empty()) path = url;
    media::AudioDecoder probe;
    if (!probe.open(path)) return kFailed;
    probe.close();

    Impl& p = *_impl;
    p.state = Impl::State::Opening;
    p.cancel = std::make_shared<std::atomic<bool>>(false);
    const unsigned int generation = p.generation;
    const bool upload = p.source != 0;
    // With only a weak reference the worker can't keep a released player alive, nor run ~Impl on
    // its own thread, where it would try to join itself.
    std::weak_ptr<Impl> owner = _impl;
    std::shared_ptr<std::atomic<bool>> cancel = p.cancel;
    // A sound loaded after the director has gone is dropped: the player stays opening until closed.
    p.loader = std::thread([owner, cancel, generation, upload, path]() {
        std::shared_ptr<SoundBuffer> loaded = SoundBuffer::load(path, false, upload, cancel.get());
        if (cancel->load()) return;
        Director::performInMainThread([owner, generation, loaded]() {
            if (auto impl = owner.lock()) impl->opened(generation, loaded);
        });
    });
    return kOk;
}

int CPlayer::SetPosition(float seconds) {
    Impl& p = *_impl;
    if (!p.sound) return kFailed;
    // NaN and infinities go to the start; other values are held within the file.
    const double position = std::isfinite(seconds) ? std::clamp<double>(seconds, 0.0, p.duration()) : 0.0;
    p.startPosition = position;
    if (p.state == Impl::State::Playing) {
        if (p.audible()) {
            // The offset counts from the start of the whole queue, so a jump while playing lands
            // in the first repeat and the later repeats are heard again.
            alSourcef(p.source, AL_SEC_OFFSET, static_cast<float>(position));
        } else {
            p.silentClock = position;
        }
    }
    return kOk;
}

int CPlayer::Play(int playCount, float pitch, float pan, float gain) {
    Impl& p = *_impl;
    if (!p.sound || p.state == Impl::State::Opening || p.state == Impl::State::Idle) return kFailed;
    const int count = std::clamp(playCount, 1, kMaxPlayCount);
    p.pitch = std::isfinite(pitch) && pitch > 0 ? std::max(pitch, 0.01f) : 1.0f;
    // A 2 s file played 3 times gives 6 s. Starting at 1.5 s, the silent clock has 4.5 s left to
    // cover, because only the first repeat is shortened.
    p.playLength = p.duration() * count;
    p.silentClock = p.startPosition;
    if (p.audible()) {
        p.stopSource();
        // Repeats are the same buffer queued count times, so they follow each other without a gap
        // and the source stops by itself after the last.
        std::vector<ALuint> queue(static_cast<size_t>(count), p.sound->getName());
        alSourceQueueBuffers(p.source, count, queue.data());
        setSourcePan(p.source, pan);
        alSourcef(p.source, AL_PITCH, p.pitch);
        alSourcef(p.source, AL_GAIN, std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 0.0f);
        p.device->play(p.source);
        if (p.startPosition > 0) alSourcef(p.source, AL_SEC_OFFSET, static_cast<float>(p.startPosition));
    }
    p.state = Impl::State::Playing;
    p.startWatch();
    return kOk;
}

float CPlayer::GetPosition() const {
    const Impl& p = *_impl;
    const double length = p.duration();
    switch (p.state) {
        case Impl::State::Playing: {
            double played = p.silentClock;
            if (p.audible()) {
                ALint offset = 0;
                alGetSourcei(p.source, AL_SAMPLE_OFFSET, &offset);
                // The offset runs on through the repeats. For a 2 s file at 44100 Hz, offset
                // 220500 is 5 s, which fmod turns into 1 s into the third repeat.
                played = static_cast<double>(offset) / p.sound->getSampleRate();
            }
            return static_cast<float>(length > 0 ? std::fmod(played, length) : 0.0);
        }
        case Impl::State::Finished:
            return static_cast<float>(length);
        default:
            return static_cast<float>(p.startPosition);
    }
}

float CPlayer::GetDuration() const { return static_cast<float>(_impl->duration()); }

// Leaves an Opening state alone, so a pending open still arrives after Stop; Close is what cancels
// it.
int CPlayer::Stop() {
    Impl& p = *_impl;
    p.stopWatch();
    p.stopSource();
    p.releaseScheduler();
    p.startPosition = 0;
    if (p.state == Impl::State::Playing || p.state == Impl::State::Finished) p.state = Impl::State::Ready;
    return kOk;
}

int CPlayer::Close() {
    Impl& p = *_impl;
    // Bumped first, so that a result already posted to the main thread is stale even though the
    // worker can no longer be cancelled. Stop then detaches the buffer before the sound is
    // dropped.
    ++p.generation;
    p.stopLoader();
    Stop();
    p.sound.reset();
    p.state = Impl::State::Idle;
    p.releaseScheduler();
    return kOk;
}

}  // namespace audio
}  // namespace engine
