// MediaFixtures: sound files made at test time for the audio and media tests: tone WAV files written
// directly, other formats through the ffmpeg command-line tool (run without a shell).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace media_fixtures {

// A sine tone as 16-bit PCM, the same on every channel; `amplitude` 0..1 of full scale.
std::vector<int16_t> tone(int sampleRate, int channels, double seconds, double frequency, double amplitude);
bool writeWav(const std::string& path, const std::vector<int16_t>& samples, int sampleRate, int channels);
bool writeToneWav(const std::string& path, int sampleRate, int channels, double seconds, double frequency,
                  double amplitude);
// Runs a program with its arguments (argv[0] looked up in PATH), output discarded; true when it exits 0.
bool runTool(const std::vector<std::string>& argv);
// Upward zero crossings of channel `channel`: a tone's frequency times its length.
int countCycles(const std::vector<int16_t>& samples, int channels, int channel);

}  // namespace media_fixtures
