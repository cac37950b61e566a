/*
 * Reads a command line into an options struct in one pass from left to right. Options that take a
 * value are looked up in a table of small readers, which check the text and store the result in
 * the caller's struct; the plain flags and the project folder are handled in the loop itself. The
 * first problem ends the pass with a message. An option given twice keeps the later value.
 */
#include "editor/KDRunnerOptions.h"

#include <charconv>
#include <functional>
#include <map>

namespace {

// The whole text must be one number within the range: "12x", "", " 5" and "+5" fail, as does a
// value too large for the type. `out` changes only on success.
template <typename Number>
bool readNumber(const std::string& text, Number min, Number max, Number& out) {
    Number value{};
    const char* end = text.data() + text.size();
    auto [stop, failure] = std::from_chars(text.data(), end, value);
    if (failure != std::errc() || stop != end || value < min || value > max) return false;
    out = value;
    return true;
}

}  // namespace

const char* KDRunnerOptions::usage() {
    return "usage: kodara-run PROJECT_DIR [--frames N | --until-idle [--max-frames N]] [--seed N]\n"
           "                  [--mock-time SECONDS] [--user-level 0|1|2] [--events FILE]\n"
           "                  [--budget-ms X | --budget-steps N] [--screenshot FILE.png] [--save] [--out FILE]\n";
}

bool KDRunnerOptions::parse(int argc, const char* const* argv, KDRunnerOptions& out, std::string& error) {
    constexpr int64_t kMaxCount = int64_t(1) << 40;
    using Reader = std::function<bool(const std::string&)>;
    // The readers hold `out` by reference, so the table is built anew for each call and must not
    // outlive it.
    const std::map<std::string, Reader> valued = {
        {"--frames", [&](const std::string& v) { return readNumber<int64_t>(v, 0, kMaxCount, out.frames); }},
        {"--max-frames", [&](const std::string& v) { return readNumber<int64_t>(v, 0, kMaxCount, out.maxFrames); }},
        {"--seed", [&](const std::string& v) {
             // Read into a plain number first because the option is an optional, which stays unset
             // when the value is refused.
             uint32_t seed = 0;
             if (!readNumber<uint32_t>(v, 0, UINT32_MAX, seed)) return false;
             out.seed = seed;
             return true;
         }},
        {"--mock-time", [&](const std::string& v) {
             int64_t seconds = 0;
             if (!readNumber<int64_t>(v, 1, INT64_MAX, seconds)) return false;
             out.mockTime = seconds;
             return true;
         }},
        {"--user-level", [&](const std::string& v) { return readNumber<int32_t>(v, 0, 2, out.userLevel); }},
        {"--events", [&](const std::string& v) { out.eventsFile = v; return !v.empty(); }},
        {"--budget-ms", [&](const std::string& v) { return readNumber<int64_t>(v, 1, 60000, out.budgetMs); }},
        {"--budget-steps", [&](const std::string& v) { return readNumber<int64_t>(v, 1, kMaxCount, out.budgetSteps); }},
        {"--screenshot", [&](const std::string& v) { out.screenshotFile = v; return !v.empty(); }},
        {"--out", [&](const std::string& v) { out.outFile = v; return !v.empty(); }},
    };
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i] ? argv[i] : "";
        if (argument == "--until-idle") {
            out.untilIdle = true;
        } else if (argument == "--save") {
            out.save = true;
        } else if (auto found = valued.find(argument); found != valued.end()) {
            if (i + 1 >= argc) {
                error = argument + " needs a value";
                return false;
            }
            // The next argument is taken as the value whatever it looks like, and the increment
            // keeps the loop from reading it again. "--mock-time -5" is therefore refused as a bad
            // value, not as an unknown option.
            const std::string value = argv[++i] ? argv[i] : "";
            if (!found->second(value)) {
                error = "bad value for " + argument + ": \"" + value + "\"";
                return false;
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" does not get here; it counts as a folder name.
            error = "unknown option " + argument;
            return false;
        } else if (out.projectDir.empty()) {
            out.projectDir = argument;
        } else {
            error = "more than one project folder: " + argument;
            return false;
        }
    }
    // Tested after the loop because the folder may stand anywhere among the options.
    if (out.projectDir.empty()) {
        error = "no project folder given";
        return false;
    }
    return true;
}
