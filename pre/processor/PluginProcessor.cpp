/*
 * Covers the processor's lifetime, its bus check, the quality choice and its exchange with the
 * console and the other PREs of the process. The constructor caches the parameter atomics, starts
 * the timer and enters the mix-link registry; the destructor undoes this. In between,
 * timerCallback collects what the console, other PREs and the audio thread have left waiting and
 * turns it into parameter changes or host notifications.
 */
#include "PluginProcessor.h"

#include "PreParameters.h"
#include "bus/common/ParameterGestures.h"
#include "bus/common/VizeziPresetIdentity.h"
#include "console/PreRequests.h"

#include <cmath>

namespace
{
rezazu::pre::PreMixLinkRegistry& registry()
{
    return rezazu::pre::PreMixLinkRegistry::instance();
}

} // namespace

RozuraZurAudioProcessor::RozuraZurAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
    , parameters(*this, nullptr, "ROZURAZUR", rezazu::pre::createParameterLayout())
{
    // The connection was built unconnected (console 0).
    auto find = [this](const char* id)
    {
        auto* value = parameters.getRawParameterValue(id);
        jassert(value != nullptr);
        return value;
    };
    // Filled by position: the order must equal the member order of RawParameters. The members
    // share one type, so the compiler would accept two swapped entries.
    raw = {
        find("input"),        find("model"),       find("eco"),        find("headroom"),      find("texture"),
        find("mix"),          find("output"),      find("alive"),      find("mixlink"),       find("levelmatch"),
        find("lowcut"),       find("lowcutslope"), find("lowcutfreq"), find("lowcutenabled"), find("realtimeQuality"),
        find("bounceQuality")};

    rezazu::VizeziPresetIdentity::set(parameters.state, "factory", "Init PRE");
    startTimer(33);
    neuralModels.resetLoadStates();
    mixLinkSlot = registry().enter(this);
}

RozuraZurAudioProcessor::~RozuraZurAudioProcessor()
{
    // The timer stops before the registry slot is given up, because timerCallback uses that slot.
    // After exit the registry no longer lists this processor, whose pointer
    // setMixLinkEnabledFromUi casts and reads.
    withdrawConsoleContributions();
    stopTimer();
    registry().exit(this, mixLinkSlot);
}

bool RozuraZurAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;
    const auto in = layouts.getMainInputChannelSet();
    // Input and output must match, so mono to mono and stereo to stereo pass while mono to stereo
    // is refused.
    return in == layouts.getMainOutputChannelSet() &&
           (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

void RozuraZurAudioProcessor::updateTrackProperties(const TrackProperties& properties)
{
    // An empty name leaves the last known one in place.
    if (properties.name.isEmpty())
        return;
    connection.setName(properties.name);
    const std::lock_guard<std::mutex> lock(connection.mutex);
    connection.discovery.publish(connection.consoleId.load(), properties.name);
}

int RozuraZurAudioProcessor::processingQuality() const noexcept
{
    const auto rounded = [](const std::atomic<float>* value)
    {
        const float v = value->load(std::memory_order_relaxed);
        // A value that is not finite counts as 0, since converting it to int would be undefined.
        return std::isfinite(v) ? (int) std::nearbyint(v) : 0;
    };
    // Offline rendering ignores "eco" and uses "bounceQuality" directly as 0 to 2.
    if (isNonRealtime())
        return juce::jlimit(0, 2, rounded(raw.bounceQuality));
    const float eco = raw.eco->load(std::memory_order_relaxed);
    if (std::isfinite(eco) && eco > 0.5f)
        return 0;
    // "realtimeQuality" has no ECO step, so its 0 maps to NORMAL (1) and 1 or more maps to HIGH
    // (2).
    return rounded(raw.realtimeQuality) >= 1 ? 2 : 1;
}

void RozuraZurAudioProcessor::setMixLinkEnabledFromUi(bool enabled)
{
    const auto console = connection.consoleId.load();
    if (console == 0)
        return;
    // Every participant of the registry is a PRE of this process, alive
    // while it is listed (it leaves the list under the registry's mutex
    // before it is destroyed).
    registry().setMixLinkEnabled(
        console, enabled,
        [](const void* processor)
        { return static_cast<const RozuraZurAudioProcessor*>(processor)->connection.consoleId.load(); });
}

void RozuraZurAudioProcessor::withdrawConsoleContributions() noexcept
{
    // The audio thread is not inside a block here; its last context is the
    // one whose words this instance may still have set.
    auto* context = connection.audioContext;
    if (context == nullptr)
        return;
    context->telemetry.withdraw();
    if (context->directory.ownSlot() != nullptr)
        context->directory.setAbState(0);
}

void RozuraZurAudioProcessor::timerCallback()
{
    using namespace rezazu::console;
    const int t = timerTicks;

    // 1-2. Disconnect and join requests of the console's BUS.
    if (t % 6 == 0)
    {
        // A disconnect is handled before a join, so a PRE whose console id has become 0 can join
        // again in the same tick. With a 33 ms timer these requests are looked at about every 200
        // ms.
        if (takeDisconnectRequest(connection))
        {
            registry().updateConsole(mixLinkSlot, connection.consoleId.load());
            updateHostDisplay(ChangeDetails().withNonParameterStateChanged(true));
        }
        if (connection.consoleId.load() == 0)
        {
            const auto join = takeJoinRequest(connection);
            if (join.joined)
                registry().updateConsole(mixLinkSlot, connection.consoleId.load());
            if (join.available)
            {
                setMixLinkEnabledFromUi(true);
                updateHostDisplay(ChangeDetails().withNonParameterStateChanged(true));
            }
        }
    }

    // 3. MIX LINK switched by another PRE of this process.
    const int pending = registry().takePendingMixLink(this, connection.consoleId.load());
    // A negative value means no change is waiting; otherwise it is the new switch state.
    if (pending >= 0)
        rezazu::setWithGesture(parameters, "mixlink", (float) pending);

    // 4-5. Model link commands.
    const auto model = takeModelLinkCommands(connection);
    if (model.protectChanged)
        updateHostDisplay(ChangeDetails().withNonParameterStateChanged(true));
    if (model.model >= 0)
        rezazu::setWithGesture(parameters, "model", (float) model.model);

    // 6. Own character.
    publishOwnCharacter(connection, juce::jlimit(0, 7, (int) std::nearbyint(raw.model->load())));

    // 7. Maintenance every 30th tick.
    timerTicks = t + 1;
    // The counter runs from 0 to 29, so maintenance comes about once a second. 30 is a multiple of
    // 6, which keeps the request checks evenly spaced across the wrap.
    if (t > 28)
    {
        timerTicks = 0;
        connection.maintenance();
    }

    // 8. A finished level match.
    if (levelMatchDone.exchange(false))
    {
        // The result and its validity must be stored before levelMatchDone is set, as they are
        // read once that flag is seen. A failed measurement leaves "output" as it is, while
        // "levelmatch" is switched off either way.
        if (levelMatchResultOk.exchange(false))
            rezazu::setWithGesture(parameters, "output", levelMatchResultDb.load());
        rezazu::setWithGesture(parameters, "levelmatch", 0.0f);
    }
}
