#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where the BUS editor places its controls and drawings, one table per
// interface size in editor pixels (not scaled from a reference: each size has
// its own rounding), and the knob centres in the 1056 x 510 reference space.
// Header only: the artwork generator draws the surfaces from these numbers.
namespace rezazu::bus::layout
{
/** The areas of one size, x, y, width, height. */
using Areas = std::array<juce::Rectangle<int>, 20>;

enum Area
{
    emblem = 0,   ///< same as header rail area 0
    aliveSwitch,  ///< rail area 2
    presetSwitch, ///< rail area 3
    mixLinkSwitch,
    optionsSwitch,
    helpSwitch,
    busDriveKnob = 6,
    consoleLoadKnob,
    ironKnob,
    glueKnob,
    outputKnob,
    inputMeter = 11,
    outputMeter,
    openButton = 13,
    ironButton,
    punchButton,
    sweetButton,
    meterViewButton = 17,
    levelMatchButton,
    scoreboard = 19,
};

inline const std::array<Areas, 3> areas{{
    {{{50, 25, 40, 44},     {254, 22, 99, 51},   {401, 22, 99, 51},    {549, 22, 99, 51},    {697, 22, 99, 51},
      {844, 22, 99, 51},    {46, 187, 161, 160}, {324, 190, 106, 106}, {466, 181, 124, 122}, {626, 190, 106, 106},
      {848, 187, 161, 160}, {213, 176, 55, 168}, {788, 176, 55, 168},  {333, 319, 78, 64},   {437, 319, 78, 64},
      {541, 319, 78, 64},   {645, 319, 78, 64},  {91, 415, 130, 44},   {835, 415, 130, 44},  {263, 415, 530, 55}}},
    {{{67, 34, 54, 59},      {338, 30, 132, 68},  {535, 30, 132, 68},   {732, 30, 132, 68},   {929, 30, 132, 68},
      {1126, 30, 132, 68},   {62, 250, 215, 214}, {432, 253, 142, 141}, {622, 242, 165, 163}, {834, 253, 142, 141},
      {1131, 250, 215, 214}, {284, 235, 74, 224}, {1050, 235, 74, 224}, {444, 425, 104, 85},  {582, 425, 104, 85},
      {722, 425, 104, 85},   {860, 425, 104, 85}, {121, 553, 174, 59},  {1114, 553, 174, 59}, {350, 553, 707, 73}}},
    {{{84, 42, 67, 74},      {423, 37, 165, 85},    {669, 37, 165, 85},   {915, 37, 165, 85},   {1161, 37, 165, 85},
      {1407, 37, 165, 85},   {77, 312, 269, 267},   {540, 316, 177, 176}, {777, 302, 206, 204}, {1043, 316, 177, 176},
      {1414, 312, 269, 267}, {355, 294, 92, 280},   {1313, 294, 92, 280}, {555, 532, 130, 106}, {728, 532, 130, 106},
      {902, 532, 130, 106},  {1075, 532, 130, 106}, {151, 691, 217, 74},  {1392, 691, 217, 74}, {438, 692, 884, 92}}},
}};

/** Bottom of the knob components (value box included), reference units:
    the large knobs BUS DRIVE and OUTPUT, and the three small ones. */
inline constexpr float largeKnobBottom = 375.75f;
inline constexpr float smallKnobBottom = 319.0f;
} // namespace rezazu::bus::layout

namespace rezazu::rotaryGeometry
{
/** The BUS knob centres in the reference space, in knob order: BUS DRIVE,
    CONSOLE LOAD, IRON, GLUE, OUTPUT. */
inline constexpr std::array<juce::Point<float>, 5> bus{{{126.81942f, 267.54593f},
                                                        {377.05414f, 242.54861f},
                                                        {528.0f, 242.60297f},
                                                        {678.94586f, 242.54861f},
                                                        {929.18066f, 267.54593f}}};
} // namespace rezazu::rotaryGeometry
