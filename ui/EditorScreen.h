#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

// What an editor sits on, for both editors: which display it belongs to, how
// much of that display its size may use, and where a window of the editor's
// own goes when the editor changes size.
//
// The display is the one holding the editor's top-left corner (else the one
// nearest to it), never the one holding most of the editor: a resize keeps
// the corner where it is, so the choice cannot change with the size. With
// "most of it", a window straddling a large and a small display would be
// judged by the small one at a large size (and shrink) and by the large one
// at the small size (and grow), on every refit.
//
// The free functions are pure (any thread); EditorScreen and
// keepOwnWindowOnDisplay work on live components (message thread).
namespace rezazu::ui
{
/** One display: its whole area and the part windows may use (without menu
    bars, docks and panels), in the desktop's logical pixels. */
struct ScreenArea
{
    juce::Rectangle<int> totalArea, userArea;
};

/** The display a window whose top-left corner is at `corner` belongs to: the
    first whose total area holds the corner, else the one nearest to it (a
    window pushed partly off every screen still belongs to the display it is
    closest to; on equal distance the earlier one). Nothing without
    displays. */
std::optional<ScreenArea> displayHolding(const std::vector<ScreenArea>& displays, juce::Point<int> corner);

/** The room (editor units) an editor may use on a display: its user area
    less 24 x 48, divided by the scale, each truncated and floored at 0. The
    scale counts as at least 0.1, a scale that is not finite as 1. Without a
    display 1760 x 850, so that every size fits. */
juce::Point<int> availableEditorArea(const std::optional<ScreenArea>& display, float scale) noexcept;

/** The size index shown for a requested one (clamped to 0..2) in an
    available area: the request when it fits, else the largest smaller size
    that fits; size 0 even when it does not fit. */
int fittingEditorSize(int requested, juce::Point<int> available) noexcept;

/** A window's bounds moved, never resized, so that the whole window lies
    inside `area`; a window wider or taller than the area keeps its left or
    top edge on the area's. */
juce::Rectangle<int> keptInside(juce::Rectangle<int> window, juce::Rectangle<int> area) noexcept;

/** The editor's view of the screen. Each editor holds one; tests replace the
    functions with fake displays. */
struct EditorScreen
{
    using Display = ScreenArea;

    std::function<std::vector<ScreenArea>()> displays; ///< the primary first
    std::function<bool()> hasPeer;                     ///< the editor is on screen in a native window
    std::function<juce::Point<int>()> topLeft;         ///< the editor's top-left corner on screen
    std::function<float()> scale;                      ///< the editor's approximate scale factor

    /** The real screen of an editor: the desktop's displays, its peer, its
        corner on screen and its scale factor. */
    static EditorScreen of(juce::Component& editor);

    /** The desktop's displays, the primary first. */
    static std::vector<ScreenArea> systemDisplays();

    bool isOnScreen() const;

    /** The display the editor is on: the one holding its top-left corner
        while it is on screen, else the primary display; nothing without
        displays. */
    std::optional<ScreenArea> currentDisplay() const;

    /** availableEditorArea of the current display at the editor's scale. */
    juce::Point<int> availableArea() const;
};

/** Whether the window around the editor is the editor's own to place: in the
    Standalone application it is; inside a host the host places it. */
bool placesOwnWindow(const juce::AudioProcessorEditor& editor) noexcept;

/** After the editor changed size: when the window is the editor's own
    (placesOwnWindow), moves that window (the editor's top-level component,
    with its native frame when the window system reports one) by the least
    amount that puts all of it inside the user area of the editor's current
    display. A resize keeps the window's top-left corner, so without this a
    larger size could run off the bottom or right of the screen. Nothing when
    the editor is inside a host or not on screen. */
void keepOwnWindowOnDisplay(juce::AudioProcessorEditor& editor, const EditorScreen& screen);
} // namespace rezazu::ui
