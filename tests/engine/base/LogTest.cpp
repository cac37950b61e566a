/*
 * Captures the logger's output through a replaceable sink to check formatting, newline trimming
 * and empty messages.
 */
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(EngineLog, FormatsOneLinePerCallIntoTheSink) {
    std::vector<std::string> lines;
    engine::setLogSink([&](const std::string& line) { lines.push_back(line); });
    engine::log("value=%d name=%s", 42, "kuvo");
    engine::log("trailing newline is not doubled\n");
    engine::log("%s", "");
    // Detached before the ASSERT, whose early return would leave the sink referring to a dead
    // vector.
    engine::setLogSink(nullptr);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "value=42 name=kuvo");
    EXPECT_EQ(lines[1], "trailing newline is not doubled");
    EXPECT_EQ(lines[2], "");
}
