// tools/fuzz.sh as CI and a developer start it: its build takes the job limit it is given, and every
// core without one. A stand-in cmake on the PATH records how it was called; a stand-in harness passes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/FileFixtures.h"
#include "support/TestPaths.h"

namespace {

class FuzzScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = testing_support::scratchDir();
        writeScript(scratch + "/path/cmake", "echo \"$@\" >> " + scratch + "/cmake-calls.txt");
        writeScript(scratch + "/build/bin/fuzz_standin", "exit 0");
    }

    static void writeScript(const std::string& path, const std::string& body) {
        testing_support::writeFile(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
    }

    // Runs the script for one second on the stand-in harness, with the environment's changes; its exit code.
    int runScript(const std::string& environment) {
        const std::string command = "cd '" + testing_support::sourceDir() + "' && env " + environment + " PATH='" +
                                    scratch + "/path':\"$PATH\" KODARA_FUZZ_BUILD='" + scratch +
                                    "/build' bash tools/fuzz.sh 1 standin >/dev/null 2>&1";
        return std::system(command.c_str());
    }

    std::string cmakeCalls() const {
        std::ifstream file(scratch + "/cmake-calls.txt");
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // What nproc, which the script asks, counts.
    static std::string cores() {
        std::string count;
        if (std::FILE* output = ::popen("nproc", "r")) {
            char line[32] = {};
            if (std::fgets(line, sizeof line, output)) count = line;
            ::pclose(output);
        }
        while (!count.empty() && (count.back() == '\n' || count.back() == ' ')) count.pop_back();
        return count;
    }

    std::string scratch;
};

TEST_F(FuzzScriptTest, TheBuildTakesTheJobLimitItIsGivenAndEveryCoreWithoutOne) {
    const std::string every = cores();
    ASSERT_FALSE(every.empty());
    const std::string limit = every == "1" ? "2" : "1";   // a limit that differs from the core count
    ASSERT_EQ(runScript("KODARA_FUZZ_JOBS=" + limit), 0);
    EXPECT_NE(cmakeCalls().find("-j " + limit + " --target fuzzers"), std::string::npos) << cmakeCalls();

    std::filesystem::remove(scratch + "/cmake-calls.txt");
    ASSERT_EQ(runScript("-u KODARA_FUZZ_JOBS"), 0);
    EXPECT_NE(cmakeCalls().find("-j " + every + " --target fuzzers"), std::string::npos) << cmakeCalls();
}

}  // namespace
