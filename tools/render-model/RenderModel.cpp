// Renders audio through one embedded neural model with the model host, the
// way the processors run it: prepare for a host rate and block size, centre
// the idle output, process block by block. Prints the latency, the prewarm
// length and the real-time factor.
//
//   render-model --model Api512Normal48.nam [--in in.wav | --generate seconds]
//                [--rate 44100] [--block 512] [--width 1] [--out out.wav]
//   render-model --list

#include "ModelResources.h"
#include "host/PreampNamModel.h"
#include "nam/dsp.h"
#include "tools/common/AudioFiles.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace
{
// generateSeconds and rate at 0 mean "not given"; main then picks 2 seconds, and the input file's
// rate or 44100 Hz.
struct Options
{
    std::string model;
    std::string input;
    std::string output;
    double generateSeconds = 0.0;
    double rate = 0.0;
    int block = 512;
    double width = 1.0;
    bool list = false;
};

// main returns this 2 as the exit code for a bad call or a failed WAV read or write. Failures
// while parsing, preparing or processing the model return 1.
int usage(const char* message)
{
    std::cerr << "render-model: " << message << "\n"
              << "usage: render-model --model NAME [--in in.wav | --generate seconds] [--rate hz] [--block n]\n"
              << "                    [--width 0|1] [--out out.wav]\n"
              << "       render-model --list\n";
    return 2;
}

bool parseArguments(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Moves i past the flag's value, so the loop never reads that value as a flag. A flag at
        // the very end gets an empty string, which atof and atoi turn into 0: a trailing --rate
        // falls back to the default, a trailing --block is refused in main.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (arg == "--model")
            o.model = value();
        else if (arg == "--in")
            o.input = value();
        else if (arg == "--out")
            o.output = value();
        else if (arg == "--generate")
            o.generateSeconds = std::atof(value().c_str());
        else if (arg == "--rate")
            o.rate = std::atof(value().c_str());
        else if (arg == "--block")
            o.block = std::atoi(value().c_str());
        else if (arg == "--width")
            o.width = std::atof(value().c_str());
        else if (arg == "--list")
            o.list = true;
        else
            return false;
    }
    return true;
}

// A test signal that exercises the model: a slow sweep with a level ramp,
// then a few bursts and silence, the same in both channels.
void generate(juce::AudioBuffer<float>& buffer, double rate)
{
    const int n = buffer.getNumSamples();
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        // The divisor is at least 1, so a one-sample buffer does not divide by zero.
        const double progress = (double) i / std::max(1, n - 1);
        // Exponential sweep, equal time per octave: 40 Hz at the start, about 566 Hz halfway, 8000
        // Hz at the end.
        const double f = 40.0 * std::pow(200.0, progress);
        // The phase is summed step by step, because sin(2 pi f t) with a moving f would not sweep
        // at the frequency f.
        phase += 2.0 * juce::MathConstants<double>::pi * f / rate;
        // The ramp climbs from 0.05 to about 0.77 over the first 80 %, then come 50 ms bursts on a
        // 250 ms grid counted from the start of the signal. With 2 seconds the tail begins at 1.6
        // s, so its one burst runs from 1.75 to 1.80 s.
        const double level = progress < 0.8 ? 0.05 + 0.9 * progress : (std::fmod(t, 0.25) < 0.05 ? 0.7 : 0.0);
        const float y = (float) (level * std::sin(phase));
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample(c, i, y);
    }
}
} // namespace

int main(int argc, char** argv)
{
    // Declared first and so destroyed last: JUCE stays initialised for as long as the model and
    // the buffers exist.
    juce::ScopedJuceInitialiser_GUI juceInit;
    Options o;
    if (!parseArguments(argc, argv, o))
        return usage("unknown argument");

    if (o.list)
    {
        for (auto name : rezazu::resources::modelNames())
            std::cout << name << "\n";
        return 0;
    }
    if (o.model.empty())
        return usage("--model is required");
    const auto text = rezazu::resources::findModel(o.model);
    if (text.empty())
        return usage(("no embedded model named " + o.model).c_str());

    // The rate the file declares decides the model rate (48 kHz or 96 kHz).
    double modelRate = 48000.0;
    try
    {
        const auto doc = nlohmann::json::parse(text.begin(), text.end());
        // A file without the key counts as 48 kHz. A value that is not a number, or a document
        // that is not an object, throws and ends in the handler below.
        modelRate = doc.value("sample_rate", 48000.0);
    }
    catch (const std::exception& e)
    {
        std::cerr << "render-model: model text does not parse: " << e.what() << "\n";
        return 1;
    }

    juce::AudioBuffer<float> audio;
    double hostRate = o.rate;
    if (!o.input.empty())
    {
        double fileRate = 0.0;
        const auto read = rezazu::tools::readWav(rezazu::tools::commandLineFile(o.input), 0, audio, fileRate);
        if (read.failed())
            return usage(read.getErrorMessage().toRawUTF8());
        // An explicit --rate wins; the file's own rate counts only when none was given.
        if (hostRate <= 0.0)
            hostRate = fileRate;
    }
    else
    {
        if (hostRate <= 0.0)
            hostRate = 44100.0;
        const double seconds = o.generateSeconds > 0.0 ? o.generateSeconds : 2.0;
        // Rounded up, so that even a tiny positive length gives at least one sample.
        audio.setSize(2, (int) std::ceil(seconds * hostRate));
        generate(audio, hostRate);
    }
    // The processing loop advances by this value and would never end with 0, which is also what
    // atoi returns for text that is not a number.
    if (o.block < 1)
        return usage("--block must be at least 1");

    rezazu::PreampNamModel model;
    const auto prepareStart = std::chrono::steady_clock::now();
    bool ok = model.prepare(hostRate, o.block, text.data(), text.size(), juce::String(o.model), modelRate, o.width);
    // Runs only after prepare succeeded. The measured preparation time covers both calls.
    ok = ok && model.centreIdleOutput(0);
    const double prepareSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - prepareStart).count();
    if (!ok)
    {
        std::cerr << "render-model: preparation failed: " << model.getLastError() << "\n";
        return 1;
    }

    juce::AudioBuffer<float> block(audio.getNumChannels(), o.block);
    double processSeconds = 0.0;
    for (int pos = 0; pos < audio.getNumSamples(); pos += o.block)
    {
        const int n = std::min(o.block, audio.getNumSamples() - pos);
        // The view borrows the channels of block, so no sample memory is allocated per pass and
        // the last pass can be shorter: 88200 samples in blocks of 512 make 172 full blocks and
        // one of 136.
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), audio.getNumChannels(), n);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            view.copyFrom(c, 0, audio, c, pos, n);
        // The clock runs around processInPlace alone, which keeps the copying out of the real-time
        // factor.
        const auto start = std::chrono::steady_clock::now();
        if (!model.processInPlace(view, audio.getNumChannels()))
        {
            std::cerr << "render-model: processing failed at sample " << pos << "\n";
            return 1;
        }
        processSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The result replaces the input at the same position, so the model's latency is not taken
        // out of the written audio.
        for (int c = 0; c < audio.getNumChannels(); ++c)
            audio.copyFrom(c, pos, view, c, 0, n);
    }

    float peak = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float y = audio.getSample(c, i);
            // Needed before the maximum: std::max(peak, NaN) returns peak, so a NaN would pass
            // unnoticed.
            if (!std::isfinite(y))
            {
                std::cerr << "render-model: non-finite output at sample " << i << "\n";
                return 1;
            }
            peak = std::max(peak, std::abs(y));
        }

    // Above 1 is faster than real time: 2 s of audio processed in 0.1 s gives a factor of 20. The
    // zero test below covers audio without samples, where nothing was timed.
    const double audioSeconds = audio.getNumSamples() / hostRate;
    std::printf("model %s (%.0f Hz, width %g) at host %.0f Hz, block %d, %d channel(s)\n", o.model.c_str(), modelRate,
                o.width, hostRate, o.block, audio.getNumChannels());
    std::printf("latency %d samples, prewarm %d model samples, prepare %.1f ms\n", model.getLatency(),
                model.getModel(0)->GetPrewarmSamples(), prepareSeconds * 1000.0);
    std::printf("rendered %.2f s in %.3f s: real-time factor %.1f, output peak %.3f\n", audioSeconds, processSeconds,
                processSeconds > 0.0 ? audioSeconds / processSeconds : 0.0, peak);

    if (!o.output.empty())
    {
        // Written last, so the figures are already printed when writing fails.
        const auto written = rezazu::tools::writeWav(rezazu::tools::commandLineFile(o.output), audio, hostRate, 24);
        if (written.failed())
            return usage(written.getErrorMessage().toRawUTF8());
    }
    return 0;
}
