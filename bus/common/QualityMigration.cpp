#include "QualityMigration.h"

#include "StateParams.h"

namespace rezazu::quality
{
void migrate(juce::ValueTree& state, bool isBus)
{
    if (!state.isValid())
        return;
    double value = 2.0;
    if (!isBus)
    {
        const auto old = stateparams::find(state, "quality");
        if (old.isValid() && old.hasProperty("value"))
            value = juce::jlimit(0.0, 2.0, (double) old.getProperty("value"));
    }
    stateparams::appendIfMissing(state, "realtimeQuality", value);
    stateparams::appendIfMissing(state, "bounceQuality", value);
}
} // namespace rezazu::quality
