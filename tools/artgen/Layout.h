// Where the editors put their controls, so that the surfaces carry wells,
// windows and switch caps exactly under them. Reference values are in the
// 1056 x 510 space; table values are editor pixels of one interface size.
#pragma once

#include <juce_graphics/juce_graphics.h>
#include <bus/editor/BusLayout.h>
#include <pre/editor/PreLayout.h>
#include <ui/EditorGeometry.h>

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

/** Header rail areas per size: emblem, title, ALIVE, PRESET, MIX LINK, OPTIONS, HELP
    (the editors' own rail table). */
inline std::array<R, 7> headerRail(int sizeIndex)
{
    std::array<R, 7> rail;
    const auto& areas = rezazu::hardware::mixHeaderRailLayout(sizes[(size_t) sizeIndex].width).areas;
    for (size_t i = 0; i < rail.size(); ++i)
        rail[i] = areas[i].toFloat();
    return rail;
}

/** BUS layout areas 6..19 per size (index 0 here is area 6, BUS DRIVE), from
    the BUS editor's layout table. */
inline std::array<R, 14> busAreas(int sizeIndex)
{
    std::array<R, 14> out;
    const auto& areas = rezazu::bus::layout::areas[(size_t) sizeIndex];
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = areas[i + 6].toFloat();
    return out;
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
inline constexpr std::array<juce::Point<float>, 5> busKnobCentres = rezazu::rotaryGeometry::bus;

/** PRE knob centres (reference space): INPUT, OUTPUT, HEADROOM, TEXTURE, as
    the PRE look-and-feel turns its knobs about them. */
inline constexpr std::array<juce::Point<float>, 4> preKnobCentres{
    {rezazu::rotaryGeometry::pre[0], rezazu::rotaryGeometry::pre[1], rezazu::rotaryGeometry::options[0],
     rezazu::rotaryGeometry::options[1]}};
} // namespace artgen::layout
