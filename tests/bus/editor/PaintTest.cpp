// Painting: meter segment counts, scoreboard texts and number formats, and
// what is drawn with the options page open or closed.
#include "EditorTestSupport.h"

#include <PictureBook.h>
#include <bus/editor/Decibels.h>
#include <ui/EditorGeometry.h>
#include <ui/Palette.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Editor = DuzavuRevAudioProcessorEditor;
using rezazu::test::EditorRig;

// Turns amplitude decibels into linear gain: 0 dB gives 1.0, -20 dB gives 0.1 and -60 dB gives
// 0.001. The meter code takes linear levels, so the table below needs it.
float fromDb(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

TEST(BusEditorPaint, MeterSegmentCounts)
{
    struct Case
    {
        float peak, rms, hold;
        int litPeak, litRms, holdIndex;
    };
    // The rows fit 20 segments of 3 dB from -60 dBFS up. -30 is 30 dB above the foot, and 30 / 3
    // lights 10; -1 comes to 19.67 and lights 20. The hold is a zero-based index, so -28, at
    // 10.67, sits on index 10, the eleventh segment. Silence also gives index 0, so the index
    // alone does not say whether a hold bar is drawn.
    const Case cases[] = {
        {1.0f, 0.0f, 1.0f, 20, 0, 19},                               // 0 dBFS lights all, hold on top
        {0.001f, 0.001f, 0.0f, 0, 0, 0},                             // -60 dBFS lights none
        {0.0f, 0.0f, 0.0f, 0, 0, 0},                                 // silence
        {fromDb(-30.0f), fromDb(-42.0f), fromDb(-28.0f), 10, 6, 10}, // -30 dBFS lights 10
        {4.0f, 8.0f, 4.0f, 20, 20, 19},                              // above 0 dBFS stays at the top
        {fromDb(-3.0f), fromDb(-1.0f), fromDb(-3.0f), 19, 20, 18},   // RMS above peak
        {-1.0f, -1.0f, -1.0f, 0, 0, 0},                              // negative readings count as silence
    };
    for (const auto& c : cases)
    {
        const auto counts = Editor::meterCounts(c.peak, c.rms, c.hold);
        EXPECT_EQ(counts.litPeak, c.litPeak) << c.peak;
        EXPECT_EQ(counts.litRms, c.litRms) << c.rms;
        EXPECT_EQ(counts.holdIndex, c.holdIndex) << c.hold;
    }
}

TEST(BusEditorPaint, DecibelTexts)
{
    // -90 itself already counts as silence, and the word carries no unit. NaN and plus infinity
    // take the same text. The sign follows the value before rounding: 0.04 becomes "+0.0 dB",
    // while an exact zero has no sign.
    const struct
    {
        float value;
        const char* text;
    } cases[] = {{-90.0f, "-inf"},     {-95.0f, "-inf"},   {std::nanf(""), "-inf"}, {INFINITY, "-inf"},
                 {0.0f, "0.0 dB"},     {0.04f, "+0.0 dB"}, {1.5f, "+1.5 dB"},       {-6.04f, "-6.0 dB"},
                 {-89.9f, "-89.9 dB"}, {24.0f, "+24.0 dB"}};
    for (const auto& c : cases)
        EXPECT_EQ(rezazu::bus::decibels(c.value, 1), juce::String(c.text)) << c.value;
}

TEST(BusEditorPaint, ScoreboardTexts)
{
    // Filled by position: peak, RMS, crest, correlation, the three loudness values, gain
    // reduction, width, balance and link count. A field inserted in the middle of the struct would
    // shift the values after it.
    Editor::ScoreboardReadings r{-3.24f, -14.26f, 11.2f, 0.0f, -95.0f, -18.04f, -90.0f, 2.5f, 3.0f, -1.26f, 0};
    struct Case
    {
        int page;
        std::array<const char*, 4> labels, values;
    };
    // Signs differ by cell: width and balance show a plus, crest and gain reduction do not, and
    // correlation has one even at zero. Loudness keeps its unit after "-inf". Page 5 must fall
    // back to page 2, the last one.
    const Case cases[] = {
        {0, {"MAX PEAK", "RMS", "CREST", "CORR"}, {"-3.2 dBFS", "-14.3 dB", "11.2 dB", "+0.00"}},
        {1, {"LUFS M", "LUFS S", "LUFS I", "GR"}, {"-inf LUFS", "-18.0 LUFS", "-inf LUFS", "2.5 dB"}},
        {2, {"CORR", "WIDTH", "BALANCE", "PRE LINK"}, {"+0.00", "+3.0 dB", "-1.3 dB", "LOCAL"}},
        {5, {"CORR", "WIDTH", "BALANCE", "PRE LINK"}, {"+0.00", "+3.0 dB", "-1.3 dB", "LOCAL"}}, // clamped
    };
    for (const auto& c : cases)
    {
        const auto cells = Editor::scoreboardCells(c.page, r);
        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ(cells[k].label, juce::String(c.labels[k])) << c.page << " " << k;
            EXPECT_EQ(cells[k].value, juce::String(c.values[k])) << c.page << " " << k;
        }
    }

    // The same readings are changed in place to reach the other branches: a negative correlation,
    // an RMS exactly at the floor, and a link count that replaces the word LOCAL once it is not
    // zero.
    r.correlation = -0.25f;
    r.rmsDb = -90.0f;
    r.preLink = 4;
    EXPECT_EQ(Editor::scoreboardCells(0, r)[3].value, "-0.25");
    EXPECT_EQ(Editor::scoreboardCells(0, r)[1].value, "-inf") << "no dB after -inf";
    EXPECT_EQ(Editor::scoreboardCells(2, r)[3].value, "4") << "the plain count";
    r.preLink = 1;
    EXPECT_EQ(Editor::scoreboardCells(2, r)[3].value, "1");
}

using rezazu::pictures::litLedPixels;

TEST(BusEditorPaint, MetersAndScoreboardOnlyWithTheOptionsPageClosed)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // The areas used below belong to layout 0, so the editor must have that size for their
    // coordinates to match the snapshots.
    e.setInterfaceSize(0, false);
    rig.processor->inputPeakLeft.store(1.0f);
    rig.processor->inputPeakRight.store(1.0f);
    // The stored peaks reach the picture through the editor's timer callback, so the ticks must
    // come before the snapshot. The output peaks are left alone, which is why that meter has to
    // stay dark.
    rig.tick(40);
    const auto& areas = Editor::layouts[0].areas;

    auto closed = e.createComponentSnapshot(e.getLocalBounds());
    EXPECT_GT(litLedPixels(closed, areas[11]), 200) << "input meter lit";
    EXPECT_EQ(litLedPixels(closed, areas[12]), 0) << "output meter dark";

    e.showDetailsMenu();
    auto open = e.createComponentSnapshot(e.getLocalBounds());
    // The input falls silent only after the first snapshot with the page open. A meter still
    // painted under the page would drop during these ticks, and the two pictures would differ
    // inside its area.
    rig.processor->inputPeakLeft.store(0.0f);
    rig.processor->inputPeakRight.store(0.0f);
    rig.tick(60);
    auto openSilent = e.createComponentSnapshot(e.getLocalBounds());
    int differing = 0;
    for (int y = areas[11].getY(); y < areas[11].getBottom(); ++y)
        for (int x = areas[11].getX(); x < areas[11].getRight(); ++x)
            differing += open.getPixelAt(x, y) != openSilent.getPixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "no meters under the options page";
    // The header and its title are still drawn.
    const auto& title = rezazu::hardware::mixHeaderRailLayout(1056).areas[1];
    int ivory = 0;
    for (int y = title.getY(); y < title.getBottom(); ++y)
        for (int x = title.getX(); x < title.getRight(); ++x)
            if (open.getPixelAt(x, y).getBrightness() > 0.8f)
                ++ivory;
    // Counts bright pixels in the title's area, to show that opening the page does not stop the
    // whole of the editor's painting.
    EXPECT_GT(ivory, 30);
}

TEST(BusEditorPaint, ColourSetChangesTheMetalNotTheMeters)
{
    EditorRig rig;
    auto& e = *rig.editor;
    e.setInterfaceSize(0, false);
    rig.processor->outputPeakLeft.store(0.5f);
    rig.tick(40);
    const auto meter = Editor::layouts[0].areas[12];
    auto original = e.createComponentSnapshot(e.getLocalBounds());
    // Calls the options page's callback directly, without opening the page. No tick runs between
    // the two snapshots, so the meter level is the same in both and the LED counts can be compared
    // exactly.
    e.getOptions().onColourSet(1);
    auto copper = e.createComponentSnapshot(e.getLocalBounds());

    // A patch of brushed metal changes; the lit LEDs do not.
    const auto metal = juce::Rectangle<int>(300, 160, 20, 20);
    int changed = 0;
    for (int y = metal.getY(); y < metal.getBottom(); ++y)
        for (int x = metal.getX(); x < metal.getRight(); ++x)
            changed += original.getPixelAt(x, y) != copper.getPixelAt(x, y) ? 1 : 0;
    // The patch holds 20 x 20 = 400 pixels, so more than half of them must change.
    EXPECT_GT(changed, 200);
    EXPECT_EQ(litLedPixels(original, meter), litLedPixels(copper, meter));
    // Without this check two dark meters would also count as equal.
    EXPECT_GT(litLedPixels(copper, meter), 100);
}

TEST(BusEditorPaint, HoldBarDrawnOnlyAbove0001)
{
    EditorRig rig;
    auto& e = *rig.editor;
    e.setInterfaceSize(0, false);
    const auto area = Editor::layouts[0].areas[11];
    // Draws the meter alone into a fresh, transparent image with the other levels at zero, so
    // amber pixels can come only from the hold bars. Both channels get the same hold value.
    auto amberPixels = [&](float hold)
    {
        juce::Image image(juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        juce::Graphics g(image);
        e.drawMeter(g, area, {0.0f, 0.0f}, {0.0f, 0.0f}, {hold, hold});
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt(x, y).getRed() > 200 && image.getPixelAt(x, y).getBlue() < 160 ? 1 : 0;
        return n;
    };
    // 0.001 is -60 dBFS, the foot of the scale, and is itself excluded; 0.0011 is just enough. NaN
    // must draw nothing either.
    EXPECT_EQ(amberPixels(0.001f), 0);
    EXPECT_EQ(amberPixels(std::nanf("")), 0);
    EXPECT_GT(amberPixels(0.0011f), 0);
    EXPECT_GT(amberPixels(1.0f), 0);
}
} // namespace
