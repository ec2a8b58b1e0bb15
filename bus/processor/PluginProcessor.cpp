/*
 * Creates the plug-in's parameters and links them to the console connection. Changes to predrive
 * and aliveamount pass through parameterChanged to publishTone, which stores a limited value and
 * informs the connection. A 33 ms timer runs the connection's maintenance and carries out pending
 * gain-match requests, which arrive as flags.
 */
#include "PluginProcessor.h"

#include "BusParameters.h"
#include "bus/common/VizeziPresetIdentity.h"

namespace
{
// Reinterprets the random number as unsigned and raises 0 to 1, so an id is never 0.
std::uint64_t freshConsoleId()
{
    const auto v = (std::uint64_t) juce::Random::getSystemRandom().nextInt64();
    return v > 1 ? v : 1;
}
} // namespace

DuzavuRevAudioProcessor::DuzavuRevAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
    , parameters(*this, nullptr, "DUZAVUREV", rezazu::bus::createParameterLayout())
{
    auto find = [this](const char* id)
    {
        auto* value = parameters.getRawParameterValue(id);
        jassert(value != nullptr);
        return value;
    };
    // Cached pointers to the live values, in the order of parameterDefinitions. This must precede
    // publishToneValues, which reads through them.
    raw = {find("drive"),          find("load"),       find("iron"),      find("glue"),
           find("output"),         find("character"),  find("alive"),     find("gainmatch"),
           find("mixlink"),        find("sweet"),      find("meterview"), find("realtimeQuality"),
           find("bounceQuality"),  find("breathe"),    find("predrive"),  find("aliveamount"),
           find("busaliveamount"), find("sweetamount")};

    rezazu::VizeziPresetIdentity::set(parameters.state, "factory", "Init BUS");

    parameters.addParameterListener("predrive", this);
    parameters.addParameterListener("aliveamount", this);
    // The listener only fires on changes: publish the current values once so
    // that the console's PREs never see a value the BUS does not show.
    publishToneValues();

    connection.select(freshConsoleId());
    startTimer(33);
}

DuzavuRevAudioProcessor::~DuzavuRevAudioProcessor()
{
    // The timer and the listeners go first, so that neither calls into a processor whose members
    // are being destroyed.
    stopTimer();
    parameters.removeParameterListener("predrive", this);
    parameters.removeParameterListener("aliveamount", this);
}

bool DuzavuRevAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo() &&
           layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void DuzavuRevAudioProcessor::updateTrackProperties(const TrackProperties& properties)
{
    // An empty name leaves the last published one in place.
    if (properties.name.isEmpty())
        return;
    connection.setName(properties.name);
    // std::mutex is not recursive, so nothing that locks connection.mutex itself may be called
    // below this line.
    const std::lock_guard<std::mutex> lock(connection.mutex);
    connection.discovery.publish(connection.consoleId.load(), properties.name);
}

void DuzavuRevAudioProcessor::timerCallback()
{
    const int t = timerTicks++;
    // From a count of 0, t reaches 29 on the 30th call, so maintenance runs about once a second
    // (30 x 33 ms = 990 ms).
    if (t > 28)
    {
        timerTicks = 0;
        connection.maintenance();
    }

    // exchange takes each request once; one raised during the handling waits for the next tick.
    // gainMatchResult must be stored before the flag is set. It is in the output's own units: 6 dB
    // becomes 0.75 on the -12 to 12 range.
    if (gainMatchApplyPending.exchange(false))
    {
        if (auto* output = parameters.getParameter("output"))
        {
            output->beginChangeGesture();
            output->setValueNotifyingHost(output->convertTo0to1(gainMatchResult.load()));
            output->endChangeGesture();
        }
    }
    // Handled after the output, so when both are pending the new level is in place before the
    // switch goes off.
    if (gainMatchReleasePending.exchange(false))
    {
        if (auto* gainmatch = parameters.getParameter("gainmatch"))
        {
            gainmatch->beginChangeGesture();
            gainmatch->setValueNotifyingHost(0.0f);
            gainmatch->endChangeGesture();
        }
    }
}

// JUCE calls this on whichever thread changes the parameter, possibly the audio thread, so work
// added here must not block.
void DuzavuRevAudioProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
    publishTone(parameterID, newValue);
}

void DuzavuRevAudioProcessor::publishTone(const juce::String& parameterID, float newValue)
{
    if (parameterID == "predrive")
    {
        // Finiteness is tested first: infinity becomes 0 dB, not 24.
        const float value = std::isfinite(newValue) ? juce::jlimit(0.0f, 24.0f, newValue) : 0.0f;
        publishedPreDrive.store(value);
        connection.tone.publishPreDrive(value);
    }
    else if (parameterID == "aliveamount")
    {
        // Percent becomes a factor: 150 gives 1.5, and a non-finite value gives 1. The connection
        // is sent the percentage, not the factor.
        const float product = newValue * 0.01f;
        const float value = std::isfinite(product) ? juce::jlimit(0.0f, 4.0f, product) : 1.0f;
        publishedPreAlive.store(value);
        connection.tone.publishAliveAmount(newValue);
    }
}

void DuzavuRevAudioProcessor::publishToneValues()
{
    publishTone("predrive", raw.predrive->load());
    publishTone("aliveamount", raw.aliveamount->load());
}
