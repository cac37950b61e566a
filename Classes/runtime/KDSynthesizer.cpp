/*
 * Turns notes and drums into sound files that the audio engine plays as effects. playNote has
 * renderNote find or render the WAV file and preload it, then hands a play action to
 * scheduleEvent, which runs it at once or queues it on the music scheduler; playDrum does the same
 * with a ready sample. Paths, name sets, open sample readers and the list of preloaded files sit
 * in one static Library behind a recursive lock, while the scheduler belongs to the synthesizer
 * object. Rendering needs prepare to have run, so renderNote calls it when necessary.
 */
#include "runtime/KDSynthesizer.h"

#include <Envelope.h>
#include <FileWvIn.h>
#include <FileWvOut.h>
#include <Stk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/platform/FileUtils.h"
#include "foundation/I18N.h"
#include "foundation/KDFileUtils.h"
#include "foundation/KDInputType.h"
#include "foundation/KDInstrumentTables.h"
#include "foundation/KDLog.h"
#include "foundation/KDValue.h"
#include "foundation/Settings.h"
#include "model/KDSynthesizerSettings.h"
#include "platform/PlatformFunctions.h"
#include "runtime/KDPitchShifter.h"
#include "runtime/KDProcessor.h"

namespace {

// Serves both as the library's global rate and for turning seconds into frame counts, so the two
// cannot drift apart.
constexpr double kSampleRate = 22050.0;
constexpr int kShifterMaxPeriod = 512;
// Block length in frames for the writer's buffer and for chunked reading of samples.
constexpr unsigned int kBlockFrames = 1024;

// The static part of the synthesizer: paths, name sets and caches, behind one lock.
struct Library {
    // Recursive because functions holding it call others that take it: renderNote calls prepare
    // and preloadSample, and prepare calls isPrepared and initPaths.
    std::recursive_mutex lock;
    // Empty while no documents folder is known; getNotePath then returns "" and nothing is
    // rendered.
    std::string cacheDirectory;
    std::string instrumentsDirectory;
    std::string drumsDirectory = "drums";
    // Both name sets being non-empty is the mark that preparation is done, so clearing them makes
    // the next prepare do its work again.
    std::set<std::string> instrumentNames;
    std::set<std::string> drumNames;
    // Open readers by sample path, kept between renders. A reader carries its play position, so it
    // may be used only under the lock.
    std::map<std::string, std::unique_ptr<stk::FileWvIn>> readers;
    // Paths handed to the audio engine for preloading; unloadAll needs them to unload the same
    // files again.
    std::set<std::string> loadedEffects;
};

Library& library() {
    static Library shared;
    return shared;
}

// Owns one reference, taken in shared and given up in unloadAll.
KDSynthesizer* sharedSynthesizer = nullptr;

// Separate from the library lock, so playing an effect does not wait for a note being rendered on
// another thread.
std::mutex playerMutex;
KDSynthesizer::EffectPlayer effectPlayer;

// The keys are the drum names stored in values. The labels are passed to translate as they stand,
// so the padding space before one-digit numbers belongs to the text being looked up.
const std::vector<std::pair<const char*, const char*>>& drumLabels() {
    static const std::vector<std::pair<const char*, const char*>> labels{
        {"01-snare", " 1. Snare Drum"},     {"02-bass-drum", " 2. Bass Drum"},
        {"03-side-stick", " 3. Side Stick"}, {"04-crash-cymbal", " 4. Crash Cymbal"},
        {"05-open-hi-hat", " 5. Open Hi Hat"}, {"06-closed-hi-hat", " 6. Closed Hi Hat"},
        {"07-tambourine", " 7. Tambourine"}, {"08-hand-clap", " 8. Hand Clap"},
        {"09-claves", " 9. Claves"},         {"10-wood-block", "10. Wood block"},
        {"11-cowbell", "11. Cowbel"},        {"12-triangle", "12. Triangle"},
        {"13-bongo", "13. Bongo"},           {"14-conga", "14. Conga"},
        {"15-cabasa", "15. Cabasa"},         {"16-guiro", "16. Guiro"},
        {"17-vibraslap", "17. Vibraslap"},   {"18-cuica", "18. Cuica"},
        {"19-taiko-don", "19. Taiko Don"},   {"20-taiko-ka", "20. Taiko Ka"},
    };
    return labels;
}

std::string formatNumber(const char* format, double number) {
    char text[64];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// Whole pitches keep the cache small and the path an integer: 60.4 becomes 60 and 5 becomes 12.
// NaN is replaced first because it would survive the clamp and then be cast to int.
float notePitch(float pitch) { return std::isnan(pitch) ? 120.0f : std::clamp(std::round(pitch), 12.0f, 120.0f); }

// Renders the note into `target`: the sample through the pitch shifter, the shifter's start-up dropped,
// then the instrument's release under a falling envelope.
void renderInto(stk::FileWvIn& reader, const std::string& target, double shift, float duration, float release) {
    stk::FileWvOut writer(target, 1, stk::FileWrite::FILE_WAV, stk::Stk::STK_SINT16, kBlockFrames);
    KDPitchShifter shifter(shift, kShifterMaxPeriod);
    long frames = static_cast<long>(duration * static_cast<float>(kSampleRate));
    // The shifter's output lags its input by kLatency frames, so the loop runs that much longer
    // and drops the first outputs. A half-second note has 11025 frames before this addition.
    for (long i = 0; i < frames + KDPitchShifter::kLatency; ++i) {
        stk::StkFloat out = shifter.tick(reader.tick(0));
        if (i > KDPitchShifter::kLatency) writer.tick(out);
    }
    // setValue also resets the target, so it has to come before setTarget. Reader and shifter go
    // on from where the loop above stopped, which joins the release to the note without a gap; the
    // file is therefore longer than the duration by the release time.
    stk::Envelope envelope;
    envelope.setValue(1.0);
    envelope.setTarget(0.0);
    envelope.setTime(release);
    long releaseFrames = static_cast<long>(release * static_cast<float>(kSampleRate));
    for (long n = 0; n < releaseFrames; ++n) {
        stk::StkFloat gain = envelope.tick();
        writer.tick(shifter.tick(reader.tick(0)) * gain);
    }
    // Closing flushes the buffer and completes the WAV header, which must be done before
    // renderNote renames the file.
    writer.closeFile();
}

}  // namespace

KDSynthesizer* KDSynthesizer::create() {
    KDSynthesizer* made = new KDSynthesizer();
    made->autorelease();
    return made;
}

KDSynthesizer::KDSynthesizer() {
    _scheduler.setTick(KDSynthesizerSettings::shared().tickMs);
}

// Stops the scheduler first, so that it is no longer running when its member is destroyed.
KDSynthesizer::~KDSynthesizer() { _scheduler.stop(); }

const char* KDSynthesizer::getClassName() const { return "KDSynthesizer"; }

KDSynthesizer* KDSynthesizer::shared() {
    if (!sharedSynthesizer) {
        sharedSynthesizer = create();
        // create returns an autoreleased object; without this retain the pool would destroy it
        // while the pointer still refers to it.
        sharedSynthesizer->retain();
    }
    return sharedSynthesizer;
}

bool KDSynthesizer::hasShared() { return sharedSynthesizer != nullptr; }

// The hooks call shared when they fire instead of capturing a pointer, so they stay valid after
// unloadAll and then create a new synthesizer. Installing them creates none.
void KDSynthesizer::installHooks() {
    KDProcessor::musicScheduler = [](double delay, std::function<void()> completion) {
        shared()->scheduleEvent(std::move(completion), delay);
    };
    KDSynthesizerSettings::shared().startScheduler = [] { shared()->start(); };
}

bool KDSynthesizer::isPrepared() {
    Library& lib = library();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    return !lib.instrumentNames.empty() && !lib.drumNames.empty();
}

void KDSynthesizer::initPaths() {
    Library& lib = library();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    // Trailing slashes are removed so that "/data/docs/" leads to "/data/docs/synthesizer" with a
    // single separator.
    std::string documents = Settings::documentsDirectory();
    while (documents.size() > 1 && documents.back() == '/') documents.pop_back();
    // Without a documents folder nothing is rendered: the folders are never placed at the root.
    lib.cacheDirectory = documents.empty() ? "" : documents + "/synthesizer";
    lib.instrumentsDirectory = documents.empty() ? "" : documents + "/instruments";
    lib.drumsDirectory = "drums";
}

void KDSynthesizer::prepare() {
    Library& lib = library();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    if (isPrepared()) return;
    // The rate is global to the library and must be set before a reader or envelope is made, since
    // both derive their speed from it.
    stk::Stk::setSampleRate(kSampleRate);
    stk::Stk::showWarnings(false);
    stk::Stk::printErrors(false);   // failures are caught at the call and logged
    initPaths();
    if (!lib.cacheDirectory.empty()) {
        std::string shipped = engine::FileUtils::getInstance()->getStringFromFile("instruments/version.txt");
        std::string copied = KDFileUtils::getStringFromFile(lib.instrumentsDirectory + "/version.txt");
        // Notes rendered from the former samples would be stale, so they go together with the
        // copied instruments. Removing the instrument folder is also what triggers the fresh copy
        // below, which is made only when the folder is absent.
        if (shipped != copied) {
            PlatformFunctions::removePath(lib.cacheDirectory);
            PlatformFunctions::removePath(lib.instrumentsDirectory);
        }
        KDFileUtils::createDirectory(lib.cacheDirectory);
        if (!KDFileUtils::isDirectoryExist(lib.instrumentsDirectory)) {
            PlatformFunctions::copyTree("instruments", lib.instrumentsDirectory);
        }
    }
    // The name sets are filled last because isPrepared reads them as the sign of completion. They
    // are filled without a documents folder too; preparation then counts as done, and renderNote
    // returns "".
    for (const auto& entry : instrumentSampleNotes()) lib.instrumentNames.insert(entry.first);
    lib.drumNames.insert(drumTable().begin(), drumTable().end());
}

void KDSynthesizer::unloadAll() {
    Library& lib = library();
    {
        std::lock_guard<std::recursive_mutex> lock(lib.lock);
        lib.readers.clear();
        for (const std::string& path : lib.loadedEffects) {
            engine::audio::SimpleAudioEngine::getInstance()->unloadEffect(path.c_str());
        }
        lib.loadedEffects.clear();
    }
    // The library lock has been given up by now, so a destructor that stops the scheduler does not
    // run under it. The pointer is cleared before the release so that it never refers to a
    // destroyed object.
    if (sharedSynthesizer) {
        KDSynthesizer* released = sharedSynthesizer;
        sharedSynthesizer = nullptr;
        released->release();
    }
}

// Sets the paths first, so the folders can be deleted even if prepare never ran. Readers and the
// list of preloaded files are left alone, so unloadAll has to come earlier: a path still listed
// there would make preloadSample skip the newly rendered file.
void KDSynthesizer::clearCache() {
    Library& lib = library();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    initPaths();
    if (!lib.cacheDirectory.empty()) {
        PlatformFunctions::removePath(lib.cacheDirectory);
        PlatformFunctions::removePath(lib.instrumentsDirectory);
    }
    // With the names still in place, prepare would return at once and neither folder would be
    // created again.
    lib.instrumentNames.clear();
    lib.drumNames.clear();
    prepare();
}

// Leaves the files on disk and the list of preloaded effects as they are.
void KDSynthesizer::unprepare() {
    Library& lib = library();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    lib.readers.clear();
    lib.instrumentNames.clear();
    lib.drumNames.clear();
    lib.cacheDirectory.clear();
    lib.instrumentsDirectory.clear();
}

// An exact table name wins; otherwise the leading number selects by two-digit prefix, so "5" looks
// for a name starting with "05-". "150" is limited to 99, and text without a number counts as 0.
// When no entry matches, the default instrument is returned, so the result is always usable as a
// folder name.
std::string KDSynthesizer::resolveInstrument(const std::string& name) {
    const auto& instruments = instrumentSampleNotes();
    if (instruments.count(name)) return name;
    if (!name.empty()) {
        long number = std::strtol(name.c_str(), nullptr, 10);
        number = std::clamp(number, 0L, 99L);
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "%02ld-", number);
        for (const auto& entry : instruments) {
            if (entry.first.compare(0, 3, prefix) == 0) return entry.first;
        }
    }
    return defaultInstrument;
}

// The text is used when it is a drum name. Otherwise a JSON string is preferred, because a choice
// may show a translated label as its text while its JSON holds the key. A null value gives "".
std::string KDSynthesizer::getDrumName(const KDValue* value) {
    if (!value) return "";
    const KDValue* final = value->finalValue();
    const std::string& text = final->getText();
    const std::vector<std::string>& drums = drumTable();
    if (std::find(drums.begin(), drums.end(), text) != drums.end()) return text;
    const nlohmann::json& json = final->getJson();
    if (json.is_string()) return json.get<std::string>();
    return text;
}

std::string KDSynthesizer::getDrumSamplePath(const std::string& drum) {
    return drumsDirectory() + "/" + resolveDrumName(drum) + ".m4a";
}

// List elements that are neither text nor number are skipped: [60, "64", null] gives 60 and 64.
// Text without a leading number gives 0, an empty list gives no pitches, and a null value gives
// the single pitch 0.
std::vector<float> KDSynthesizer::getNoteList(const KDValue* value) {
    if (!value) return {0.0f};
    const KDValue* final = value->finalValue();
    const nlohmann::json& json = final->getJson();
    if (!json.is_array()) return {static_cast<float>(final->getNumber())};
    std::vector<float> pitches;
    for (const nlohmann::json& element : json) {
        if (element.is_string()) {
            pitches.push_back(static_cast<float>(std::strtol(element.get_ref<const std::string&>().c_str(), nullptr, 10)));
        } else if (element.is_number()) {
            pitches.push_back(element.get<float>());
        }
    }
    return pitches;
}

// Pitch 60 for 0.5 seconds ends in "/60/0.50.wav" below the instrument's folder. Durations that
// round to the same hundredth, such as 0.499 and 0.501, share one file. The instrument is resolved
// first, so a number and the full name lead to the same folder.
std::string KDSynthesizer::getNotePath(int pitch, float duration, const std::string& instrument,
                                       bool createFolders) {
    std::string cache = synthesizerCacheDirectory();
    if (cache.empty()) return "";
    std::string folder = cache + "/" + resolveInstrument(instrument) + "/" + std::to_string(pitch) + "/";
    if (createFolders) KDFileUtils::createDirectory(folder);
    return folder + formatNumber("%.2f", duration) + ".wav";
}

// Answers whether the note was preloaded, not whether its file exists: a note rendered in an
// earlier run counts only after renderNote has been called for it. The pitch is normalized as in
// renderNote, or the paths would not match.
bool KDSynthesizer::isNoteCached(const std::string& instrument, float pitch, float duration) {
    std::string path = getNotePath(static_cast<int>(notePitch(pitch)), duration, instrument, false);
    Library& lib = library();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    return !path.empty() && lib.loadedEffects.count(path) > 0;
}

std::string KDSynthesizer::renderNote(const std::string& instrument, float pitch, float duration) {
    Library& lib = library();
    // Held through the whole render, so two threads cannot write the same note or move the same
    // reader; other library calls wait meanwhile.
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    if (!isPrepared()) prepare();
    float note = notePitch(pitch);
    std::string path = getNotePath(static_cast<int>(note), duration, instrument, true);
    if (path.empty()) return "";
    if (!KDFileUtils::isFileExist(path)) {
        std::string resolved = resolveInstrument(instrument);
        float base = samplePitchFor(resolved, note);
        std::string sample = lib.instrumentsDirectory + "/" + resolved + "/" +
                             std::to_string(static_cast<int>(base)) + ".wav";
        if (!KDFileUtils::isFileExist(sample)) return "";
        // Rendered beside the note and renamed over it, so an interrupted render is never taken as done.
        std::string partial = path.substr(0, path.size() - 4) + ".part.wav";
        try {
            // For a new sample this inserts an empty pointer, which is filled only after the file
            // has opened. Map entries do not move, so the reference stays valid during the render.
            std::unique_ptr<stk::FileWvIn>& reader = lib.readers[sample];
            if (reader) {
                // The last render left the reader somewhere inside the sample, so it is rewound to
                // the start.
                reader->reset();
            } else {
                std::error_code error;
                auto bytes = std::filesystem::file_size(sample, error);
                // The first argument is the size above which a file is read in chunks. A file's
                // byte count exceeds its frame count, so passing it keeps the whole sample in
                // memory; the fixed value applies when the size cannot be read.
                auto made = std::make_unique<stk::FileWvIn>(error ? 1000000UL : static_cast<unsigned long>(bytes),
                                                            kBlockFrames);
                // Opened as a file with a header, without normalizing, so the sample keeps its own
                // loudness; integer data is scaled to floating point.
                made->openFile(sample, false, false, true);
                reader = std::move(made);
            }
            // Twelve semitones double the frequency: a note 3 above its sample is shifted by
            // 2^(3/12), about 1.19.
            renderInto(*reader, partial, std::pow(2.0, (note - base) / 12.0), duration, envelopeTimeFor(resolved));
            std::error_code error;
            std::filesystem::rename(partial, path, error);
            if (error) KDFileUtils::removePath(partial);
        } catch (const std::exception& error) {
            KDLog("KDSynthesizer: no note from %s: %s", sample.c_str(), error.what());
            // Drops the reader, or the empty entry left by a failed open, so that the next attempt
            // opens the sample afresh.
            lib.readers.erase(sample);
            KDFileUtils::removePath(partial);
        }
    }
    // Catches a failed render and a failed rename alike, so a path is returned only for a file
    // that exists.
    if (!KDFileUtils::isFileExist(path)) return "";
    preloadSample(path);
    return path;
}

void KDSynthesizer::preloadSample(const std::string& path) {
    Library& lib = library();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    if (lib.loadedEffects.count(path)) return;
    engine::audio::SimpleAudioEngine::getInstance()->preloadEffect(path.c_str());
    lib.loadedEffects.insert(path);
}

KDValue* KDSynthesizer::createDrumChoiceValue() {
    nlohmann::json choices = nlohmann::json::object();
    // The JSON object keeps its keys sorted, and their two-digit prefixes hold the drums in order
    // from 1 to 20.
    for (const auto& entry : drumLabels()) choices[entry.first] = translate(entry.second);
    KDValue* value = KDValue::create();
    value->setInputType(KDInputType::SELECT);
    value->setChoices(choices);
    value->setPlaceholder(translate("Drum"));
    value->setString(defaultDrum);
    return value;
}

void KDSynthesizer::playEffect(const std::string& path, float gain) {
    // The player is copied under the lock and called outside it, so a player may itself call
    // setEffectPlayer without a deadlock.
    EffectPlayer player;
    {
        std::lock_guard<std::mutex> lock(playerMutex);
        player = effectPlayer;
    }
    if (player) {
        player(path, gain);
    } else {
        engine::audio::SimpleAudioEngine::getInstance()->playEffect(path.c_str(), false, 1.0f, 0.0f, gain);
    }
}

void KDSynthesizer::setEffectPlayer(EffectPlayer player) {
    std::lock_guard<std::mutex> lock(playerMutex);
    effectPlayer = std::move(player);
}

const std::string& KDSynthesizer::synthesizerCacheDirectory() { return library().cacheDirectory; }
const std::string& KDSynthesizer::instrumentsDirectory() { return library().instrumentsDirectory; }
const std::string& KDSynthesizer::drumsDirectory() { return library().drumsDirectory; }

std::set<std::string> KDSynthesizer::loadedEffects() {
    Library& lib = library();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    // A copy, so the caller can walk it without holding the lock.
    return lib.loadedEffects;
}

size_t KDSynthesizer::cachedReaderCount() {
    Library& lib = library();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    return lib.readers.size();
}

void KDSynthesizer::playNote(const std::string& instrument, float pitch, float duration, float volume) {
    // Rendering happens here on the calling thread, before anything is queued, so the scheduled
    // action has only to start a finished file.
    std::string path = renderNote(instrument, pitch, duration);
    if (path.empty()) return;
    // The action holds copies and no pointer to this object, since it may run after playNote has
    // returned. Volume is limited to 0..1, with NaN as silence.
    scheduleEvent([path, volume] {
        playEffect(path, std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f));
    }, 0);
}

void KDSynthesizer::playDrum(const KDValue* drum, float volume) {
    std::string path = getDrumSamplePath(getDrumName(drum));
    // A drum whose sample is missing is skipped silently, before it could be recorded as
    // preloaded.
    if (!engine::FileUtils::getInstance()->isFileExist(path)) return;
    preloadSample(path);
    scheduleEvent([path, volume] {
        playEffect(path, std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f));
    }, 0);
}

// With the music thread disabled the action runs before this returns and the delay is not used.
// Otherwise the tick length is refreshed from the settings before queueing.
void KDSynthesizer::scheduleEvent(std::function<void()> action, double delaySeconds) {
    if (!KDSynthesizerSettings::shared().useMusicThread) {
        if (action) action();
        return;
    }
    _scheduler.setTick(KDSynthesizerSettings::shared().tickMs);
    _scheduler.schedule(std::move(action), delaySeconds);
}

void KDSynthesizer::start() {
    if (!KDSynthesizerSettings::shared().useMusicThread || _scheduler.isRunning()) return;
    _scheduler.setTick(KDSynthesizerSettings::shared().tickMs);
    KDLog("KDSynthesizer::start");
    _scheduler.start(_useThread);
}

void KDSynthesizer::stop() {
    KDSynthesizerSettings& settings = KDSynthesizerSettings::shared();
    // The tempo is reset even when the scheduler is not running, and before tickMs is read, so the
    // scheduler gets the tick as it stands after the reset. The lead time is put back only if the
    // scheduler was running.
    settings.setTempo(KDSynthesizerSettings::kDefaultTempo);
    _scheduler.setTick(settings.tickMs);
    if (!_scheduler.isRunning()) return;
    KDLog("KDSynthesizer::stop");
    _scheduler.stop();
    settings.leadTime = 0.03f;
}

// The thread choice is merely stored and takes effect at the next start, so a running scheduler
// keeps its mode.
void KDSynthesizer::setClock(KDMusicScheduler::Clock clock, bool useThread) {
    _scheduler.setClock(std::move(clock));
    _useThread = useThread;
}
