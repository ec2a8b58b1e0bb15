// Where the editors put their controls, so that the surfaces carry wells,
// windows and switch caps exactly under them. Reference values are in the
// 1056 x 510 space; table values are editor pixels of one interface size.
#pragma once

#include <juce_graphics/juce_graphics.h>
#include <pre/editor/PreLayout.h>

#include <array>

namespace artgen::layout
{
struct Size
{
    int width, height;
    const char* name; // artwork suffix
};

inline constexpr std::array<Size, 3> sizes{{{1056, 510, "compact"}, {1408, 680, "studio"}, {1760, 850, "large"}}};

using R = juce::Rectangle<float>;

/** Header rail areas per size: emblem, title, ALIVE, PRESET, MIX LINK, OPTIONS, HELP. */
inline std::array<R, 7> headerRail(int sizeIndex)
{
    static const std::array<std::array<R, 7>, 3> rails{{
        {{{50, 25, 40, 44},
          {104, 25, 140, 44},
          {254, 22, 99, 51},
          {401, 22, 99, 51},
          {549, 22, 99, 51},
          {697, 22, 99, 51},
          {844, 22, 99, 51}}},
        {{{67, 34, 54, 59},
          {139, 34, 186, 59},
          {338, 30, 132, 68},
          {535, 30, 132, 68},
          {732, 30, 132, 68},
          {929, 30, 132, 68},
          {1126, 30, 132, 68}}},
        {{{84, 42, 67, 74},
          {173, 42, 234, 74},
          {423, 37, 165, 85},
          {669, 37, 165, 85},
          {915, 37, 165, 85},
          {1161, 37, 165, 85},
          {1407, 37, 165, 85}}},
    }};
    return rails[(size_t) sizeIndex];
}

/** BUS layout areas 6..19 per size (index 0 here is area 6, BUS DRIVE). */
inline std::array<R, 14> busAreas(int sizeIndex)
{
    static const std::array<std::array<R, 14>, 3> areas{{
        {{{46, 187, 161, 160},
          {324, 190, 106, 106},
          {466, 181, 124, 122},
          {626, 190, 106, 106},
          {848, 187, 161, 160},
          {213, 176, 55, 168},
          {788, 176, 55, 168},
          {333, 319, 78, 64},
          {437, 319, 78, 64},
          {541, 319, 78, 64},
          {645, 319, 78, 64},
          {91, 415, 130, 44},
          {835, 415, 130, 44},
          {263, 415, 530, 55}}},
        {{{62, 250, 215, 214},
          {432, 253, 142, 141},
          {622, 242, 165, 163},
          {834, 253, 142, 141},
          {1131, 250, 215, 214},
          {284, 235, 74, 224},
          {1050, 235, 74, 224},
          {444, 425, 104, 85},
          {582, 425, 104, 85},
          {722, 425, 104, 85},
          {860, 425, 104, 85},
          {121, 553, 174, 59},
          {1114, 553, 174, 59},
          {350, 553, 707, 73}}},
        {{{77, 312, 269, 267},
          {540, 316, 177, 176},
          {777, 302, 206, 204},
          {1043, 316, 177, 176},
          {1414, 312, 269, 267},
          {355, 294, 92, 280},
          {1313, 294, 92, 280},
          {555, 532, 130, 106},
          {728, 532, 130, 106},
          {902, 532, 130, 106},
          {1075, 532, 130, 106},
          {151, 691, 217, 74},
          {1392, 691, 217, 74},
          {438, 692, 884, 92}}},
    }};
    return areas[(size_t) sizeIndex];
}

enum BusArea
{
    busDrive,
    consoleLoad,
    iron,
    glue,
    output,
    inputMeter,
    outputMeter,
    open,
    ironButton,
    punch,
    sweet,
    meterView,
    levelMatch,
    scoreboard
};

/** BUS knob centres (reference space), in knob order. */
inline constexpr std::array<juce::Point<float>, 5> busKnobCentres{{{126.81942f, 267.54593f},
                                                                   {377.05414f, 242.54861f},
                                                                   {528.0f, 242.60297f},
                                                                   {678.94586f, 242.54861f},
                                                                   {929.18066f, 267.54593f}}};

/** PRE knob centres (reference space): INPUT, OUTPUT, HEADROOM, TEXTURE, as
    the PRE look-and-feel turns its knobs about them. */
inline constexpr std::array<juce::Point<float>, 4> preKnobCentres{
    {rezazu::rotaryGeometry::pre[0], rezazu::rotaryGeometry::pre[1], rezazu::rotaryGeometry::options[0],
     rezazu::rotaryGeometry::options[1]}};
} // namespace artgen::layout
