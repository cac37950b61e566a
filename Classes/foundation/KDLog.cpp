/*
 * Formats printf-style lines into a stack buffer and passes each one to the engine log. One atomic
 * function pointer is both switch and target: KDLog returns when it is null, while KDLogAlways
 * goes straight to the line writer.
 */
#include "foundation/KDLog.h"

#include <atomic>
#include <cstdio>

#include "engine/base/Log.h"

namespace {

using LogSink = void (*)(const char* format, va_list args);

std::atomic<LogSink>& logSink() {
    static std::atomic<LogSink> sink{nullptr};
    return sink;
}

}  // namespace

void KDLog_DebugSink(const char* format, va_list args) {
    char buffer[KDLogMaxLineBytes + 4];
    int written = std::vsnprintf(buffer, KDLogMaxLineBytes + 1, format, args);
    size_t length = 0;
    // vsnprintf returns the length the uncut text would have had, so it is capped here; a negative
    // result, an error, leaves an empty line.
    if (written > 0) length = written > KDLogMaxLineBytes ? KDLogMaxLineBytes : static_cast<size_t>(written);
    buffer[length] = '\n';
    buffer[length + 1] = '\0';
    // Passed through "%s" so that a percent sign in the finished text is not read as a format
    // again.
    engine::log("%s", buffer);
}

void KDLog(const char* format, ...) {
    // Loaded once: a switch-off on another thread between the test and the call cannot turn the
    // call into one through null.
    LogSink sink = logSink().load(std::memory_order_relaxed);
    if (!sink) return;
    va_list args;
    va_start(args, format);
    sink(format, args);
    va_end(args);
}

void KDLogAlways(const char* format, ...) {
    va_list args;
    va_start(args, format);
    KDLog_DebugSink(format, args);
    va_end(args);
}

void KDLog_SetEnabled(bool enabled) {
    engine::log("KDLog_SetEnabled(%s)", enabled ? "true" : "false");
    logSink().store(enabled ? &KDLog_DebugSink : nullptr, std::memory_order_relaxed);
}

bool KDLog_IsEnabled() {
    return logSink().load(std::memory_order_relaxed) != nullptr;
}
