/*
 * Fills in the two quality parameters for states that lack them, with starting values that depend
 * on the processor and, for the PRE, on its older switch.
 */
#include "QualityMigration.h"

#include "StateParams.h"

namespace rezazu::quality
{
void migrate(juce::ValueTree& state, bool isBus)
{
    if (!state.isValid())
        return;
    if (isBus)
    {
        stateparams::appendIfMissing(state, "realtimeQuality", 2.0);
        stateparams::appendIfMissing(state, "bounceQuality", 2.0);
        return;
    }
    const bool eco = stateparams::value(state, "eco").value_or(0.0) > 0.5; // no finite number: off
    stateparams::appendIfMissing(state, "realtimeQuality", 1.0);
    // A state without "eco" reads as 0.0 and so gets 2.
    stateparams::appendIfMissing(state, "bounceQuality", eco ? 0.0 : 2.0);
}
} // namespace rezazu::quality
