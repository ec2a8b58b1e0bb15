#include "BusStateMigration.h"

#include "bus/common/QualityMigration.h"
#include "bus/common/StateParams.h"

namespace rezazu::bus
{
void migrateState(juce::ValueTree& state)
{
    if (!state.isValid())
        return;
    rezazu::quality::migrate(state, true);
    stateparams::appendIfMissing(state, "breathe", 0.0);
    stateparams::appendIfMissing(state, "predrive", 0.0);
    stateparams::appendIfMissing(state, "aliveamount", 100.0);
    stateparams::appendIfMissing(state, "sweetamount", 100.0);

    // A state without a BUS alive amount takes its alive amount (100 when
    // that child has no value).
    const auto alive = stateparams::find(state, "aliveamount");
    const double busAlive = alive.hasProperty("value") ? (double) alive.getProperty("value") : 100.0;
    stateparams::appendIfMissing(state, "busaliveamount", busAlive);
}
} // namespace rezazu::bus
