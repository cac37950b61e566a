// The kodara-run program as a grader starts it: standard output holds the report alone, and a run ended
// by SIGTERM or SIGINT leaves no scratch folder, nor do runs that were killed before it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

const std::string kRunner = std::string(KODARA_BINARY_DIR) + "/bin/kodara-run";

// Starts the runner with the arguments and TMPDIR; its standard output is read from `output`.
pid_t start(const std::vector<std::string>& arguments, const std::string& temporary, int& output) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        setenv("TMPDIR", temporary.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(kRunner.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(kRunner.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    output = pipeEnds[0];
    return child;
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
    close(fd);
    return text;
}

// The scratch folders of the process below the runner's parent.
std::vector<std::string> scratchFoldersOf(const std::string& parent, pid_t pid) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(std::to_string(pid) + "-", 0) == 0) found.push_back(name);
    }
    return found;
}

TEST(KodaraRun, StandardOutputIsTheReportAlone) {
    const std::string temporary = testing_support::scratchDir();
    int output = -1;
    const pid_t child =
        start({testing_support::sourceDir() + "/tests/data/runner/counting", "--frames", "2"}, temporary, output);
    ASSERT_GT(child, 0);
    const std::string text = readAll(output);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const nlohmann::json report = nlohmann::json::parse(text, nullptr, false);   // a banner would break it
    ASSERT_TRUE(report.is_object()) << text.substr(0, 200);
    EXPECT_EQ(report["frames"], 2);
}

TEST(KodaraRun, AStopSignalRemovesTheScratchFolderAndStaleOnesGoAtTheNextStart) {
    const std::string temporary = testing_support::scratchDir();
    const std::string parent = temporary + "/kodara-run";
    const std::string stale = parent + "/2000000000-AbCdEf";   // a process that cannot exist
    fs::create_directories(stale + "/Documents");
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        int output = -1;
        const pid_t child = start({testing_support::sourceDir() + "/tests/data/runner/counting", "--frames",
                                   "100000000", "--budget-steps", "1"},
                                  temporary, output);
        ASSERT_GT(child, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (scratchFoldersOf(parent, child).empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        ASSERT_FALSE(scratchFoldersOf(parent, child).empty());
        EXPECT_FALSE(fs::exists(stale));   // cleaned before the run's own folder was made
        kill(child, signal);
        const std::string text = readAll(output);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_TRUE(text.empty()) << text.substr(0, 200);
        EXPECT_TRUE(scratchFoldersOf(parent, child).empty());
    }
}

}  // namespace
