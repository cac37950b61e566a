/*
 * Forwards preload and play requests to the engine's audio singleton, filling in the stored volume
 * where the caller gives a negative one.
 */
#include "ui/KDSoundEffects.h"

#include "engine/audio/SimpleAudioEngine.h"
#include "foundation/Settings.h"

using engine::audio::SimpleAudioEngine;

void preloadEffect(const std::string& path, std::function<void(bool)> completion) {
    SimpleAudioEngine::getInstance()->preloadEffect(path.c_str());
    if (completion) completion(true);
}

void preloadMusic(const std::string& path, std::function<void(bool)> completion) {
    SimpleAudioEngine::getInstance()->preloadBackgroundMusic(path.c_str());
    if (completion) completion(true);
}

unsigned int playEffect(const std::string& path, float volume) {
    // 0 is a real volume and means silence; a negative value, such as the default -1, selects the
    // setting.
    if (volume < 0.0f) volume = Settings::getInstance()->volumeSE;
    return SimpleAudioEngine::getInstance()->playEffect(path.c_str(), false, 1.0f, 0.0f, volume);
}

int playMusic(const std::string& path, bool loop, float volume) {
    if (volume < 0.0f) volume = Settings::getInstance()->volumeBGM;
    SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
    // Set before playback starts, so the track begins at this volume.
    audio->setBackgroundMusicVolume(volume);
    audio->playBackgroundMusic(path.c_str(), loop);
    return 0;
}
