/*
 * Runs small real programs through KDPosixProcessLauncher and checks exit codes, captured output
 * and the -1 that stands for a start or wait that failed.
 */
#include "platform/KDPosixProcessLauncher.h"

#include <gtest/gtest.h>

TEST(KDPosixProcessLauncher, RunsWithoutAShellAndCollectsOutput) {
    KDPosixProcessLauncher launcher;
    std::string output;
    // No shell touches the arguments: printf repeats its "%s|" for each one, so spaces, $HOME and
    // backquotes come back literally.
    EXPECT_EQ(launcher.run({"printf", "%s|", "two words", "$HOME;", "`x`"}, &output), 0);
    EXPECT_EQ(output, "two words|$HOME;|`x`|");
    EXPECT_EQ(launcher.run({"false"}, nullptr), 1);
}

TEST(KDPosixProcessLauncher, MissingProgramsCannotStart) {
    KDPosixProcessLauncher launcher;
    std::string output;
    EXPECT_EQ(launcher.run({"/nonexistent/Camera/Camera", "x"}, &output), -1);
    EXPECT_EQ(launcher.start({"kodara-no-such-program"}), -1);
    EXPECT_EQ(launcher.start({}), -1);
    EXPECT_EQ(launcher.wait(-1), -1);
}

TEST(KDPosixProcessLauncher, StartedProcessesCanBeWaitedForAndEnded) {
    KDPosixProcessLauncher launcher;
    long process = launcher.start({"true"});
    ASSERT_GT(process, 0);
    EXPECT_EQ(launcher.wait(process), 0);

    long reader = launcher.start({"cat"});   // reads /dev/null: ends at once
    ASSERT_GT(reader, 0);
    EXPECT_EQ(launcher.wait(reader), 0);
}
