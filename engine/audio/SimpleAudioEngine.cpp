/*
 * Plays cached sounds on OpenAL sources: one source is kept for music and a growing pool serves
 * effects. A play resolves its path, tells the observer, fetches the decoded sound from the cache
 * or decodes it, and only then takes the engine's mutex to set up a source and start it through
 * the device. Decoding stays outside that mutex so other threads can go on using the engine.
 * Sounds are shared between cache and sources, so a source must be detached before its sound is
 * dropped. Separate mutexes guard the instance pointer and the observer, which lives outside the
 * instance.
 */
#include "engine/audio/SimpleAudioEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <AL/al.h>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/SoundBuffer.h"
#include "engine/audio/SourceSetup.h"
#include "engine/platform/FileUtils.h"

namespace engine {
namespace audio {

namespace {

constexpr size_t kMaxVoices = 64;

std::mutex gInstanceMutex;
SimpleAudioEngine* gInstance = nullptr;

// The cache key and file of a path: found through the search paths, or the path itself.
std::string resolve(const char* path) {
    if (!path || !*path) return std::string();
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    return full.empty() ? std::string(path) : full;
}

// NaN and infinities become 0, so a bad value gives silence and never full volume.
float clampUnit(float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }

std::mutex gObserverMutex;
std::function<void(const std::string&, bool)> gPlayObserver;

// The observer runs with gObserverMutex held, so once setPlayObserver returns, the replaced one is
// no longer running. For the same reason it must not start a play or call setPlayObserver itself:
// the mutex is not recursive.
void notifyPlay(const std::string& file, bool music) {
    std::lock_guard<std::mutex> lock(gObserverMutex);
    if (gPlayObserver && !file.empty()) gPlayObserver(file, music);
}

}  // namespace

void SimpleAudioEngine::setPlayObserver(std::function<void(const std::string& file, bool music)> observer) {
    std::lock_guard<std::mutex> lock(gObserverMutex);
    gPlayObserver = std::move(observer);
}

struct SimpleAudioEngine::Impl {
    // One play of an effect on a pooled source.
    struct Voice {
        // Stays with the voice until the engine is destroyed; only the buffer on it changes from
        // play to play.
        ALuint source = 0;
        unsigned int id = 0;            // 0: free
        uint64_t started = 0;           // order of starting, for stealing the oldest
        // The play's own gain, before the global volume, so that setEffectsVolume can work out the
        // product again.
        float gain = 1.0f;
        bool pausedByAll = false;
        std::shared_ptr<SoundBuffer> sound;
    };

    // Declared first so that it is destroyed last, after the sounds that still need its context.
    std::shared_ptr<AudioDevice> device;
    std::mutex mutex;                   // guards everything below; OpenAL calls on sources run under it
    std::unordered_map<std::string, std::shared_ptr<SoundBuffer>> effects;
    std::unordered_map<std::string, std::shared_ptr<SoundBuffer>> music;
    std::vector<Voice> voices;
    unsigned int nextId = 1;
    uint64_t startCounter = 0;
    float effectsVolume = 1.0f;

    ALuint musicSource = 0;
    std::string musicPath;
    std::shared_ptr<SoundBuffer> musicSound;
    bool musicRequested = false;        // started and not stopped: what a silent engine reports as playing
    float musicVolume = 1.0f;

    bool audible() const { return !device->isSilent(); }

    // Called with the mutex held. After 4294967295 the counter wraps to 0 and is moved on to 1,
    // because 0 marks a free voice.
    unsigned int takeId() {
        const unsigned int id = nextId++;
        if (nextId == 0) nextId = 1;
        return id;
    }

    // The decoded sound of `path` in `cache`, decoding it outside the lock on first use. Called unlocked.
    std::shared_ptr<SoundBuffer> soundFor(std::unordered_map<std::string, std::shared_ptr<SoundBuffer>>& cache,
                                          const std::string& path, bool mono) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto found = cache.find(path);
            if (found != cache.end()) return found->second;
        }
        // Two threads may both decode a new file here, which costs time but does no harm. A failed
        // load is not cached, so the next request tries the file again.
        std::shared_ptr<SoundBuffer> sound = SoundBuffer::load(path, mono, audible());
        if (!sound) return nullptr;
        std::lock_guard<std::mutex> lock(mutex);
        auto inserted = cache.emplace(path, sound);
        return inserted.first->second;   // another thread may have got there first; keep its copy
    }

    static bool sourceBusy(ALuint source) {
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        // A paused source counts as busy, so paused effects keep their voices while others are
        // free.
        return state == AL_PLAYING || state == AL_PAUSED;
    }

    // Detaches the buffer before dropping the sound, since OpenAL won't delete a buffer that a
    // source still uses. With the id at 0, a later stopEffect for the old play finds nothing.
    void releaseVoice(Voice& voice) {
        if (voice.source) {
            alSourceStop(voice.source);
            alSourcei(voice.source, AL_BUFFER, 0);
        }
        voice.id = 0;
        voice.pausedByAll = false;
        voice.sound.reset();
    }

    // A source for a new play: a finished one, a new one while the pool has room, else the oldest play.
    Voice* acquireVoice() {
        for (Voice& voice : voices) {
            if (voice.id == 0 || !sourceBusy(voice.source)) {
                releaseVoice(voice);
                return &voice;
            }
        }
        if (voices.size() < kMaxVoices) {
            // If no source can be made, control falls through and an existing voice is taken
            // instead; only an empty pool gives null.
            if (const ALuint source = createSource()) {
                voices.emplace_back();
                voices.back().source = source;
                return &voices.back();
            }
        }
        if (voices.empty()) return nullptr;
        // With started values 5, 9 and 7 the voice with 5 is cut off, even if it loops or is
        // paused.
        Voice& oldest = *std::min_element(voices.begin(), voices.end(),
                                          [](const Voice& a, const Voice& b) { return a.started < b.started; });
        releaseVoice(oldest);
        return &oldest;
    }

    // A play that has ended keeps its id until its voice is reused, so it may still be found here.
    Voice* findVoice(unsigned int id) {
        if (id == 0) return nullptr;
        for (Voice& voice : voices) {
            if (voice.id == id) return &voice;
        }
        return nullptr;
    }

    // Stops and detaches but keeps the source for the next music. It must run before musicSound is
    // replaced or reset.
    void releaseMusicSource() {
        if (!musicSource) return;
        alSourceStop(musicSource);
        alSourcei(musicSource, AL_BUFFER, 0);
    }

    // Sources go first, then the sounds they used, while the device is still held.
    ~Impl() {
        for (Voice& voice : voices) {
            releaseVoice(voice);
            alDeleteSources(1, &voice.source);
        }
        if (musicSource) {
            releaseMusicSource();
            alDeleteSources(1, &musicSource);
        }
        musicSound.reset();
        effects.clear();
        music.clear();
    }
};

SimpleAudioEngine* SimpleAudioEngine::getInstance() {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    if (!gInstance) gInstance = new SimpleAudioEngine();
    return gInstance;
}

void SimpleAudioEngine::end() {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    delete gInstance;
    gInstance = nullptr;
}

SimpleAudioEngine::SimpleAudioEngine() : _impl(std::make_unique<Impl>()) {
    _impl->device = AudioDevice::acquire();
    // On a silent device the source stays 0, which the music calls check before they touch OpenAL.
    if (_impl->audible()) _impl->musicSource = createSource();
}

SimpleAudioEngine::~SimpleAudioEngine() = default;

void SimpleAudioEngine::preloadBackgroundMusic(const char* path) {
    const std::string file = resolve(path);
    if (!file.empty()) _impl->soundFor(_impl->music, file, false);
}

// An empty path leaves the current music playing. A file that can't be loaded stops it, because
// the source is released before the new sound is checked.
void SimpleAudioEngine::playBackgroundMusic(const char* path, bool loop) {
    const std::string file = resolve(path);
    notifyPlay(file, true);
    if (file.empty()) return;
    // Decoded before the lock is taken and before the old music stops, so that music plays on
    // during a slow first load.
    std::shared_ptr<SoundBuffer> sound = _impl->soundFor(_impl->music, file, false);
    std::lock_guard<std::mutex> lock(_impl->mutex);
    Impl& a = *_impl;
    a.releaseMusicSource();
    a.musicPath = file;
    a.musicSound = sound;
    a.musicRequested = sound != nullptr;
    if (!sound || !a.musicSource || !sound->getName()) return;
    alSourcei(a.musicSource, AL_BUFFER, static_cast<ALint>(sound->getName()));
    alSourcei(a.musicSource, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(a.musicSource, AL_GAIN, a.musicVolume);
    a.device->play(a.musicSource);
}

// Without releaseData the decoded file stays cached and musicPath is kept, so a later play needs
// no decoding and a later call with releaseData can still free it.
void SimpleAudioEngine::stopBackgroundMusic(bool releaseData) {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    Impl& a = *_impl;
    a.releaseMusicSource();
    a.musicRequested = false;
    a.musicSound.reset();
    if (releaseData && !a.musicPath.empty()) {
        a.music.erase(a.musicPath);
        a.musicPath.clear();
    }
}

void SimpleAudioEngine::pauseBackgroundMusic() {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    ALint state = AL_STOPPED;
    if (_impl->musicSource) alGetSourcei(_impl->musicSource, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) alSourcePause(_impl->musicSource);
}

void SimpleAudioEngine::resumeBackgroundMusic() {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    ALint state = AL_STOPPED;
    if (_impl->musicSource) alGetSourcei(_impl->musicSource, AL_SOURCE_STATE, &state);
    // Goes through the device because the output itself may have paused while the music was.
    // Stopped music is not restarted.
    if (state == AL_PAUSED) _impl->device->play(_impl->musicSource);
}

bool SimpleAudioEngine::isBackgroundMusicPlaying() {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // Without a source to ask, the answer is whether music was started and not stopped, so it
    // stays true even past the length of the file.
    if (!_impl->musicSource || !_impl->musicSound || !_impl->musicSound->getName()) return _impl->musicRequested;
    ALint state = AL_STOPPED;
    alGetSourcei(_impl->musicSource, AL_SOURCE_STATE, &state);
    // Paused music counts as not playing.
    return state == AL_PLAYING;
}

float SimpleAudioEngine::getBackgroundMusicVolume() {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->musicVolume;
}

// The value is stored as well as applied, because playBackgroundMusic sets it on the source again
// at each start.
void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->musicVolume = clampUnit(volume);
    if (_impl->musicSource) alSourcef(_impl->musicSource, AL_GAIN, _impl->musicVolume);
}

void SimpleAudioEngine::preloadEffect(const char* path) {
    const std::string file = resolve(path);
    if (!file.empty()) _impl->soundFor(_impl->effects, file, true);
}

void SimpleAudioEngine::unloadEffect(const char* path) {
    const std::string file = resolve(path);
    std::lock_guard<std::mutex> lock(_impl->mutex);
    Impl& a = *_impl;
    auto found = a.effects.find(file);
    if (found == a.effects.end()) return;
    // Each voice using this sound must let go before the cache entry does, or its buffer could not
    // be deleted. A playEffect that has already fetched the sound holds its own reference and can
    // still play it.
    for (Impl::Voice& voice : a.voices) {
        if (voice.sound == found->second) a.releaseVoice(voice);
    }
    a.effects.erase(found);
}

unsigned int SimpleAudioEngine::playEffect(const char* path, bool loop, float pitch, float pan, float gain) {
    const std::string file = resolve(path);
    notifyPlay(file, false);
    std::shared_ptr<SoundBuffer> sound;
    if (!file.empty()) sound = _impl->soundFor(_impl->effects, file, true);
    std::lock_guard<std::mutex> lock(_impl->mutex);
    Impl& a = *_impl;
    // An id is taken even when the file is missing or nothing can sound, so callers get a nonzero
    // number in each case.
    const unsigned int id = a.takeId();
    if (!sound || !sound->getName()) return id;
    Impl::Voice* voice = a.acquireVoice();
    if (!voice) return id;
    voice->id = id;
    voice->started = ++a.startCounter;
    voice->gain = clampUnit(gain);
    voice->sound = sound;
    alSourcei(voice->source, AL_BUFFER, static_cast<ALint>(sound->getName()));
    alSourcei(voice->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    // Zero, negative and non-finite pitches play at normal speed; tiny ones are raised to 0.01.
    alSourcef(voice->source, AL_PITCH, std::isfinite(pitch) && pitch > 0 ? std::max(pitch, 0.01f) : 1.0f);
    // A gain of 0.5 under a global volume of 0.4 sounds at 0.2.
    alSourcef(voice->source, AL_GAIN, voice->gain * a.effectsVolume);
    setSourcePan(voice->source, pan);
    a.device->play(voice->source);
    return id;
}

// An id of 0, or one whose voice has since been reused, is ignored.
void SimpleAudioEngine::stopEffect(unsigned int soundId) {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    if (Impl::Voice* voice = _impl->findVoice(soundId)) _impl->releaseVoice(*voice);
}

// Marks just the voices it pauses, so a second call changes nothing and effects started afterwards
// play normally.
void SimpleAudioEngine::pauseAllEffects() {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    for (Impl::Voice& voice : _impl->voices) {
        if (voice.id == 0) continue;
        ALint state = AL_STOPPED;
        alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) {
            alSourcePause(voice.source);
            voice.pausedByAll = true;
        }
    }
}

void SimpleAudioEngine::resumeAllEffects() {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    for (Impl::Voice& voice : _impl->voices) {
        // A voice stopped or taken over during the pause lost its mark in releaseVoice, so its new
        // play is left alone.
        if (voice.id != 0 && voice.pausedByAll) {
            _impl->device->play(voice.source);
            voice.pausedByAll = false;
        }
    }
}

float SimpleAudioEngine::getEffectsVolume() {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->effectsVolume;
}

void SimpleAudioEngine::setEffectsVolume(float volume) {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->effectsVolume = clampUnit(volume);
    for (Impl::Voice& voice : _impl->voices) {
        // Free voices are skipped; playEffect applies the current volume when it fills them.
        if (voice.id != 0) alSourcef(voice.source, AL_GAIN, voice.gain * _impl->effectsVolume);
    }
}

}  // namespace audio
}  // namespace engine
