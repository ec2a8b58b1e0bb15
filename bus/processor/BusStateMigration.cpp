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
    // that child has no value, or one that is no finite number).
    stateparams::appendIfMissing(state, "busaliveamount", stateparams::value(state, "aliveamount").value_or(100.0));
}
} // namespace rezazu::bus
