/*
 * Plays a generated song through one plug-in instance per track and a mix instance, then prints
 * measurements and turns them into an exit status. runSession parses the arguments, makes the
 * tracks and calls Session::run, which builds, joins, warms up, prepares, renders and reports in
 * that order. The order matters because the console id is read from the BUS's saved state and
 * written into the PREs' states before anything is prepared. Setup steps pass failures up as
 * juce::Result; the status is 2 when setup or writing fails, 1 when a check on the result fails
 * and 0 otherwise.
 */
#include "Session.h"

#include "HostedPlugin.h"
#include "Multitrack.h"
#include "tools/common/AudioFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#if REZAZU_HAVE_EBUR128
#include <ebur128.h>
#endif

#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

namespace rezazu::host
{
namespace
{
// The defaults below lie inside the ranges parseSession checks; only bus and pre have no usable
// default and must come from the command line.
struct SessionOptions
{
    juce::String bus, pre, output;
    int tracks = 5;
    double seconds = 20.0;
    double rate = 48000.0;
    int block = 512;
    bool offline = true;
    juce::StringArray busSettings, preSettings;
    bool checkConsole = false;
};

juce::Result parseSession(const juce::StringArray& args, SessionOptions& o)
{
    // The scan starts at 1, so args[0] is never examined.
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a == "--session")
            continue;
        if (a == "--offline" || a == "--realtime")
        {
            // The two flags share one field, so the last one given wins.
            o.offline = a == "--offline";
            continue;
        }
        if (a == "--check-console")
        {
            o.checkConsole = true;
            continue;
        }
        // Flags without a value are handled above, so whatever gets here takes the next argument
        // with it. An unknown name in last place is therefore reported as missing its value, not
        // as unknown.
        if (i + 1 >= args.size())
            return juce::Result::fail("missing value after " + a);
        const auto value = args[++i];
        if (a == "--bus")
            o.bus = value;
        else if (a == "--pre")
            o.pre = value;
        else if (a == "--output")
            o.output = value;
        else if (a == "--tracks")
            o.tracks = value.getIntValue();
        else if (a == "--generate")
            o.seconds = value.getDoubleValue();
        else if (a == "--rate")
            o.rate = value.getDoubleValue();
        else if (a == "--block")
            o.block = value.getIntValue();
        else if (a == "--bus-set")
            o.busSettings.add(value);
        else if (a == "--pre-set")
            o.preSettings.add(value);
        else
            return juce::Result::fail("unknown argument " + a);
    }
    if (o.bus.isEmpty() || o.pre.isEmpty())
        return juce::Result::fail("--session needs --bus and --pre");
    // Text that is not a number reads as 0, so "--tracks abc" is refused here too. The upper
    // limits also keep the sample count inside an int: 3600 s at 384000 Hz is 1,382,400,000
    // samples.
    if (o.tracks < 1 || o.tracks > 64 || o.seconds <= 0.0 || o.seconds > 3600.0 || o.rate < 8000.0 ||
        o.rate > 384000.0 || o.block < 1 || o.block > 8192)
        return juce::Result::fail("--tracks 1..64, --generate up to an hour, --rate 8 to 384 kHz, --block 1..8192");
    // Both bundles must be directories; a plug-in given as a single file is refused before any
    // loading starts.
    for (const auto* bundle : {&o.bus, &o.pre})
        if (!rezazu::tools::commandLineFile(*bundle).isDirectory())
            return juce::Result::fail("no bundle at " + *bundle);
    return juce::Result::ok();
}

/** One hosted instance with the names the host chooses its values by (one
    set per bundle). */
struct Slot
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    // Not owned: points at one of Session's ParameterTexts, which has to outlive the slot.
    const ParameterTexts* texts = nullptr;
    // Tells pluginBlobOf and withPluginBlob which kind of host state they are dealing with.
    bool lv2 = false;
};

juce::Result loadSlot(juce::AudioPluginFormatManager& formats, const juce::String& path, const ParameterTexts& texts,
                      const SessionOptions& o, Slot& slot)
{
    juce::String error;
    slot.plugin = tryLoad(formats, path, o.rate, o.block, error);
    if (slot.plugin == nullptr)
        return juce::Result::fail(error);
    slot.texts = &texts;
    // Decided by the path alone, with or without a trailing slash; the comparison is
    // case-sensitive.
    slot.lv2 = path.endsWith(".lv2") || path.endsWith(".lv2/");
    useStereo(*slot.plugin);
    slot.plugin->setNonRealtime(o.offline);
    // Only records the layout, rate and block size. The instance is not ready to process until
    // run() has called prepareToPlay.
    slot.plugin->setPlayConfigDetails(2, 2, o.rate, o.block);
    return juce::Result::ok();
}

// Applies the settings in list order, so a later value for the same id replaces an earlier one. It
// stops at the first failure, leaving the settings before it applied.
juce::Result applySettings(Slot& slot, const juce::StringArray& settings)
{
    for (const auto& setting : settings)
    {
        if (!setting.containsChar('='))
            return juce::Result::fail("expected id=value, got " + setting);
        // Splits at the first '=' only, so "id=a=b" sets id to "a=b".
        const auto set = setParameter(*slot.plugin, *slot.texts, setting.upToFirstOccurrenceOf("=", false, false),
                                      setting.fromFirstOccurrenceOf("=", false, false));
        if (set.failed())
            return set;
    }
    return juce::Result::ok();
}

/** The plug-in's own state (the XML of its blob) inside the host's state. */
std::unique_ptr<juce::XmlElement> pluginState(Slot& slot)
{
    // The result is null when the blob holds no XML in JUCE's binary form, so callers test it
    // before reading attributes.
    juce::MemoryBlock hostState;
    slot.plugin->getStateInformation(hostState);
    const auto blob = pluginBlobOf(hostState, slot.lv2);
    return juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int) blob.getSize());
}

/** Restores the PRE's own state with the console in it, as a host reopening
    a session restores a PRE that had joined that console. */
juce::Result joinConsole(Slot& slot, const juce::String& consoleGroup)
{
    juce::MemoryBlock hostState;
    slot.plugin->getStateInformation(hostState);
    const auto blob = pluginBlobOf(hostState, slot.lv2);
    // An empty blob is treated like an unreadable one, and both end in the failure below.
    auto xml =
        blob.getSize() > 0 ? juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int) blob.getSize()) : nullptr;
    if (xml == nullptr)
        return juce::Result::fail("the PRE saved no readable state"); // (withPluginBlob would end the program)
    // Adds the attribute or replaces the one already there; the rest of the saved XML goes back
    // unchanged.
    xml->setAttribute("consoleGroup", consoleGroup);
    juce::MemoryBlock joined;
    juce::AudioProcessor::copyXmlToBinary(*xml, joined);
    const auto restored = withPluginBlob(hostState, slot.lv2, joined);
    // setStateInformation reports no result, so success here means only that the state was handed
    // over. join() reads the state back to see whether the console was kept.
    slot.plugin->setStateInformation(restored.getData(), (int) restored.getSize());
    return juce::Result::ok();
}

// The fallback covers three cases: no state at all, no direct child with this id, and a child
// without a value attribute.
float parameterIn(const juce::XmlElement* state, const char* id, float fallback)
{
    auto* child = state != nullptr ? state->getChildByAttribute("id", id) : nullptr;
    return child != nullptr ? (float) child->getDoubleAttribute("value", fallback) : fallback;
}

// Takes an amplitude ratio, so 0.5 prints as "-6.0 dB". Zero has no finite logarithm and is
// printed as "-inf dB".
juce::String decibels(double gain)
{
    return gain > 0.0 ? juce::String(20.0 * std::log10(gain), 1) + " dB" : juce::String("-inf dB");
}

/** Integrated loudness (ITU-R BS.1770, LUFS) of a stereo mix, or NaN. */
double integratedLoudness(const juce::AudioBuffer<float>& mix, double rate)
{
#if REZAZU_HAVE_EBUR128
    ebur128_state* state = ebur128_init(2, (unsigned long) rate, EBUR128_MODE_I);
    if (state == nullptr)
        return std::nan("");
    // libebur128 takes interleaved frames while the mix keeps each channel apart, so sample i of
    // left and right go to 2i and 2i + 1.
    std::vector<float> frames(2 * (size_t) mix.getNumSamples());
    for (int i = 0; i < mix.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            frames[2 * (size_t) i + (size_t) ch] = mix.getSample(ch, i);
    // The length is counted in frames, one per stereo pair, not in single floats.
    ebur128_add_frames_float(state, frames.data(), (size_t) mix.getNumSamples());
    // A mix without enough audible signal can also yield minus infinity with a success code, which
    // is why run() tests the result with isfinite and not just for NaN.
    double loudness = std::nan("");
    if (ebur128_loudness_global(state, &loudness) != EBUR128_SUCCESS)
        loudness = std::nan("");
    ebur128_destroy(&state);
    return loudness;
#else
    juce::ignoreUnused(mix, rate);
    return std::nan("");
#endif
}

/** Everything the session holds; destroyed on every way out, so that each
    instance leaves its console. */
struct Session
{
    SessionOptions options;
    std::vector<rezazu::tools::Track> tracks;
    juce::AudioPluginFormatManager formats; // outlives the instances below
    // Declared before the slots, which keep raw pointers to them, so they are destroyed after the
    // slots. They are created in build(), once the bundle paths are known; every PRE, the
    // reference included, shares preTexts.
    std::unique_ptr<ParameterTexts> busTexts, preTexts;
    Slot bus;
    std::vector<Slot> pres;
    Slot reference; // track 1's PRE outside the console

    // Needs options and at least one track filled in beforehand, since tracks[0] and pres[0] are
    // used without a check.
    int run();

private:
    juce::Result build();
    // Hands back the console id and the number of PREs whose state shows it after the restore.
    juce::Result join(juce::String& console, int& joined);
    // All three buffers must be stereo and equally long; the length of mix decides how much is
    // rendered.
    void render(juce::AudioBuffer<float>& mix, juce::AudioBuffer<float>& trackOne,
                juce::AudioBuffer<float>& referenceOne);
};

juce::Result Session::build()
{
    formats.addDefaultFormats();
    busTexts = std::make_unique<ParameterTexts>(options.bus);
    preTexts = std::make_unique<ParameterTexts>(options.pre);
    if (auto loaded = loadSlot(formats, options.bus, *busTexts, options, bus); loaded.failed())
        return loaded;
    if (auto set = applySettings(bus, options.busSettings); set.failed())
        return juce::Result::fail("BUS: " + set.getErrorMessage());
    pres.resize(tracks.size());
    for (size_t k = 0; k < tracks.size(); ++k)
    {
        if (auto loaded = loadSlot(formats, options.pre, *preTexts, options, pres[k]); loaded.failed())
            return loaded;
        // A copy, because run() later prints the track's own settings without the additions. The
        // --pre-set values come last and so override the track's value for the same id.
        auto settings = tracks[k].preSettings;
        settings.addArray(options.preSettings);
        if (auto set = applySettings(pres[k], settings); set.failed())
            return juce::Result::fail("PRE of " + tracks[k].name + ": " + set.getErrorMessage());
    }
    if (auto loaded = loadSlot(formats, options.pre, *preTexts, options, reference); loaded.failed())
        return loaded;
    // The same list pres[0] received, so that the console is the intended difference between the
    // two. The reference is never passed to join().
    auto settings = tracks[0].preSettings;
    settings.addArray(options.preSettings);
    return applySettings(reference, settings);
}

juce::Result Session::join(juce::String& console, int& joined)
{
    const auto busState = pluginState(bus);
    console = busState != nullptr ? busState->getStringAttribute("consoleGroup") : juce::String();
    // A missing state, a missing attribute and the value "0" all count as having no console.
    if (console.isEmpty() || console == "0")
        return juce::Result::fail("the BUS has no console");
    joined = 0;
    for (auto& pre : pres)
    {
        if (auto result = joinConsole(pre, console); result.failed())
            return result;
        // Membership is judged from the state saved after the restore, not from the restore call.
        // A PRE that did not keep the id is left out of the count without failing here; only
        // --check-console turns a shortfall into a failure.
        const auto state = pluginState(pre);
        if (state != nullptr && state->getStringAttribute("consoleGroup") == console)
            ++joined;
    }
    return juce::Result::ok();
}

void Session::render(juce::AudioBuffer<float>& mix, juce::AudioBuffer<float>& trackOne,
                     juce::AudioBuffer<float>& referenceOne)
{
    const int total = mix.getNumSamples();
    // Allocated at the full block size, so the setSize calls below, which avoid reallocating, can
    // shrink them for a short last block without new memory.
    juce::AudioBuffer<float> block(2, options.block), sum(2, options.block);
    juce::MidiBuffer midi;
    std::vector<std::pair<float, float>> gains;
    for (const auto& track : tracks)
    {
        // Constant-power pan at the track's fader.
        const float g = juce::Decibels::decibelsToGain(track.faderDb);
        // Maps pan -1..1 to an angle of 0..pi/2. At the centre cos and sin are both 0.7071, which
        // the factor sqrt2 brings back to 1, so a centred track keeps exactly its fader gain. Hard
        // right gives 0 on the left and 1.414 on the right.
        const float angle = (track.pan + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
        gains.emplace_back(g * std::cos(angle) * juce::MathConstants<float>::sqrt2,
                           g * std::sin(angle) * juce::MathConstants<float>::sqrt2);
    }
    // Leaves its result in the shared block, which the next call overwrites, so each caller copies
    // or adds it elsewhere first.
    auto through = [&](Slot& slot, const juce::AudioBuffer<float>& source, int pos, int n)
    {
        block.setSize(2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom(ch, 0, source, ch, pos, n);
        slot.plugin->processBlock(block, midi);
    };
    for (int pos = 0; pos < total; pos += options.block)
    {
        // The last block may be short: 1000 samples in blocks of 512 run as 512 and 488.
        const int n = juce::jmin(options.block, total - pos);
        sum.setSize(2, n, false, false, true);
        // The tracks are added onto this buffer, so the previous block's mix has to be removed
        // first.
        sum.clear();
        for (size_t k = 0; k < tracks.size(); ++k)
        {
            through(pres[k], tracks[k].audio, pos, n);
            // Taken before fader and pan, because the reference it is compared with has neither.
            if (k == 0)
                for (int ch = 0; ch < 2; ++ch)
                    trackOne.copyFrom(ch, pos, block, ch, 0, n);
            sum.addFrom(0, 0, block, 0, 0, n, gains[k].first);
            sum.addFrom(1, 0, block, 1, 0, n, gains[k].second);
        }
        // Gets the same input block as the first PRE, but its output never enters sum, so it does
        // not colour the mix.
        through(reference, tracks[0].audio, pos, n);
        for (int ch = 0; ch < 2; ++ch)
            referenceOne.copyFrom(ch, pos, block, ch, 0, n);

        // Works in place, and only once all tracks of this block have been added.
        bus.plugin->processBlock(sum, midi);
        for (int ch = 0; ch < 2; ++ch)
            mix.copyFrom(ch, pos, sum, ch, 0, n);
    }
}

int Session::run()
{
    using clock = std::chrono::steady_clock;
    if (auto built = build(); built.failed())
    {
        std::cerr << "render-host: " << built.getErrorMessage() << std::endl;
        return 2;
    }
    juce::String console;
    int joined = 0;
    if (auto result = join(console, joined); result.failed())
    {
        std::cerr << "render-host: " << result.getErrorMessage() << std::endl;
        return 2;
    }

    // These pointers into pres stay valid because the vector is not resized after build().
    std::vector<Slot*> all{&bus};
    for (auto& pre : pres)
        all.push_back(&pre);
    all.push_back(&reference);
    // Done before the clock starts, so the printed preparation time covers only the prepareToPlay
    // calls.
    for (auto* slot : all)
        warmUp(*slot->plugin, options.rate, options.block);
    const auto prepareStart = clock::now();
    for (auto* slot : all)
        slot->plugin->prepareToPlay(options.rate, options.block);
    const double prepareSeconds = std::chrono::duration<double>(clock::now() - prepareStart).count();

    // Read after prepareToPlay, since a plug-in may settle its latency there. The first PRE's
    // value is the one the others are held against.
    const int preLatency = pres[0].plugin->getLatencySamples();
    bool latencyAgrees = true;
    for (auto& pre : pres)
        latencyAgrees = latencyAgrees && pre.plugin->getLatencySamples() == preLatency;
    const int busLatency = bus.plugin->getLatencySamples();

    // Rounded just as runSession rounds the length it asks of makeMultitrack; render() reads this
    // many samples from each track, so the two must agree.
    const int total = (int) std::lround(options.seconds * options.rate);
    juce::AudioBuffer<float> mix(2, total), trackOne(2, total), referenceOne(2, total);
    const auto renderStart = clock::now();
    render(mix, trackOne, referenceOne);
    const double renderSeconds = std::chrono::duration<double>(clock::now() - renderStart).count();
    for (auto* slot : all)
        slot->plugin->releaseResources();

    const auto busState = pluginState(bus);
    // The fallbacks, 0 dB and 100 %, are the values the console check takes as sending nothing, so
    // a parameter absent from the state counts as neutral.
    const float preDrive = parameterIn(busState.get(), "predrive", 0.0f);
    const float preAlive = parameterIn(busState.get(), "aliveamount", 100.0f);
    const auto format = pres[0].plugin->getPluginDescription().pluginFormatName;

    std::cout << "session: " << tracks.size() << " tracks, each through its own " << pres[0].plugin->getName() << " ("
              << format << "), summed into " << bus.plugin->getName() << ", " << juce::String(options.seconds, 1)
              << " s at " << options.rate << " Hz in blocks of " << options.block << ", "
              << (options.offline ? "offline" : "real-time mode") << std::endl;
    for (size_t k = 0; k < tracks.size(); ++k)
        std::cout << "track " << k + 1 << " " << tracks[k].name << ": " << tracks[k].preSettings.joinIntoString(" ")
                  << ", fader " << tracks[k].faderDb << " dB" << std::endl;
    std::cout << "console: " << joined << " of " << pres.size() << " PREs joined the BUS's console " << console
              << " (PRE DRIVE " << preDrive << " dB, PRE ALIVE " << preAlive << " %)" << std::endl;
    // PRE and BUS run in series, so their latencies add up; 480 samples at 48000 Hz print as 10.00
    // ms.
    std::cout << "latency: PRE " << preLatency << " samples" << (latencyAgrees ? " on every track" : " (differs!)")
              << ", BUS " << busLatency << " samples, track to mix output " << preLatency + busLatency << " samples ("
              << juce::String(1000.0 * (preLatency + busLatency) / options.rate, 2) << " ms)" << std::endl;
    std::cout << "prepare: " << juce::String(prepareSeconds * 1000.0, 1) << " ms for " << all.size() << " instances"
              << std::endl;
    // The lower bound keeps the division defined if the clock shows no elapsed time. 20 s rendered
    // in 0.5 s reads as 40.0 x.
    std::cout << "speed: " << juce::String(options.seconds / juce::jmax(1.0e-9, renderSeconds), 1) << " x real time ("
              << juce::String(options.seconds, 2) << " s of audio in " << juce::String(renderSeconds, 3) << " s, "
              << all.size() << " instances)" << std::endl;

    bool finite = true;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            finite = finite && std::isfinite(mix.getSample(ch, i));
    const float peak = mix.getMagnitude(0, total);
    const double loudness = integratedLoudness(mix, options.rate);
    std::cout << "loudness: "
              << (std::isfinite(loudness) ? juce::String(loudness, 1) + " LUFS integrated"
                                          : juce::String("(not measured: libebur128 missing or too short)"))
              << ", sample peak " << decibels(peak) << (finite ? "" : " (NON-FINITE samples)") << std::endl;

    // What the console does to track 1: its PRE against the same PRE outside.
    const int skip = juce::jmin(total / 4, (int) (0.2 * options.rate));
    double difference = 0.0, energy = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = skip; i < total; ++i)
        {
            const double r = referenceOne.getSample(ch, i);
            const double d = trackOne.getSample(ch, i) - r;
            difference += d * d;
            energy += r * r;
        }
    // The RMS of the difference relative to the RMS of the reference, so 0.01 prints as -40.0 dB.
    // A silent reference would mean dividing by zero and gives 0 instead.
    const double relative = energy > 0.0 ? std::sqrt(difference / energy) : 0.0;
    std::cout << "console on track 1: its PRE differs from the same PRE outside the console by "
              << (relative > 0.0 ? decibels(relative) : juce::String("nothing (identical)")) << std::endl;

    // Written before the verdict, so a mix that fails the checks can still be listened to.
    if (options.output.isNotEmpty())
        if (const auto written =
                rezazu::tools::writeWav(rezazu::tools::commandLineFile(options.output), mix, options.rate, 32);
            written.failed())
        {
            std::cerr << "render-host: " << written.getErrorMessage() << std::endl;
            return 2;
        }

    // These conditions hold with or without --check-console. A peak of 8 is about 18 dB above full
    // scale.
    bool ok = finite && peak <= 8.0f && latencyAgrees;
    if (!ok)
        std::cout << "FAIL: the mix is not finite, peaks above 8, or the PREs report different latencies" << std::endl;
    if (options.checkConsole)
    {
        const bool allJoined = joined == (int) pres.size();
        const bool sendsNothing = preDrive == 0.0f && preAlive == 100.0f;
        // Three cases: with nothing sent the two PREs must match to within -100 dB; with positive
        // drive they must differ by more than -60 dB; with other values, such as drive 0 and alive
        // 50, no difference is demanded.
        const bool follows = sendsNothing ? relative < 1.0e-5 : preDrive > 0.0f ? relative > 1.0e-3 : true;
        if (!allJoined)
            std::cout << "FAIL: not every PRE joined the BUS's console" << std::endl;
        if (!follows)
            std::cout << "FAIL: track 1's PRE does not follow the BUS's PRE DRIVE and PRE ALIVE" << std::endl;
        ok = ok && allJoined && follows;
    }
    return ok ? 0 : 1;
}
} // namespace

int runSession(const juce::StringArray& args)
{
    Session session;
    if (const auto parsed = parseSession(args, session.options); parsed.failed())
    {
        std::cerr << "render-host: " << parsed.getErrorMessage() << std::endl;
        return 2;
    }
    // Comes after parsing, so the rate, length and track count are already within range; the
    // defaults ask for 5 tracks of 960000 samples.
    session.tracks = rezazu::tools::makeMultitrack(session.options.rate,
                                                   (int) std::lround(session.options.seconds * session.options.rate),
                                                   session.options.tracks);
    return session.run();
}
} // namespace rezazu::host
