// rezazu_render_host: loads a VST3 or LV2 bundle as a DAW would (never by
// linking the processor), sets parameters by ID, renders a WAV file offline
// or in real-time mode at any rate and block size, and prints the latency
// the plug-in reports and the rendering speed.
//
//   rezazu_render_host --plugin <bundle.vst3|bundle.lv2>
//       [--input in.wav | --generate seconds] [--output out.wav]
//       [--rate hz] [--block n[,n...]] [--offline | --realtime]
//       [--set id=value]... [--set-at seconds:id=value]...
//       [--bypass-at seconds]... [--list-parameters]
//       [--check-neutral tolerance] [--check-latency] [--check-bounded limit]
//       [--check-silence tolerance]
//   rezazu_render_host --plugin <bundle> --check <name> [--rate hz]
//       [--block n] [--reference <bundle.vst3>] [--momentary id,...]
//       [--migrated id,...] [--instances n] [--screenshot file.png]
//
// Values are given in the parameter's own text form ("0", "-3.5", "HIGH",
// "On"); "@x" sets the normalised value x. Block sizes given as a list are
// used in turn, so a render can mix host block sizes. --bypass-at toggles
// the host bypass at that time. --check-neutral compares the output with
// the input delayed by the reported latency (and confirms the delay by
// cross-correlation); --check-latency only confirms by cross-correlation
// that the output lags the input by the reported latency (for a chain that
// colours the signal); --check-silence feeds silence and checks that the
// output after the first 100 ms stays within the tolerance (0: exactly 0).
// The program exits 1 when a check fails.
//
// --check runs one of the host-conformance checks of HostChecks.h instead of
// a render (choices, read-back of every value after instantiation, restores
// and reloads, partial states, the LV2 bundle's descriptions).
//
// --session renders a whole console: a generated multitrack song through one
// PRE per track into a BUS, all in this process (Session.h).
#include "HostChecks.h"
#include "HostedPlugin.h"
#include "Session.h"
#include "TestSignal.h"
#include "tools/common/AudioFiles.h"
#include "tools/common/CorrelationLag.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cmath>
#include <iostream>

namespace
{
struct Change
{
    double seconds;
    juce::String id;
    juce::String value;
};

struct Options
{
    juce::String plugin, input, output;
    double generateSeconds = 0.0;
    double rate = 0.0;
    juce::Array<int> blocks;
    bool offline = true;
    juce::Array<Change> changes;
    juce::Array<double> bypassTimes;
    bool listParameters = false;
    double neutralTolerance = -1.0;
    double boundedLimit = -1.0;
    double silenceTolerance = -1.0;
    bool checkLatency = false;
    juce::String check;
    rezazu::host::CheckOptions checkOptions;
};

bool verbose = false;
using rezazu::host::fail;

Options parse(const juce::StringArray& args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& a = args[i];
        auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                fail("missing value after " + a);
            return args[++i];
        };
        if (a == "--plugin")
            o.plugin = next();
        else if (a == "--input")
            o.input = next();
        else if (a == "--output")
            o.output = next();
        else if (a == "--generate")
            o.generateSeconds = next().getDoubleValue();
        else if (a == "--rate")
            o.rate = next().getDoubleValue();
        else if (a == "--block")
        {
            for (auto& b : juce::StringArray::fromTokens(next(), ",", ""))
                if (b.getIntValue() > 0)
                    o.blocks.add(b.getIntValue());
        }
        else if (a == "--offline")
            o.offline = true;
        else if (a == "--realtime")
            o.offline = false;
        else if (a == "--set" || a == "--set-at")
        {
            auto change = next();
            double at = 0.0;
            if (a == "--set-at")
            {
                at = change.upToFirstOccurrenceOf(":", false, false).getDoubleValue();
                change = change.fromFirstOccurrenceOf(":", false, false);
            }
            if (!change.containsChar('='))
                fail("expected id=value, got " + change);
            o.changes.add(
                {at, change.upToFirstOccurrenceOf("=", false, false), change.fromFirstOccurrenceOf("=", false, false)});
        }
        else if (a == "--bypass-at")
            o.bypassTimes.add(next().getDoubleValue());
        else if (a == "--list-parameters")
            o.listParameters = verbose = true;
        else if (a == "--check-neutral")
            o.neutralTolerance = next().getDoubleValue();
        else if (a == "--check-latency")
            o.checkLatency = true;
        else if (a == "--check-bounded")
            o.boundedLimit = next().getDoubleValue();
        else if (a == "--check-silence")
            o.silenceTolerance = next().getDoubleValue();
        else if (a == "--check")
            o.check = next();
        else if (a == "--reference")
            o.checkOptions.reference = next();
        else if (a == "--momentary")
            o.checkOptions.momentary.addTokens(next(), ",", "");
        else if (a == "--migrated")
            o.checkOptions.migrated.addTokens(next(), ",", "");
        else if (a == "--instances")
            o.checkOptions.instances = next().getIntValue();
        else if (a == "--screenshot")
            o.checkOptions.screenshot = juce::File::getCurrentWorkingDirectory().getChildFile(next()).getFullPathName();
        else
            fail("unknown argument " + a);
    }
    if (o.plugin.isEmpty() && o.check != "screen")
        fail("--plugin is required");
    if (o.blocks.isEmpty())
        o.blocks.add(512);
    return o;
}

void setOrFail(juce::AudioPluginInstance& plugin, const rezazu::host::ParameterTexts& texts, const juce::String& id,
               const juce::String& value)
{
    if (const auto set = rezazu::host::setParameter(plugin, texts, id, value, verbose); set.failed())
        fail(set.getErrorMessage());
}

/** Lag in [0, maxLag] where the output best matches the input, over at
    most 16384 samples from a little way in. */
int crossCorrelationLag(const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int maxLag)
{
    const int start = juce::jmin(4096, in.getNumSamples() / 4);
    const int length = juce::jmin(16384, in.getNumSamples() - start - maxLag);
    return rezazu::tools::correlationLag(in, out, start, length, maxLag);
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::StringArray args;
    for (int i = 0; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    if (args.contains("--session"))
        return rezazu::host::runSession(args);
    const auto options = parse(args);

    if (options.check.isNotEmpty())
    {
        auto checkOptions = options.checkOptions;
        checkOptions.plugin = options.plugin;
        if (options.rate > 0.0)
            checkOptions.rate = options.rate;
        checkOptions.block = options.blocks[0];
        return rezazu::host::runCheck(options.check, checkOptions) ? 0 : 1;
    }

    double rate = options.rate > 0.0 ? options.rate : 48000.0;
    juce::AudioBuffer<float> input;
    if (options.input.isNotEmpty())
    {
        double fileRate = rate;
        const auto read = rezazu::tools::readWav(rezazu::tools::commandLineFile(options.input), 2, input, fileRate);
        if (read.failed())
            fail(read.getErrorMessage());
        if (options.rate <= 0.0)
            rate = fileRate;
    }
    else
    {
        input = rezazu::tools::makeTestSignal(rate, (int) std::lround(juce::jmax(0.1, options.generateSeconds) * rate));
        if (options.silenceTolerance >= 0.0)
            input.clear();
    }

    int maxBlock = 1;
    for (int b : options.blocks)
        maxBlock = juce::jmax(maxBlock, b);

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto plugin = rezazu::host::load(formats, options.plugin, rate, maxBlock);
    const rezazu::host::ParameterTexts texts(options.plugin);

    if (options.listParameters)
        for (auto* p : plugin->getParameters())
        {
            juce::String pid;
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
                pid = hosted->getParameterID();
            std::cout << "parameter " << pid << " \"" << p->getName(256) << "\" = " << p->getCurrentValueAsText()
                      << std::endl;
        }

    rezazu::host::useStereo(*plugin);
    plugin->setNonRealtime(options.offline);
    plugin->setPlayConfigDetails(2, 2, rate, maxBlock);

    for (const auto& c : options.changes)
        if (c.seconds <= 0.0)
            setOrFail(*plugin, texts, c.id, c.value);

    // Hosts learn the latency from the plug-in's notification (VST3) or its
    // latency port after a run (LV2). Like a DAW inserting a plug-in, the
    // host activates it once, runs one silent block, then prepares again and
    // renders from a fresh state.
    rezazu::host::warmUp(*plugin, rate, maxBlock);
    const auto prepareStart = std::chrono::steady_clock::now();
    plugin->prepareToPlay(rate, maxBlock);
    const double prepareSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - prepareStart).count();
    const int latency = plugin->getLatencySamples();

    auto* bypass = plugin->getBypassParameter();
    bool bypassed = false;
    juce::AudioBuffer<float> output(2, input.getNumSamples());
    juce::AudioBuffer<float> block(
        juce::jmax(2, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), maxBlock);
    juce::MidiBuffer midi;

    const auto renderStart = std::chrono::steady_clock::now();
    int blockIndex = 0;
    for (int pos = 0; pos < input.getNumSamples();)
    {
        const int n = juce::jmin(options.blocks[blockIndex++ % options.blocks.size()], input.getNumSamples() - pos);
        const double t0 = pos / rate, t1 = (pos + n) / rate;
        for (const auto& c : options.changes)
            if (c.seconds > 0.0 && c.seconds >= t0 && c.seconds < t1)
                setOrFail(*plugin, texts, c.id, c.value);
        for (double bt : options.bypassTimes)
            if (bt >= t0 && bt < t1)
            {
                bypassed = !bypassed;
                if (bypass != nullptr)
                    bypass->setValueNotifyingHost(bypassed ? 1.0f : 0.0f);
            }

        block.setSize(block.getNumChannels(), n, false, false, true);
        block.clear();
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom(ch, 0, input, ch, pos, n);
        if (bypassed && bypass == nullptr)
            plugin->processBlockBypassed(block, midi);
        else
            plugin->processBlock(block, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom(ch, pos, block, ch, 0, n);
        pos += n;
    }
    const double renderSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - renderStart).count();
    const int finalLatency = plugin->getLatencySamples();
    plugin->releaseResources();
    if (finalLatency != latency)
    {
        std::cout << "FAIL: latency changed during the render from " << latency << " to " << finalLatency << std::endl;
        return 1;
    }

    const double audioSeconds = input.getNumSamples() / rate;
    std::cout << "plugin: " << plugin->getName() << " (" << plugin->getPluginDescription().pluginFormatName << ")"
              << std::endl;
    std::cout << "latency: " << latency << " samples" << std::endl;
    std::cout << "prepare: " << juce::String(prepareSeconds * 1000.0, 1) << " ms" << std::endl;
    std::cout << "speed: " << juce::String(audioSeconds / juce::jmax(1.0e-9, renderSeconds), 1) << " x real time ("
              << juce::String(audioSeconds, 2) << " s of audio in " << juce::String(renderSeconds, 3) << " s)"
              << std::endl;

    if (options.output.isNotEmpty())
        if (const auto written =
                rezazu::tools::writeWav(rezazu::tools::commandLineFile(options.output), output, rate, 32);
            written.failed())
            fail(written.getErrorMessage());

    bool ok = true;
    float peak = 0.0f;
    bool finite = true;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const float v = output.getSample(ch, i);
            finite = finite && std::isfinite(v);
            peak = juce::jmax(peak, std::abs(v));
        }
    std::cout << "output peak: " << peak << (finite ? "" : " (NON-FINITE samples)") << std::endl;
    ok = finite;
    if (options.boundedLimit > 0.0 && peak > options.boundedLimit)
    {
        std::cout << "FAIL: output peak above " << options.boundedLimit << std::endl;
        ok = false;
    }

    if (options.silenceTolerance >= 0.0)
    {
        const int settled = juce::jmin(output.getNumSamples(), (int) (0.1 * rate));
        const float residue = output.getMagnitude(settled, output.getNumSamples() - settled);
        std::cout << "silence: largest output after 100 ms " << residue << std::endl;
        if (residue > options.silenceTolerance)
        {
            std::cout << "FAIL: silence in does not give silence out" << std::endl;
            ok = false;
        }
    }

    if (options.checkLatency)
    {
        // A chain that colours the signal but is linear at these settings:
        // the cross-correlation still peaks at the reported latency.
        const int lag = crossCorrelationLag(input, output, juce::jmax(2 * latency + 64, 512));
        std::cout << "latency: cross-correlation lag " << lag << std::endl;
        if (lag != latency)
        {
            std::cout << "FAIL: the output's lag differs from the reported latency" << std::endl;
            ok = false;
        }
    }

    if (options.neutralTolerance >= 0.0)
    {
        // LV2 plug-ins receive parameter values with their first run, so their
        // smoothers (at most 100 ms) glide from the defaults at the start.
        const int skip = juce::jmin(input.getNumSamples() / 4, (int) (0.15 * rate)) + latency;
        double maxError = 0.0, errorEnergy = 0.0, signalEnergy = 0.0;
        int worstAt = -1;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = skip; i < output.getNumSamples(); ++i)
            {
                const double expected = input.getSample(ch, i - latency);
                const double e = output.getSample(ch, i) - expected;
                if (std::abs(e) > maxError)
                {
                    maxError = std::abs(e);
                    worstAt = i;
                }
                errorEnergy += e * e;
                signalEnergy += expected * expected;
            }
        const int lag = crossCorrelationLag(input, output, juce::jmax(2 * latency + 64, 512));
        const double relative = std::sqrt(errorEnergy / juce::jmax(1.0e-30, signalEnergy));
        std::cout << "neutral: max error " << maxError << ", relative rms error " << relative << " (at sample "
                  << worstAt << "), cross-correlation lag " << lag << std::endl;
        if (maxError > options.neutralTolerance || lag != latency)
        {
            std::cout << "FAIL: output is not the input delayed by the reported latency" << std::endl;
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
