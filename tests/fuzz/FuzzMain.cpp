// The libFuzzer entry of one fuzz target, chosen by REZAZU_FUZZ_TARGET.
#include "FuzzTargets.h"

#include <juce_events/juce_events.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Kept for the whole run: value trees and timers need a message manager.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    (void) juce;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return rezazu::fuzz::REZAZU_FUZZ_TARGET(data, size);
}
