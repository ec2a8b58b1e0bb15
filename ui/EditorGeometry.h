#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdlib>

// The window sizes and the header rail that both editors share. Header only,
// so that the artwork generator draws its surfaces from the same numbers.
namespace rezazu
{
/** One editor window size. */
struct EditorSize
{
    int width;
    int height;
};

/** The three interface sizes, by size index (the "interfaceSize" setting and
    the options page's S, X, XL): compact, studio, large. All have the aspect
    of the 1056 x 510 reference space. */
inline constexpr std::array<EditorSize, 3> vizeziEditorSizes{{{1056, 510}, {1408, 680}, {1760, 850}}};

/** A size index clamped to 0..2. */
constexpr int clampSizeIndex(int index) noexcept
{
    return index < 0 ? 0 : (index > 2 ? 2 : index);
}
} // namespace rezazu

namespace rezazu::hardware
{
/** The header rail of one editor width, in editor pixels: 0 emblem, 1 title,
    2 ALIVE, 3 PRESET, 4 MIX LINK, 5 OPTIONS, 6 HELP. */
struct HeaderRail
{
    int width;
    std::array<juce::Rectangle<int>, 7> areas;
};

/** The rail record whose width is nearest to editorWidth (on equal distance
    the narrower one). The table is built on first use. Any thread. */
inline const HeaderRail& mixHeaderRailLayout(int editorWidth)
{
    static const std::array<HeaderRail, 3> rails{{
        {1056,
         {{{50, 25, 40, 44},
           {104, 25, 140, 44},
           {254, 22, 99, 51},
           {401, 22, 99, 51},
           {549, 22, 99, 51},
           {697, 22, 99, 51},
           {844, 22, 99, 51}}}},
        {1408,
         {{{67, 34, 54, 59},
           {139, 34, 186, 59},
           {338, 30, 132, 68},
           {535, 30, 132, 68},
           {732, 30, 132, 68},
           {929, 30, 132, 68},
           {1126, 30, 132, 68}}}},
        {1760,
         {{{84, 42, 67, 74},
           {173, 42, 234, 74},
           {423, 37, 165, 85},
           {669, 37, 165, 85},
           {915, 37, 165, 85},
           {1161, 37, 165, 85},
           {1407, 37, 165, 85}}}},
    }};
    const HeaderRail* best = &rails[0];
    for (const auto& rail : rails)
        if (std::abs(rail.width - editorWidth) < std::abs(best->width - editorWidth))
            best = &rail;
    return *best;
}
} // namespace rezazu::hardware
