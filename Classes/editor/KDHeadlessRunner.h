// KDHeadlessRunner: runs a project folder without a window, as the coding screen would: it loads the
// folder with the program editor, presses run (sounds and notes prepared before the first frame), steps
// frames of 1/60 s through the director (scheduler, actions, the coding scene's frame hooks and step
// loop), delivers the scripted input of an events file, and then reports the state of the run as JSON
// (KDRunnerReport) before it stops the programs as the stop button does. It can also draw the stage to
// a PNG with the software renderer and save the document with the project writer. The runner owns the
// engine while it runs: the director is set up at the start of run() and torn down at its end, with a
// writable folder of its own below "kodara-run/" in the system's temporary folder. Main thread only; one run at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "editor/KDRunnerEvents.h"
#include "editor/KDRunnerOptions.h"

class KDProgramEditor;

class KDHeadlessRunner {
public:
    // Exit codes of run().
    static constexpr int kLoaded = 0;
    static constexpr int kOutputFailed = 1;   // the project ran, but the report, picture or save failed
    static constexpr int kNotLoaded = 2;      // bad events file, missing folder, unreadable document, no characters
    static constexpr int kInterrupted = 3;    // requestStop came before the run ended; nothing was written

    // Ends the run in progress at its next frame, its scratch folder removed. Safe in a signal handler.
    static void requestStop();

    // `resourcesDirectory`: the program's resources folder (with "include/", "font/", ...).
    KDHeadlessRunner(KDRunnerOptions options, std::string resourcesDirectory);

    // Called after every counted frame with its number (from 1), while the programs run.
    void setFrameObserver(std::function<void(int64_t frame)> observer) { _frameObserver = std::move(observer); }

    // The whole run; the report is in getReport (and written to the options' out file when set).
    int run();
    const std::string& getReport() const { return _report; }
    // Why run() did not give kLoaded.
    const std::string& getError() const { return _error; }

private:
    struct Session;

    int fail(int code, const std::string& message);
    int runSession(Session& session);
    void deliver(Session& session, const KDRunnerEvents::Event& event);
    // The stop button: every run ends, then the "~onStop" handlers start.
    static void stopAsTheButtonDoes(KDProgramEditor* editor);

    KDRunnerOptions _options;
    std::string _resourcesDirectory;
    std::function<void(int64_t)> _frameObserver;
    std::string _report;
    std::string _error;
};
