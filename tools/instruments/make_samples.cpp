// make_samples: synthesises the note synthesizer's instrument samples and drum sounds with STK.
// Usage: kodara-instruments OUTPUT_DIR
// Writes OUTPUT_DIR/instruments/<instrument>/<base pitch>.wav (one per base pitch of the instrument table),
// OUTPUT_DIR/instruments/version.txt and OUTPUT_DIR/drums-wav/<drum>.wav; every file is mono, 16-bit,
// 22050 Hz, peak-normalised. Every noise source is seeded, so the same build writes the same files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <BiQuad.h>
#include <BlitSaw.h>
#include <Bowed.h>
#include <Brass.h>
#include <Clarinet.h>
#include <FileWvOut.h>
#include <Flute.h>
#include <Noise.h>
#include <Plucked.h>
#include <Saxofony.h>
#include <StifKarp.h>
#include <Stk.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/KDInstrumentTables.h"

namespace {

// Renders each note and drum as a vector of doubles at this rate, then scales it and writes it as
// a WAV file. main walks the instrument and drum tables; instrument() and drum() pick a recipe by
// name, and the recipes build on a few shared sources: summed partials, STK models run by play(),
// filtered noise and gliding tones. Levels inside a recipe matter only relative to one another,
// because write() normalises at the end. The STK sample rate is global and has to be set before a
// recipe runs.
constexpr double kRate = 22050.0;
constexpr double kTwoPi = 6.283185307179586;
constexpr const char* kVersion = "kodara-samples 1\n";

using Samples = std::vector<double>;

// Pitch counts semitones with 69 at 440 Hz, so 57 gives 220 Hz. Fractions are valid, and choir()
// relies on them for its detuning.
double frequencyOf(double pitch) { return 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0); }
// Truncates to whole frames: 1.5 s gives 33075 and 0.0005 s gives 11. The argument must not be
// negative, as the result is unsigned.
size_t framesOf(double seconds) { return static_cast<size_t>(seconds * kRate); }

// Fades in over `in` and out over `out` seconds, so no sample starts or ends with a click.
void fade(Samples& samples, double in, double out) {
    // Both ramps are clamped to the sample's length, so a short sample is never indexed out of
    // range; there the ramps overlap and multiply. An empty sample or a zero ramp length skips the
    // loop and with it the division.
    size_t a = std::min(samples.size(), framesOf(in));
    size_t b = std::min(samples.size(), framesOf(out));
    for (size_t i = 0; i < a; ++i) samples[i] *= static_cast<double>(i) / static_cast<double>(a);
    // Runs backwards from the last frame, whose factor is 0, just as the first frame's factor is 0
    // in the loop above.
    for (size_t i = 0; i < b; ++i) samples[samples.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(b);
}

// Scales the loudest frame to peakLevel: with a peak of 2.0, a frame of -1.0 is written as -0.4.
// Returns false, without opening the file, when there is nothing to scale.
bool write(const std::string& path, Samples samples, double peakLevel = 0.8) {
    double peak = 0;
    for (double s : samples) peak = std::max(peak, std::fabs(s));
    // An empty or all-zero sample leaves peak at 0, which would make the scaling below divide by
    // zero.
    if (peak <= 0 || !std::isfinite(peak)) {
        std::fprintf(stderr, "silent or broken sample: %s\n", path.c_str());
        return false;
    }
    stk::FileWvOut out(path, 1, stk::FileWrite::FILE_WAV, stk::Stk::STK_SINT16);
    for (double s : samples) out.tick(s * peakLevel / peak);
    out.closeFile();
    return true;
}

// Additive partials: (ratio, amplitude, decay time constant in seconds; 0 keeps it steady).
struct Partial {
    // ratio multiplies the base frequency and need not be whole; struck bars and bells get their
    // colour from uneven ratios.
    double ratio, amplitude, decay;
};

// Sums one sine per partial, each starting at phase 0 with its own decay. amplitudeAt, when given,
// takes the time in seconds and scales the finished sum, so all the partials swell together.
Samples additive(double frequency, double seconds, const std::vector<Partial>& partials,
                 const std::function<double(double)>& amplitudeAt = {}) {
    Samples out(framesOf(seconds));
    for (const Partial& p : partials) {
        double f = frequency * p.ratio;
        // Leaves out partials from 9922.5 Hz up, short of the 11025 Hz limit above which they
        // would fold back as false lower tones. The vibraphone's ratio 10 at pitch 84 would be
        // about 10465 Hz and is dropped.
        if (f >= kRate * 0.45) continue;
        for (size_t i = 0; i < out.size(); ++i) {
            double t = static_cast<double>(i) / kRate;
            double envelope = p.decay > 0 ? std::exp(-t / p.decay) : 1.0;
            out[i] += p.amplitude * envelope * std::sin(kTwoPi * f * t);
        }
    }
    if (amplitudeAt) {
        for (size_t i = 0; i < out.size(); ++i) out[i] *= amplitudeAt(static_cast<double>(i) / kRate);
    }
    return out;
}

// A struck string with slight inharmonicity, higher partials dying sooner, and a felt-hammer thump.
Samples piano(double pitch, double seconds) {
    double f = frequencyOf(pitch);
    double stiffness = 0.0004;
    // Low notes ring longer: pitch 60 gets 3.0 s, pitch 72 gets 2.52 s, and the clamp holds the
    // extremes between 0.6 and 4.0 s.
    double sustain = std::clamp(3.0 - (pitch - 60.0) * 0.04, 0.6, 4.0);
    std::vector<Partial> partials;
    for (int n = 1; n <= 16; ++n) {
        // Stretches the partials progressively above whole multiples: the 16th lands at about 16.8
        // times the fundamental instead of 16.
        double ratio = n * std::sqrt(1.0 + stiffness * n * n);
        double amplitude = 1.0 / std::pow(n, 1.1) * (n == 1 ? 1.0 : 0.8);
        // With a sustain of 3.0 s the second partial decays with a constant of 2.22 s and the 16th
        // with 0.48 s, so the tone darkens as it rings.
        partials.push_back({ratio, amplitude, sustain / (1.0 + 0.35 * (n - 1))});
    }
    Samples out = additive(f, seconds, partials);
    stk::Noise noise(7);
    stk::BiQuad thump;
    // The resonance follows the note at four times its frequency up to a ceiling of 3000 Hz. The
    // radius has to stay below 1 or the filter would not settle.
    thump.setResonance(std::min(f * 4.0, 3000.0), 0.95, true);
    // The thump covers the first 441 frames and falls linearly towards zero, so it ends without a
    // step.
    for (size_t i = 0; i < std::min(out.size(), framesOf(0.02)); ++i) {
        out[i] += 0.3 * thump.tick(noise.tick()) * (1.0 - static_cast<double>(i) / framesOf(0.02));
    }
    fade(out, 0.002, 0.05);
    return out;
}

// Drawbars 16', 8', 4', 2 2/3', 2' with a slow rotary tremolo.
Samples organ(double pitch, double seconds) {
    // Ratio 1 is the 8' drawbar, so 0.5 sounds an octave below the played pitch. A decay of 0
    // holds the partials level, and the tremolo moves the whole sum between 0.88 and 1.12 six
    // times a second.
    Samples out = additive(frequencyOf(pitch), seconds,
                           {{0.5, 0.6, 0}, {1, 1.0, 0}, {2, 0.7, 0}, {3, 0.45, 0}, {4, 0.35, 0}, {6, 0.15, 0}},
                           [](double t) { return 1.0 + 0.12 * std::sin(kTwoPi * 6.0 * t); });
    fade(out, 0.01, 0.02);
    return out;
}

// Works with any STK model that has noteOn, noteOff and tick. The callers here pass releaseAt
// equal to seconds, a frame the loop never reaches, so the note is held to the end and the
// caller's fade() finishes it.
template <typename Instrument>
Samples play(Instrument& instrument, double frequency, double amplitude, double seconds, double releaseAt) {
    Samples out(framesOf(seconds));
    // Has to come after the model is constructed and before noteOn, so that the random sequence
    // starts from the same point for each note.
    std::srand(1);   // STK's own breath and pluck noise draws from rand(), seeded by the clock
    instrument.noteOn(frequency, amplitude);
    for (size_t i = 0; i < out.size(); ++i) {
        if (i == framesOf(releaseAt)) instrument.noteOff(0.5);
        out[i] = instrument.tick();
    }
    return out;
}

// A nylon string: a plucked string through two body resonances.
Samples guitar(double pitch, double seconds) {
    // The constructor argument is the lowest frequency the string must be able to play, so it has
    // to stay below the lowest guitar note.
    stk::StifKarp string(30.0);
    string.setStretch(0.995);
    string.setPickupPosition(0.3);
    Samples out = play(string, frequencyOf(pitch), 0.9, seconds, seconds);
    stk::BiQuad air, top;
    air.setResonance(110.0, 0.98, true);
    top.setResonance(220.0, 0.97, true);
    // Both filters hear the dry string, since s is only replaced once the whole sum is computed.
    // They carry state from frame to frame, so the frames must be run in order.
    for (double& s : out) s = s + 0.4 * air.tick(s) + 0.3 * top.tick(s);
    fade(out, 0.001, 0.05);
    return out;
}

// A sustaining pluck through a soft overdrive and a speaker-like low-pass.
Samples electricGuitar(double pitch, double seconds) {
    stk::StifKarp string(30.0);
    string.setStretch(0.99);
    Samples out = play(string, frequencyOf(pitch), 0.9, seconds, seconds);
    stk::BiQuad cabinet;
    cabinet.setResonance(2500.0, 0.7, true);
    // tanh flattens the peaks: 0.1 becomes about 0.54 and 0.5 about 0.995. The dying string
    // therefore keeps its loudness for longer, which gives the sustain. A fifth of the distorted
    // signal bypasses the filter to keep some edge.
    for (double& s : out) s = cabinet.tick(std::tanh(6.0 * s)) + 0.2 * std::tanh(6.0 * s);
    fade(out, 0.001, 0.05);
    return out;
}

// The body resonance sits an octave above the note and moves with it, unlike the guitar's two
// fixed ones, so each pitch gets the same emphasis.
Samples bass(double pitch, double seconds) {
    stk::Plucked string(20.0);
    Samples out = play(string, frequencyOf(pitch), 0.9, seconds, seconds);
    stk::BiQuad body;
    body.setResonance(frequencyOf(pitch) * 2.0, 0.9, true);
    for (double& s : out) s = s + 0.5 * body.tick(s);
    fade(out, 0.001, 0.05);
    return out;
}

// Shared ending for blown and bowed models. The 20 ms fade-in is far longer than the 1 ms of the
// plucked strings, as these notes swell rather than strike.
template <typename Instrument>
Samples wind(Instrument& instrument, double pitch, double seconds, double amplitude) {
    Samples out = play(instrument, frequencyOf(pitch), amplitude, seconds, seconds);
    fade(out, 0.02, 0.05);
    return out;
}

// Model appears in no parameter, so callers must name it explicitly. A new model is built for each
// note, and nothing rings over from the previous one.
template <typename Model>
Samples blown(double lowestFrequency, double pitch, double seconds) {
    Model model(lowestFrequency);
    return wind(model, pitch, seconds, 0.8);
}

// Does not go through blown(), because the vibrato controls have to be set between constructing
// the model and starting the note.
Samples cello(double pitch, double seconds) {
    stk::Bowed bow(20.0);
    bow.controlChange(11, 40.0);   // vibrato frequency
    bow.controlChange(1, 20.0);    // vibrato gain
    return wind(bow, pitch, seconds, 0.8);
}

// Four detuned voices singing "ah": sawtooth sources through three vowel formants, with vibrato.
Samples choir(double pitch, double seconds) {
    Samples out(framesOf(seconds));
    // Offsets in semitones; 0.1 at 440 Hz is about 2.5 Hz, enough for the voices to beat slowly
    // against each other.
    const double detune[] = {-0.09, -0.03, 0.04, 0.1};
    for (int v = 0; v < 4; ++v) {
        stk::BlitSaw source(frequencyOf(pitch + detune[v]));
        // Each voice needs its own filters, because their state belongs to one signal.
        stk::BiQuad f1, f2, f3;
        f1.setResonance(730.0, 0.97, true);
        f2.setResonance(1090.0, 0.97, true);
        f3.setResonance(2440.0, 0.96, true);
        double base = frequencyOf(pitch + detune[v]);
        for (size_t i = 0; i < out.size(); ++i) {
            double t = static_cast<double>(i) / kRate;
            // The voice number sets both the vibrato rate (5.0, 5.3, 5.6 and 5.9 Hz) and its
            // starting phase, so the voices drift apart instead of wobbling as one. The depth of
            // 0.6 percent is about a tenth of a semitone.
            source.setFrequency(base * (1.0 + 0.006 * std::sin(kTwoPi * (5.0 + 0.3 * v) * t + v)));
            double s = source.tick();
            out[i] += f1.tick(s) + 0.6 * f2.tick(s) + 0.25 * f3.tick(s);
        }
    }
    fade(out, 0.08, 0.08);
    return out;
}

// The upper partials die within a fraction of a second and leave the fundamental, which is still
// at about 55 percent after 1.5 s, so the closing fade does the damping. The tremolo swings
// between 0.65 and 1.35.
Samples vibraphone(double pitch, double seconds) {
    Samples out = additive(frequencyOf(pitch), seconds, {{1, 1.0, 2.5}, {4.0, 0.35, 0.5}, {10.0, 0.12, 0.12}},
                           [](double t) { return 1.0 + 0.35 * std::sin(kTwoPi * 5.5 * t); });
    fade(out, 0.001, 0.05);
    return out;
}

Samples steelDrum(double pitch, double seconds) {
    Samples out = additive(frequencyOf(pitch), seconds,
                           {{1, 1.0, 0.9}, {2, 0.7, 0.5}, {3, 0.35, 0.3}, {4.1, 0.2, 0.15}, {5.2, 0.1, 0.08}});
    fade(out, 0.002, 0.05);
    return out;
}

Samples marimba(double pitch, double seconds) {
    Samples out = additive(frequencyOf(pitch), seconds, {{1, 1.0, 0.45}, {3.93, 0.25, 0.08}, {9.2, 0.08, 0.03}});
    fade(out, 0.001, 0.05);
    return out;
}

// Chooses the recipe by exact table name. A name that matches none of the tests gets the marimba
// without any error, so a new instrument needs its own line here.
Samples instrument(const std::string& name, double pitch) {
    const double seconds = 1.5;
    if (name == "01-piano") return piano(pitch, seconds);
    if (name == "02-organ") return organ(pitch, seconds);
    if (name == "03-guitar") return guitar(pitch, seconds);
    if (name == "04-electric-guitar") return electricGuitar(pitch, seconds);
    if (name == "05-bass") return bass(pitch, seconds);
    if (name == "06-cello") return cello(pitch, seconds);
    if (name == "07-trombone") return blown<stk::Brass>(20.0, pitch, seconds);
    if (name == "08-clarinet") return blown<stk::Clarinet>(20.0, pitch, seconds);
    if (name == "09-saxophone") return blown<stk::Saxofony>(20.0, pitch, seconds);
    if (name == "10-flute") return blown<stk::Flute>(50.0, pitch, seconds);
    if (name == "11-choir") return choir(pitch, seconds);
    if (name == "12-vibraphone") return vibraphone(pitch, seconds);
    if (name == "13-steel-drum") return steelDrum(pitch, seconds);
    return marimba(pitch, seconds);
}

// Drums. Filtered noise (seeded per drum) and tones under exponential decays.
Samples noiseBurst(double seconds, double decay, double centre, double radius, unsigned int seed) {
    stk::Noise noise(seed);
    stk::BiQuad filter;
    filter.setResonance(centre, radius, true);
    Samples out(framesOf(seconds));
    for (size_t i = 0; i < out.size(); ++i) {
        // The index is converted before it is negated; negating the unsigned value would wrap to a
        // huge number.
        out[i] = filter.tick(noise.tick()) * std::exp(-static_cast<double>(i) / kRate / decay);
    }
    return out;
}

// Subtracting the previous noise value acts as a simple high-pass: 1000 Hz passes at a gain of
// about 0.28 and the highest frequencies at nearly 2, which gives a metallic hiss.
Samples highNoise(double seconds, double decay, unsigned int seed) {
    stk::Noise noise(seed);
    Samples out(framesOf(seconds));
    double previous = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        double n = noise.tick();
        out[i] = (n - previous) * std::exp(-static_cast<double>(i) / kRate / decay);
        previous = n;
    }
    return out;
}

// A tone whose frequency glides from f0 to f1 with time constant `glide`.
Samples sweep(double seconds, double f0, double f1, double glide, double decay) {
    Samples out(framesOf(seconds));
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double f = f1 + (f0 - f1) * std::exp(-t / glide);
        // Adds up the phase frame by frame. Using sin of f times t with a changing f would bend
        // the pitch wrongly. For the bass drum, gliding from 150 to 48 Hz, the frequency after
        // 0.04 s is about 85.5 Hz.
        phase += kTwoPi * f / kRate;
        out[i] = std::sin(phase) * std::exp(-t / decay);
    }
    return out;
}

// Adds a layer, lengthening the target with silence when needed and never shortening it. The hand
// clap's third burst has 264 frames at offset 485, so the target grows to 749.
void mix(Samples& into, const Samples& add, double gain, double offsetSeconds = 0) {
    size_t offset = framesOf(offsetSeconds);
    if (into.size() < add.size() + offset) into.resize(add.size() + offset, 0.0);
    for (size_t i = 0; i < add.size(); ++i) into[i + offset] += gain * add[i];
}

// Starts empty and stacks layers with mix(), so the layer that ends last sets the length.
Samples drum(const std::string& name) {
    Samples out;
    if (name == "01-snare") {
        mix(out, noiseBurst(0.3, 0.07, 3500, 0.6, 11), 1.0);
        mix(out, sweep(0.3, 260, 180, 0.02, 0.05), 0.6);
    } else if (name == "02-bass-drum") {
        mix(out, sweep(0.5, 150, 48, 0.04, 0.18), 1.0);
        mix(out, noiseBurst(0.01, 0.003, 1500, 0.5, 12), 0.3);
    } else if (name == "03-side-stick") {
        mix(out, noiseBurst(0.1, 0.012, 2200, 0.9, 13), 1.0);
        mix(out, sweep(0.1, 900, 800, 0.01, 0.015), 0.5);
    } else if (name == "04-crash-cymbal") {
        mix(out, highNoise(1.5, 0.5, 14), 1.0);
        mix(out, additive(420, 1.5, {{1, 0.1, 0.4}, {1.48, 0.1, 0.4}, {2.17, 0.08, 0.3}, {3.3, 0.06, 0.3}}), 1.0);
    } else if (name == "05-open-hi-hat") {
        mix(out, highNoise(0.6, 0.18, 15), 1.0);
    } else if (name == "06-closed-hi-hat") {
        mix(out, highNoise(0.15, 0.025, 16), 1.0);
    } else if (name == "07-tambourine") {
        // Three jingles at 0, 12 and 24 ms with gains 1.0, 0.75 and 0.5. Different seeds keep them
        // from being copies of one another.
        for (int k = 0; k < 3; ++k) mix(out, highNoise(0.3, 0.06, 17 + k), 1.0 - 0.25 * k, 0.012 * k);
        mix(out, additive(5200, 0.35, {{1, 0.15, 0.08}, {1.31, 0.1, 0.07}}), 1.0);
    } else if (name == "08-hand-clap") {
        for (int k = 0; k < 3; ++k) mix(out, noiseBurst(0.012, 0.004, 1200, 0.7, 21 + k), 1.0, 0.011 * k);
        // The longer tail begins at 33 ms, one step after the bursts at 0, 11 and 22 ms.
        mix(out, noiseBurst(0.25, 0.06, 1100, 0.7, 24), 0.8, 0.033);
    } else if (name == "09-claves") {
        // Equal start and end frequencies make this a steady tone. The glide then has no effect
        // but must not be 0, because sweep() divides by it.
        mix(out, sweep(0.15, 2500, 2500, 1, 0.035), 1.0);
    } else if (name == "10-wood-block") {
        mix(out, additive(820, 0.2, {{1, 1.0, 0.04}, {2.1, 0.4, 0.02}}), 1.0);
        mix(out, noiseBurst(0.005, 0.002, 1500, 0.5, 25), 0.2);
    } else if (name == "11-cowbell") {
        // Two clashing tones, 540 Hz and about 799 Hz, each with its third harmonic (ratios 3 and
        // 4.44).
        Samples tone = additive(540, 0.5, {{1, 1.0, 0.12}, {3, 0.3, 0.1}, {1.48, 0.8, 0.12}, {4.44, 0.25, 0.08}});
        stk::BiQuad band;
        band.setResonance(800, 0.85, true);
        for (double& s : tone) s = band.tick(s) + 0.3 * s;
        mix(out, tone, 1.0);
    } else if (name == "12-triangle") {
        mix(out, additive(1250, 1.5, {{1, 1.0, 0.8}, {2.76, 0.5, 0.6}, {5.4, 0.3, 0.4}, {8.9, 0.15, 0.3}}), 1.0);
    } else if (name == "13-bongo") {
        mix(out, sweep(0.25, 520, 400, 0.01, 0.06), 1.0);
        mix(out, noiseBurst(0.006, 0.002, 2000, 0.5, 26), 0.2);
    } else if (name == "14-conga") {
        mix(out, sweep(0.4, 290, 220, 0.015, 0.1), 1.0);
        mix(out, noiseBurst(0.006, 0.002, 1800, 0.5, 27), 0.2);
    } else if (name == "15-cabasa") {
        // The decay of 1.0 s leaves the noise nearly flat, so the loop below shapes it: a 30 ms
        // rise under a 50 ms decay, giving a soft start rather than a hit.
        Samples shake = highNoise(0.2, 1.0, 28);
        for (size_t i = 0; i < shake.size(); ++i) {
            double t = static_cast<double>(i) / kRate;
            shake[i] *= std::min(1.0, t / 0.03) * std::exp(-t / 0.05);
        }
        mix(out, shake, 1.0);
    } else if (name == "16-guiro") {
        // Bursts of 20 ms every 22 ms leave a small gap between the scrapes, so they are heard as
        // separate ridges.
        for (int k = 0; k < 14; ++k) mix(out, noiseBurst(0.02, 0.006, 2800, 0.85, 30 + k), 1.0, 0.022 * k);
    } else if (name == "17-vibraslap") {
        for (int k = 0; k < 22; ++k) {
            // The rattles weaken as they repeat: the last, at 0.756 s, has a gain of about 0.07.
            mix(out, noiseBurst(0.03, 0.008, 2300, 0.9, 50 + k), std::exp(-k / 8.0), 0.036 * k);
        }
    } else if (name == "18-cuica") {
        Samples squeak(framesOf(0.35));
        double phase = 0;
        for (size_t i = 0; i < squeak.size(); ++i) {
            double t = static_cast<double>(i) / kRate;
            // Half a sine over the length takes the pitch from 380 Hz up to 700 Hz in the middle
            // and back. The loudness below follows the same arc.
            double f = 380 + 320 * std::sin(3.14159 * t / 0.35);
            phase += kTwoPi * f / kRate;
            squeak[i] = (std::sin(phase) + 0.3 * std::sin(2 * phase)) * std::sin(3.14159 * t / 0.35);
        }
        mix(out, squeak, 1.0);
    } else if (name == "19-taiko-don") {
        mix(out, sweep(0.9, 110, 62, 0.05, 0.3), 1.0);
        mix(out, noiseBurst(0.15, 0.03, 300, 0.8, 72), 0.5);
    } else {   // 20-taiko-ka: the rim
        mix(out, noiseBurst(0.12, 0.015, 3000, 0.85, 73), 1.0);
        mix(out, sweep(0.12, 1300, 1200, 0.01, 0.02), 0.6);
    }
    // Only 11 frames of fade-in, so that the attack stays sharp.
    fade(out, 0.0005, 0.01);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    // Must precede the first STK object, since filters and models work out their coefficients and
    // delay lengths from the global rate.
    stk::Stk::setSampleRate(kRate);
    stk::Stk::showWarnings(false);
    const std::string root = argv[1];
    bool ok = true;
    try {
        for (const auto& entry : instrumentSampleNotes()) {
            std::string folder = root + "/instruments/" + entry.first;
            std::filesystem::create_directories(folder);
            for (float base : entry.second.basePitches) {
                // The truncated value names the file and is also the pitch rendered, so the two
                // always agree: 60.0 gives 60.wav.
                int pitch = static_cast<int>(base);
                // write() stands left of && so that it still runs after an earlier failure; one
                // refused sample does not stop the others.
                ok = write(folder + "/" + std::to_string(pitch) + ".wav", instrument(entry.first, pitch)) && ok;
            }
        }
        // Relies on the loop above having created the instruments folder, because opening a file
        // stream creates no folders.
        std::ofstream(root + "/instruments/version.txt", std::ios::binary) << kVersion;
        std::filesystem::create_directories(root + "/drums-wav");
        for (const std::string& name : drumTable()) ok = write(root + "/drums-wav/" + name + ".wav", drum(name)) && ok;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    // A refused sample reaches this point with ok false and the remaining files written, whereas
    // an exception abandons the rest of the run.
    return ok ? 0 : 1;
}
