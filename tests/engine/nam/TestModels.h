/*
 * Supplies tests with model JSON, weight vectors, reference signals and an error measure. For
 * networks made in code, a layer config and a weight vector for the same channel count are
 * combined into one model document. Shipped models instead go from embedded bytes to text to
 * parsed JSON, and reference signals are decoded from raw float files. A missing model or file
 * throws std::runtime_error, so a test stops there instead of comparing empty data. The functions
 * are inline, which lets several test sources include the header.
 */
#pragma once

// Helpers shared by the engine tests: A2 configurations and weight streams
// built in code, the embedded model files, and the golden outputs.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ModelResources.h"
#include "nam/container/container.h"
#include "nam/wavenet/a2_fast/a2_shape.h"
#include "nam/wavenet/entry.h"

namespace rezazu::test
{
using json = nlohmann::json;

/** The registering units of both architectures are linked in. */
inline void linkArchitectures()
{
    nam::container::rezazu_force_link_registration();
    nam::wavenet::rezazu_force_link_registration();
}

/** A WaveNet "config" object of the A2 shape, as the shipped files write it. */
inline json a2Config(int channels, bool rate96 = false)
{
    // Only the dilation table depends on the rate; kernel sizes and the remaining fields are the
    // same for both.
    const auto& dilations = rate96 ? nam::wavenet::a2_fast::kDilations96 : nam::wavenet::a2_fast::kDilations;
    json layer;
    layer["input_size"] = 1;
    layer["condition_size"] = 1;
    layer["channels"] = channels;
    layer["bottleneck"] = channels;
    layer["head"] = {{"out_channels", 1}, {"kernel_size", 16}, {"bias", true}};
    layer["kernel_sizes"] = nam::wavenet::a2_fast::kKernelSizes;
    layer["dilations"] = dilations;
    layer["activation"] = json::array();
    layer["gating_mode"] = json::array();
    layer["secondary_activation"] = json::array();
    // The parser rejects per-layer arrays whose length differs from that of the dilations, so 23
    // has to stay equal to the length of the dilation and kernel tables.
    for (int i = 0; i < 23; ++i)
    {
        layer["activation"].push_back({{"type", "LeakyReLU"}, {"negative_slope", 0.01}});
        layer["gating_mode"].push_back("none");
        layer["secondary_activation"].push_back(nullptr);
    }
    layer["head1x1"] = {{"active", false}, {"out_channels", channels}, {"groups", 1}};
    layer["layer1x1"] = {{"active", true}, {"groups", 1}};
    layer["groups_input"] = 1;
    layer["groups_input_mixin"] = 1;
    for (const char* key : {"conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film",
                            "activation_pre_film", "activation_post_film", "layer1x1_post_film", "head1x1_post_film"})
        layer[key] = {{"active", false}, {"shift", true}, {"groups", 1}};
    // The A2 shape test accepts a missing or null value here; an object or a number sends the
    // config to another builder.
    layer["slimmable"] = nullptr;

    json config;
    config["layers"] = json::array({layer});
    config["head"] = nullptr;
    config["head_scale"] = 0.01;
    return config;
}

/** Seeded dense weights of the right count, small enough to stay bounded. */
inline std::vector<float> randomWeights(int channels, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> weights((size_t) nam::wavenet::a2_fast::weightCount(channels));
    // The range shrinks with the square root of the width: 0.6 / sqrt(18) is about 0.141 for 3
    // channels and 0.6 / sqrt(48) about 0.087 for 8.
    const float scale = 0.6f / std::sqrt((float) channels * 6.0f);
    for (auto& w : weights)
        w = uniform(random) * scale;
    weights.back() = 0.5f; // head scale
    return weights;
}

/** A complete WaveNet model file of the A2 shape. */
inline json a2File(int channels, bool rate96, const std::vector<float>& weights)
{
    json file;
    file["version"] = "0.7.0";
    file["metadata"] = json::object();
    file["architecture"] = "WaveNet";
    file["config"] = a2Config(channels, rate96);
    // The count is not checked here, so the vector must have been made for the same channel count.
    file["weights"] = weights;
    file["sample_rate"] = rate96 ? 96000 : 48000;
    return file;
}

/** The sixteen embedded model files. */
inline const std::array<const char*, 16>& modelFileNames()
{
    // The differential test finds two submodels per file and expects 32 comparisons, so a change
    // to this list changes that total too.
    static const std::array<const char*, 16> names {
        "RozuraZurApi512Atomic96A2.nam",          "Api512Normal48.nam",
        "RozuraZurTransformerAtomic96A2.nam",     "TransformerNormal48.nam",
        "RozuraZurGreatRiverAtomic96A2.nam",      "GreatRiverNormal48.nam",
        "RozuraZurADesignsP1Atomic96A2.nam",      "ADesignsP1Normal48.nam",
        "RozuraZurNeve1073Atomic96A2.nam",        "Neve1073Normal48.nam",
        "RozuraZurElectrodyne2501Atomic96A2.nam", "Electrodyne2501Normal48.nam",
        "RozuraZurFocusriteRed1Atomic96A2.nam",   "FocusriteRed1Normal48.nam",
        "RozuraZurSsl4000Atomic96A2.nam",         "Ssl4000Normal48.nam"};
    return names;
}

inline std::string modelText(const std::string& name)
{
    const auto bytes = rezazu::resources::findModel(name);
    if (bytes.empty())
        throw std::runtime_error("no embedded model " + name);
    // Copies by explicit length, so the resource needs no terminating zero.
    return std::string(bytes.data(), bytes.size());
}

inline json modelJson(const std::string& name)
{
    return json::parse(modelText(name));
}

// Assembles the values from little-endian bytes, so the result does not depend on the host's byte
// order. The bytes 00 00 80 3f give the bits 0x3f800000, which is 1.0f. One to three leftover
// bytes at the end make the read fail and are dropped; an empty file gives an empty vector.
inline std::vector<float> readFloats(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::vector<float> values;
    unsigned char bytes[4];
    while (in.read(reinterpret_cast<char*>(bytes), 4))
    {
        const std::uint32_t bits = (std::uint32_t) bytes[0] | (std::uint32_t) bytes[1] << 8
                                 | (std::uint32_t) bytes[2] << 16 | (std::uint32_t) bytes[3] << 24;
        float v;
        std::memcpy(&v, &bits, 4);
        values.push_back(v);
    }
    return values;
}

inline std::vector<float> goldenInput()
{
    return readFloats(std::string(REZAZU_MODEL_GOLDEN_DIR) + "/input.f32");
}

inline std::vector<float> goldenOutput(const std::string& modelName, int channels)
{
    // Any channel count other than 3 selects the .c8 file. The model name goes into the path
    // unchanged, with whatever extension it carries.
    return readFloats(std::string(REZAZU_MODEL_GOLDEN_DIR) + "/" + modelName + (channels == 3 ? ".c3.f32" : ".c8.f32"));
}

/** Largest difference relative to the signal's size (its RMS, at least 1e-3),
    so samples near zero are not judged by their own tiny magnitude. */
inline double relativeError(const std::vector<float>& actual, const std::vector<float>& expected)
{
    double energy = 0;
    for (float v : expected)
        energy += (double) v * v;
    // For expected {3, 4} the RMS is sqrt(25 / 2), about 3.54. If actual is {3, 4.4}, the second
    // sample differs by 0.4 and is divided by max(3.54, 4) = 4, giving 0.1. The max with 1 avoids
    // dividing by zero when expected is empty.
    const double scale = std::max(1e-3, std::sqrt(energy / (double) std::max<size_t>(1, expected.size())));
    double worst = 0;
    for (size_t i = 0; i < expected.size() && i < actual.size(); ++i)
    {
        const double d = std::abs((double) actual[i] - (double) expected[i]);
        worst = std::max(worst, d / std::max(scale, std::abs((double) expected[i])));
    }
    // A length mismatch returns a huge value, so it fails any sensible tolerance even if the
    // shared samples agree.
    return actual.size() == expected.size() ? worst : 1e30;
}
} // namespace rezazu::test
