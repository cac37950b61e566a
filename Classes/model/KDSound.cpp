/*
 * Manages the files, playback and durations of one sound. The choice of file to play is made from
 * the disk on each request, with the edited voice first, then the resource copy, then the voice;
 * playing, unloading and the file test go through that choice. Effects leave a timed record that
 * stopping and volume changes consult, while background music goes straight to the engine's single
 * music channel and leaves none. Durations are cached behind two flags, which have to be reset
 * when the files behind them change.
 */
#include "model/KDSound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/2d/Sprite.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDGlobals.h"
#include "foundation/KDLog.h"
#include "foundation/KDPathUtils.h"
#include "foundation/KDTextUtils.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/Settings.h"
#include "model/KDCharacter.h"
#include "model/KDCustomResource.h"
#include "platform/PlatformFunctions.h"
#include "ui/KDSoundEffects.h"
#include "ui/KDSpriteUtils.h"

using engine::audio::SimpleAudioEngine;

int32_t soundIdCounter = 10000000;

namespace {

// One clock shared by every sound; while it is empty, nowMillis falls back to the system time.
std::function<int64_t()>& playClock() {
    static std::function<int64_t()> chosen;
    return chosen;
}

int64_t nowMillis() { return playClock() ? playClock()() : currentTimeMillis(); }

// The resource's companion "custom/<name less its extension>.json"; "" for a name without extension.
std::string companionName(const std::string& name) {
    const std::string extension = fileExtensionOf(name);
    if (extension.empty()) return std::string();
    // "drums/kick.wav" gives "drums/kick.json" below the custom folder.
    return customFolder + replaceAll(name, extension, ".json");
}

bool isFile(const std::string& path) { return !path.empty() && KDFileUtils::isFileExist(path); }

}  // namespace

KDSound::KDSound(const std::string& folder, int32_t id, const std::string& name)
    : _folder(folder), _id(id) {
    if (!folder.empty()) {
        _voicePath = folder + "/voice.m4a";
        _editedVoicePath = folder + "/voice_edited.m4a";
        _jsonPath = folder + "/voice.json";
        // Without "voice.m4a" the first other "voice.*" file listed is taken, such as "voice.wav".
        // "voice_edited.m4a" does not match, since its name without the extension is
        // "voice_edited". When nothing matches, the path stays "voice.m4a", ready for a file to be
        // written there.
        if (!KDFileUtils::isFileExist(_voicePath)) {
            for (const std::string& entry : PlatformFunctions::listDirectory(folder)) {
                const std::string extension = fileExtensionOf(entry);
                if (extension == ".json" || fileNameOf(entry, extension) != "voice") continue;
                if (!KDFileUtils::isFileExist(folder + "/" + entry)) continue;
                _voicePath = folder + "/" + entry;
                break;
            }
        }
    }
    // The default name is built from _id, so the id must be set before this call.
    setName(name);
    // Keeps createNew from handing out an id already in use: after a sound with id 10000007 is
    // read, the next new one gets 10000008.
    if (id > soundIdCounter) soundIdCounter = id;
}

KDSound::~KDSound() {
    unload();
    _plays.clear();
}

KDSound* KDSound::create(const std::string& folder, int32_t id, const std::string& name, bool autorelease) {
    auto* sound = new KDSound(folder, id, name);
    if (autorelease) sound->autorelease();
    return sound;
}

KDSound* KDSound::createNew(const std::string& folderPrefix) {
    ++soundIdCounter;
    return create(folderPrefix + std::to_string(soundIdCounter), soundIdCounter, "", true);
}

KDSound* KDSound::create(int32_t id, const std::string& name) { return create("", id, name, true); }

const char* KDSound::getClassName() const { return "KDSound"; }

void KDSound::setName(const std::string& name) { _name = name.empty() ? getDefaultName() : name; }

std::string KDSound::getDefaultName() const { return KDCharacter::numberedName("Sound", _id); }

// The voice path is returned even when no such file exists, or empty for a sound without a folder;
// hasFile tells the difference.
const std::string& KDSound::getPlayablePath() const {
    if (isFile(_editedVoicePath)) return _editedVoicePath;
    if (isFile(_resourcePath)) return _resourcePath;
    return _voicePath;
}

void KDSound::setVoiceExtension(const std::string& extension) {
    if (extension.empty() || _voicePath.empty()) return;
    const std::string old = fileExtensionOf(_voicePath);
    // "voice.m4a" with ".wav" keeps its first 5 characters and becomes "voice.wav". Only the path
    // changes, not a file on disk, and the cached durations are dropped because they belong to the
    // old path.
    _voicePath = _voicePath.substr(0, _voicePath.size() - old.size()) + extension;
    _originalDurationKnown = false;
    _durationKnown = false;
}

bool KDSound::hasFile() const { return isFile(getPlayablePath()); }

bool KDSound::setResource(const std::string& name) {
    if (!acceptsResourceName("KDSound", name)) return false;
    _resourceName = name;
    _resourcePath = customResourceCachePath(name);
    // Without a "voice.json" an empty name has nothing to record. Otherwise the companion is
    // copied first, so that its settings are there when the name is added below.
    if (!KDFileUtils::isFileExist(_jsonPath)) {
        if (name.empty()) return true;
        const std::string companion = companionName(name);
        if (!companion.empty() && KDFileUtils::isFileExist(KDFileUtils::resourcePath(companion))) {
            KDFileUtils::createDirectory(_folder);
            KDFileUtils::copyResourceTree(companion, _jsonPath);
        }
    }
    return recordResourceName(readJsonObjectFile(_jsonPath), name, _folder, _jsonPath);
}

bool KDSound::installResource(const std::string& name) {
    if (!setResource(name)) return false;
    // An existing edited voice, resource copy or voice is enough to skip the copying.
    if (!name.empty() && !hasFile()) {
        KDFileUtils::createDirectory(_folder);
        KDFileUtils::createDirectory(directoryOf(_resourcePath));
        KDFileUtils::copyResourceTree(customFolder + name, _resourcePath);
        const std::string companion = companionName(name);
        if (!companion.empty()) KDFileUtils::copyResourceTree(companion, _jsonPath);
    }
    return hasFile();
}

void KDSound::play(KDInstance* owner, float volume) {
    if (isBGM) {
        _lastPlayId = static_cast<unsigned int>(playMusic(getPlayablePath(), loop, volume));
        return;
    }
    // Records are appended in starting order and normally have the same length, so the oldest ends
    // first and dropping from the front is enough. This must come before the limit test, or
    // finished plays would count against it.
    const int64_t now = nowMillis();
    while (!_plays.empty() && _plays.front().endTime <= now) _plays.pop_front();
    if (_plays.size() >= kMaxPlays) return;
    _lastPlayId = playEffect(getPlayablePath(), volume);
    // An id equal to that of the newest record adds no second entry. A length of 1.25 seconds
    // makes the record end 1250 milliseconds from now.
    if (_plays.empty() || _plays.back().effectId != _lastPlayId) {
        const int64_t length = static_cast<int64_t>(std::llround(getOriginalDuration() * 1000.0));
        _plays.push_back(Play{_lastPlayId, now + length, owner});
    }
}

void KDSound::stop() {
    SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
    if (isBGM) {
        // False stops the music but keeps its data loaded; unload passes true to release it as
        // well.
        audio->stopBackgroundMusic(false);
        return;
    }
    for (const Play& each : _plays) audio->stopEffect(each.effectId);
    _plays.clear();
}

void KDSound::unload() {
    if (!loaded) return;
    SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
    if (isBGM) {
        audio->stopBackgroundMusic(true);
    } else {
        audio->unloadEffect(getPlayablePath().c_str());
    }
    loaded = false;
    _plays.clear();
}

void KDSound::setVolume(KDInstance* owner, float volume) {
    if (isBGM) {
        if (volume < 0.0f) volume = Settings::getInstance()->volumeBGM;
        SimpleAudioEngine::getInstance()->setBackgroundMusicVolume(volume);
        return;
    }
    // The effects volume is one engine-wide setting, so an instance may change it only when this
    // sound has a record of its play. With no records nothing happens, even for a null owner.
    bool owned = std::any_of(_plays.begin(), _plays.end(),
                             [owner](const Play& each) { return owner == nullptr || each.owner == owner; });
    if (!owned) return;
    if (volume < 0.0f) volume = Settings::getInstance()->volumeSE;
    SimpleAudioEngine::getInstance()->setEffectsVolume(volume);
}

float KDSound::getOriginalDuration() {
    // The edited voice is never read here, so trimming does not change this value. A missing file
    // gives 0, and that is cached as well until the flag is reset.
    if (!_originalDurationKnown) {
        if (isFile(_voicePath)) {
            _originalDuration = PlatformFunctions::audioDuration(_voicePath);
        } else if (isFile(_resourcePath)) {
            _originalDuration = PlatformFunctions::audioDuration(_resourcePath);
        } else {
            _originalDuration = 0.0f;
        }
        _originalDurationKnown = true;
    }
    return _originalDuration;
}

float KDSound::getDuration() {
    if (!_durationKnown) {
        _duration = isFile(_editedVoicePath) ? PlatformFunctions::audioDuration(_editedVoicePath)
                                             : getOriginalDuration();
        _durationKnown = true;
    }
    return _duration;
}

void KDSound::forgetDurations() {
    _originalDurationKnown = false;
    _durationKnown = false;
}

void KDSound::adoptEditedVoice() {
    if (isFile(_voicePath) || !isFile(_editedVoicePath)) return;
    // Must come before the rename: the playable path still names the edited file here, which is
    // the path the engine has to unload.
    unload();
    _originalDurationKnown = false;
    std::error_code error;
    std::filesystem::rename(_editedVoicePath, _voicePath, error);
    if (error) KDLog("adoptEditedVoice: cannot rename %s: %s", _editedVoicePath.c_str(), error.message().c_str());
    KDFileUtils::removePath(_jsonPath);
    getOriginalDuration();
    startTime = 0.0f;
    endTime = 0.0f;
}

void KDSound::removeFiles() {
    removeFilesAndEmptiedFolder(_folder, {_jsonPath, _editedVoicePath, _voicePath});
    unload();
    _originalDurationKnown = false;
}

engine::Sprite* KDSound::createIcon(float width, float height) const {
    engine::Sprite* icon = hasFile() ? ::createSprite(isBGM ? "program_icon_bgm.png" : "program_icon_se.png")
                                     : nullptr;
    if (!icon) {
        icon = engine::Sprite::create();
        icon->setTextureRect(engine::Rect(0, 0, width - 2, height - 2));
        icon->setColor(engine::Color3B::WHITE);
        return icon;
    }
    const engine::Size size = icon->getContentSize();
    // The badge is a child placed in the icon's unscaled coordinates, so the scaling below applies
    // to both.
    if (isBGM && loop) {
        if (engine::Sprite* badge = ::createSprite("program_icon_loop.png")) {
            const engine::Size& badgeSize = badge->getContentSize();
            badge->setPosition(engine::Vec2(size.width - badgeSize.width / 2, badgeSize.height / 2));
            icon->addChild(badge);
        }
    }
    // The smaller ratio keeps the proportions: a 40 x 20 image in a 20 x 20 area is scaled by 0.5.
    // The test avoids dividing by zero.
    if (size.width > 0 && size.height > 0) icon->setScale(std::min(width / size.width, height / size.height));
    return icon;
}

std::string KDSound::formatTime(float seconds) {
    // NaN is handled separately because clamp would not remove it. The upper bound keeps infinity
    // and huge values within the range of the integer casts.
    double t = std::isnan(seconds) ? 0.0 : std::clamp(static_cast<double>(seconds), 0.0, 1e12);
    long long whole = static_cast<long long>(t);
    long long hundredths = static_cast<long long>(static_cast<float>(t) * 100.0f) % 100;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 60, whole % 60, hundredths);
    // 75.5 seconds gives "01:15:50". From 100 minutes on the text is longer and loses its last
    // digit: 6000 seconds gives "100:00:0".
    return std::string(text).substr(0, 8);
}

void KDSound::setClock(std::function<int64_t()> clock) { playClock() = std::move(clock); }
