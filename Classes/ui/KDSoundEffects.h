// KDSoundEffects: the program's way to play sounds, putting the user's volumes in front of the engine's
// audio module. A volume below 0 stands for the stored setting ("volumeSE" for effects, "volumeBGM" for
// music), read at the moment of the call. No state of their own; they run, and call their completion, on
// the calling thread.
#pragma once
#include <functional>
#include <string>

// Loads a sound effect ahead of use, then calls the completion (when set) with true, before returning,
// whether or not the file could be loaded.
void preloadEffect(const std::string& path, std::function<void(bool)> completion);
// The same for a background-music file.
void preloadMusic(const std::string& path, std::function<void(bool)> completion);
// Plays an effect once at pitch 1 and pan 0 with the volume as gain; returns the engine's sound id.
unsigned int playEffect(const std::string& path, float volume = -1.0f);
// Sets the background-music volume, then plays the file as background music; returns 0.
int playMusic(const std::string& path, bool loop, float volume = -1.0f);
