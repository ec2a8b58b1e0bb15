/*
 * Synthesises a song track by track from arithmetic alone. makeMultitrack gives each track a
 * cleared stereo buffer, lets one instrument function add its notes to it and then scales the
 * result to a common peak. The instruments walk a shared time grid and hand addVoice a lambda that
 * computes one sample per call; bass, keys and guitar also take their notes from the same chord
 * table. Many of these lambdas keep phase, filter or noise state between calls, so samples have to
 * be requested in order. Randomness comes only from seeded Noise, which keeps the output
 * repeatable.
 */
#include "Multitrack.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace rezazu::tools
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
// Eighths are 0.25 s and bars 2 s, all exact in binary, so grid times hit the bar lines without
// rounding and chordAt changes chord on the intended step.
constexpr double beatSeconds = 0.5; // 120 BPM
constexpr double barSeconds = 4.0 * beatSeconds;

/** Am F C G: the bass root and the keys' voicing (MIDI notes) of bar b. */
struct Chord
{
    int root;
    std::array<int, 3> notes;
};
constexpr std::array<Chord, 4> chords{{{45, {57, 60, 64}}, {41, {57, 60, 65}}, {48, {55, 60, 64}}, {43, {55, 59, 62}}}};

const Chord& chordAt(double seconds)
{
    // Truncation gives the bar number: 3.75 s is bar 1 (F), and 8 s is bar 4, which wraps to 0
    // (Am). The time must not be negative.
    return chords[(size_t) ((std::int64_t)(seconds / barSeconds) % 4)];
}

// Equal temperament around note 69 at 440 Hz; twelve notes lower halves it, so note 57 gives 220
// Hz.
double hz(double midi)
{
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

/** A small deterministic noise source. */
struct Noise
{
    std::uint64_t state;
    double next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The shift keeps the upper 53 bits, which a double holds exactly. Dividing by 2 to the
        // power 52 gives 0 up to just under 2, so the result can be -1 but never reaches 1.
        return double(state >> 11) / 4503599627370496.0 - 1.0; // -1..1
    }
};

/** Adds n samples of a voice into both channels at `start` with the pan
    gains; f(i) gives sample i of the voice. */
template <typename Voice>
void addVoice(juce::AudioBuffer<float>& out, std::int64_t start, int n, float left, float right, Voice&& f)
{
    for (int i = 0; i < n; ++i)
    {
        const auto at = start + i;
        // Notes near the end may run past the buffer, and their tails are cut here. The voice is
        // not called for skipped samples, so its state and any noise it draws do not advance for
        // them.
        if (at < 0 || at >= out.getNumSamples())
            continue;
        const auto v = (float) f(i);
        // Adding instead of writing lets notes overlap, which the guitar and the drums depend on;
        // the buffer must therefore be cleared beforehand.
        out.addSample(0, (int) at, left * v);
        out.addSample(1, (int) at, right * v);
    }
}

/** Every event time in [0, length) of a grid of `step` seconds. */
template <typename Event>
void forEachStep(double length, double step, Event&& event)
{
    // Each time is a product of the index and not a running sum, so rounding errors do not build
    // up over a long song. An empty buffer gives length 0 and no events.
    for (int k = 0; k * step < length; ++k)
        event(k, k * step);
}

void drums(juce::AudioBuffer<float>& out, double rate, std::uint64_t seed)
{
    const double length = out.getNumSamples() / rate;
    // One generator serves first all snares and then all hats, so swapping the two passes or
    // adding a draw changes the noise of everything after it.
    Noise noise{seed};
    forEachStep(length, beatSeconds,
                [&](int beat, double t)
                {
                    const auto at = (std::int64_t) std::lround(t * rate);
                    if (beat % 2 == 0) // kick: a falling sine
                    {
                        double phase = 0.0;
                        addVoice(out, at, (int) (0.5 * rate), 1.0f, 1.0f,
                                 [&](int i)
                                 {
                                     const double s = i / rate;
                                     // The frequency falls from 150 Hz towards 45 Hz and is about
                                     // 84 Hz after 30 ms. Because it changes with each sample, the
                                     // phase has to be summed up; multiplying the current
                                     // frequency by the time would give a different pitch curve.
                                     phase += twoPi * (45.0 + 105.0 * std::exp(-s / 0.03)) / rate;
                                     return 0.8 * std::exp(-s / 0.25) * std::sin(phase);
                                 });
                    }
                    else // snare: a tone and a burst of noise
                    {
                        double last = 0.0;
                        addVoice(out, at, (int) (0.4 * rate), 1.0f, 0.9f,
                                 [&](int i)
                                 {
                                     const double s = i / rate;
                                     const double n = noise.next();
                                     // Subtracting part of the previous sample weakens the low
                                     // end: a constant input is scaled by 0.4, while one
                                     // alternating in sign is scaled by 1.6.
                                     const double bright = n - 0.6 * last;
                                     last = n;
                                     return 0.3 * std::exp(-s / 0.08) * std::sin(twoPi * 185.0 * s) +
                                            0.35 * std::exp(-s / 0.12) * bright;
                                 });
                    }
                });
    forEachStep(length, beatSeconds / 2.0,
                [&](int eighth, double t)
                {
                    double a = 0.0, b = 0.0;
                    // Hats on the beat are louder than those between beats.
                    const double level = eighth % 2 == 0 ? 0.16 : 0.1;
                    addVoice(out, (std::int64_t) std::lround(t * rate), (int) (0.1 * rate), 0.7f, 1.0f,
                             [&](int i)
                             {
                                 const double n = noise.next();
                                 // Here a is the previous noise sample and b the one before it. A
                                 // constant input cancels to 0, while one alternating between 1
                                 // and -1 comes out four times as large. The shift below must move
                                 // a into b before a is overwritten.
                                 const double hiss = n - 2.0 * a + b; // second difference: only the top
                                 b = a;
                                 a = n;
                                 return level * std::exp(-(i / rate) / 0.03) * hiss;
                             });
                });
}

void bass(juce::AudioBuffer<float>& out, double rate)
{
    const double length = out.getNumSamples() / rate;
    forEachStep(length, beatSeconds / 2.0,
                [&](int eighth, double t)
                {
                    // The last eighth of each half bar jumps up an octave: over Am that is 45 to
                    // 57, or 110 Hz to 220 Hz.
                    const double f = hz(chordAt(t).root + (eighth % 4 == 3 ? 12 : 0));
                    // Slightly shorter than the 0.25 s step, so each note ends before the next one
                    // starts and the line stays monophonic.
                    const int n = (int) (0.24 * rate);
                    double phase = 0.0, low = 0.0;
                    addVoice(out, (std::int64_t) std::lround(t * rate), n, 1.0f, 1.0f,
                             [&](int i)
                             {
                                 const double s = i / rate;
                                 phase = std::fmod(phase + f / rate, 1.0);
                                 const double saw = 2.0 * phase - 1.0;
                                 // The low-pass opens at 1800 Hz and closes towards 300 Hz with a
                                 // 50 ms time constant, which gives the plucked sound.
                                 const double corner = 300.0 + 1500.0 * std::exp(-s / 0.05);
                                 // One-pole low-pass whose coefficient is recomputed for each
                                 // sample from the moving corner; it lies between 0 and 1, so low
                                 // moves towards the saw without overshooting.
                                 low += (1.0 - std::exp(-twoPi * corner / rate)) * (saw - low);
                                 const double attack = juce::jmin(1.0, s / 0.005);
                                 // Counts down over the last 20 ms so that the note does not end
                                 // in a click; n must be the same length that is passed to
                                 // addVoice.
                                 const double release = juce::jmin(1.0, (n - i) / (0.02 * rate));
                                 return 0.45 * attack * release * (0.6 + 0.4 * std::exp(-s / 0.15)) * low;
                             });
                });
}

void keys(juce::AudioBuffer<float>& out, double rate)
{
    const double length = out.getNumSamples() / rate;
    forEachStep(length, barSeconds,
                [&](int, double t)
                {
                    for (const int note : chordAt(t).notes)
                        for (int side = 0; side < 2; ++side)
                        {
                            // Each note is played once per channel, 0.1 percent flat on the left
                            // and 0.1 percent sharp on the right; this detuning makes the stereo
                            // width.
                            const double f = hz(note) * (side == 0 ? 0.999 : 1.001);
                            addVoice(out, (std::int64_t) std::lround(t * rate), (int) (barSeconds * rate),
                                     side == 0 ? 1.0f : 0.0f, side == 0 ? 0.0f : 1.0f,
                                     [&](int i)
                                     {
                                         const double s = i / rate;
                                         double v = 0.0;
                                         double a = 1.0;
                                         // Four harmonics, each starting at 0.45 of the one below
                                         // and decaying h times as fast, so the tone grows duller
                                         // as it rings. The phase follows directly from the time,
                                         // so this voice needs no state between calls.
                                         for (int h = 1; h <= 4; ++h, a *= 0.45)
                                             v += a * std::exp(-s * h / 1.2) * std::sin(twoPi * h * f * s);
                                         return 0.09 * juce::jmin(1.0, s / 0.01) * v;
                                     });
                        }
                });
}

/** A band-pass resonator (constant 0 dB peak) of the voice's formants. */
struct Resonator
{
    // Computes the coefficients once for a fixed centre; a higher q makes the band narrower. They
    // are divided by a0 here so that process() needs no division.
    Resonator(double centre, double q, double rate)
    {
        const double w = twoPi * centre / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        a1 = -2.0 * std::cos(w) / a0;
        a2 = (1.0 - alpha) / a0;
    }
    double process(double x)
    {
        // The middle input coefficient is zero and the last is -b0, so only b0 is stored. The
        // older sample of each pair must be moved first below, or x2 and y2 would receive the
        // newest values.
        const double y = b0 * x - b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    double b0, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

void voice(juce::AudioBuffer<float>& out, double rate, std::uint64_t seed)
{
    // Four bars of melody, one entry per beat: a MIDI note, 0 a held note, -1 a rest.
    constexpr std::array<int, 16> melody{69, 69, 72, 71, 69, 0, 67, 69, 72, 74, 72, 71, 69, 0, -1, -1};
    const double length = out.getNumSamples() / rate;
    Noise breath{seed};
    for (int k = 0; k * beatSeconds < length; ++k)
    {
        const int note = melody[(size_t) (k % 16)];
        // Skips rests and also held entries, because the note before a held entry has already been
        // given its length.
        if (note <= 0)
            continue;
        int beats = 1;
        // Each 0 after a note adds a beat: entry 4 is 69 followed by one 0, so it lasts 2 beats or
        // 1 s. The index wraps with the melody, and the limit keeps a note to 4 beats.
        while (melody[(size_t) ((k + beats) % 16)] == 0 && beats < 4)
            ++beats;
        const double f = hz(note);
        const int n = (int) (beats * beatSeconds * rate);
        // The filters are created anew for each note, so no ringing carries over, while the breath
        // noise runs on through the whole track.
        std::array<Resonator, 3> formants{Resonator(730.0, 8.0, rate), Resonator(1090.0, 10.0, rate),
                                          Resonator(2440.0, 12.0, rate)};
        double phase = 0.0;
        addVoice(out, (std::int64_t) std::lround(k * beatSeconds * rate), n, 1.0f, 1.0f,
                 [&](int i)
                 {
                     const double s = i / rate;
                     // Vibrato sets in after 150 ms and moves the pitch by at most 0.6 percent,
                     // about 10 cents. It alters the phase step and not the phase, so its sudden
                     // start makes no jump in the waveform.
                     const double vibrato = s > 0.15 ? 0.006 * std::sin(twoPi * 5.5 * s) : 0.0;
                     phase = std::fmod(phase + f * (1.0 + vibrato) / rate, 1.0);
                     // A falling ramp from 1 to -1 per cycle, rich in harmonics for the formants
                     // to pick from, with a little noise as breath.
                     const double pulse = 1.0 - 2.0 * phase + 0.02 * breath.next();
                     const double sung = formants[0].process(pulse) + 0.5 * formants[1].process(pulse) +
                                         0.25 * formants[2].process(pulse);
                     const double attack = juce::jmin(1.0, s / 0.04);
                     const double release = juce::jmin(1.0, (n - i) / (0.08 * rate));
                     return 0.9 * attack * release * sung;
                 });
    }
}

void guitar(juce::AudioBuffer<float>& out, double rate, std::uint64_t seed)
{
    const double length = out.getNumSamples() / rate;
    Noise noise{seed};
    constexpr std::array<int, 8> pattern{0, 1, 2, 1, 0, 2, 1, 2};
    forEachStep(length, beatSeconds / 2.0,
                [&](int eighth, double t)
                {
                    // The pattern picks one of the chord's three notes, an octave below the keys:
                    // the first eighth over Am is 57 - 12 = 45.
                    const int note = chordAt(t).notes[(size_t) pattern[(size_t) (eighth % 8)]] - 12;
                    // The loop length sets the pitch, rounded to whole samples: 110 Hz at 48 kHz
                    // gives 436. The lower limit keeps at least two samples to average.
                    const int period = juce::jmax(2, (int) std::lround(rate / hz(note)));
                    std::vector<double> string((size_t) period);
                    for (auto& s : string)
                        s = noise.next();
                    size_t at = 0;
                    const bool left = eighth % 2 == 0;
                    // Plucks ring for 1 s but come every 0.25 s, so up to four overlap, each with
                    // its own string; they alternate between leaning left and right.
                    addVoice(out, (std::int64_t) std::lround(t * rate), (int) (1.0 * rate), left ? 1.0f : 0.6f,
                             left ? 0.6f : 1.0f,
                             [&](int)
                             {
                                 const double v = string[at];
                                 const size_t following = (at + 1) % string.size();
                                 // The averaging dampens high harmonics faster than low ones on
                                 // each trip round the loop, so the noise burst settles into a
                                 // tone, and 0.996 makes the whole string fade. The old value is
                                 // read first, as this line overwrites it.
                                 string[at] = 0.996 * 0.5 * (string[at] + string[following]);
                                 at = following;
                                 return 0.25 * v;
                             });
                });
}

void normalise(juce::AudioBuffer<float>& audio, float peak)
{
    const float found = audio.getMagnitude(0, audio.getNumSamples());
    // A silent or empty buffer has magnitude 0 and is left alone, which avoids a division by zero.
    // One gain for both channels keeps the stereo balance.
    if (found > 0.0f)
        audio.applyGain(peak / found);
}
} // namespace

std::vector<Track> makeMultitrack(double sampleRate, int numSamples, int trackCount)
{
    struct Kind
    {
        const char* name;
        const char* settings;
        float faderDb, pan;
    };
    static const Kind kinds[] = {
        {"drums", "model=4K input=4 headroom=12", -10.0f, 0.0f},
        {"bass", "model=TR input=3 headroom=14", -12.0f, 0.0f},
        {"keys", "model=73 input=2", -16.0f, 0.0f},
        {"voice", "model=RED input=3 lowcutenabled=1 lowcutfreq=90", -11.0f, 0.0f},
        {"guitar", "model=P1 input=2 lowcutenabled=1 lowcutfreq=80", -15.0f, -0.3f},
    };
    std::vector<Track> tracks;
    for (int k = 0; k < trackCount; ++k)
    {
        const auto& kind = kinds[k % 5];
        // Counts full passes through the five kinds. Track index 9 is in round 1: it is named
        // "guitar 2", its fader is at -18 dB and its pan is mirrored to +0.3.
        const int round = k / 5;
        Track track;
        track.name = round == 0 ? juce::String(kind.name) : juce::String(kind.name) + " " + juce::String(round + 1);
        track.preSettings = juce::StringArray::fromTokens(kind.settings, " ", "");
        track.faderDb = kind.faderDb - 3.0f * (float) round;
        track.pan = round % 2 == 0 ? kind.pan : -kind.pan;
        track.audio.setSize(2, juce::jmax(0, numSamples));
        track.audio.clear();
        // Depends on the track index, so a repeated drums, voice or guitar track gets different
        // noise. Bass and keys take no seed and repeat the same samples.
        const std::uint64_t seed = 0x9e3779b97f4a7c15ull + 7919ull * (std::uint64_t) k;
        switch (k % 5)
        {
            case 0:
                drums(track.audio, sampleRate, seed);
                break;
            case 1:
                bass(track.audio, sampleRate);
                break;
            case 2:
                keys(track.audio, sampleRate);
                break;
            case 3:
                voice(track.audio, sampleRate, seed);
                break;
            default:
                guitar(track.audio, sampleRate, seed);
                break;
        }
        normalise(track.audio, 0.5f); // -6 dBFS
        tracks.push_back(std::move(track));
    }
    return tracks;
}
} // namespace rezazu::tools
