// engine::log: the engine's one diagnostic sink. printf-style; each call writes one line.
// Lines go to stderr unless a test or the program installs its own sink.
#pragma once
#include <functional>
#include <string>

namespace engine {

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces where finished lines go (nullptr restores stderr). The sink gets the line without "\n".
void setLogSink(std::function<void(const std::string& line)> sink);

}  // namespace engine
