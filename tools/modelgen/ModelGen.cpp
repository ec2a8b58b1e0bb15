// Writes the stand-in model files and their golden outputs.
//
//   rezazu_modelgen <output folder>
//
// Each file is a "SlimmableContainer" of two A2 WaveNets (3 channels below
// size 0.5, 8 channels from 0.5) with dense seeded weights: positive layer
// biases keep small signals mostly in the linear part of the LeakyReLU, so
// the response is roughly linear at low level and gently rectifying when
// driven. The head is scaled for unit gain on a -20 dBFS noise probe and its
// bias cancels the network's response to silence. Weights are rounded to
// five significant digits so the files stay small; everything that follows
// (gain, bias, golden outputs) is computed from the rounded values.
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

namespace
{
using rezazu::reference::A2Reference;
using rezazu::reference::A2Weights;
using rezazu::reference::kA2KernelSizes;
using rezazu::reference::kA2Layers;

constexpr std::array<int, kA2Layers> kDilations48 {1, 3, 7, 17, 41, 101, 239, 1,  3, 7, 17, 41,
                                                   101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239};
constexpr std::array<int, kA2Layers> kDilations96 {1, 6, 14, 34, 82, 202, 478, 1,  6, 14, 34, 82,
                                                   202, 478, 1, 26, 1, 6, 14, 34, 82, 202, 478};
constexpr int kGoldenLength = 4096;

struct ModelFile
{
    const char* name;
    int sampleRate;
};

constexpr std::array<ModelFile, 16> kFiles {{
    {"RozuraZurApi512Atomic96A2.nam", 96000},
    {"Api512Normal48.nam", 48000},
    {"RozuraZurTransformerAtomic96A2.nam", 96000},
    {"TransformerNormal48.nam", 48000},
    {"RozuraZurGreatRiverAtomic96A2.nam", 96000},
    {"GreatRiverNormal48.nam", 48000},
    {"RozuraZurADesignsP1Atomic96A2.nam", 96000},
    {"ADesignsP1Normal48.nam", 48000},
    {"RozuraZurNeve1073Atomic96A2.nam", 96000},
    {"Neve1073Normal48.nam", 48000},
    {"RozuraZurElectrodyne2501Atomic96A2.nam", 96000},
    {"Electrodyne2501Normal48.nam", 48000},
    {"RozuraZurFocusriteRed1Atomic96A2.nam", 96000},
    {"FocusriteRed1Normal48.nam", 48000},
    {"RozuraZurSsl4000Atomic96A2.nam", 96000},
    {"Ssl4000Normal48.nam", 48000},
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

/** The stream layout in file order, filled with seeded values. */
std::vector<double> randomStream(int C, Random& random)
{
    std::vector<double> s;
    const double character = 0.8 + 0.4 * random.uniform(); // per-model drive of the layers
    for (int c = 0; c < C; ++c)
        s.push_back(random.normal());
    for (int l = 0; l < kA2Layers; ++l)
    {
        const int K = kA2KernelSizes[(size_t) l];
        const double convScale = character * 0.9 / std::sqrt((double) (C * K));
        for (int i = 0; i < C * C * K; ++i)
            s.push_back(random.normal() * convScale);
        for (int o = 0; o < C; ++o)
            s.push_back(0.3 + 0.5 * random.uniform()); // bias: mostly linear at low level
        for (int o = 0; o < C; ++o)
            s.push_back(random.normal() * 0.3); // input mixin
        for (int i = 0; i < C * C; ++i)
            s.push_back(random.normal() * 0.5 / std::sqrt((double) C)); // layer 1x1
        for (int o = 0; o < C; ++o)
            s.push_back(random.normal() * 0.02);
    }
    for (int i = 0; i < 16 * C; ++i)
        s.push_back(random.normal() / std::sqrt(16.0 * C));
    s.push_back(0.0); // head bias, set below
    s.push_back(0.01); // head scale
    return s;
}

std::vector<float> runReference(int C, const std::array<int, kA2Layers>& dilations, const std::vector<float>& stream,
                                const std::vector<float>& input, bool prewarm)
{
    A2Reference<double> model(A2Weights<double>::fromStream(C, dilations, stream));
    if (prewarm)
    {
        std::vector<float> zeros((size_t) model.prewarmSamples(), 0.0f), sink(zeros.size());
        model.process(zeros.data(), sink.data(), (int) zeros.size());
    }
    std::vector<float> output(input.size());
    model.process(input.data(), output.data(), (int) input.size());
    return output;
}

struct Submodel
{
    std::vector<float> stream;
    double gain = 1.0;
};

Submodel makeSubmodel(const std::string& name, int C, const std::array<int, kA2Layers>& dilations)
{
    Random random(seedFor(name, C));
    const std::vector<double> raw = randomStream(C, random);
    std::vector<float> stream;
    for (double v : raw)
        stream.push_back(rounded(v));
    const size_t headStart = stream.size() - 2 - (size_t) (16 * C);

    // Unit gain on a -20 dBFS noise probe after settling on silence.
    Random probeRandom(7);
    std::vector<float> probe(4096);
    for (auto& v : probe)
        v = (float) (0.1 * probeRandom.normal());
    std::vector<float> silence(probe.size(), 0.0f);
    const auto quiet = runReference(C, dilations, stream, silence, true);
    const auto loud = runReference(C, dilations, stream, probe, true);
    double num = 0, den = 0;
    for (size_t i = 1024; i < probe.size(); ++i)
    {
        num += (loud[i] - quiet[i]) * (loud[i] - quiet[i]);
        den += (double) probe[i] * probe[i];
    }
    const double gain = std::sqrt(num / den);
    for (size_t i = headStart; i < headStart + (size_t) (16 * C); ++i)
        stream[i] = rounded(stream[i] / gain);

    // Head bias that cancels the settled response to silence.
    stream[stream.size() - 2] = 0.0f;
    const auto idle = runReference(C, dilations, stream, silence, true);
    stream[stream.size() - 2] = rounded(-(double) idle.back() / stream.back());

    Submodel s;
    s.stream = stream;
    s.gain = gain;
    return s;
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
    char gain[32];
    std::snprintf(gain, sizeof gain, "%.4f", s.gain);
    std::ostringstream o;
    o << R"({"version":"0.7.0","metadata":{"date":{"year":2026,"month":1,"day":1,"hour":0,"minute":0,"second":0},"gain":)"
      << gain << R"(},"architecture":"WaveNet","config":)" << waveNetConfig(C, dilations) << R"(,"weights":[)"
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

    for (const auto& file : kFiles)
    {
        const auto& dilations = file.sampleRate == 96000 ? kDilations96 : kDilations48;
        std::ostringstream container;
        container << R"({"version":"0.7.0","metadata":{"date":{"year":2026,"month":1,"day":1,"hour":0,"minute":0,"second":0}},)"
                  << R"("architecture":"SlimmableContainer","config":{"submodels":[)";
        bool first = true;
        for (int C : {3, 8})
        {
            const Submodel s = makeSubmodel(file.name, C, dilations);
            container << (first ? "" : ",") << R"({"max_value":)" << (C == 3 ? "0.5" : "1.0") << R"(,"model":)"
                      << modelText(C, dilations, s, file.sampleRate) << "}";
            first = false;

            const auto golden = runReference(C, dilations, s.stream, input, false);
            writeFloats(folder / "golden" / (std::string(file.name) + (C == 3 ? ".c3.f32" : ".c8.f32")), golden);
            std::cout << file.name << " C=" << C << " probe gain " << s.gain << "\n";
        }
        container << R"(]},"weights":[],"sample_rate":)" << file.sampleRate << "}\n";
        std::ofstream(folder / file.name) << container.str();
    }
    return 0;
}
