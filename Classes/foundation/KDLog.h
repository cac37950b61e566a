// KDLog: the program's diagnostic log. printf-style, one line per call, silent until switched on.
// Free functions, callable from any thread; switching happens on the main thread.
// While off, KDLog costs one load and one test: the arguments are never formatted.
#pragma once
#include <cstdarg>

// Writes the line when logging is on.
void KDLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the line whether or not logging is on.
void KDLogAlways(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports "KDLog_SetEnabled(true|false)" through the engine log, then switches logging on or off.
void KDLog_SetEnabled(bool enabled);
bool KDLog_IsEnabled();

// The line writer: formats at most KDLogMaxLineBytes bytes (longer text is cut there), ends the line
// with "\n" and hands it to the engine log in one call.
void KDLog_DebugSink(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
constexpr int KDLogMaxLineBytes = 16380;
