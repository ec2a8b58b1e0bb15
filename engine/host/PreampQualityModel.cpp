/*
 * Prepares up to three models of one device so that they can be exchanged for one another during
 * playback. Each slot is loaded, delayed to the latency that NORMAL and HIGH have in common, and
 * centred, in that order, since the delays need the latencies that loading yields. The switching
 * state is then set to "no slot chosen", and ready is set last, so an early return leaves the set
 * unready.
 */
#include "host/PreampQualityModel.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace rezazu
{
// The lines are given the same limit that prepare clamps their delays to.
PreampQualityModel::PreampQualityModel()
    : alignDelays{AlignDelay(maxAlignDelay), AlignDelay(maxAlignDelay), AlignDelay(maxAlignDelay)}
{
}

PreampQualityModel::~PreampQualityModel() = default;

bool PreampQualityModel::prepare(double sampleRate, int maxBlockSize, const void* highText, std::size_t highSize,
                                 const void* normalText, std::size_t normalSize, const juce::String& name, bool withEco)
{
    ready = false;
    ecoAvailable = withEco;
    maxBlock = std::max(1, maxBlockSize);
    // Has to come before the slots are prepared, which is when they read the request.
    for (auto& slot : slots)
        slot.setExternalHistory(bankStorage);

    if (!slots[high].prepare(sampleRate, maxBlock, highText, highSize, name, 96000.0, 1.0))
        return false;
    if (!slots[normal].prepare(sampleRate, maxBlock, normalText, normalSize, name, 48000.0, 1.0))
        return false;
    // ECO is the NORMAL text at width 0, with the same rates and block size.
    if (ecoAvailable && !slots[eco].prepare(sampleRate, maxBlock, normalText, normalSize, name, 48000.0, 0.0))
        return false;

    // If NORMAL had 60 samples and HIGH 40, the common latency would be 60 and HIGH would be
    // delayed by 20.
    latency = std::max(slots[normal].latency, slots[high].latency);

    const juce::dsp::ProcessSpec processSpec{sampleRate, (juce::uint32) maxBlock, 2};
    // Relies on the slot numbers running eco, normal, high without a gap; without ECO the loop
    // starts at normal.
    for (int slot = ecoAvailable ? eco : normal; slot <= high; ++slot)
    {
        auto& delay = alignDelays[(std::size_t) slot];
        delay.prepare(processSpec); // clears the line too
        delay.setDelay((float) std::clamp(latency - slots[(std::size_t) slot].latency, 0, maxAlignDelay));
        if (!slots[(std::size_t) slot].centreIdleOutput(0))
            return false;
    }

    try
    {
        if (bankStorage)
        {
            // The bank's buffers serve every set.
            pendingBuffer.setSize(0, 0);
            primeBuffer.setSize(0, 0);
            history.setSize(0, 0);
        }
        else
        {
            if (pendingBuffer.getNumChannels() != 2 || pendingBuffer.getNumSamples() != maxBlock)
                pendingBuffer.setSize(2, maxBlock);
            if (primeBuffer.getNumChannels() != 2 || primeBuffer.getNumSamples() != maxBlock)
                primeBuffer.setSize(2, maxBlock);

            // Round half to even (the default rounding mode).
            const int historyLength = std::max(1, (int) std::nearbyint(0.2 * sampleRate));
            // 200 ms is 8820 samples at 44100 Hz. The buffer is cleared even when its size fits,
            // as it may still hold earlier input.
            if (history.getNumChannels() != 2 || history.getNumSamples() != historyLength)
                history.setSize(2, historyLength);
            history.clear();
        }
    }
    catch (const std::bad_alloc&)
    {
        // An absurd block size: the set stays unready and the slots say why.
        for (auto& slot : slots)
            slot.reset();
        // Written after the resets, into the slot that lastError() looks at first.
        slots[high].lastError = "Not enough memory for the quality model buffers.";
        return false;
    }

    activeSlot = pendingSlot = -1;
    historyWritePos = 0;
    pendingCountdown = 0;
    fadePos = 0;
    // 20 ms, for example 960 samples at 48000 Hz, and at least one sample.
    fadeLength = std::max(1, (int) std::nearbyint(0.02 * sampleRate));

    ready = true;
    return true;
}

void PreampQualityModel::restoreIdleState() noexcept
{
    for (auto& slot : slots)
        slot.restoreIdleState(); // an unprepared slot is not ready and is left alone
    for (auto& delay : alignDelays)
        delay.reset();
    history.clear();
    historyWritePos = 0;
    // The fade length, latency and delay settings stay as prepared; what is rewound is the signal
    // state and the switching position.
    activeSlot = pendingSlot = -1;
    pendingCountdown = 0;
    fadePos = 0;
}

juce::String PreampQualityModel::lastError() const
{
    // Same order as prepare loads the slots.
    for (int slot : {high, normal, eco})
        if (slots[(std::size_t) slot].lastError.isNotEmpty())
            return slots[(std::size_t) slot].lastError;
    return {};
}
} // namespace rezazu
