// KDInstrumentTables: the fourteen sampled instruments of the note synthesizer (sample pitches and
// envelope) and its twenty drums, with the rules that pick an instrument's sample for a pitch and a drum
// for a name or number. Built on first use, never changed; any thread.
#pragma once
#include <map>
#include <string>
#include <vector>

struct KDInstrumentInfo {
    float envelopeTime = 0.01f;       // seconds
    std::vector<float> basePitches;   // note numbers of the sample files ("60.wav"), ascending
};

const std::map<std::string, KDInstrumentInfo>& instrumentSampleNotes();
const std::vector<std::string>& drumTable();
constexpr const char defaultInstrument[] = "01-piano";
constexpr const char defaultDrum[] = "01-snare";

// The base pitch whose sample renders pitch p (rounded, limited to 12..120): the largest not above it, else
// the first; 60 for an instrument not in the table.
float samplePitchFor(const std::string& instrument, float pitch);
float envelopeTimeFor(const std::string& instrument);   // 0.01 s for an instrument not in the table
// A drum name as it is; else the leading decimal number (at most 99) matched as "%02d-"; else defaultDrum.
std::string resolveDrumName(const std::string& text);
