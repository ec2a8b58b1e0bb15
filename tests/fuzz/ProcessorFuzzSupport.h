#pragma once

#include "bus/processor/PluginProcessor.h"
#include "pre/processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>

namespace rezazu::fuzz
{
/** One BUS and one PRE processor for the whole fuzz run, made in a private
    home and console folder (rezazu::test::privateHome), so that nothing
    touches the user's presets or consoles. Every 256 calls the
    connections' maintenance runs, as the processors' timers would run it,
    and the per-console telemetry files that the restored console ids leave
    behind are removed. */
DuzavuRevAudioProcessor& busProcessor();
RozuraZurAudioProcessor& preProcessor();

/** The bytes as a state blob for p: wrapped in the blob frame when they do
    not start with the blob's magic, so that the fuzzer spends its time on
    the XML; framed inputs reach the frame checks as they are. */
void restoreFuzzedState(juce::AudioProcessor& p, const std::uint8_t* data, std::size_t size);

/** After any load: every parameter holds a finite value in its range, and
    the processor's saved state restores to itself: save, restore that blob,
    save again; both saves must hold the same elements and values (in any
    attribute order), or what is saved is not what is live. */
void checkStateAfterLoad(DuzavuRevAudioProcessor& p);
void checkStateAfterLoad(RozuraZurAudioProcessor& p);
} // namespace rezazu::fuzz
