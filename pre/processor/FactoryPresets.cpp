/*
 * Holds the built-in preset table and writes one chosen row into the parameter tree. The rows are
 * filled by position, so the columns must keep the member order of FactoryPreset. Applying a row
 * first sends its values through gestures as one ordered list, then records the row's name as the
 * preset identity in the tree's state.
 */
#include "FactoryPresets.h"

#include "bus/common/ParameterGestures.h"
#include "bus/common/VizeziPresetIdentity.h"

namespace rezazu::pre
{
// clang-format off
const std::array<FactoryPreset, 11> factoryPresets { {
    //  name                      model  in  headroom  tex  mix  out  lowcut sl al
    { "Init PRE",                  0,   0,  20.4f,   100, 100,   0,   0,  1, 1 },
    { "01 - Clean Reference",      0,   0,  20.4f,   100, 100,   0,   0,  1, 0 },
    { "02 - Alive Ready",          0,   0,  20.4f,   100, 100,   0,   0,  1, 1 },
    { "03 - Drum Bite",            0,   8,   9,      140, 100,  -6,  30,  0, 1 },
    { "04 - Bass Iron",            1,   6,  10,      130, 100,  -4,   0,  1, 1 },
    { "05 - Vocal Body",           4,   5,  12,      120, 100,  -3,  65,  2, 1 },
    { "06 - Rounded Edges",        2,   8,   8,      150,  80,  -5,  30,  0, 1 },
    { "07 - Acoustic Detail",      3,   3,  16,      110, 100,  -2,  65,  2, 1 },
    { "08 - RED Focus",            6,   7,   9,      145,  90,  -4,  60,  1, 1 },
    { "09 - Synth Grain",          5,  10,   7,      150,  75,  -6,  35,  0, 1 },
    { "10 - Parallel Grit",        7,  16,   4,      150,  45,  -8,  50,  0, 1 },
} };
// clang-format on

void applyFactoryPreset(juce::AudioProcessorValueTreeState& parameters, const FactoryPreset& row)
{
    // One column carries both the frequency and the on/off state. "03 - Drum Bite" with 30 sets
    // the frequency to 30 and enables the filter; "04 - Bass Iron" with 0 disables it and sets 50.
    const bool lowCut = row.lowCutHz > 0.0f;
    // The choice indices and the alive flag are integers in the row and are cast because the list
    // carries floats.
    rezazu::setWithGestures(parameters, {{"model", (float) row.model},
                                         {"input", row.input},
                                         {"headroom", row.headroom},
                                         {"texture", row.texture},
                                         {"mix", row.mix},
                                         {"output", row.output},
                                         {"lowcut", 0.0f},
                                         {"lowcutfreq", lowCut ? row.lowCutHz : 50.0f},
                                         {"lowcutenabled", lowCut ? 1.0f : 0.0f},
                                         {"lowcutslope", (float) row.slope},
                                         {"levelmatch", 0.0f},
                                         {"alive", (float) row.alive}});
    // Written after the values, so the tree takes the new name once the row has been applied.
    rezazu::VizeziPresetIdentity::set(parameters.state, "factory", row.name);
}
} // namespace rezazu::pre
