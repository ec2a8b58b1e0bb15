/*
 * Finds the display an editor is on, the room it offers and the place for the editor's own window.
 * EditorScreen fetches the live values through its functions; currentDisplay hands them to
 * displayHolding, and availableArea passes the result to availableEditorArea, whose answer has the
 * form fittingEditorSize takes. keepOwnWindowOnDisplay uses the same display choice and lets
 * keptInside work out the move.
 */
#include "EditorScreen.h"

#include "EditorGeometry.h"

#include <cmath>
#include <limits>

namespace rezazu::ui
{
std::optional<ScreenArea> displayHolding(const std::vector<ScreenArea>& displays, juce::Point<int> corner)
{
    for (const auto& display : displays)
        if (display.totalArea.contains(corner))
            return display;

    const ScreenArea* nearest = nullptr;
    double best = std::numeric_limits<double>::max();
    for (const auto& display : displays)
    {
        // Distance to the closest point of the display: for one spanning 0 to 1920 across, a
        // corner at (2000, 500) level with it is 80 away.
        const auto d = display.totalArea.getConstrainedPoint(corner).toDouble().getDistanceFrom(corner.toDouble());
        if (d < best)
        {
            best = d;
            nearest = &display;
        }
    }
    if (nearest == nullptr)
        return std::nullopt;
    return *nearest;
}

juce::Point<int> availableEditorArea(const std::optional<ScreenArea>& display, float scale) noexcept
{
    if (!display.has_value())
        return {1760, 850};
    const float s = std::isfinite(scale) ? std::max(scale, 0.1f) : 1.0f;
    // A user area of 1920 x 1040 at scale 1.25 leaves 1516 x 793 editor units.
    const float w = (float) (display->userArea.getWidth() - 24) / s;
    const float h = (float) (display->userArea.getHeight() - 48) / s;
    return {std::max(0, (int) w), std::max(0, (int) h)};
}

int fittingEditorSize(int requested, juce::Point<int> available) noexcept
{
    const auto fits = [available](int k)
    {
        const auto& size = vizeziEditorSizes[(size_t) k];
        return size.width <= available.x && size.height <= available.y;
    };
    // Steps down from the request. In 1516 x 793, a request for 2 (1760 x 850) fails and 1 (1408 x
    // 680) fits. Size 0 is returned untested, so there is always an answer.
    for (int k = clampSizeIndex(requested); k > 0; --k)
        if (fits(k))
            return k;
    return 0;
}

juce::Rectangle<int> keptInside(juce::Rectangle<int> window, juce::Rectangle<int> area) noexcept
{
    // Right and bottom first, then left and top, so that the top-left stays
    // visible when the window is larger than the area.
    int x = std::min(window.getX(), area.getRight() - window.getWidth());
    int y = std::min(window.getY(), area.getBottom() - window.getHeight());
    // A 1760 wide window in an area from 0 to 1600 was moved to -160 above; this brings it back to
    // 0.
    x = std::max(x, area.getX());
    y = std::max(y, area.getY());
    return window.withPosition(x, y);
}

EditorScreen EditorScreen::of(juce::Component& editor)
{
    EditorScreen screen;
    screen.displays = [] { return systemDisplays(); };
    // This and the next two functions hold a reference to the editor, so the EditorScreen must not
    // be called after the editor is gone.
    screen.hasPeer = [&editor] { return editor.getPeer() != nullptr; };
    screen.topLeft = [&editor] { return editor.getScreenPosition(); };
    screen.scale = [&editor] { return juce::Component::getApproximateScaleFactorForComponent(&editor); };
    return screen;
}

std::vector<ScreenArea> EditorScreen::systemDisplays()
{
    std::vector<ScreenArea> list;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // The primary goes first because currentDisplay falls back to the front of the list; the loop
    // then skips it so that it is not listed twice.
    if (const auto* primary = displays.getPrimaryDisplay())
        list.push_back({primary->totalArea, primary->userArea});
    for (const auto& display : displays.displays)
        if (!display.isMain)
            list.push_back({display.totalArea, display.userArea});
    return list;
}

bool EditorScreen::isOnScreen() const
{
    // An unset function counts as not on screen.
    return hasPeer && hasPeer();
}

std::optional<ScreenArea> EditorScreen::currentDisplay() const
{
    const auto list = displays ? displays() : std::vector<ScreenArea>{};
    if (list.empty())
        return std::nullopt;
    if (isOnScreen() && topLeft)
        return displayHolding(list, topLeft());
    return list.front();
}

juce::Point<int> EditorScreen::availableArea() const
{
    return availableEditorArea(currentDisplay(), scale ? scale() : 1.0f);
}

bool placesOwnWindow(const juce::AudioProcessorEditor& editor) noexcept
{
    return editor.processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

void keepOwnWindowOnDisplay(juce::AudioProcessorEditor& editor, const EditorScreen& screen)
{
    if (!placesOwnWindow(editor) || !screen.isOnScreen())
        return;
    auto* window = editor.getTopLevelComponent();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    const auto display = screen.currentDisplay();
    // The peer test comes first: without a window the peer is null too, so window is not
    // dereferenced.
    if (peer == nullptr || !window->isOnDesktop() || !display.has_value())
        return;

    auto outer = window->getScreenBounds();
    // Includes the title bar and borders, so that they end up inside the display as well.
    if (const auto frame = peer->getFrameSizeIfPresent())
        outer = (*frame).addedTo(outer);
    const auto kept = keptInside(outer, display->userArea);
    // Moves by the difference, because the component's position leaves out the frame that outer
    // includes. If the frame hangs 40 below the area, the window goes up by 40.
    if (kept != outer)
        window->setTopLeftPosition(window->getPosition() + (kept.getPosition() - outer.getPosition()));
}
} // namespace rezazu::ui
