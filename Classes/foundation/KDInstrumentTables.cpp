/*
 * Answers which recorded sample and which drum a note should use. The lookups search two constant
 * tables that are function-local statics, and give a fixed fallback instead of an error for a name
 * the tables lack.
 */
#include "foundation/KDInstrumentTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

const std::map<std::string, KDInstrumentInfo>& instrumentSampleNotes() {
    static const std::map<std::string, KDInstrumentInfo> table{
        {"01-piano", {0.5f, {12, 24, 36, 48, 60, 72, 84, 96, 108}}},
        {"02-organ", {0.5f, {60}}},
        {"03-guitar", {0.5f, {60}}},
        {"04-electric-guitar", {0.5f, {60}}},
        {"05-bass", {0.25f, {36, 48}}},
        {"06-cello", {0.1f, {36, 48, 60}}},
        {"07-trombone", {0.01f, {36, 48, 60}}},
        {"08-clarinet", {0.01f, {48, 60}}},
        {"09-saxophone", {0.01f, {36, 60, 84}}},
        {"10-flute", {0.01f, {60, 72}}},
        {"11-choir", {0.25f, {48, 60, 72}}},
        {"12-vibraphone", {0.5f, {60, 72}}},
        {"13-steel-drum", {0.5f, {60}}},
        {"14-marimba", {0.01f, {60}}},
    };
    return table;
}

const std::vector<std::string>& drumTable() {
    static const std::vector<std::string> table{
        "01-snare",     "02-bass-drum",  "03-side-stick", "04-crash-cymbal", "05-open-hi-hat",
        "06-closed-hi-hat", "07-tambourine", "08-hand-clap", "09-claves",   "10-wood-block",
        "11-cowbell",   "12-triangle",   "13-bongo",      "14-conga",        "15-cabasa",
        "16-guiro",     "17-vibraslap",  "18-cuica",      "19-taiko-don",    "20-taiko-ka",
    };
    return table;
}

float samplePitchFor(const std::string& instrument, float pitch) {
    auto found = instrumentSampleNotes().find(instrument);
    if (found == instrumentSampleNotes().end()) return 60;
    const std::vector<float>& pitches = found->second.basePitches;
    // NaN needs its own case because clamp would hand it through, and it would then fail every
    // comparison below.
    float note = std::isnan(pitch) ? 12.0f : std::clamp(std::round(pitch), 12.0f, 120.0f);
    // Needs a non-empty pitch list; this first entry stands when the note lies below all bases.
    float chosen = pitches.front();
    for (float base : pitches) {
        // The last base that passes wins, so the list must ascend. For "06-cello", pitch 50.4
        // rounds to 50, passes 36 and 48 and gives 48; pitch 20 passes none and gives 36.
        if (base <= note) chosen = base;
    }
    return chosen;
}

float envelopeTimeFor(const std::string& instrument) {
    auto found = instrumentSampleNotes().find(instrument);
    return found == instrumentSampleNotes().end() ? 0.01f : found->second.envelopeTime;
}

std::string resolveDrumName(const std::string& text) {
    const std::vector<std::string>& drums = drumTable();
    if (std::find(drums.begin(), drums.end(), text) != drums.end()) return text;
    // Text without a leading number yields 0, whose prefix "00-" matches no drum and so ends in
    // the default.
    long number = std::strtol(text.c_str(), nullptr, 10);
    if (number < 1) number = 0;
    if (number > 99) number = 99;
    char prefix[8];
    // The range 0 to 99 makes the prefix exactly three characters, the length compared below: "7"
    // becomes "07-" and finds "07-tambourine", while "21" finds nothing.
    std::snprintf(prefix, sizeof prefix, "%02ld-", number);
    for (const std::string& drum : drums) {
        if (drum.compare(0, 3, prefix) == 0) return drum;
    }
    return defaultDrum;
}
