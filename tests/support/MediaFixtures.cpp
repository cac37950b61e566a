/*
 * Makes sine tones as interleaved 16-bit samples, writes them as WAV files and runs external
 * programs to their end. writeToneWav passes one rate and channel count to both the generator and
 * the writer, so the header describes the data it stands before. countCycles works the other way
 * and finds from samples how many periods they hold.
 */
#include "support/MediaFixtures.h"

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace media_fixtures {

std::vector<int16_t> tone(int sampleRate, int channels, double seconds, double frequency, double amplitude) {
    // Rounded to the nearest whole frame: 0.1 s at 22050 gives 2205 frames, whatever the
    // floating-point product's last digits.
    const size_t frames = static_cast<size_t>(std::lround(seconds * sampleRate));
    std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const double value = amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / sampleRate);
        for (int c = 0; c < channels; ++c) samples[i * channels + c] = static_cast<int16_t>(std::lround(value));
    }
    return samples;
}

namespace {
// Writes the low byte first on any host, as WAV needs: 0x1234 becomes 34 12. put32 keeps the same
// order by writing the low half first.
void put16(std::FILE* f, uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void put32(std::FILE* f, uint32_t v) {
    put16(f, static_cast<uint16_t>(v));
    put16(f, static_cast<uint16_t>(v >> 16));
}
}  // namespace

bool writeWav(const std::string& path, const std::vector<int16_t>& samples, int sampleRate, int channels) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36.
    put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);
    put16(f, static_cast<uint16_t>(channels));
    put32(f, static_cast<uint32_t>(sampleRate));
    put32(f, static_cast<uint32_t>(sampleRate * channels * 2));
    put16(f, static_cast<uint16_t>(channels * 2));
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, bytes);
    for (int16_t s : samples) put16(f, static_cast<uint16_t>(s));
    return std::fclose(f) == 0;
}

bool writeToneWav(const std::string& path, int sampleRate, int channels, double seconds, double frequency,
                  double amplitude) {
    return writeWav(path, tone(sampleRate, channels, seconds, frequency, amplitude), sampleRate, channels);
}

bool runTool(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, 0 meaning that the child was started and must
    // be waited for.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int countCycles(const std::vector<int16_t>& samples, int channels, int channel) {
    int cycles = 0;
    // Starts at the channel's second frame so that the sample before it exists. A tone's own start
    // at zero is not counted: 1 s of 100 Hz at 8000 gives 99.
    for (size_t i = static_cast<size_t>(channels + channel); i < samples.size(); i += static_cast<size_t>(channels)) {
        if (samples[i - channels] < 0 && samples[i] >= 0) ++cycles;
    }
    return cycles;
}

}  // namespace media_fixtures
