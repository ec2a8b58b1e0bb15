/*
 * Holds the factory presets as a table and writes a chosen row into the parameter tree. The
 * columns fill FactoryPreset by position, so swapping two float fields in the struct would move
 * values between parameters without a compile error. applyFactoryPreset sends the row's values
 * first and then records the row's name as the current preset.
 */
#include "FactoryPresets.h"

#include "bus/common/ParameterGestures.h"
#include "bus/common/VizeziPresetIdentity.h"

namespace rezazu::bus
{
// clang-format off
const std::array<FactoryPreset, 14> factoryPresets { {
    //  name                       drive load iron glue  out ch al sw pre  aamt  bamt  samt br
    { "Init BUS",                   10,  50, 100,  55,   0, 0, 1, 1,  0, 150, 100, 100, 0 },
    { "01 - Clean Reference",        0,   0, 100,   0,   0, 0, 0, 0,  0,   0,   0, 100, 0 },
    { "02 - Gentle Console",         6,  18,  75,   8,   0, 0, 1, 0,  0,  50,  50, 100, 0 },
    { "03 - Classic Alive",         10,  35, 100,  15,   0, 0, 1, 0,  0, 100, 100, 100, 1 },
    { "04 - PRE Alive Max",          6,  18,  75,   5,   0, 0, 1, 0,  0, 400,  50, 100, 0 },
    { "05 - BUS Alive Max",         18,  45, 115,  20,  -1, 1, 1, 0,  0,  50, 400, 100, 0 },
    { "06 - Sweet Smile",            6,  18,  75,   8,   0, 0, 1, 1,  0,  75,  75, 100, 0 },
    { "07 - Sweet Max",             10,  25,  90,  12,  -1, 0, 1, 1,  0, 100, 100, 200, 0 },
    { "08 - Deep Breathe",          20,  65, 125,  25,  -1, 1, 1, 0,  4, 200, 175, 100, 2 },
    { "09 - Drum Punch",            35,  45, 110,  40,  -2, 2, 1, 0,  6, 125, 150, 100, 1 },
    { "10 - Quiet Stems",           12,  35, 100,  12,   0, 0, 1, 0, 15, 125, 100, 100, 1 },
    { "11 - Synth Colour",          30,  55, 135,  20,  -2, 1, 1, 1,  6, 250, 225, 150, 2 },
    { "12 - Full System Demo",      75,  75, 150,  45,  -3, 1, 1, 1, 12, 400, 400, 175, 2 },
    { "13 - BUS Drive Max",        100,  40, 125,  25,  -4, 2, 1, 0,  0, 100, 100, 100, 0 },
} };
// clang-format on

void applyFactoryPreset(juce::AudioProcessorValueTreeState& parameters, const FactoryPreset& row)
{
    // Values go in as plain units and choice indices: "08 - Deep Breathe" sets output to -1 dB,
    // character to 1 (IRON), predrive to 4 dB and breathe to 2 (DEEP). gainmatch has no column and
    // is switched off with each preset. mixlink, meterview and the two quality choices are not in
    // the list, so they keep the user's setting. Changes to predrive and aliveamount also reach
    // the processor's listener, which publishes them to the console connection.
    rezazu::setWithGestures(parameters, {{"drive", row.drive},
                                         {"load", row.load},
                                         {"iron", row.iron},
                                         {"glue", row.glue},
                                         {"output", row.output},
                                         {"character", row.character},
                                         {"sweetamount", row.sweetamount},
                                         {"breathe", (float) row.breathe},
                                         {"alive", row.alive},
                                         {"sweet", row.sweet},
                                         {"gainmatch", 0.0f},
                                         {"predrive", row.predrive},
                                         {"aliveamount", row.aliveamount},
                                         {"busaliveamount", row.busaliveamount}});
    // The name is stored exactly as in the table, number prefix included. The processor's
    // constructor writes "Init BUS" itself, so renaming row 0 means changing it there too.
    rezazu::VizeziPresetIdentity::set(parameters.state, "factory", row.name);
}
} // namespace rezazu::bus
