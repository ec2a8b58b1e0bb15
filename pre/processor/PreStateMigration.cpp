#include "PreStateMigration.h"

#include "bus/common/StateParams.h"
#include "pre/dsp/MusicalLowCut.h"

namespace rezazu::pre
{
void migrateLowCutState(juce::ValueTree state)
{
    const auto legacy = rezazu::stateparams::find(state, "lowcut");
    const int index = legacy.isValid() ? juce::jlimit(0, 12, (int) legacy.getProperty("value", 0)) : 0;
    rezazu::stateparams::appendIfMissing(state, "lowcutfreq",
                                         (double) rezazu::dsp::MusicalLowCut::lowCutHz[(size_t) index]);
    rezazu::stateparams::appendIfMissing(state, "lowcutenabled", 0.0);
}
} // namespace rezazu::pre
