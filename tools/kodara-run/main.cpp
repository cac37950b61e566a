// kodara-run PROJECT_DIR [options]: loads the project folder as the coding screen does, presses run,
// steps frames headless and prints one JSON object describing the run (or writes it with --out).
// Exit codes: 0 the project loaded and ran; 1 it ran but an output could not be written; 2 bad
// options, or the project could not be loaded (nothing is written to its folder then); 128 + the signal
// when SIGINT or SIGTERM ended the run (nothing written, the scratch folder removed).
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/KDHeadlessRunner.h"
#include "editor/KDRunnerOptions.h"

namespace {

// The resources folder beside the executable, as the application finds its own.
std::string resourcesBesideExecutable() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "resources";
    std::string executable(path, size_t(length));
    return executable.substr(0, executable.rfind('/')) + "/resources";
}

volatile std::sig_atomic_t stopSignal = 0;

// SIGINT and SIGTERM end the run at its next frame, so that its scratch folder is removed.
void onStopSignal(int signal) {
    stopSignal = signal;
    KDHeadlessRunner::requestStop();
}

}  // namespace

int main(int argc, char** argv) {
    KDRunnerOptions options;
    std::string error;
    if (!KDRunnerOptions::parse(argc, argv, options, error)) {
        std::fprintf(stderr, "kodara-run: %s\n%s", error.c_str(), KDRunnerOptions::usage());
        return KDHeadlessRunner::kNotLoaded;
    }
    // No window, no sound card: the software renderer and the null audio device.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);

    // Standard output carries the report alone: whatever a library prints while the project runs (the
    // physics library's banner) goes to standard error.
    std::fflush(stdout);
    const int reportOutput = dup(STDOUT_FILENO);
    if (reportOutput < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fprintf(stderr, "kodara-run: cannot keep standard output for the report\n");
        return KDHeadlessRunner::kOutputFailed;
    }
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    KDHeadlessRunner runner(options, resourcesBesideExecutable());
    int code = runner.run();
    std::fflush(stdout);
    if (dup2(reportOutput, STDOUT_FILENO) < 0) code = KDHeadlessRunner::kOutputFailed;
    close(reportOutput);
    if (code == KDHeadlessRunner::kInterrupted) return 128 + stopSignal;
    if (!runner.getReport().empty() && options.outFile.empty()) std::printf("%s\n", runner.getReport().c_str());
    if (code != KDHeadlessRunner::kLoaded) std::fprintf(stderr, "kodara-run: %s\n", runner.getError().c_str());
    return code;
}
