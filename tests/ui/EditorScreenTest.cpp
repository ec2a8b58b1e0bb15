// The display an editor belongs to, the room it has there and the size it
// shows, for both editors (one rule, EditorScreen.h), over a table of display
// layouts; and where a window of the editor's own is moved to.
#include <ui/EditorScreen.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using rezazu::ui::ScreenArea;
using R = juce::Rectangle<int>;
using P = juce::Point<int>;

/** A display whose user area is its whole area. */
ScreenArea display(int w, int h, int x = 0, int y = 0)
{
    return {{x, y, w, h}, {x, y, w, h}};
}

/** The editor on fake displays, its top-left corner at `corner`. */
rezazu::ui::EditorScreen screenOf(std::vector<ScreenArea> displays, bool onScreen, P corner, float scale)
{
    rezazu::ui::EditorScreen s;
    s.displays = [displays] { return displays; };
    s.hasPeer = [onScreen] { return onScreen; };
    s.topLeft = [corner] { return corner; };
    s.scale = [scale] { return scale; };
    return s;
}

TEST(EditorScreen, DisplayRoomAndSizeForDisplayLayouts)
{
    const auto pair = std::vector<ScreenArea>{display(1920, 1200), display(1280, 800, 1920)};
    // A laptop panel at the bottom of the first display, a display above it.
    const ScreenArea withPanel{{0, 0, 1920, 1200}, {0, 0, 1920, 1160}};
    const auto stacked = std::vector<ScreenArea>{withPanel, display(2560, 1440, 0, -1440)};
    struct Case
    {
        const char* what;
        std::vector<ScreenArea> displays;
        bool onScreen;
        P corner;
        float scale;
        int requested;
        P available;
        int shown;
    };
    const Case cases[] = {
        // One display.
        {"a laptop: XL asked, X shown", {display(1440, 900)}, true, {10, 10}, 1.0f, 2, {1416, 852}, 1},
        {"X asked, S shown", {display(1280, 800)}, true, {10, 10}, 1.0f, 1, {1256, 752}, 0},
        {"XL falls through to S", {display(1280, 800)}, true, {10, 10}, 1.0f, 2, {1256, 752}, 0},
        {"XL fits", {display(1920, 1200)}, true, {10, 10}, 1.0f, 2, {1896, 1152}, 2},
        {"a scaled display halves the room", {display(1920, 1200)}, true, {10, 10}, 2.0f, 2, {948, 576}, 0},
        {"scale 0.5", {display(1920, 1200)}, true, {10, 10}, 0.5f, 2, {3792, 2304}, 2},
        {"S even when it does not fit", {display(800, 600)}, true, {10, 10}, 1.0f, 0, {776, 552}, 0},
        {"never a negative area", {display(10, 10)}, true, {10, 10}, 1.0f, 1, {0, 0}, 0},
        {"display smaller than the margins", {display(20, 30)}, false, {}, 1.0f, 2, {0, 0}, 0},
        {"requests clamp to 0", {display(1920, 1200)}, true, {10, 10}, 1.0f, -3, {1896, 1152}, 0},
        {"requests clamp to 2", {display(1920, 1200)}, true, {10, 10}, 1.0f, 7, {1896, 1152}, 2},
        {"large asked, studio fits", {display(1500, 900)}, false, {}, 1.0f, 2, {1476, 852}, 1},
        {"large asked, nothing but compact", {display(1200, 700)}, false, {}, 1.0f, 2, {1176, 652}, 0},
        {"studio exactly fits", {display(1432, 728)}, false, {}, 1.0f, 1, {1408, 680}, 1},
        {"studio one pixel short", {display(1431, 728)}, false, {}, 1.0f, 1, {1407, 680}, 0},
        {"compact always", {display(1920, 1200)}, false, {}, 1.0f, 0, {1896, 1152}, 0},
        {"host scales the view by 2", {display(2880, 1800)}, false, {}, 2.0f, 2, {1428, 876}, 1},
        {"no display: every size fits", {}, true, {10, 10}, 1.0f, 2, {1760, 850}, 2},
        {"scale below 0.1 counts as 0.1", {display(300, 200)}, false, {}, 0.01f, 2, {2760, 1520}, 2},
        {"scale not a number counts as 1", {display(300, 200)}, false, {}, std::nanf(""), 2, {276, 152}, 0},
        {"scale infinite counts as 1", {display(1920, 1200)}, true, {10, 10}, INFINITY, 2, {1896, 1152}, 2},

        // Two displays side by side: the one holding the top-left corner.
        {"window on the second display", pair, true, {2000, 50}, 1.0f, 2, {1256, 752}, 0},
        {"window mostly on the first", pair, true, {1000, 50}, 1.0f, 2, {1896, 1152}, 2},
        // 700 px onto the first display: at XL most of the window lies on the
        // second, at S most of it on the first; the corner stays on the first.
        {"straddling, corner on the large display", pair, true, {1220, 100}, 1.0f, 2, {1896, 1152}, 2},
        {"straddling, corner on the small display", pair, true, {1900 + 40, 100}, 1.0f, 2, {1256, 752}, 0},
        {"no peer: the primary display", pair, false, {2000, 50}, 1.0f, 2, {1896, 1152}, 2},
        {"off every display: the nearest (right)", pair, true, {5000, 5000}, 1.0f, 2, {1256, 752}, 0},
        {"off every display: the nearest (right, level)", pair, true, {3500, 300}, 1.0f, 2, {1256, 752}, 0},
        {"off every display: the nearest (left)", pair, true, {-200, 300}, 1.0f, 2, {1896, 1152}, 2},
        {"below the second display's bottom", pair, true, {2400, 900}, 1.0f, 1, {1256, 752}, 0},

        // The corner decides by the whole display; the room is its user area.
        {"corner on the panel", stacked, true, {100, 1180}, 1.0f, 2, {1896, 1112}, 2},
        {"corner on the display above", stacked, true, {100, -10}, 1.0f, 2, {2536, 1392}, 2},
        {"corner on the border belongs to the lower one", stacked, true, {100, 0}, 1.0f, 2, {1896, 1112}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto screen = screenOf(c.displays, c.onScreen, c.corner, c.scale);
        const auto available = screen.availableArea();
        EXPECT_EQ(available, c.available);
        EXPECT_EQ(rezazu::ui::fittingEditorSize(c.requested, available), c.shown);
    }
    // A very small scale gives a very large room.
    EXPECT_NEAR(rezazu::ui::availableEditorArea(display(1920, 1200), 0.001f).x, 18960, 1);
}

TEST(EditorScreen, EqualDistancesGoToTheEarlierDisplay)
{
    const std::vector<ScreenArea> twoAbove{display(1000, 800, 0, 0), display(1000, 800, 1100, 0)};
    // Halfway in the gap between the two.
    EXPECT_EQ(rezazu::ui::displayHolding(twoAbove, {1050, 100})->totalArea, twoAbove[0].totalArea);
    EXPECT_FALSE(rezazu::ui::displayHolding({}, {0, 0}).has_value());
}

TEST(EditorScreen, AWindowIsMovedByTheLeastThatKeepsItInside)
{
    const R area{0, 0, 1920, 1200};
    struct Case
    {
        const char* what;
        R window, area, kept;
    };
    const Case cases[] = {
        {"inside stays", {100, 100, 800, 600}, area, {100, 100, 800, 600}},
        {"off the right", {1000, 100, 1762, 908}, area, {158, 100, 1762, 908}},
        {"off the bottom", {100, 500, 1762, 908}, area, {100, 292, 1762, 908}},
        {"off both", {255, 400, 1762, 908}, area, {158, 292, 1762, 908}},
        {"off the left and top", {-50, -20, 800, 600}, area, {0, 0, 800, 600}},
        {"larger than the area: top-left on the area's", {300, 300, 2000, 1300}, area, {0, 0, 2000, 1300}},
        {"a display to the right", {3000, 100, 1762, 908}, R(1920, 0, 1280, 800), {1920, 0, 1762, 908}},
        {"a display with a panel at the top", {10, 0, 800, 600}, R(0, 30, 1920, 1170), {10, 30, 800, 600}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rezazu::ui::keptInside(c.window, c.area), c.kept);
    }
}
} // namespace
