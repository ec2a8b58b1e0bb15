#include "PreStateMigration.h"

#include "bus/common/StateParams.h"
#include "pre/dsp/MusicalLowCut.h"

namespace rezazu::pre
{
void migrateLowCutState(juce::ValueTree state)
{
    // The legacy choice, truncated and clamped (0 when it is missing or no
    // finite number; clamped before the conversion, which could overflow).
    const auto legacy = rezazu::stateparams::value(state, "lowcut");
    const int index = legacy.has_value() ? (int) juce::jlimit(0.0, 12.0, *legacy) : 0;
    rezazu::stateparams::appendIfMissing(state, "lowcutfreq",
                                         (double) rezazu::dsp::MusicalLowCut::lowCutHz[(size_t) index]);
    rezazu::stateparams::appendIfMissing(state, "lowcutenabled", 0.0);
}
} // namespace rezazu::pre
