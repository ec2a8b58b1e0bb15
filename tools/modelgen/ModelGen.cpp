// Writes the stand-in model files and their golden outputs.
//
//   rezazu_modelgen <output folder>
//
// Each file is a "SlimmableContainer" of two A2 WaveNets (3 channels below
// size 0.5, 8 channels from 0.5) with dense seeded weights: positive layer
// biases keep small signals mostly in the linear part of the LeakyReLU, so
// the response is roughly linear at low level and gently rectifying when
// driven. Convolutions and head work mostly on the current sample with small
// echoes on their other taps, and each channel's head weight follows that
// channel's direct response, so the response stays near flat across the band.
// A draw that is not flat, level-independent, gentle when driven or precise
// enough in single precision is replaced by the next one of the file and width.
//
// Levels: the processors bring the network's output back up by a fixed
// make-up gain (the PRE by a factor per character, the BUS by 8.05 dB after
// the transformer), so each network is scaled to the inverse of its make-up
// on the level probe (LevelProbe.h: pink multitone, -18 dBFS RMS, at the
// file's own rate). ECO, NORMAL and HIGH of a character thus play at the
// same level. The head bias cancels the network's response to silence.
//
// Weights are rounded to five significant digits so the files stay small;
// everything that follows (shape, gain, bias, golden outputs) is computed
// from the rounded values.
//
// The golden outputs are the reference network's answer, from zero history,
// to one shared 4096-sample test signal (golden/input.f32), one file per model
// file and width (golden/<model>.c3.f32 and .c8.f32), little-endian float32.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "A2Reference.h"
#include "LevelProbe.h"

namespace
{
using rezazu::reference::A2Reference;
using rezazu::reference::A2Weights;
using rezazu::reference::kA2KernelSizes;
using rezazu::reference::kA2Layers;
using rezazu::reference::kLevelProbeTones;
using rezazu::reference::levelGainDb;
using rezazu::reference::levelProbe;
using rezazu::reference::levelProbeMeasureStart;
using rezazu::reference::levelProbeToneHz;

constexpr std::array<int, kA2Layers> kDilations48 {1, 3, 7, 17, 41, 101, 239, 1,  3, 7, 17, 41,
                                                   101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239};
constexpr std::array<int, kA2Layers> kDilations96 {1, 6, 14, 34, 82, 202, 478, 1,  6, 14, 34, 82,
                                                   202, 478, 1, 26, 1, 6, 14, 34, 82, 202, 478};
constexpr int kGoldenLength = 4096;

// Shape of the drawn networks and what a draw must meet.
constexpr double kConvGain = 0.25; // current-sample gain of a convolution
constexpr double kConvEcho = 0.12; // the other taps together, relative to it
constexpr double kHeadEcho = 0.05; // each earlier head tap, relative to the current one
constexpr float kSmallSignal = 0.01f;
constexpr double kMaxRippleDb = 2.0; // small-signal response within this of its mean, 30 Hz..16 kHz
constexpr double kMaxQuietDb = 0.3; // quiet signals play within this of the probe level's gain
constexpr double kMinHotDb = -1.2; // 12 dB above the probe level the gain drops by at most this ...
constexpr double kMaxHotDb = -0.2; // ... and at least this
constexpr double kShapeProbeSeconds = 0.3;
constexpr double kMinLoudDb = -3.0; // a full-scale 1 kHz sine compresses by at most this
constexpr double kMaxLoudDb = 1.0;
constexpr double kMaxLoudOffset = 0.25; // mean shift at full scale, relative to the output's RMS
constexpr double kMaxSingleError = 1.2e-5; // single-precision error allowed on the golden input
constexpr int kMaxAttempts = 400;

/** One preamp character: its two files and the gain its networks get on the
    level probe. */
struct Character
{
    const char* high96;
    const char* normal48;
    double networkGainDb;
};

/** The PRE multiplies the neural path by a make-up factor per character after
    the model; the BUS raises the transformer by 8.05 dB (which the PRE's
    2.53803 for the transformer pair matches within 0.04 dB). Each network's
    gain is the inverse, so the neural path leaves at unity. */
const std::array<Character, 8> kCharacters {{
    {"RozuraZurApi512Atomic96A2.nam", "Api512Normal48.nam", -20.0 * std::log10(2.0)},
    {"RozuraZurTransformerAtomic96A2.nam", "TransformerNormal48.nam", -8.05},
    {"RozuraZurGreatRiverAtomic96A2.nam", "GreatRiverNormal48.nam", -20.0 * std::log10(2.1451)},
    {"RozuraZurADesignsP1Atomic96A2.nam", "ADesignsP1Normal48.nam", -20.0 * std::log10(4.29027)},
    {"RozuraZurNeve1073Atomic96A2.nam", "Neve1073Normal48.nam", -20.0 * std::log10(1.88318)},
    {"RozuraZurElectrodyne2501Atomic96A2.nam", "Electrodyne2501Normal48.nam", -20.0 * std::log10(3.221)},
    {"RozuraZurFocusriteRed1Atomic96A2.nam", "FocusriteRed1Normal48.nam", -20.0 * std::log10(2.85794)},
    {"RozuraZurSsl4000Atomic96A2.nam", "Ssl4000Normal48.nam", -20.0 * std::log10(3.75944)},
}};

/** splitmix64: the same numbers on every platform and library. */
class Random
{
public:
    explicit Random(std::uint64_t seed)
        : state(seed)
    {
    }

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    double uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }

    double normal()
    {
        const double u1 = 1.0 - uniform();
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::uint64_t state;
};

std::uint64_t seedFor(const std::string& name, int channels)
{
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (char c : name)
        hash = (hash ^ (unsigned char) c) * 1099511628211ull;
    return hash ^ (std::uint64_t) channels * 0x51ed270b27ull;
}

/** Five significant digits, as written to the file and read back. */
float rounded(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.5g", value);
    return (float) std::strtod(text, nullptr);
}

std::string formatWeight(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.5g", (double) value);
    return text;
}

/** The stream layout in file order, filled with seeded values. Every
    convolution and the head are dominated by their current-sample tap, with
    small echoes on the other taps: the response stays near flat across the
    band, yet every weight changes the output. */
std::vector<double> randomStream(int C, Random& random)
{
    std::vector<double> s;
    const double character = 0.8 + 0.4 * random.uniform(); // per-model drive of the layers
    for (int c = 0; c < C; ++c)
        s.push_back(random.normal());
    for (int l = 0; l < kA2Layers; ++l)
    {
        const int K = kA2KernelSizes[(size_t) l];
        const double currentScale = character * kConvGain / std::sqrt((double) C);
        const double echoScale = kConvEcho * character * kConvGain / std::sqrt((double) (C * (K - 1)));
        for (int o = 0; o < C; ++o)
            for (int j = 0; j < C; ++j)
                for (int k = 0; k < K; ++k)
                    s.push_back(random.normal() * (k == K - 1 ? currentScale : echoScale));
        for (int o = 0; o < C; ++o)
            s.push_back(0.6 + 0.5 * random.uniform()); // bias: linear at low level
        for (int o = 0; o < C; ++o)
            s.push_back(random.normal() * 0.5); // input mixin
        for (int i = 0; i < C * C; ++i)
            s.push_back(random.normal() * 0.5 / std::sqrt((double) C)); // layer 1x1
        for (int o = 0; o < C; ++o)
            s.push_back(random.normal() * 0.02);
    }
    for (int j = 0; j < C; ++j)
        for (int k = 0; k < 16; ++k)
            s.push_back(random.normal() * (k == 15 ? 1.0 : kHeadEcho) / std::sqrt((double) C));
    s.push_back(0.0); // head bias, set later
    s.push_back(0.01); // head scale
    return s;
}

/** The reference network of a weight stream, its history filled by silence. */
A2Reference<double> settledModel(int C, const std::array<int, kA2Layers>& dilations, const std::vector<float>& stream)
{
    A2Reference<double> model(A2Weights<double>::fromStream(C, dilations, stream));
    std::vector<float> zeros((size_t) model.prewarmSamples(), 0.0f), sink(zeros.size());
    model.process(zeros.data(), sink.data(), (int) zeros.size());
    return model;
}

std::vector<float> runReference(int C, const std::array<int, kA2Layers>& dilations, const std::vector<float>& stream,
                                const std::vector<float>& input, bool prewarm)
{
    A2Reference<double> model = prewarm ? settledModel(C, dilations, stream)
                                        : A2Reference<double>(A2Weights<double>::fromStream(C, dilations, stream));
    std::vector<float> output(input.size());
    model.process(input.data(), output.data(), (int) input.size());
    return output;
}

struct Layout
{
    size_t headStart = 0; // first head weight, j * 16 + k from here
    size_t headBias = 0;
};

Layout layoutOf(int C, const std::vector<float>& stream)
{
    Layout layout;
    layout.headBias = stream.size() - 2;
    layout.headStart = layout.headBias - (size_t) (16 * C);
    return layout;
}

/** Sets each channel's current-sample head weight to that channel's
    small-signal response to the current input sample, times its drawn
    weight's size (between 0.75 and 1.25 of it, so every channel still
    counts): the direct paths add up instead of cancelling, the echoes stay
    small beside them, and the output is not a small difference of the large
    values the layers hold at rest. */
void alignHead(int C, const std::array<int, kA2Layers>& dilations, std::vector<float>& stream)
{
    const Layout layout = layoutOf(C, stream);
    auto model = settledModel(C, dilations, stream);
    const float input[2] = {0.0f, kSmallSignal};
    float output[2];
    model.process(input, output, 2);
    const auto& h = model.lastHeadInputs();
    std::vector<double> direct((size_t) C);
    double energy = 0;
    for (int j = 0; j < C; ++j)
    {
        direct[(size_t) j] = (h[(size_t) (C + j)] - h[(size_t) j]) / kSmallSignal;
        energy += direct[(size_t) j] * direct[(size_t) j] / C;
    }
    for (int j = 0; j < C; ++j)
    {
        float& weight = stream[layout.headStart + (size_t) (j * 16 + 15)];
        const double size = 0.75 + 0.5 * std::min(1.0, std::abs(weight) * std::sqrt((double) C) / 2.0);
        weight = rounded(size * direct[(size_t) j] / std::sqrt(energy + 1e-30) / std::sqrt((double) C));
    }
}

struct Shape
{
    double rippleDb = 0; // largest deviation of the small-signal response from its mean, 30 Hz..16 kHz
    double quietDb = 0; // small-signal gain on the level probe relative to the gain at the probe's level
    double hotDb = 0; // gain on the probe 12 dB hotter, relative to that at the probe's level
    double loudDb = 0; // 1 kHz at full scale relative to the small-signal response there
    double loudOffset = 0; // mean output shift at full scale, relative to the output's RMS
    bool complete = false; // every measure above was taken
};

double magnitudeDb(const std::vector<double>& response, double hz, double rate)
{
    double re = 0, im = 0;
    for (size_t t = 0; t < response.size(); ++t)
    {
        const double phase = 6.283185307179586 * hz * (double) t / rate;
        re += response[t] * std::cos(phase);
        im -= response[t] * std::sin(phase);
    }
    return 10.0 * std::log10(re * re + im * im + 1e-30);
}

bool acceptable(const Shape& shape)
{
    return shape.complete && shape.rippleDb <= kMaxRippleDb && std::abs(shape.quietDb) <= kMaxQuietDb
        && shape.hotDb >= kMinHotDb && shape.hotDb <= kMaxHotDb && shape.loudDb >= kMinLoudDb
        && shape.loudDb <= kMaxLoudDb && shape.loudOffset <= kMaxLoudOffset;
}

/** Small-signal response, level dependence and full-scale behaviour of a
    network, measured from the cheapest to the dearest; stops at the first
    that fails. */
Shape shapeOf(int C, const std::array<int, kA2Layers>& dilations, const std::vector<float>& stream, int rate)
{
    const auto settled = settledModel(C, dilations, stream);
    float idle = 0.0f;
    {
        const float zero = 0.0f;
        auto model = settled;
        model.process(&zero, &idle, 1);
    }

    // Small-signal response from an impulse.
    std::vector<float> impulse((size_t) settled.prewarmSamples() + 16, 0.0f), answer(impulse.size());
    impulse[0] = kSmallSignal;
    auto model = settled;
    model.process(impulse.data(), answer.data(), (int) impulse.size());
    std::vector<double> response(impulse.size());
    for (size_t t = 0; t < response.size(); ++t)
        response[t] = ((double) answer[t] - idle) / kSmallSignal;

    std::vector<double> magnitudes;
    double mean = 0;
    for (int tone = 0; tone < kLevelProbeTones; ++tone)
    {
        magnitudes.push_back(magnitudeDb(response, levelProbeToneHz(tone), rate));
        mean += magnitudes.back() / kLevelProbeTones;
    }
    Shape shape;
    double power = 0;
    for (double m : magnitudes)
    {
        shape.rippleDb = std::max(shape.rippleDb, std::abs(m - mean));
        power += std::pow(10.0, m / 10.0) / kLevelProbeTones;
    }
    if (shape.rippleDb > kMaxRippleDb)
        return shape;

    // Level dependence on short probes: small signal (from the response
    // above), at the probe level, and 12 dB hotter.
    const size_t from = levelProbeMeasureStart(rate);
    auto probeGain = [&](double levelDb) {
        const auto probe = levelProbe(rate, levelDb, kShapeProbeSeconds);
        std::vector<float> out(probe.size());
        auto m = settled;
        m.process(probe.data(), out.data(), (int) probe.size());
        return levelGainDb(probe, out, from);
    };
    const double moderate = probeGain(rezazu::reference::kLevelProbeDb);
    shape.quietDb = 10.0 * std::log10(power) - moderate;
    if (std::abs(shape.quietDb) > kMaxQuietDb)
        return shape;
    shape.hotDb = probeGain(rezazu::reference::kLevelProbeDb + 12.0) - moderate;
    if (shape.hotDb < kMinHotDb || shape.hotDb > kMaxHotDb)
        return shape;

    // A full-scale 1 kHz sine.
    const size_t length = (size_t) rate / 5;
    std::vector<float> sine(length), out(length);
    for (size_t t = 0; t < length; ++t)
        sine[t] = (float) std::sin(6.283185307179586 * 1000.0 * (double) t / rate);
    model = settled;
    model.process(sine.data(), out.data(), (int) length);
    const size_t half = length / 2;
    shape.loudDb = levelGainDb(sine, out, half) - magnitudeDb(response, 1000.0, rate);
    double offset = 0, energy = 0;
    for (size_t t = half; t < length; ++t)
        offset += (out[t] - idle) / (double) (length - half);
    for (size_t t = half; t < length; ++t)
        energy += (out[t] - idle - offset) * (out[t] - idle - offset) / (double) (length - half);
    shape.loudOffset = std::abs(offset) / std::sqrt(energy);
    shape.complete = true;
    return shape;
}

struct Submodel
{
    std::vector<float> stream;
    double rawGainDb = 0; // before the head was scaled
    double singleError = 0; // see singlePrecisionError
    bool passed = false;
    Shape shape;
    int attempt = 0;
};

/** Sets the head bias so that the settled response to silence is zero. */
void centreHead(int C, const std::array<int, kA2Layers>& dilations, std::vector<float>& stream)
{
    const Layout layout = layoutOf(C, stream);
    stream[layout.headBias] = 0.0f;
    const std::vector<float> silence(16, 0.0f);
    const auto idle = runReference(C, dilations, stream, silence, true);
    stream[layout.headBias] = rounded(-(double) idle.back() / stream.back());
}

/** Scales the head for the target gain on the level probe and centres it
    again. Returns the gain before scaling. */
double levelHead(int C, const std::array<int, kA2Layers>& dilations, int rate, double targetDb,
                 std::vector<float>& stream)
{
    const Layout layout = layoutOf(C, stream);
    const auto probe = levelProbe(rate);
    const size_t from = levelProbeMeasureStart(rate);
    const double rawGainDb = levelGainDb(probe, runReference(C, dilations, stream, probe, true), from);
    const double factor = std::pow(10.0, (targetDb - rawGainDb) / 20.0);
    for (size_t i = layout.headStart; i < layout.headBias; ++i)
        stream[i] = rounded(stream[i] * factor);
    centreHead(C, dilations, stream);
    return rawGainDb;
}

/** Largest difference of the network computed in single precision from the
    double-precision answer on the golden input, relative to the signal (its
    RMS) or to the sample where that is larger; judged on the first 256 and
    600 samples alone too (the start from empty history), as the engine tests
    do. A network whose output is a small difference of large internal values
    cannot be matched in single precision as closely as those tests require. */
double singlePrecisionError(int C, const std::array<int, kA2Layers>& dilations, const std::vector<float>& stream,
                            const std::vector<float>& input)
{
    const auto exact = runReference(C, dilations, stream, input, false);
    A2Reference<float> single(A2Weights<float>::fromStream(C, dilations, stream));
    std::vector<float> approximate(input.size());
    single.process(input.data(), approximate.data(), (int) input.size());
    double worst = 0;
    for (const size_t length : {(size_t) 256, (size_t) 600, exact.size()})
    {
        double energy = 0;
        for (size_t t = 0; t < length; ++t)
            energy += (double) exact[t] * exact[t];
        const double scale = std::max(1e-3, std::sqrt(energy / (double) length));
        for (size_t t = 0; t < length; ++t)
            worst = std::max(worst, std::abs((double) approximate[t] - exact[t])
                                        / std::max(scale, std::abs((double) exact[t])));
    }
    return worst;
}

Submodel makeSubmodel(const std::string& name, int C, const std::array<int, kA2Layers>& dilations, int rate,
                      double targetDb, const std::vector<float>& goldenInput)
{
    // Draw until the network is near flat, plays quiet and moderate signals
    // at the same gain, is gentle when driven and, once levelled, computes
    // well in single precision; the draws depend only on the file name, the
    // width and the attempt. Should no draw pass, the first one is written
    // and the generator reports the failure.
    Submodel best;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt)
    {
        Random random(seedFor(name, C) + (std::uint64_t) attempt * 0x632be59bd9b4e019ull);
        const std::vector<double> raw = randomStream(C, random);
        Submodel s;
        for (double v : raw)
            s.stream.push_back(rounded(v));
        alignHead(C, dilations, s.stream);
        s.attempt = attempt;
        // The single-precision error does not depend on the head's scale,
        // only on its centring, and is cheap: judge it first.
        centreHead(C, dilations, s.stream);
        s.singleError = singlePrecisionError(C, dilations, s.stream, goldenInput);
        if (s.singleError > kMaxSingleError && attempt != 0)
            continue;
        s.shape = shapeOf(C, dilations, s.stream, rate);
        if (!acceptable(s.shape) && attempt != 0)
            continue;
        s.rawGainDb = levelHead(C, dilations, rate, targetDb, s.stream);
        s.singleError = singlePrecisionError(C, dilations, s.stream, goldenInput);
        s.passed = acceptable(s.shape) && s.singleError <= kMaxSingleError;
        if (s.passed || attempt == 0)
            best = s;
        if (s.passed)
            break;
    }
    return best;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (i != 0)
            text.push_back(',');
        text.append(items[i]);
    }
    return text;
}

std::string repeated(const std::string& item, int count)
{
    std::string text(1, '[');
    text.append(joined(std::vector<std::string>((size_t) count, item)));
    text.push_back(']');
    return text;
}

std::string intList(const std::array<int, kA2Layers>& values)
{
    std::vector<std::string> items;
    for (int v : values)
        items.push_back(std::to_string(v));
    std::string text(1, '[');
    text.append(joined(items));
    text.push_back(']');
    return text;
}

std::string waveNetConfig(int C, const std::array<int, kA2Layers>& dilations)
{
    const std::string film = R"({"active":false,"shift":true,"groups":1})";
    std::ostringstream o;
    o << R"({"layers":[{"input_size":1,"condition_size":1,"channels":)" << C << R"(,"bottleneck":)" << C
      << R"(,"head":{"out_channels":1,"kernel_size":16,"bias":true},"kernel_sizes":)" << intList(kA2KernelSizes)
      << R"(,"dilations":)" << intList(dilations) << R"(,"activation":)"
      << repeated(R"({"type":"LeakyReLU","negative_slope":0.01})", kA2Layers) << R"(,"gating_mode":)"
      << repeated(R"("none")", kA2Layers) << R"(,"secondary_activation":)" << repeated("null", kA2Layers)
      << R"(,"head1x1":{"active":false,"out_channels":)" << C << R"(,"groups":1})"
      << R"(,"layer1x1":{"active":true,"groups":1},"groups_input":1,"groups_input_mixin":1)";
    for (const char* key : {"conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film",
                            "activation_pre_film", "activation_post_film", "layer1x1_post_film", "head1x1_post_film"})
        o << ",\"" << key << "\":" << film;
    o << R"(,"slimmable":null}],"head":null,"head_scale":0.01})";
    return o.str();
}

std::string modelText(int C, const std::array<int, kA2Layers>& dilations, const Submodel& s, int rate)
{
    std::vector<std::string> weights;
    for (float v : s.stream)
        weights.push_back(formatWeight(v));
    std::ostringstream o;
    o << R"({"version":"0.7.0","metadata":{"date":{"year":2026,"month":1,"day":1,"hour":0,"minute":0,"second":0}},)"
      << R"("architecture":"WaveNet","config":)" << waveNetConfig(C, dilations) << R"(,"weights":[)"
      << joined(weights) << R"(],"sample_rate":)" << rate << "}";
    return o.str();
}

std::vector<float> goldenInput()
{
    // An impulse, a rising sweep that ends hot, and noise bursts of several levels.
    std::vector<float> x((size_t) kGoldenLength, 0.0f);
    x[3] = 0.8f;
    Random random(99);
    double phase = 0;
    for (int t = 64; t < 2560; ++t)
    {
        const double progress = (t - 64) / 2496.0;
        phase += 6.283185307179586 * (0.002 + 0.2 * progress * progress);
        x[(size_t) t] = (float) ((0.05 + 0.85 * progress) * std::sin(phase));
    }
    for (int t = 2560; t < kGoldenLength; ++t)
    {
        const double level = ((t / 256) % 3 == 0) ? 0.02 : ((t / 256) % 3 == 1 ? 0.3 : 0.9);
        x[(size_t) t] = (float) (level * std::tanh(random.normal()));
    }
    return x;
}

void writeFloats(const std::filesystem::path& path, const std::vector<float>& values)
{
    std::ofstream out(path, std::ios::binary);
    for (float v : values)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        const unsigned char bytes[4] = {(unsigned char) bits, (unsigned char) (bits >> 8), (unsigned char) (bits >> 16),
                                        (unsigned char) (bits >> 24)};
        out.write(reinterpret_cast<const char*>(bytes), 4);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: rezazu_modelgen <output folder>\n";
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder / "golden");

    const auto input = goldenInput();
    writeFloats(folder / "golden" / "input.f32", input);

    std::printf("%-40s %2s %7s %7s %6s %6s %6s %6s %6s %7s %s\n", "file", "C", "gain", "raw", "ripple", "quiet",
                "hot", "loud", "offset", "single", "draw");
    bool allPassed = true;
    for (const auto& character : kCharacters)
        for (const bool high : {true, false})
        {
            const char* name = high ? character.high96 : character.normal48;
            const int rate = high ? 96000 : 48000;
            const auto& dilations = high ? kDilations96 : kDilations48;
            std::ostringstream container;
            container << R"({"version":"0.7.0","metadata":{"date":{"year":2026,"month":1,"day":1,"hour":0,"minute":0,"second":0}},)"
                      << R"("architecture":"SlimmableContainer","config":{"submodels":[)";
            bool first = true;
            for (int C : {3, 8})
            {
                const Submodel s = makeSubmodel(name, C, dilations, rate, character.networkGainDb, input);
                container << (first ? "" : ",") << R"({"max_value":)" << (C == 3 ? "0.5" : "1.0") << R"(,"model":)"
                          << modelText(C, dilations, s, rate) << "}";
                first = false;

                const auto golden = runReference(C, dilations, s.stream, input, false);
                writeFloats(folder / "golden" / (std::string(name) + (C == 3 ? ".c3.f32" : ".c8.f32")), golden);
                std::printf("%-40s %2d %7.2f %7.2f %6.2f %6.2f %6.2f %6.2f %6.3f %7.1e %d%s\n", name, C,
                            character.networkGainDb, s.rawGainDb, s.shape.rippleDb, s.shape.quietDb, s.shape.hotDb,
                            s.shape.loudDb, s.shape.loudOffset, s.singleError, s.attempt,
                            s.passed ? "" : " NO DRAW PASSED");
                allPassed = allPassed && s.passed;
                std::fflush(stdout);
            }
            container << R"(]},"weights":[],"sample_rate":)" << rate << "}\n";
            std::ofstream(folder / name) << container.str();
        }
    return allPassed ? 0 : 1;
}
