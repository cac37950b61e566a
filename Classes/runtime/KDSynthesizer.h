// KDSynthesizer: the note synthesizer of the music blocks. Notes of the sampled instruments are rendered
// once per instrument, pitch and duration into cached WAV files (22050 Hz, mono, 16-bit) by pitch-shifting
// the nearest sample, preloaded as sound effects and played from there; drums play their samples as they
// are. Plays start at once, or on the tick grid of the music scheduler while the scheduler is enabled
// (the instance property "useMusicThread"), so that notes of several scripts sound together.
// One shared synthesizer (`shared`, released by `unloadAll`); the static part (paths, name sets, caches,
// rendering) is used from the main thread and loader threads and guarded by one lock.
#pragma once
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/KDObject.h"
#include "runtime/KDMusicScheduler.h"

class KDValue;

class KDSynthesizer : public KDObject {
public:
    static KDSynthesizer* create();   // autoreleased
    // The shared synthesizer, created and retained on first use.
    static KDSynthesizer* shared();
    static bool hasShared();
    // Installs the music-timed waits of scripts and the scheduler start of "useMusicThread".
    static void installHooks();

    static bool isPrepared();
    static void initPaths();
    // Once: sample rate, the writable copy of the instruments (wiped with the rendered notes when the
    // shipped version text changes) and the name sets.
    static void prepare();
    // Closes the cached sample readers, unloads every preloaded effect and releases the shared synthesizer.
    static void unloadAll();
    // The settings' cache clearing: deletes the rendered notes and the copied instruments, then prepares
    // again. Touches only files and the name sets, so a worker may run it once the main thread has run
    // unloadAll.
    static void clearCache();
    // Forgets the preparation (name sets, paths, sample readers) so that the next prepare takes the
    // documents folder and checks the version again; after unloadAll, when the documents folder changes.
    static void unprepare();

    static std::string resolveInstrument(const std::string& name);
    static std::string getDrumName(const KDValue* value);
    // The drum sample of a drum name or number ("drums/<name>.m4a", a resource path).
    static std::string getDrumSamplePath(const std::string& drum);
    // A single number, or the numbers of a list (number texts by their leading whole number).
    static std::vector<float> getNoteList(const KDValue* value);
    // "" before the paths are set.
    static std::string getNotePath(int pitch, float duration, const std::string& instrument, bool createFolders);
    static bool isNoteCached(const std::string& instrument, float pitch, float duration);
    // The path of the rendered and preloaded note, or "" when it cannot be rendered.
    static std::string renderNote(const std::string& instrument, float pitch, float duration);
    static void preloadSample(const std::string& path);
    // A choice value of the drums (key to translated label), placeholder "Drum", value "01-snare".
    static KDValue* createDrumChoiceValue();

    static const std::string& synthesizerCacheDirectory();
    static const std::string& instrumentsDirectory();
    static const std::string& drumsDirectory();
    // Plays a sound file as an effect (loop off, pitch 1, pan 0); from any thread. Tests replace the player.
    using EffectPlayer = std::function<void(const std::string& path, float gain)>;
    static void playEffect(const std::string& path, float gain);
    static void setEffectPlayer(EffectPlayer player);   // null restores the audio module

    static std::set<std::string> loadedEffects();
    static size_t cachedReaderCount();

    void playNote(const std::string& instrument, float pitch, float duration, float volume);
    void playDrum(const KDValue* drum, float volume);
    // Runs the action now, or queues it on the tick grid while the scheduler is enabled.
    void scheduleEvent(std::function<void()> action, double delaySeconds);
    // Starts the scheduler when it is enabled and not running; stop puts tempo 120 and the lead time back.
    void start();
    void stop();
    KDMusicScheduler& scheduler() { return _scheduler; }
    // Where start and scheduling take the time from, and whether start runs a thread (tests drive the
    // ticks with KDMusicScheduler::runDue instead).
    void setClock(KDMusicScheduler::Clock clock, bool useThread);

    const char* getClassName() const override;

protected:
    KDSynthesizer();
    ~KDSynthesizer() override;

private:
    KDMusicScheduler _scheduler;
    bool _useThread = true;
};
