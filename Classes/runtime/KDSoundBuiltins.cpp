/*
 * Gives scripts their sound and music operations as free functions of one signature, which
 * KDSoundBuiltins::all hands out in a table keyed by operation name. An operation reads its
 * arguments through KDBuiltinArguments, then acts on a sound of the script's character, on the
 * volumes and instrument stored in the script's instance, or on KDSynthesizer. Operations without
 * a result return nullptr, and so do those that find no instance or sound to work on. Waiting
 * happens in the processor: the function requests a sleep and returns at once.
 */
#include "runtime/KDSoundBuiltins.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/platform/FileUtils.h"
#include "foundation/KDInstrumentTables.h"
#include "foundation/KDReferenceText.h"
#include "foundation/KDTimeUtils.h"
#include "foundation/KDValue.h"
#include "foundation/Settings.h"
#include "model/KDCharacter.h"
#include "model/KDInstance.h"
#include "model/KDSound.h"
#include "model/KDStage.h"
#include "model/KDSynthesizerSettings.h"
#include "runtime/KDBuiltinArguments.h"
#include "runtime/KDProcessor.h"
#include "runtime/KDSynthesizer.h"
#include "ui/KDSpriteUtils.h"

namespace {

using Arguments = std::vector<KDValue*>;
using Frame = KDProcessorStackState;

const auto& textAt = KDBuiltinArguments::textAt;
const auto& numberAt = KDBuiltinArguments::numberAt;
const auto& valueAt = KDBuiltinArguments::valueAt;

// A function-local static exists from its first use, so no other static initializer can meet it
// unbuilt. It is returned by reference because setClock assigns through it; while it is empty,
// nowMillis reads the wall clock.
std::function<int64_t()>& stopwatchClock() {
    static std::function<int64_t()> clock;
    return clock;
}

int64_t nowMillis() { return stopwatchClock() ? stopwatchClock()() : currentTimeMillis(); }

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Returns nullptr when the script has no instance or the instance no character. The pointer leads
// into the character's own list, so it must not be kept beyond the call.
const std::vector<KDSound*>* soundsOf(KDProcessor* script) {
    if (!script->instance || !script->instance->getCharacter()) return nullptr;
    return &script->instance->getCharacter()->sounds;
}

// A text without the reference prefix is rejected before parsing, and an id that no sound of this
// character carries gives nullptr.
KDSound* soundByReference(KDProcessor* script, const std::string& text) {
    const std::vector<KDSound*>* sounds = soundsOf(script);
    if (!sounds || !startsWith(text, kSoundRefPrefix)) return nullptr;
    int32_t id = parseSoundRef(text);
    auto found = std::find_if(sounds->begin(), sounds->end(), [id](KDSound* s) { return s->getId() == id; });
    return found == sounds->end() ? nullptr : *found;
}

KDSound* soundByIndex(KDProcessor* script, double number) {
    const std::vector<KDSound*>* sounds = soundsOf(script);
    if (!sounds || !std::isfinite(number)) return nullptr;
    double n = std::trunc(number);
    if (n < 1 || n > static_cast<double>(sounds->size())) return nullptr;
    return (*sounds)[static_cast<size_t>(n) - 1];
}

// The operation's name decides how argument 0 is read: "@playSoundIndex" and "@stopSoundByIndex"
// contain "Index" and take a number, the others take a reference text.
KDSound* soundOf(KDProcessor* script, const std::string& name, const Arguments& arguments) {
    bool byIndex = name.find("Index") != std::string::npos;
    return byIndex ? soundByIndex(script, numberAt(arguments, 0)) : soundByReference(script, textAt(arguments, 0));
}

KDValue* playSound(KDProcessor* script, const std::string& name, Arguments& arguments, Frame*) {
    KDSound* sound = soundOf(script, name, arguments);
    if (!sound) return nullptr;
    // The instance cannot be null here, because soundsOf finds no sounds without one.
    KDInstance* self = script->instance;
    sound->play(self, sound->isBGM ? self->m_bgmVolume : self->m_effectVolume);
    // The suffix has 7 characters, and the size test keeps the subtraction from wrapping around on
    // shorter names. A looping sound has no end to sleep until, so for it just the waiting flag is
    // set.
    if (name.size() > 7 && name.compare(name.size() - 7, 7, "AndWait") == 0) {
        script->setWaiting(true);
        if (!sound->loop) script->sleep(sound->getDuration());
    }
    return nullptr;
}

KDValue* stopSound(KDProcessor* script, const std::string& name, Arguments& arguments, Frame*) {
    if (KDSound* sound = soundOf(script, name, arguments)) sound->stop();
    return nullptr;
}

// Walks the live characters rather than the script's own, so sounds started by other characters'
// scripts stop too.
KDValue* stopAllSounds(KDProcessor*, const std::string&, Arguments&, Frame*) {
    for (KDCharacter* character : liveCharacters) {
        for (KDSound* sound : character->sounds) sound->stop();
    }
    return nullptr;
}

KDValue* setSoundVolume(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    KDInstance* self = script->instance;
    if (!self) return nullptr;
    double number = numberAt(arguments, 0);
    // Percent becomes a gain: 50 gives 0.5 and 150 gives 1.0. NaN needs its own test because
    // std::clamp would pass it through.
    float volume = std::isnan(number) ? 0.0f : static_cast<float>(std::clamp(number, 0.0, 100.0) / 100.0);
    const std::vector<KDSound*>* sounds = soundsOf(script);
    // The volumes are stored even when there is no character to take sounds from; playSound picks
    // one of them by isBGM for sounds started later.
    self->m_bgmVolume = volume;
    if (sounds) {
        for (KDSound* sound : *sounds) {
            if (sound->isBGM) sound->setVolume(self, volume);
        }
    }
    self->m_effectVolume = volume;
    if (sounds) {
        for (KDSound* sound : *sounds) {
            if (!sound->isBGM) sound->setVolume(self, volume);
        }
    }
    return nullptr;
}

// Reports the background music volume as a percentage, so 0.5 is returned as 50.
KDValue* getSoundVolume(KDProcessor* script, const std::string&, Arguments&, Frame*) {
    if (!script->instance) return nullptr;
    return KDBuiltinArguments::number(std::trunc(static_cast<double>(script->instance->m_bgmVolume) * 100.0));
}

KDValue* setInstrument(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    if (!script->instance) return nullptr;
    const KDValue* value = valueAt(arguments, 0);
    const std::string& text = textAt(arguments, 0);
    // The shown text wins when it is itself a key of the instrument table; otherwise a JSON
    // string, such as the key behind a translated label, is taken. An unknown name is stored as it
    // is, and KDSynthesizer::resolveInstrument settles it when a note is rendered.
    if (instrumentSampleNotes().count(text) || !value || !value->getJson().is_string()) {
        script->instance->m_instrument = text;
    } else {
        script->instance->m_instrument = value->getJson().get<std::string>();
    }
    return nullptr;
}

// A missing argument counts as the single pitch 0, which renderNote raises to its lowest pitch,
// 12. An empty list gives no notes.
std::vector<float> notesOf(const Arguments& arguments) {
    const KDValue* value = valueAt(arguments, 0);
    return value ? KDSynthesizer::getNoteList(value) : std::vector<float>{0.0f};
}

std::string instrumentOf(KDProcessor* script) {
    return script->instance ? script->instance->m_instrument : std::string(defaultInstrument);
}

// The cached file is keyed by seconds, not beats, so a later playNote reuses it when the tempo
// still gives the same length.
KDValue* loadNote(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    float seconds = static_cast<float>(KDSoundBuiltins::beatLength(numberAt(arguments, 1)));
    for (float pitch : notesOf(arguments)) KDSynthesizer::renderNote(instrumentOf(script), pitch, seconds);
    return nullptr;
}

KDValue* playNote(KDProcessor* script, const std::string& name, Arguments& arguments, Frame*) {
    double seconds = KDSoundBuiltins::beatLength(numberAt(arguments, 1));
    // The wait is requested before the notes are rendered, so the time a first render takes does
    // not hold the request back.
    if (name == "@playNoteAndWait") script->sleepByMusic(seconds);
    KDSynthesizer* synthesizer = KDSynthesizer::shared();
    for (float pitch : notesOf(arguments)) {
        synthesizer->playNote(instrumentOf(script), pitch, static_cast<float>(seconds), 1.0f);
    }
    return nullptr;
}

KDValue* loadDrum(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    std::string path = KDSynthesizer::getDrumSamplePath(KDSynthesizer::getDrumName(valueAt(arguments, 0)));
    // The existence test comes first so that a path without a file never reaches the preloader,
    // which would record it as loaded.
    if (engine::FileUtils::getInstance()->isFileExist(path)) KDSynthesizer::preloadSample(path);
    return nullptr;
}

// The arguments are drum, volume in percent and, for the waiting form, beats. The volume is not
// limited here; KDSynthesizer::playDrum clamps it to 0..1.
KDValue* playDrum(KDProcessor* script, const std::string& name, Arguments& arguments, Frame*) {
    if (name == "@playDrumAndWait") script->sleepByMusic(KDSoundBuiltins::beatLength(numberAt(arguments, 2)));
    KDSynthesizer::shared()->playDrum(valueAt(arguments, 0), static_cast<float>(numberAt(arguments, 1) / 100.0));
    return nullptr;
}

KDValue* rest(KDProcessor* script, const std::string&, Arguments& arguments, Frame*) {
    // Called for its side effect: the shared synthesizer exists before the wait is requested.
    KDSynthesizer::shared();
    script->sleepByMusic(KDSoundBuiltins::beatLength(numberAt(arguments, 0)));
    return nullptr;
}

// Milliseconds become seconds, so 1500 ms reads as 1.5. Without a stage the start counts as 0 and
// the result is the clock's own reading.
KDValue* stopwatch(KDProcessor*, const std::string&, Arguments&, Frame*) {
    int64_t start = currentStage ? currentStage->startTimeMs : 0;
    return KDBuiltinArguments::number(static_cast<double>(nowMillis() - start) / 1000.0);
}

KDValue* resetStopwatch(KDProcessor*, const std::string&, Arguments&, Frame*) {
    if (currentStage) currentStage->startTimeMs = nowMillis();
    return nullptr;
}

// Compares what the two lookups return, not the argument texts themselves.
KDValue* isCharacter(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    const auto& named = KDBuiltinArguments::characterNamed;
    return KDBuiltinArguments::boolean(named(textAt(arguments, 0)) == named(textAt(arguments, 1)));
}

// The path is the argument's text, else the choice key its JSON holds (a chosen effect shows its label).
// Only files of the open project, the caches and the resources play.
KDValue* playSystemSoundEffect(KDProcessor*, const std::string&, Arguments& arguments, Frame*) {
    std::string file = confinedMediaFile(textAt(arguments, 0), KDInstance::mediaFolders);
    const KDValue* value = valueAt(arguments, 0);
    // The JSON string passes through the same confinement as the text, so neither way reaches a
    // file outside the media folders.
    if (file.empty() && value && value->getJson().is_string()) {
        file = confinedMediaFile(value->getJson().get<std::string>(), KDInstance::mediaFolders);
    }
    // The gain is the application's effect setting, not the instance's volume, and the call
    // bypasses scheduleEvent, so the effect does not go through the music scheduler.
    if (!file.empty()) KDSynthesizer::playEffect(file, Settings::getInstance()->volumeSE);
    return nullptr;
}

}  // namespace

// Two beats at tempo 120 last 2 * 60 / 120 = 1 second. A tempo of 10 counts as 20, so one beat
// then lasts 3 seconds, and no result exceeds 100 * 60 / 20 = 300 seconds. NaN beats count as 0.
double KDSoundBuiltins::beatLength(double beats) {
    double count = std::isnan(beats) ? 0.0 : std::clamp(beats, 0.0, 100.0);
    float tempo = KDSynthesizerSettings::shared().tempo;
    double bpm = std::isnan(tempo) ? KDSynthesizerSettings::kMinTempo
                                   : std::clamp(static_cast<double>(tempo), 20.0, 500.0);
    return count * 60.0 / bpm;
}

void KDSoundBuiltins::setClock(std::function<int64_t()> clock) { stopwatchClock() = std::move(clock); }

const std::map<std::string, KDBuiltinTable::Builtin>& KDSoundBuiltins::all() {
    // The initializer runs once, on the first call, and installs the synthesizer hooks before the
    // table can be used. Names that share a function are told apart inside it by the name it is
    // passed.
    static const std::map<std::string, KDBuiltinTable::Builtin> operations = [] {
        KDSynthesizer::installHooks();
        return std::map<std::string, KDBuiltinTable::Builtin>{
            {"@playSound", playSound},
            {"@playSoundAndWait", playSound},
            {"@playSoundIndex", playSound},
            {"@playSoundIndexAndWait", playSound},
            {"@stopSound", stopSound},
            {"@stopSoundByIndex", stopSound},
            {"@stopAllSounds", stopAllSounds},
            {"@setSoundVolume", setSoundVolume},
            {"@getSoundVolume", getSoundVolume},
            {"@setInstrument", setInstrument},
            {"@loadNote", loadNote},
            {"@playNote", playNote},
            {"@playNoteAndWait", playNote},
            {"@loadDrum", loadDrum},
            {"@playDrum", playDrum},
            {"@playDrumAndWait", playDrum},
            {"@rest", rest},
            {"@stopwatch", stopwatch},
            {"@resetStopwatch", resetStopwatch},
            {"@isCharacter", isCharacter},
            {"@playSystemSoundEffect", playSystemSoundEffect},
        };
    }();
    return operations;
}
