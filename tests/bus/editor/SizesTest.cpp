// Sizes, the fit to the display and control placement.
#include "EditorTestSupport.h"

#include <ui/EditorGeometry.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::test::EditorRig;
using Editor = DuzavuRevAudioProcessorEditor;
using R = juce::Rectangle<int>;

TEST(BusEditorSizes, LayoutTablesMatchTheWindowSizes)
{
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Editor::layouts[i].width, rezazu::vizeziEditorSizes[i].width);
        EXPECT_EQ(Editor::layouts[i].height, rezazu::vizeziEditorSizes[i].height);
        // Areas 0 to 5 repeat the header rail (emblem and the five switches).
        const auto& rail = rezazu::hardware::mixHeaderRailLayout(Editor::layouts[i].width);
        EXPECT_EQ(Editor::layouts[i].areas[0], rail.areas[0]);
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ(Editor::layouts[i].areas[(size_t) k], rail.areas[(size_t) k + 1]);
    }
}

TEST(BusEditorSizes, NearestLayoutTable)
{
    const struct
    {
        int w, h, layout;
    } cases[] = {{1056, 510, 0}, {1408, 680, 1}, {1760, 850, 2}, {1232, 595, 0},
                 {1233, 595, 1}, {1584, 765, 1}, {100, 100, 0},  {5000, 4000, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(Editor::nearestLayout(c.w, c.h), c.layout) << c.w << " x " << c.h;
}

TEST(BusEditorSizes, KnobAndProductButtonBoundsAtEachSize)
{
    EditorRig rig;
    auto& e = *rig.editor;
    struct Case
    {
        int size;
        std::array<R, 5> knobs;
        R product;
    };
    const Case cases[] = {
        {0,
         {R{46, 187, 161, 189}, R{324, 190, 106, 129}, R{466, 181, 124, 138}, R{626, 190, 106, 129},
          R{848, 187, 161, 189}},
         {42, 19, 210, 56}},
        {1, {}, {59, 28, 274, 71}},
        {2, {R{77, 312, 269, 314}}, {76, 36, 339, 86}},
    };
    for (const auto& c : cases)
    {
        e.setInterfaceSize(c.size, false);
        ASSERT_EQ(e.getWidth(), rezazu::vizeziEditorSizes[(size_t) c.size].width);
        for (size_t k = 0; k < 5; ++k)
        {
            if (!c.knobs[k].isEmpty())
            {
                EXPECT_EQ(e.getKnobs()[k].getBounds(), c.knobs[k]) << "size " << c.size << " knob " << k;
            }
        }
        EXPECT_EQ(e.getProductMenuButton().getBounds(), c.product) << "size " << c.size;

        // Every knob carries its layout height for the look's value box, and
        // every other control sits in its table area.
        const auto& areas = Editor::layouts[(size_t) c.size].areas;
        for (size_t k = 0; k < 5; ++k)
            EXPECT_EQ((int) e.getKnobs()[k].getProperties()["rezazuKnobHeight"], areas[6 + k].getHeight());
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(e.getCharacterButtons()[k].getBounds(), areas[13 + k]);
        EXPECT_EQ(e.getSweetButton().getBounds(), areas[16]);
        EXPECT_EQ(e.getMeterViewButton().getBounds(), areas[17]);
        EXPECT_EQ(e.getLevelMatchButton().getBounds(), areas[18]);
        EXPECT_EQ(e.getScoreboardResetButton().getBounds(), areas[19]);
        const auto& rail = rezazu::hardware::mixHeaderRailLayout(e.getWidth()).areas;
        EXPECT_EQ(e.getAliveButton().getBounds(), rail[2]);
        EXPECT_EQ(e.getPresetButton().getBounds(), rail[3]);
        EXPECT_EQ(e.getMixLinkButton().getBounds(), rail[4]);
        EXPECT_EQ(e.getOptionsButton().getBounds(), rail[5]);
        EXPECT_EQ(e.getHelpButton().getBounds(), rail[6]);
        EXPECT_EQ(e.getCompareStrip().getBounds(), e.getLocalBounds());
        EXPECT_EQ(e.getOptions().getBounds(), e.getLocalBounds());
    }
}

TEST(BusEditorSizes, AnOddWindowSizeUsesTheNearestLayoutAndRail)
{
    EditorRig rig;
    auto& e = *rig.editor;
    e.setSize(1232, 595);
    EXPECT_EQ(e.getLayoutIndex(), 0);
    EXPECT_EQ(rezazu::hardware::mixHeaderRailLayout(1232).width, 1056);
    EXPECT_EQ(e.getAliveButton().getBounds(), R(254, 22, 99, 51));
}

TEST(BusEditorSizes, TheStoredChoiceIsTheRequestNotWhatFitted)
{
    EditorRig rig;
    rig.useDisplays({{0, 0, 1440, 900}});
    rig.editor->getOptions().onSize(2);
    EXPECT_EQ(rig.editor->getWidth(), 1408);
    EXPECT_EQ(rig.editor->getRequestedSize(), 2);
    EXPECT_EQ(rezazu::test::storedSetting("interfaceSize"), 2);

    // The options page lights the size in use.
    EXPECT_TRUE(rig.editor->getOptions().sizeButtons[1].getToggleState());
    EXPECT_FALSE(rig.editor->getOptions().sizeButtons[2].getToggleState());
}

// The refit chooses the display by the window's top-left corner, which a
// refit never moves (the kit's rule; its table of display layouts is in the
// interface kit's tests). A window straddling a large and a small display used to
// be chosen by the display holding most of it: at size X most of it lay on
// the small display (shrink to S), at size S most of it on the large one
// (grow to X), and so on, on every tick.
TEST(BusEditorSizes, RefitOnTheBorderOfTwoDisplaysDoesNotFlip)
{
    EditorRig rig;
    const R large{0, 0, 1920, 1200}, small{1920, 0, 1280, 800};
    rig.editor->setInterfaceSize(1, false);
    rig.useDisplays({large, small}, true, {1300, 100});
    std::vector<int> widths;
    for (int i = 0; i < 12; ++i)
    {
        rig.tick();
        widths.push_back(rig.editor->getWidth());
    }
    EXPECT_EQ(widths, std::vector<int>(12, 1408));
    EXPECT_EQ(rig.editor->getAvailableArea(), juce::Point<int>(1896, 1152));

    // Moved onto the small display it shrinks once, without touching the
    // stored choice; back on the large one the choice returns.
    rezazu::test::writeSettings({{"interfaceSize", 1}});
    rig.corner = {2000, 50};
    rig.tick(3);
    EXPECT_EQ(rig.editor->getWidth(), 1056);
    EXPECT_EQ(rig.editor->getRequestedSize(), 1);
    EXPECT_EQ(rezazu::test::storedSetting("interfaceSize"), 1);
    rig.corner = {100, 50};
    rig.tick();
    EXPECT_EQ(rig.editor->getWidth(), 1408);
}

TEST(BusEditorSizes, ARefitThatFindsTheSameAreaLeavesTheWindowAlone)
{
    EditorRig rig;
    rig.useDisplays({{0, 0, 1920, 1200}}, true, {10, 10});
    rig.tick();
    int resizes = 0;
    struct Watch : juce::ComponentListener
    {
        int& n;
        explicit Watch(int& counter)
            : n(counter)
        {
        }
        void componentMovedOrResized(juce::Component&, bool, bool resized) override { n += resized ? 1 : 0; }
    } watch(resizes);
    rig.editor->addComponentListener(&watch);
    rig.useDisplays({{0, 0, 1920, 1200}, {1920, 0, 1280, 800}}, true, {10, 10}); // another display appeared
    rig.tick(5);
    rig.editor->removeComponentListener(&watch);
    EXPECT_EQ(resizes, 0);
}
} // namespace
