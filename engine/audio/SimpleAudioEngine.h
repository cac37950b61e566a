// SimpleAudioEngine: sound effects and one background-music stream, on OpenAL Soft. Effects are decoded
// once per file and cached; each play takes a source from a fixed pool (the oldest play is cut off when all
// are busy) and gets an id that is never 0. One global effects volume scales every effect, playing ones too.
// Every call is safe from any thread (the main thread, loader threads and the synthesizer's thread);
// end() releases everything and must not race the other calls. Without an audio device it runs silent and
// still answers. Relative paths are looked up in FileUtils' search paths.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace engine {
namespace audio {

class SimpleAudioEngine {
public:
    static SimpleAudioEngine* getInstance();
    static void end();   // stops every sound and frees the engine; the next getInstance starts afresh
    // Told of every play request (the file found for the path, true for background music) on the
    // calling thread, so that a tool can report what a run played; null removes it. It outlives end().
    static void setPlayObserver(std::function<void(const std::string& file, bool music)> observer);

    // Background music: one stream at a time.
    void preloadBackgroundMusic(const char* path);
    void playBackgroundMusic(const char* path, bool loop = false);
    void stopBackgroundMusic(bool releaseData = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    bool isBackgroundMusicPlaying();
    float getBackgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);   // 0..1, applied at once

    // Effects.
    void preloadEffect(const char* path);          // synchronous: decoded when it returns
    void unloadEffect(const char* path);           // stops its plays and frees its data
    unsigned int playEffect(const char* path, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                            float gain = 1.0f);    // pitch 2 plays an octave up in half the time; pan -1..1
    void stopEffect(unsigned int soundId);
    void pauseAllEffects();
    void resumeAllEffects();                       // the effects that pauseAllEffects paused
    float getEffectsVolume();
    void setEffectsVolume(float volume);           // 0..1, applied to playing effects as well

    ~SimpleAudioEngine();

private:
    SimpleAudioEngine();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace audio
}  // namespace engine
