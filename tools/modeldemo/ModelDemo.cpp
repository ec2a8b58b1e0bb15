// Runs every embedded model file at both sizes: loads it the way the model
// host does, prewarms it, sends a test signal through and prints the prewarm
// length, the output level and the speed. Exits non-zero when a model fails
// to load, gives a non-finite sample or does not answer silence with
// silence.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ModelResources.h"
#include "nam/container/container.h"
#include "nam/get_dsp.h"
#include "nam/slimmable.h"
#include "nam/wavenet/a2_fast/kernels.h"
#include "nam/wavenet/entry.h"

namespace
{
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

/** Returns false when the model misbehaves. */
bool runModel(const std::string& name, double size)
{
    const auto bytes = rezazu::resources::findModel(name);
    std::unique_ptr<nam::DSP> model;
    try
    {
        model = nam::get_dsp(nlohmann::json::parse(bytes.begin(), bytes.end()));
    }
    catch (const std::exception& e)
    {
        std::printf("%-40s FAILED to load: %s\n", name.c_str(), e.what());
        return false;
    }
    auto* slimmable = dynamic_cast<nam::SlimmableModel*>(model.get());
    if (slimmable != nullptr)
        slimmable->SetSlimmableSize(size);

    const double rate = model->GetExpectedSampleRate();
    constexpr int block = 512;
    const auto prewarmStart = Clock::now();
    model->Reset(rate, block);
    const double prewarmSeconds = seconds(prewarmStart);

    // Silence after settling, then one second of a 110 Hz tone with noise.
    std::vector<float> in(block), out(block);
    float* ip = in.data();
    float* op = out.data();
    model->process(&ip, &op, block);
    double idle = 0;
    for (float v : out)
        idle = std::max(idle, (double) std::abs(v));

    const int blocks = (int) (rate / block);
    unsigned noise = 1;
    double energy = 0, peak = 0;
    bool finite = true;
    const auto runStart = Clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            const double t = (b * block + i) / rate;
            in[(size_t) i] = (float) (0.4 * std::sin(2.0 * M_PI * 110.0 * t) + 0.05 * ((noise >> 9) / 8388608.0 - 1.0));
        }
        model->process(&ip, &op, block);
        for (float v : out)
        {
            finite = finite && std::isfinite(v);
            energy += (double) v * v;
            peak = std::max(peak, (double) std::abs(v));
        }
    }
    const double runSeconds = seconds(runStart);
    const double audioSeconds = (double) blocks * block / rate;
    const double rms = std::sqrt(energy / ((double) blocks * block));

    const bool ok = finite && idle < 1e-3;
    std::printf("%-40s %6.0f Hz  size %.0f  prewarm %5d samples (%5.1f ms)  out rms %.3f peak %.3f  idle %.1e  "
                "speed %6.1fx real time%s\n",
                name.c_str(), rate, size, model->GetPrewarmSamples(), prewarmSeconds * 1000.0, rms, peak, idle,
                audioSeconds / runSeconds, ok ? "" : "  FAILED");
    return ok;
}
} // namespace

int main()
{
    nam::container::rezazu_force_link_registration();
    nam::wavenet::rezazu_force_link_registration();
    std::printf("neural model engine, kernels: %s\n", nam::wavenet::a2_fast::kernels::active().name);

    const auto start = Clock::now();
    int failures = 0;
    const auto names = rezazu::resources::modelNames();
    for (auto name : names)
        for (double size : {0.0, 1.0})
            failures += runModel(std::string(name), size) ? 0 : 1;
    std::printf("%zu model files, %d failures, %.1f s\n", names.size(), failures, seconds(start));
    return failures == 0 && names.size() == 16 ? 0 : 1;
}
