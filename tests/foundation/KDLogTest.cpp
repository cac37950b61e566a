/*
 * Tests the switchable log by catching its lines in a list through the engine's sink. The fixture
 * installs the sink, switches logging off and empties the list before a test, then removes the
 * sink afterwards. KDLog depends on the switch, while KDLogAlways ignores it.
 */
#include "foundation/KDLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Log.h"

namespace {

class KDLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogSink([this](const std::string& line) { lines.push_back(line); });
        KDLog_SetEnabled(false);
        // Switching can report a line of its own, which must not shift the indexes the tests
        // check.
        lines.clear();
    }
    void TearDown() override {
        KDLog_SetEnabled(false);
        // The sink captures this fixture, so it must be removed before the fixture is destroyed.
        engine::setLogSink(nullptr);
    }
    std::vector<std::string> lines;
};

TEST_F(KDLogTest, SilentUntilSwitchedOn) {
    KDLog("hidden %d", 1);
    KDLogAlways("@dump: %s", "x");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "@dump: x");

    KDLog_SetEnabled(true);
    KDLog("%s: err=%d(%s)", "KDDatabase::open", 14, "unable to open");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "KDLog_SetEnabled(true)");
    EXPECT_EQ(lines[2], "KDDatabase::open: err=14(unable to open)");
}

TEST_F(KDLogTest, OffDoesNotFormatTheArguments) {
    // A format that would read a bad pointer if it were expanded.
    KDLog("%s", reinterpret_cast<const char*>(0x1));
    EXPECT_TRUE(lines.empty());
}

TEST_F(KDLogTest, SwitchingReportsEveryTimeAndKeepsOneSink) {
    KDLog_SetEnabled(true);
    KDLog_SetEnabled(true);
    KDLog("once");
    KDLog_SetEnabled(false);
    std::vector<std::string> expected{"KDLog_SetEnabled(true)", "KDLog_SetEnabled(true)", "once",
                                      "KDLog_SetEnabled(false)"};
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(KDLog_IsEnabled());
}

TEST_F(KDLogTest, LinesAreCutAtTheLimit) {
    KDLog_SetEnabled(true);
    lines.clear();
    std::string exact(KDLogMaxLineBytes, 'a');
    KDLog("%s", exact.c_str());
    // One byte over the limit: the closing b is cut, leaving the same line as before.
    KDLog("%sb", exact.c_str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], exact);
    EXPECT_EQ(lines[1], exact);
}

TEST_F(KDLogTest, OneCallIsOneLine) {
    KDLogAlways("two\nparts\n");
    ASSERT_EQ(lines.size(), 1u);
    // The closing newline is dropped and the inner one stays.
    EXPECT_EQ(lines[0], "two\nparts");
}

}  // namespace
