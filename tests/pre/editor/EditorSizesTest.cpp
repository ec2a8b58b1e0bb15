// The PRE editor's sizes, pages, knobs and layout: the layout rectangles at the
// three sizes and at widths between them, the size chosen against the
// display's area, the stored settings clamped and written by several editors.
#include "EditorTestSupport.h"
#include "HelpTopicTable.h"
#include "UiTestSupport.h"

#include <ui/EditorGeometry.h>
#include <ui/Fonts.h>

#include <gtest/gtest.h>

namespace
{
using namespace rezazu::test;
using Rect = juce::Rectangle<int>;

// Sets the editor to each of the three design sizes in turn and compares the bounds of its
// controls with fixed numbers. The expected values are written out, not computed, so a change of a
// base rectangle, of the rounding or of the header's table shows up here as a changed pixel.
TEST(PreEditorLayout, RectanglesAtTheThreeSizes)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // One row per size. The digit in a field's name is the index into the editor's array, so
    // badge4 is getCharacterButtons()[4] and slope2 is getSlopeButtons()[2]. The rectangles are in
    // the editor's coordinates, except headroomBox, which is relative to the HEADROOM knob.
    struct Case
    {
        int width, height;
        Rect input, output, headroom, texture, badge0, badge4, badge7, power, lowCut, slope2, match, mix, status;
        Rect help, product, headroomBox;
    };
    // The knobs, badges and lower controls are the 1056 row times 4/3 or 5/3, with each field
    // rounded on its own: input x 46 gives 61.33, so 61, and 76.67, so 77. The header does not
    // follow this: help x 844 times 4/3 would be 1125, but the row holds 1126, so the product,
    // help and headroomBox values cannot be derived by scaling.
    const Case cases[] = {
        {1056,
         510,
         {46, 187, 161, 212},
         {848, 187, 161, 212},
         {163, 112, 178, 244},
         {715, 112, 178, 244},
         {333, 194, 78, 64},
         {333, 278, 78, 64},
         {645, 278, 78, 64},
         {90, 434, 33, 35},
         {136, 411, 185, 70},
         {381, 434, 35, 35},
         {463, 429, 130, 45},
         {633, 411, 345, 70},
         {812, 385, 187, 24},
         {844, 22, 99, 51},
         {42, 19, 210, 56},
         {39, 213, 100, 29}},
        {1408,
         680,
         {61, 249, 215, 283},
         {1131, 249, 215, 283},
         {217, 149, 237, 325},
         {953, 149, 237, 325},
         {444, 259, 104, 85},
         {444, 370, 104, 85},
         {860, 370, 104, 85},
         {120, 579, 44, 47},
         {181, 548, 247, 93},
         {508, 579, 47, 47},
         {617, 572, 173, 60},
         {844, 548, 460, 93},
         {1083, 513, 249, 32},
         {1126, 30, 132, 68},
         {59, 28, 274, 71},
         {51, 284, 134, 38}},
        {1760,
         850,
         {77, 312, 268, 353},
         {1413, 312, 268, 353},
         {272, 187, 297, 407},
         {1192, 187, 297, 407},
         {555, 324, 130, 107},
         {555, 462, 130, 107},
         {1075, 462, 130, 107},
         {150, 723, 55, 58},
         {227, 685, 308, 117},
         {635, 723, 58, 58},
         {772, 715, 217, 75},
         {1055, 685, 575, 117},
         {1353, 642, 312, 40},
         {1407, 37, 165, 85},
         {76, 36, 339, 86},
         {64, 356, 168, 48}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        // setSize runs the layout before it returns, so the bounds can be read straight away
        // without draining messages.
        e.setSize(c.width, c.height);
        EXPECT_EQ(e.getKnobs()[0].getBounds(), c.input);
        EXPECT_EQ(e.getKnobs()[1].getBounds(), c.output);
        EXPECT_EQ(e.getKnobs()[2].getBounds(), c.headroom);
        EXPECT_EQ(e.getKnobs()[3].getBounds(), c.texture);
        EXPECT_EQ(e.getCharacterButtons()[0].getBounds(), c.badge0);
        EXPECT_EQ(e.getCharacterButtons()[4].getBounds(), c.badge4);
        EXPECT_EQ(e.getCharacterButtons()[7].getBounds(), c.badge7);
        EXPECT_EQ(e.getLowCutPowerButton().getBounds(), c.power);
        EXPECT_EQ(e.getLowCutFrequencySlider().getBounds(), c.lowCut);
        EXPECT_EQ(e.getSlopeButtons()[2].getBounds(), c.slope2);
        EXPECT_EQ(e.getGainMatchButton().getBounds(), c.match);
        EXPECT_EQ(e.getMixSlider().getBounds(), c.mix);
        EXPECT_EQ(e.getConsoleStatus().getBounds(), c.status);
        EXPECT_EQ(e.getHelpButton().getBounds(), c.help);
        EXPECT_EQ(e.getProductMenuButton().getBounds(), c.product);
        // The options page spans the whole editor, header included. The header stays usable
        // because its buttons come later in the child order, which ChildrenInTheirOrder pins down.
        EXPECT_EQ(e.getOptions().getBounds(), Rect(0, 0, c.width, c.height));
        for (auto* child : e.getKnobs()[2].getChildren())
        {
            // The knob's value box is a Label that juce::Slider creates as its own child and has
            // no getter for, so it is picked out by its type.
            if (dynamic_cast<juce::Label*>(child) != nullptr)
            {
                EXPECT_EQ(child->getBounds(), c.headroomBox);
            }
        }
        // The three sizes share one aspect ratio, so the width alone gives the scale here: 1408 /
        // 1056 is 4/3 and the 14 px text becomes 18.67 px.
        const float s = (float) c.width / 1056.0f;
        EXPECT_EQ(e.getConsoleStatus().getFont(), rezazu::ui::font(rezazu::ui::TextRole::body, 14.0f * s, false));
        // GAIN MATCH is centred on the low-cut switch.
        EXPECT_EQ(e.getGainMatchButton().getBounds().getCentreY(), c.power.getY() + c.power.getHeight() / 2);
    }
}

// The shown size, the header rail and the scale of the other controls are three separate choices
// from the same width and height, and the rows are picked so that they disagree.
TEST(PreEditorLayout, WidthsBetweenTheSizesTakeTheNearestRail)
{
    EditorRig rig;
    auto& e = *rig.editor;
    struct Case
    {
        // shownSize is the index 0 to 2 and changes at widths 1100 and 1500. railWidth is the
        // design width nearest to the editor's, so the two can differ: 1232 shows size 1 on the
        // 1056 rail, and 1500 shows size 2 on the 1408 rail.
        int width, height, shownSize, railWidth;
    };
    // 1232 is as far from 1056 as from 1408 and takes the first.
    const Case cases[] = {{1099, 531, 0, 1056}, {1100, 531, 1, 1056}, {1232, 595, 1, 1056}, {1233, 595, 1, 1408},
                          {1300, 628, 1, 1408}, {1499, 724, 1, 1408}, {1500, 724, 2, 1408}, {1600, 773, 2, 1760}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        e.setSize(c.width, c.height);
        EXPECT_EQ(e.getShownSize(), c.shownSize);
        const auto& rail = rezazu::hardware::mixHeaderRailLayout(c.width);
        EXPECT_EQ(rail.width, c.railWidth);
        // The header buttons take the rail's rectangles as they are, without scaling to the actual
        // width. The order of the areas is therefore part of the contract: 2 ALIVE, 3 PRESET, 4
        // MIX LINK, 5 OPTIONS, 6 HELP.
        EXPECT_EQ(e.getAliveButton().getBounds(), rail.areas[2]);
        EXPECT_EQ(e.getPresetButton().getBounds(), rail.areas[3]);
        EXPECT_EQ(e.getMixLinkButton().getBounds(), rail.areas[4]);
        EXPECT_EQ(e.getOptionsButton().getBounds(), rail.areas[5]);
        EXPECT_EQ(e.getHelpButton().getBounds(), rail.areas[6]);
        // Controls scale with min(width / 1056, height / 510).
        const double s = std::min(c.width / 1056.0, c.height / 510.0);
        // At 1232 x 595 both ratios are 7/6, so the product is exactly 738.5. In its default mode
        // nearbyint takes a half to the even number, 738, where a round-half-up would give 739 and
        // fail. At 1099 x 531 the width is the smaller ratio and 658.77 becomes 659.
        EXPECT_EQ(e.getMixSlider().getX(), (int) std::nearbyint(633.0 * s));
    }
}

// The display and the room on it follow the kit's rule (its table of
// display layouts is in the interface kit's tests): the display holding the
// window's top-left corner, which a refit never moves. A window straddling a
// large and a small display used to be judged by the display holding most of
// it: at XL most of it lay on the small display (shrink to S), at S most of it
// on the large one (grow to XL), and so on, on every tick.
TEST(PreEditorSizes, RefitOnTheBorderOfTwoDisplaysDoesNotFlip)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // 700 px of the window on the large display, the rest on the small one.
    rig.useDisplays({display(1920, 1200), display(1280, 800, 1920)}, true, {1220, 100, 1760, 850});
    // The window reaches from x 1220 to 2980 and the small display starts at 1920, so 1060 px, the
    // larger part, lie on the small one. The corner is still on the large one, so XL is granted.
    e.getOptions().onSize(2);
    std::vector<int> widths;
    // A flip would show as alternating widths, so every tick's width is recorded instead of only
    // the last one.
    for (int i = 0; i < 12; ++i)
    {
        rig.tick();
        widths.push_back(e.getWidth());
    }
    EXPECT_EQ(widths, std::vector<int>(12, 1760));
    // The room is the display less 24 px in width and 48 px in height: 1920 x 1200 leaves 1896 x
    // 1152, which holds XL at 1760 x 850.
    EXPECT_EQ(e.getAvailableArea(), juce::Point<int>(1896, 1152));

    // Its corner moved onto the small display it shrinks once, keeping the
    // request; back on the large one the request returns.
    rig.screenBounds = {2000, 50, 1760, 850};
    rig.tick(3);
    // 1280 x 800 leaves 1256 x 752. X needs a width of 1408, so only S fits.
    EXPECT_EQ(e.getWidth(), 1056);
    // Shrinking changes the shown size and leaves the request alone. Were the request lowered as
    // well, the window could not return to XL below.
    EXPECT_EQ(e.getRequestedSize(), 2);
    rig.screenBounds = {100, 50, 1056, 510};
    rig.tick();
    EXPECT_EQ(e.getWidth(), 1760);
}

// Keeps the requested size and the shown size apart: the first is what the user picked and what is
// stored, the second is the largest size up to it that the display has room for.
TEST(PreEditorSizes, ChoosingASizeStoresTheRequestAndTheTimerRefits)
{
    EditorRig rig;
    auto& e = *rig.editor;
    rig.useDisplays({display(1500, 900)});
    e.getOptions().onSize(2);
    EXPECT_EQ(e.getRequestedSize(), 2);
    // 1500 x 900 leaves 1476 x 852. XL is too wide with 1760, so the editor falls back to X at
    // 1408 x 680.
    EXPECT_EQ(e.getShownSize(), 1);
    EXPECT_EQ(e.getWidth(), 1408);
    // The file gets the request, 2, and not the fitted 1, so an editor opened later on a larger
    // display can still take XL.
    EXPECT_EQ(storedSetting("interfaceSize"), 2);
    // The size buttons light the size on screen, not the one requested.
    EXPECT_TRUE(e.getOptions().sizeButtons[1].getToggleState());

    // Moved to a larger display: the next tick grows it back, without writing.
    writeSettings({{"interfaceSize", 7}});
    rig.useDisplays({display(1920, 1200), display(2560, 1440, 1920)}, true, {2000, 40, 1408, 680});
    rig.tick();
    EXPECT_EQ(e.getWidth(), 1760);
    EXPECT_EQ(e.getAvailableArea(), juce::Point<int>(2536, 1392));
    // 7 is a value no size button stores. Finding it unchanged shows that the refit to XL did not
    // write its size to the file.
    EXPECT_EQ(storedSetting("interfaceSize"), 7);
    // Without a native window the tick does not refit.
    rig.useDisplays({display(1200, 700)}, false);
    rig.tick();
    // 1200 x 700 would leave room for S only, so the unchanged 1760 shows that the tick did
    // nothing.
    EXPECT_EQ(e.getWidth(), 1760);
}

TEST(PreEditorSettings, StoredValuesAreClampedAndNotRewritten)
{
    struct Case
    {
        // The first two fields are the raw values put in the file, the others what the editor
        // makes of them. Colour sets run from 0 to 4 and sizes from 0 to 2. A combo box id is the
        // set's index plus one, as id 0 means no selection in JUCE: a stored 7 becomes set 4 with
        // id 5.
        int colourSet, interfaceSize, shownSet, boxId, requested;
    };
    const Case cases[] = {{7, 9, 4, 5, 2}, {-3, -1, 0, 1, 0}, {2, 1, 2, 3, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.colourSet);
        writeSettings({{"colourSet", c.colourSet}, {"interfaceSize", c.interfaceSize}});
        // The settings have to be on disk before the rig is built, because the values are expected
        // right after construction.
        EditorRig rig(true);
        EXPECT_EQ(rig.editor->getColourSets().getCurrent(), c.shownSet);
        EXPECT_EQ(rig.editor->getOptions().colourSetBox.getSelectedId(), c.boxId);
        EXPECT_EQ(rig.editor->getRequestedSize(), c.requested);
        EXPECT_EQ(rig.editor->getWidth(), rezazu::vizeziEditorSizes[(size_t) c.requested].width); // no display: all fit
        // The clamping stays in memory. Opening an editor leaves the raw values in the file, even
        // those out of range.
        EXPECT_EQ(storedSetting("colourSet"), c.colourSet);
        EXPECT_EQ(storedSetting("interfaceSize"), c.interfaceSize);
    }
    // No file: the defaults, and nothing written at construction.
    settingsFile().deleteFile();
    EditorRig rig;
    EXPECT_EQ(rig.editor->getColourSets().getCurrent(), 0);
    EXPECT_EQ(rig.editor->getRequestedSize(), 1);
    EXPECT_FALSE(settingsFile().existsAsFile());
}

// Every write reloads the file first: a second editor's change survives.
TEST(PreEditorSettings, TwoEditorsKeepEachOthersChanges)
{
    EditorRig first;
    EditorRig second(true);
    first.editor->getOptions().onColourSet(3);
    // The second editor was opened before colour set 3 was chosen. If it saved its own older copy
    // of the settings, the 3 would be lost with this write.
    second.editor->getOptions().onSize(0);
    EXPECT_EQ(storedSetting("colourSet"), 3);
    EXPECT_EQ(storedSetting("interfaceSize"), 0);
    second.editor->getOptions().onColourSet(1);
    // The same in the other direction: the first editor last chose set 3, but its write of the
    // size must leave the second's 1 in place.
    first.editor->getOptions().onSize(2);
    EXPECT_EQ(storedSetting("colourSet"), 1);
    EXPECT_EQ(storedSetting("interfaceSize"), 2);
    // An editor opened now sees both.
    EditorRig third(true);
    EXPECT_EQ(third.editor->getColourSets().getCurrent(), 1);
    EXPECT_EQ(third.editor->getRequestedSize(), 2);
}

TEST(PreEditorPages, MainAndDetailsPagesShowTheirControls)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // The list is built by a lambda called on the spot, so it can be filled from the button arrays
    // and still be const.
    const auto mainOnly = [&]() -> std::vector<juce::Component*>
    {
        std::vector<juce::Component*> list{
            &e.getKnobs()[0],        &e.getKnobs()[1],  &e.getLowCutPowerButton(), &e.getLowCutFrequencySlider(),
            &e.getGainMatchButton(), &e.getMixSlider(), &e.getConsoleStatus()};
        for (auto& b : e.getCharacterButtons())
            list.push_back(&b);
        for (auto& b : e.getSlopeButtons())
            list.push_back(&b);
        return list;
    }();
    const std::vector<juce::Component*> detailsOnly{&e.getKnobs()[2], &e.getKnobs()[3], &e.getOptions()};
    const std::vector<juce::Component*> always{&e.getPresetButton(), &e.getHelpButton(),    &e.getOptionsButton(),
                                               &e.getAliveButton(),  &e.getMixLinkButton(), &e.getProductMenuButton()};
    // The first pass checks the state at start-up without touching anything, the second opens the
    // details page, and the third closes it and expects the main page back in full.
    for (const bool details : {false, true, false})
    {
        SCOPED_TRACE(details);
        if (details)
            e.getOptionsButton().triggerClick();
        else if (e.isDetailsShown())
            e.getOptions().onClose();
        // triggerClick only posts a message, so the page changes once the queue has run.
        drainMessages();
        EXPECT_EQ(e.isDetailsShown(), details);
        EXPECT_EQ(e.getOptionsButton().getToggleState(), details);
        for (auto* c : mainOnly)
            EXPECT_EQ(c->isVisible(), !details) << c->getName();
        for (auto* c : detailsOnly)
            EXPECT_EQ(c->isVisible(), details) << c->getName();
        for (auto* c : always)
            EXPECT_TRUE(c->isVisible()) << c->getName();
    }
}

TEST(PreEditorKnobs, SuffixesAndTheirExactNames)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // The names are compared exactly, with their case. "Mix" and "GAIN" are no known knobs and
    // must keep the suffix they had.
    const std::pair<const char*, const char*> cases[] = {{"INPUT", " dB"},  {"OUTPUT", " dB"}, {"HEADROOM", " dB"},
                                                         {"TEXTURE", " %"}, {"MIX", " %"},     {"Mix", "x"},
                                                         {"GAIN", "x"}};
    for (const auto& [name, suffix] : cases)
    {
        SCOPED_TRACE(name);
        juce::Slider slider;
        // A marker set beforehand tells a suffix left alone from one that was cleared.
        slider.setTextValueSuffix("x");
        e.configureKnob(slider, name, "tip");
        EXPECT_EQ(slider.getTextValueSuffix(), suffix);
        EXPECT_EQ(slider.getName(), name);
        EXPECT_EQ(slider.getTitle(), name);
        EXPECT_EQ(slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_FALSE(slider.getVelocityBasedMode());
        // Velocity dragging is off, but the user can still switch to it by holding a modifier key
        // while dragging.
        EXPECT_EQ(slider.getVelocityModeIsSwappable(), true);
    }
    EXPECT_EQ(e.getMixSlider().getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ(e.getMixSlider().getTextValueSuffix(), " %");
    EXPECT_EQ(e.getKnobs()[2].getTextValueSuffix(), " dB");
}

TEST(PreEditorConstruction, ControlsCarryTheirNamesAndStartFromTheParameters)
{
    EditorRig rig;
    rig.set("model", 7.0f);
    rig.set("lowcutslope", 2.0f);
    // The old editor has to go first. Assigning directly would build the new one while the old one
    // still existed, leaving two on one processor for a moment. The new editor finds the
    // parameters already set, so its constructor alone must bring the controls into line.
    rig.editor = nullptr;
    rig.editor = std::make_unique<RozuraZurAudioProcessorEditor>(*rig.processor);
    auto& e = *rig.editor;
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(e.getCharacterButtons()[i].getToggleState(), i == 7);
        EXPECT_EQ(e.getCharacterButtons()[i].getName(), "CIRCUIT");
        EXPECT_EQ(e.getCharacterButtons()[i].getRadioGroupId(), 1205);
    }
    // Shown and previous model both start at the parameter's value with the transition at its end,
    // so opening an editor is not taken for a change of model.
    EXPECT_EQ(e.getShownModel(), 7);
    EXPECT_EQ(e.getPreviousModel(), 7);
    EXPECT_EQ(e.getModelTransition(), 1.0f);
    for (size_t j = 0; j < 3; ++j)
        EXPECT_EQ(e.getSlopeButtons()[j].getToggleState(), j == 2);
    EXPECT_EQ(e.getSlopeButtons()[2].getButtonText(), "BES");
    EXPECT_FALSE(e.isDetailsShown());
    EXPECT_EQ(e.getConsoleStatus().getName(), "PRE console status");
    EXPECT_EQ(e.getProductMenuButton().getName(), "Product information");
    EXPECT_EQ(e.getMixLinkButton().getName(), "HEADER MIX LINK");
    EXPECT_EQ(e.getLowCutFrequencySlider().getName(), "LOW CUT FREQUENCY");
    EXPECT_EQ(&e.getLookAndFeel(), &e.getLook());
    EXPECT_EQ(e.getLook().findColour(juce::PopupMenu::backgroundColourId), juce::Colour(0xff0c0e0eu));
    EXPECT_TRUE(e.getOptions().getSelector() != nullptr);
    EXPECT_EQ(e.getOptions().getSelector()->getName(), "Console group");
}

// The editor's children from bottom to top: the help layer lowest (it brings
// itself up when it shows a bubble), the options page, the status line, the
// header, the knobs and the main page's controls.
// The help layer finds a control's topic by words in its name and title; a
// name holding a word of another control's topic would show that one's help.
TEST(PreEditorConstruction, EveryControlShowsTheHelpOfItsOwnTopic)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // The keys read name | title | button text, with an empty part where a control has none, and
    // the values are topics. Many controls of the details page have no name and are found by their
    // title, such as "Realtime ECO".
    std::map<juce::String, juce::String> topics{
        {"HEADER PRESET |  | PRESET", "PRESET"},
        {"HEADER ALIVE |  | ALIVE", "ALIVE"},
        {"HEADER MIX LINK |  | MIX LINK", "MIX LINK"},
        {"HEADER OPTIONS |  | OPTIONS", "OPTIONS"},
        {"HEADER HELP |  | HELP", "HELP"},
        {"Product information | Product information | Product information", "PRODUCT INFORMATION"},
        {"INPUT | INPUT | ", "DRIVE"},
        {"OUTPUT | OUTPUT | ", "OUTPUT"},
        {"HEADROOM | HEADROOM | ", "HEADROOM"},
        {"TEXTURE | TEXTURE | ", "TEXTURE"},
        {"MIX | MIX | ", "MIX"},
        {"LOW CUT | Low Cut Enabled | OFF", "LOW CUT"},
        {"LOW CUT FREQUENCY | Low Cut Frequency | ", "LOW CUT"},
        {"SLOPE |  | 6", "LOW CUT"},
        {"SLOPE |  | 12", "LOW CUT"},
        {"SLOPE |  | BES", "LOW CUT"},
        {"GAIN MATCH |  | GAIN MATCH", "MATCH"},
        // The details page.
        {"Console group | Console group | ", "CONNECT"},
        {" | Reset peak and loudness meters | RESET", "RESET"},
        {" | Realtime ECO | ECO", "REALTIME"},
        {" | Realtime NORMAL | NORMAL", "REALTIME"},
        {" | Realtime HIGH | HIGH", "REALTIME"},
        {" | Bounce ECO | ECO", "REALTIME"},
        {" | Bounce NORMAL | NORMAL", "REALTIME"},
        {" | Bounce HIGH | HIGH", "REALTIME"},
        {" | Window size S: 1056 x 510 | S", "SIZE"},
        {" | Window size X: 1408 x 680 | X", "SIZE"},
        {" | Window size XL: 1760 x 850 | XL", "SIZE"},
        {" | Short introduction | INTRO", "INTRODUCTION"},
        {"Colour set | Colour set | ", "COLOUR"},
        {"Help language | Help language | ", "LANGUAGE"},
        {" | CLOSE | CLOSE", "CLOSE"},
    };
    // The eight badges share the name CIRCUIT and have no title, so only the button text keeps
    // their keys apart in the map.
    for (const char* badge : {"12", "TR", "GR", "P1", "73", "25", "RED", "4K"})
        topics[juce::String("CIRCUIT |  | ") + badge] = "CIRCUIT";
    rezazu::test::expectHelpTopics(e.getFlyingHelp(), true, e, topics);
}

TEST(PreEditorConstruction, ChildrenInTheirOrder)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // Index 0 is the child at the back. A component added to the editor has to be added here at
    // the same place.
    std::vector<juce::Component*> expected{&e.getFlyingHelp(),       &e.getOptions(),    &e.getConsoleStatus(),
                                           &e.getPresetButton(),     &e.getHelpButton(), &e.getOptionsButton(),
                                           &e.getProductMenuButton()};
    for (auto& knob : e.getKnobs())
        expected.push_back(&knob);
    expected.push_back(&e.getMixSlider());
    for (auto& badge : e.getCharacterButtons())
        expected.push_back(&badge);
    expected.push_back(&e.getLowCutFrequencySlider());
    expected.push_back(&e.getLowCutPowerButton());
    for (auto& slope : e.getSlopeButtons())
        expected.push_back(&slope);
    expected.push_back(&e.getAliveButton());
    expected.push_back(&e.getMixLinkButton());
    expected.push_back(&e.getGainMatchButton());
    // This must stop the test on a mismatch: with more children than expected, the loop below
    // would read past the end of the vector.
    ASSERT_EQ(e.getNumChildComponents(), (int) expected.size());
    for (int i = 0; i < e.getNumChildComponents(); ++i)
        EXPECT_EQ(e.getChildComponent(i), expected[(size_t) i]) << i;
    // The tour finds its four stops by name.
    for (const char* stop : {"INPUT", "CIRCUIT", "HEADER MIX LINK", "GAIN MATCH"})
    {
        bool found = false;
        for (auto* child : e.getChildren())
            found = found || child->getName() == stop;
        EXPECT_TRUE(found) << stop;
    }
}

// Building an editor copies presets from the folders of two older vendor names into the current
// one. Each old file holds its vendor's name as text, so the content of the copy tells which
// folder it came from.
TEST(PreEditorConstruction, OldPresetFoldersAreMigratedWithoutReplacing)
{
    testHome(); // the folders below are inside the program's private home
    const auto appData = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    // The old "Dezeza Dodar" and the current "DEZEZA DODAR" differ only in case, so the test
    // relies on a file system that tells them apart.
    const auto folder = [&](const char* vendor)
    { return appData.getChildFile(vendor).getChildFile("DADIRO ZIR").getChildFile("Presets"); };
    for (const char* vendor : {"Vurazedazez", "Dezeza Dodar"})
    {
        folder(vendor).createDirectory();
        folder(vendor).getChildFile("Lead.rozurazur").replaceWithText(vendor);
        folder(vendor).getChildFile("ignored.txt").replaceWithText(vendor);
    }
    // Clears a copy that an earlier editor may have left, since an existing file is never replaced
    // and would hide the result.
    folder("DEZEZA DODAR").getChildFile("Lead.rozurazur").deleteFile();
    {
        EditorRig rig;
    }
    // The first old folder wins; other files stay behind.
    EXPECT_EQ(folder("DEZEZA DODAR").getChildFile("Lead.rozurazur").loadFileAsString(), "Vurazedazez");
    EXPECT_FALSE(folder("DEZEZA DODAR").getChildFile("ignored.txt").exists());
    // The old files are copied, not moved, so the source is still there afterwards.
    EXPECT_TRUE(folder("Vurazedazez").getChildFile("Lead.rozurazur").exists());
    // A preset the user changed is never replaced.
    folder("DEZEZA DODAR").getChildFile("Lead.rozurazur").replaceWithText("mine");
    {
        // Both old folders still hold a Lead preset at this point, so this second migration has
        // something it could wrongly copy over the user's file.
        EditorRig rig;
    }
    EXPECT_EQ(folder("DEZEZA DODAR").getChildFile("Lead.rozurazur").loadFileAsString(), "mine");
}
} // namespace
