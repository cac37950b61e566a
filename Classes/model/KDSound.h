// KDSound: one sound of a character: a recorded or imported voice file in the sound's folder
// ("voice.m4a" or another "voice.*" file, the editor's trimmed "voice_edited.m4a" and its "voice.json"),
// or a resource of the application's "custom/" folder copied into the caches folder, with the settings of
// its sound record. Plays as a sound effect (keeping a record of each play so that the plays can be
// stopped and their volume changed) or as background music.
// Owned by its character (one reference each); main thread only.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "foundation/KDObject.h"

class KDInstance;
namespace engine {
class Sprite;
}

// The highest sound id handed out; the program editor sets it to 10000000 before it loads a project.
extern int32_t soundIdCounter;

class KDSound : public KDObject {
public:
    // An effect started by this sound that may still be playing.
    struct Play {
        unsigned int effectId = 0;
        int64_t endTime = 0;                     // wall-clock milliseconds
        const KDInstance* owner = nullptr;       // compared only
    };
    static constexpr size_t kMaxPlays = 100;

    // A sound in `folder`; an empty name gives the default name.
    static KDSound* create(const std::string& folder, int32_t id, const std::string& name, bool autorelease);
    // A sound with the next id of soundIdCounter in folderPrefix + id; autoreleased.
    static KDSound* createNew(const std::string& folderPrefix);
    // A sound without a folder (characters built in memory); autoreleased.
    static KDSound* create(int32_t id, const std::string& name);

    const char* getClassName() const override;
    int32_t getId() const { return _id; }
    const std::string& getName() const { return _name; }
    void setName(const std::string& name);       // "" stores the default name
    // The translated "Sound" followed by id - 10000000 when that is at least 1.
    std::string getDefaultName() const;
    bool hasDefaultName() const { return _name == getDefaultName(); }

    const std::string& getFolder() const { return _folder; }
    const std::string& getVoicePath() const { return _voicePath; }
    const std::string& getEditedVoicePath() const { return _editedVoicePath; }
    const std::string& getJsonPath() const { return _jsonPath; }
    // The voice file takes the extension (".wav"): only the final extension of its name changes, or the
    // extension is added to a name without one. An empty extension changes nothing.
    void setVoiceExtension(const std::string& extension);
    // The edited voice when it exists, else the resource copy when it exists, else the voice.
    const std::string& getPlayablePath() const;
    bool hasFile() const;

    // The resource: a name below "custom/". A name that leaves that folder (absolute, "..", "\",
    // drive prefix) is refused and changes nothing. setResource also records the name in "voice.json"
    // (starting from the resource's companion ".json" when the sound has none); false when refused or
    // when a write fails (the old file stays).
    const std::string& getResourceName() const { return _resourceName; }
    const std::string& getResourcePath() const { return _resourcePath; }
    bool setResource(const std::string& name);
    // setResource, then, when the sound has no file, copies the resource into the caches folder and its
    // companion over "voice.json"; false when refused or when the sound has no file afterwards.
    bool installResource(const std::string& name);

    // A negative volume stands for the settings' volume ("volumeSE" for effects, "volumeBGM" for music).
    // At most kMaxPlays effects of one sound count as playing; a play beyond that is ignored.
    void play(KDInstance* owner, float volume);
    void stop();
    // Frees what preloading loaded (when `loaded`) and forgets the plays.
    void unload();
    // The effects volume when `owner` (any owner when null) has a recorded play; the music volume for
    // background music.
    void setVolume(KDInstance* owner, float volume);
    const std::deque<Play>& getPlays() const { return _plays; }
    unsigned int getLastPlayId() const { return _lastPlayId; }

    // Seconds, read once: of the voice (or the resource copy) and of what plays (the edited voice when
    // there is one); 0 when unreadable.
    float getOriginalDuration();
    float getDuration();
    // The next duration asked for is read from the files again.
    void forgetDurations();

    // When only the edited voice is left, it becomes the voice ("voice.json" goes, the marks reset).
    void adoptEditedVoice();
    // Deletes "voice.json", the edited voice and the voice, and an emptied folder.
    void removeFiles();

    // "program_icon_se.png", "program_icon_bgm.png" (looping music with "program_icon_loop.png") fitted to
    // width x height; a white box of (width - 2) x (height - 2) without a file.
    engine::Sprite* createIcon(float width, float height) const;
    // "mm:ss:hh" (minutes, seconds, hundredths) of max(seconds, 0), at most 8 characters.
    static std::string formatTime(float seconds);

    // Where the play records take the time from (milliseconds); null restores the wall clock.
    static void setClock(std::function<int64_t()> clock);

    // Record settings, read and written by the sound record and the sound editor.
    float startTime = 0.0f;
    float endTime = -1.0f;
    bool isBGM = false;
    bool loop = false;
    bool isProtected = false;
    bool loaded = false;                         // set by the program editor's preloading
    int64_t updatedAt = 0;

protected:
    KDSound(const std::string& folder, int32_t id, const std::string& name);
    ~KDSound() override;

private:
    std::string _folder;
    int32_t _id;
    std::string _name;
    std::string _voicePath;
    std::string _editedVoicePath;
    std::string _jsonPath;
    std::string _resourceName;
    std::string _resourcePath;
    float _originalDuration = 0.0f;
    float _duration = 0.0f;
    bool _originalDurationKnown = false;
    bool _durationKnown = false;
    unsigned int _lastPlayId = 0;
    std::deque<Play> _plays;
};
