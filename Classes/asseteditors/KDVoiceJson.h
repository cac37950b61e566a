// KDVoiceJson: the waveform cache "voice.json" of a sound folder: the levels the sound editor shows for the
// untrimmed voice file, whether they came from decoding the audio, and the sound's resource name. Reads
// and writes the text only; the sound editor decides when. Plain value; any thread.
#pragma once
#include <string>
#include <vector>

class KDVoiceJson {
public:
    // The cache's contents from the text. False (with the reason in the log: "json is null",
    // "no samples", "json is corrupted") when the text is no object, has no "samples" array or holds a
    // sample that is an object or an array; a syntax error is logged by the JSON reader.
    static bool parse(const std::string& text, KDVoiceJson& contents);
    // Compact text, keys in order: "decoded" 1 only when decoded, "resource" only when not empty, and
    // "samples" always; a level that is not a finite number is written as 0.
    std::string serialize() const;

    std::vector<float> samples;
    float smallest = 0.0f;   // of samples; +FLT_MAX and -FLT_MAX when there are none
    float largest = 0.0f;
    bool decoded = false;
    std::string resource;
};
