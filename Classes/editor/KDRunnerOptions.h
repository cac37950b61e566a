// KDRunnerOptions: the command line of the headless project runner (kodara-run): the project folder,
// how many frames to step or whether to run until no script is live, the seed, mock time and user
// level of the run, the events file, the step budget per frame, and what to write afterwards (the
// report, a screenshot, the saved document). Parsed by the runner program; plain data.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct KDRunnerOptions {
    // False with a message for an unknown option, a missing or malformed value, or a missing folder
    // argument; `out` then holds what was read so far.
    static bool parse(int argc, const char* const* argv, KDRunnerOptions& out, std::string& error);
    static const char* usage();

    std::string projectDir;
    int64_t frames = 60;
    bool untilIdle = false;
    int64_t maxFrames = 3600;
    std::optional<uint32_t> seed;       // the system's random source when unset, as in the application
    std::optional<int64_t> mockTime;    // seconds since the epoch
    int32_t userLevel = 0;              // 0 Student, 1 Teacher, 2 Developer
    std::string eventsFile;
    int64_t budgetMs = 15;
    int64_t budgetSteps = 0;            // positive: that many steps per frame instead of the time budget
    std::string screenshotFile;
    bool save = false;
    std::string outFile;                // empty: the report goes to standard output
};
