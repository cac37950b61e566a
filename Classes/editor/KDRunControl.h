// KDRunControl: running and stopping the open project's programs in the coding screen: the run modes,
// the start checks, the instance resets and the snapshots put back on stop, the start and stop events,
// the sound preloading of a run, the script standing at a break point, and the chrome of a run (the
// editing tools put away, the stage given room). Owned by KDProgramEditor; main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class KDBlock;
class KDCharacter;
class KDInstance;
class KDProcessor;
class KDProgramEditor;

class KDRunControl {
public:
    enum RunMode : int32_t { Idle = 0, FullRun = 1, TappedProgram = 2, SingleEvent = 3 };

    // What a run asks of the synthesizer: started and stopped with the run, preparing its samples,
    // rendering notes and loading drums on the preload worker (marked "worker"). `runServices` starts as
    // synthesizerServices(); unset members do nothing, and without isPrepared, isNoteCached and
    // isDrumLoaded everything counts as ready (tests and runs without sound).
    struct RunServices {
        std::function<void()> startSynthesizer;
        std::function<void()> stopSynthesizer;
        std::function<bool()> isPrepared;
        std::function<bool(const std::string& instrument, float pitch, float seconds)> isNoteCached;
        std::function<bool(const std::string& drum)> isDrumLoaded;
        std::function<void()> prepare;                                                            // worker
        std::function<void(const std::string& instrument, float pitch, float seconds)> renderNote;   // worker
        std::function<void(const std::string& drum)> preloadDrum;                                 // worker
        std::function<void()> stopAllSounds;   // at stop, after the characters' sounds: whatever else plays
    };
    static RunServices synthesizerServices();   // the shared KDSynthesizer
    static RunServices runServices;

    explicit KDRunControl(KDProgramEditor& editor);
    ~KDRunControl();
    KDRunControl(const KDRunControl&) = delete;
    KDRunControl& operator=(const KDRunControl&) = delete;

    RunMode mode() const { return _runMode; }
    // The mode alone, without what entering it does (a script host that starts scripts by itself).
    void setMode(RunMode mode) { _runMode = mode; }
    // False while something runs and, for a student, when no block is visible ("tapBlockToPlay" 1) or a
    // sprite exceeds a block limit (a dialog tells which).
    bool canStartPrograms();
    // Saves, starts the synthesizer, sets the mode and the stage's running flag, attaches the bodies.
    void enterRunMode(RunMode mode);
    // The run button: the whole project runs ("~onStart" once the sounds are ready); false when refused.
    bool runPrograms(bool hidePicker);
    // A tap on a program block that counts as a run tap: idle, the program runs alone after preloading;
    // while something runs, at once.
    void tapToRun(KDBlock* program);
    // "~onTapBlock", then the program on every instance of the current sprite.
    void runTappedProgram(KDBlock* program);
    // A script for every handler of the event on every live instance of every listening character.
    void startEvent(const std::string& name);
    // The instance's own handlers of the event while nothing runs; false when none started.
    bool startInstanceEvent(const std::string& name, KDInstance* instance);
    // Every live instance: angle, rotation 0, speed 4, alpha 255, contacts and pending input dropped,
    // its frame outline hidden while running.
    static void resetInstanceProperties(bool running);
    // Replaces the snapshot copies with fresh ones of every live instance on the stage (pens discarded).
    void snapshotInstances();
    const std::vector<KDInstance*>& snapshots() const { return _snapshotCopies; }
    // Lets go of the snapshot copies (the instances have left the stage for good).
    void dropSnapshots();
    // Preloads the sounds and renders the notes the characters' programs use, then calls the completion
    // (at once when nothing is missing, else from the main thread after the worker).
    void preloadSounds(const std::vector<KDCharacter*>& characters, std::function<void()> completion);
    // Whether a completion waits for the preload worker.
    bool isPreloading() const { return static_cast<bool>(_preloadCompletion); }
    // Ends every run: scripts stopped, pending input and operations ended, the stage put back.
    void stopPrograms();
    // What the stop button does (its delegate and callback) when the coding scene has one, else stopPrograms.
    void tapStopButton();
    // Stops every sound of every character.
    void stopAllSounds();
    // The coding screen is being left: no fresh snapshot after a put-back.
    void beginLeaving() { _leaving = true; }
    bool isLeaving() const { return _leaving; }

    // ---- break points
    // A script reached a block with a break point: unless another script stands at one ("onBreak is
    // busy", false), the script's sprite's code opens over the stage with the undo and redo buttons
    // dimmed, and the scene shows its step and continue buttons. The caller puts the script in step mode.
    bool onBreak(KDProcessor* script, KDBlock* block);
    // The script stepped to its end or was let go: the step and continue buttons go; "onBreak is not
    // called" when no script stands at a break point.
    void endBreak(KDProcessor* script);
    // The live script standing at a break point, or null.
    KDProcessor* breakScript() const;

    // ---- the chrome while programs run
    // A run puts the editing tools away and dims the sprite list; a full run without tap-to-run also
    // slides the list away and lets the stage fill the editor. Stopping brings everything back.
    void showRunChrome(RunMode mode);
    void showIdleChrome();
    // The stage where the run mode and the code panel put it: filling the editor during a full run,
    // beside the open code's block area while idle, else beside the sprite list.
    void fitStageToView(RunMode mode);

private:
    // One note to render (pitch at least 0) or drum to load (pitch -1) before a run starts.
    struct PreloadJob {
        std::string name;
        float pitch;
        float duration;
    };

    void putSnapshotsBack();
    void settleInstancesAfterStop();

    KDProgramEditor& _editor;
    RunMode _runMode = Idle;
    std::vector<KDInstance*> _snapshotCopies;   // retained
    std::function<void()> _preloadCompletion;
    uint32_t _pausedScriptId = 0;   // the script stopped at a break point, 0 when none
    bool _leaving = false;
    std::shared_ptr<bool> _alive;   // cleared by the destructor; the preload step checks it
};
