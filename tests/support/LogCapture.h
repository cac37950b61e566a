// LogCapture: switches the program's log on for a test's life and keeps the lines it writes.
#pragma once
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "foundation/KDLog.h"

class LogCapture {
public:
    LogCapture() {
        KDLog_SetEnabled(true);
        engine::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() {
        engine::setLogSink(nullptr);
        KDLog_SetEnabled(false);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(const std::string& text) const {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> lines;
};
