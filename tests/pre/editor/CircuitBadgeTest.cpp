// The circuit character badges: codes, colours, outlines and text styles,
// both forms (artwork present, artwork absent) in every state, codes outside
// the eight and areas too small for a plate.
#include "LookTestSupport.h"

#include <pre/editor/CircuitBadgeShapes.h>
#include <pre/editor/PreColours.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::pre::RezazuLookAndFeel;
using rezazu::test::CodedArtwork;
namespace badges = rezazu::pre::badges;
namespace colours = rezazu::pre::colours;

// Answers any name with a null image, which makes the look draw its vector form.
RezazuLookAndFeel::ArtworkSource noArtwork()
{
    return [](const juce::String&) { return juce::Image(); };
}

/** A badge drawn in a 78 x 64 canvas over the area (2, 2, 74, 60), as a CIRCUIT toggle draws it. */
juce::Image badge(const RezazuLookAndFeel& look, const juce::String& code, bool selected, bool highlighted, bool down,
                  juce::Rectangle<float> area = {2.0f, 2.0f, 74.0f, 60.0f}, int canvasW = 78, int canvasH = 64)
{
    return rezazu::test::drawn(canvasW, canvasH,
                               [&](juce::Graphics& g)
                               { look.drawCircuitCharacterBadge(g, code, area, selected, highlighted, down); });
}

TEST(CircuitBadges, CodesIndicesAndArtworkNames)
{
    // The index is the code's place in this order, and the artwork stem follows from the index
    // alone, in lower case even for TR or 4K.
    const std::tuple<const char*, int, const char*> table[] = {
        {"12", 0, "model12"}, {"TR", 1, "modeltr"}, {"GR", 2, "modelgr"},   {"P1", 3, "modelp1"},
        {"73", 4, "model73"}, {"25", 5, "model25"}, {"RED", 6, "modelred"}, {"4K", 7, "model4k"},
    };
    for (const auto& [code, index, stem] : table)
    {
        EXPECT_EQ(badges::codeIndex(code), index);
        EXPECT_EQ(badges::artworkName(index, false), juce::String(stem) + "off_png");
        EXPECT_EQ(badges::artworkName(index, true), juce::String(stem) + "on_png");
    }
    // The match is exact: lower case, a space before or after, a first character alone and the
    // toggle's name all count as unknown.
    for (const auto* other : {"", "tr", "4k", "RED ", " 12", "XY", "1", "CIRCUIT"})
        EXPECT_EQ(badges::codeIndex(other), -1) << other;
    EXPECT_TRUE(badges::artworkName(-1, true).isEmpty());
    EXPECT_TRUE(badges::artworkName(8, false).isEmpty());
}

TEST(CircuitBadges, ColoursAndTextStylePerCode)
{
    using rezazu::ui::TextRole;
    // One expected look per code: the body's base colour, the plate's colour, and the code text's
    // role, height, letter spacing and bottom cut. The last row stands for the fallback, which
    // shares 25's body colour but not its plate.
    struct Row
    {
        const char* code;
        juce::uint32 badge, plate;
        TextRole role;
        float height, kerning, cut;
    };
    const Row rows[] = {
        {"12", 0xffb74b41, 0xff292c2d, TextRole::legend, 22, 0, 0},
        {"TR", 0xffc47d48, 0xff292c2d, TextRole::body, 17, 0, 0},
        {"GR", 0xff75a6b7, 0xff17303b, TextRole::legend, 19, 0, 9},
        {"P1", 0xff70a5b1, 0xff24343a, TextRole::legend, 20, 0.04f, 4},
        {"73", 0xffb9b2a6, 0xff292c2d, TextRole::body, 21, -0.02f, 6},
        {"25", 0xffc3a45d, 0xff352f1e, TextRole::legend, 20, 0.04f, 0},
        {"RED", 0xffc25258, 0xff3a2023, TextRole::legend, 18, 0.05f, 10},
        {"4K", 0xff7eb4bd, 0xff203237, TextRole::legend, 19, 0, 10},
        {"XY", 0xffc3a45d, 0xff292c2d, TextRole::legend, 20, 0.04f, 0}, // any other text
    };
    for (const auto& r : rows)
    {
        const auto c = badges::coloursFor(r.code);
        EXPECT_EQ(c.badge.getARGB(), r.badge) << r.code;
        EXPECT_EQ(c.plate.getARGB(), r.plate) << r.code;
        const auto style = badges::textStyle(r.code);
        EXPECT_EQ(style.role, r.role) << r.code;
        EXPECT_FLOAT_EQ(style.height, r.height) << r.code;
        EXPECT_FLOAT_EQ(style.kerning, r.kerning) << r.code;
        EXPECT_FLOAT_EQ(style.bottomCut, r.cut) << r.code;
    }
}

// Takes the points where straight segments start or end. Closing the path adds no point, so the
// first corner isn't repeated, and a curve is left out, which would then show as a missing corner.
std::vector<juce::Point<float>> corners(const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it(path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back(it.x1, it.y1);
    return points;
}

TEST(CircuitBadges, OutlineCornersPerCode)
{
    const juce::Rectangle<float> a(10.0f, 20.0f, 74.0f, 60.0f); // r = 84, b = 80
    using P = juce::Point<float>;
    // The corners mix shares of the area with fixed insets. For 12, 24.06 is 10 + 0.19 x 74 and
    // 36.2 is 20 + 0.27 x 60, while its lower corners sit 4 units inside the sides (14 and 80).
    const std::pair<const char*, std::vector<P>> table[] = {
        {"12", {{24.06f, 20}, {69.94f, 20}, {82, 36.2f}, {80, 80}, {14, 80}, {12, 36.2f}}},
        {"TR", {{17, 20}, {81, 20}, {84, 50}, {79, 80}, {13, 80}, {10, 50}}},
        {"GR", {{17, 20}, {77, 20}, {84, 27}, {84, 73}, {77, 80}, {17, 80}, {10, 73}, {10, 27}}},
        {"P1", {{13, 20}, {81, 20}, {84, 42.8f}, {64.76f, 80}, {29.24f, 80}, {10, 42.8f}}},
        {"73", {{17, 20}, {77, 20}, {84, 42.8f}, {77, 80}, {17, 80}, {10, 42.8f}}},
        {"25", {{10, 33.2f}, {21.84f, 20}, {72.16f, 20}, {84, 33.2f}, {75.12f, 80}, {18.88f, 80}}},
    };
    for (const auto& [code, expected] : table)
    {
        const auto points = corners(badges::outline(code, a));
        // The count comes first because the loop indexes the expected list by the path's own
        // points. Order matters too: each path must start at the listed corner and run the same
        // way round.
        ASSERT_EQ(points.size(), expected.size()) << code;
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_LT(points[i].getDistanceFrom(expected[i]), 1.0e-3f) << code << " corner " << i;
    }
    // RED, 4K and any other text: a rounded rectangle with corner 5.
    for (const auto* code : {"RED", "4K", "XY", ""})
    {
        // With a radius of 5 the arc's centre is 5 units in from both sides; the probe at 0.5, 0.5
        // is 6.4 units from that centre and so lies outside, while the probe halfway down the same
        // edge lies inside.
        const auto p = badges::outline(code, a);
        EXPECT_EQ(p.getBounds(), a) << code;
        EXPECT_TRUE(p.contains(a.getCentre())) << code;
        EXPECT_FALSE(p.contains(a.getX() + 0.5f, a.getY() + 0.5f)) << code; // rounded corner
        EXPECT_TRUE(p.contains(a.getX() + 0.5f, a.getCentreY())) << code;
    }
}

TEST(CircuitBadges, OutlineStaysInsideSmallAreasAndVanishesForEmptyOnes)
{
    for (const auto* code : badges::codes)
    {
        // Fixed insets can't be kept here: two 7-unit cuts, as GR has at full size, need 14 units
        // and the widest of these areas has 10, so the outline has to shrink them.
        for (const auto& area : {juce::Rectangle<float>(5, 5, 10, 8), juce::Rectangle<float>(5, 5, 3, 2),
                                 juce::Rectangle<float>(5, 5, 0.5f, 0.4f)})
        {
            const auto bounds = badges::outline(code, area).getBounds();
            EXPECT_TRUE(area.expanded(1.0e-4f).contains(bounds)) << code << " in " << area.toString();
        }
        EXPECT_TRUE(badges::outline(code, {5, 5, 0, 0}).isEmpty()) << code;
        EXPECT_TRUE(badges::outline(code, {5, 5, 10, 0}).isEmpty()) << code;
    }
}

TEST(CircuitBadges, ArtworkFormStretchesTheCodesImageForItsState)
{
    CodedArtwork artwork;
    const RezazuLookAndFeel look(artwork.source());
    for (int i = 0; i < 8; ++i)
        for (const bool selected : {false, true})
        {
            const auto image = badge(look, badges::codes[(size_t) i], selected, false, false);
            const auto colour = artwork.colourOf(badges::artworkName(i, selected));
            // The colour is looked up by artwork name, so finding it on all 4440 pixels shows both
            // that the image of this code and state was chosen and that it fills the area to its
            // edges.
            EXPECT_EQ(rezazu::test::pixelsNear(image, colour, {2, 2, 74, 60}), 74 * 60) << badges::codes[(size_t) i];
            EXPECT_EQ(rezazu::test::inkedPixels(image, {}, 0), 74 * 60) << "nothing outside the area";
        }
}

TEST(CircuitBadges, APressedBadgeIsOneUnitLowerInBothForms)
{
    CodedArtwork artwork;
    const RezazuLookAndFeel withArt(artwork.source()), without(noArtwork());
    for (const auto* look : {&withArt, &without})
        for (const auto* code : {"12", "TR", "73", "RED", "XY"})
            for (const bool selected : {false, true})
                for (const bool hover : {false, true})
                {
                    const auto up = badge(*look, code, selected, hover, false, {2, 2, 74, 60}, 78, 72);
                    const auto down = badge(*look, code, selected, hover, true, {2, 2, 74, 60}, 78, 72);
                    // The same picture one row lower, but for the grain, which is
                    // resampled at a different phase, and the gradients' rounding.
                    int unshiftedDifferences = 0;
                    // Row y + 1 of the pressed picture is read, so the loop ends at 70 to stay
                    // inside the 72 rows.
                    for (int y = 0; y < 71; ++y)
                        for (int x = 0; x < 78; ++x)
                        {
                            const auto moved = down.getPixelAt(x, y + 1), original = up.getPixelAt(x, y);
                            ASSERT_TRUE(rezazu::test::near(moved, original, 16) &&
                                        std::abs(moved.getAlpha() - original.getAlpha()) <= 16)
                                << code << " " << selected << hover << " at " << x << "," << y << " "
                                << moved.toDisplayString(true) << " " << original.toDisplayString(true);
                            const auto same = down.getPixelAt(x, y);
                            // Counts where the unmoved comparison jumps in opacity, as it does
                            // along the badge's edges. Without it a look that ignores the pressed
                            // state could pass wherever neighbouring rows are alike.
                            unshiftedDifferences += std::abs(same.getAlpha() - original.getAlpha()) > 40 ? 1 : 0;
                        }
                    EXPECT_GT(unshiftedDifferences, 60) << code << " moved at all";
                }
}

/** Pixels close to a colour (any alpha above 120). */
int inkOf(const juce::Image& image, juce::Colour colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            // The opacity limit keeps faint halo and edge pixels out, whose colour may be near the
            // one looked for though they are hardly visible.
            n += c.getAlpha() > 120 && rezazu::test::near(c, colour, tolerance) ? 1 : 0;
        }
    return n;
}

TEST(CircuitBadges, SelectedVectorBadgeHasACyanHaloCyanBodyAndAmberCode)
{
    const RezazuLookAndFeel look(noArtwork());
    // Fourteen units of margin hold the halo's reach of 10, and the canvas height of 92 adds 4
    // more rows below for the shadow's offset: 14 + 60 + 14 + 4.
    const juce::Rectangle<float> area(14, 14, 74, 60);
    for (const auto* code : badges::codes)
    {
        const auto off = badge(look, code, false, false, false, area, 102, 92);
        const auto on = badge(look, code, true, false, false, area, 102, 92);
        // Halo: just left of the body, level with its middle (no offset, so
        // not the black shadow, which is moved down).
        const auto outline = badges::outline(code, area);
        // Steps in from the area's side until the outline is met, since some shapes are inset at
        // mid height. For 12 the side is at about 16.6 there, so the walk from 14 stops at 17 and
        // the halo is read at x = 14. The area's centre lies inside every outline, so the loop
        // ends.
        float left = area.getX();
        while (!outline.contains(left, area.getCentreY()))
            left += 0.5f;
        const auto halo = on.getPixelAt((int) left - 3, (int) area.getCentreY());
        const auto none = off.getPixelAt((int) left - 3, (int) area.getCentreY());
        EXPECT_GT(halo.getAlpha(), 20) << code;
        EXPECT_GT(halo.getBlue(), halo.getRed() + 25) << code;
        // The unselected picture may hold some grey shadow here, so its tint is tested and not its
        // opacity.
        EXPECT_LT(none.getBlue() - none.getRed(), 20) << code;
        // Body just inside its top edge: the cyan body when selected, the
        // code's own colour S otherwise (nearer the gradient of each).
        float top = area.getY();
        while (!outline.contains(area.getCentreX(), top))
            top += 0.5f;
        const juce::Point<float> probe(area.getCentreX(), top + 1.0f);
        const auto S = badges::coloursFor(code).badge;
        const auto bodyColour = [&](juce::Colour first, juce::Colour second)
        {
            // Rebuilds the expected body gradient along the area's diagonal, with the state's two
            // colours at 0 and 0.38, a near black at 0.74 and black at the end.
            juce::ColourGradient gradient(first, area.getTopLeft(), juce::Colours::black, area.getBottomRight(), false);
            gradient.addColour(0.38, second);
            gradient.addColour(0.74, juce::Colour(0xff17191au));
            const auto d = area.getBottomRight() - area.getTopLeft();
            const auto v = probe - area.getTopLeft();
            // Projects the probe onto the diagonal: with d = (74, 60) and a probe 37 across and 1
            // down, (37 x 74 + 1 x 60) / (74 x 74 + 60 x 60) = 2798 / 9076 = 0.31, which lies
            // between the first two colours, where the two states differ.
            return gradient.getColourAtPosition((v.x * d.x + v.y * d.y) / (d.x * d.x + d.y * d.y));
        };
        const auto ownBody = bodyColour(S.brighter(0.38f), S.darker(0.42f));
        const auto cyanBody = bodyColour(colours::cyan.brighter(0.2f), colours::cyan.darker(0.12f));
        const auto distance = [](juce::Colour a, juce::Colour b)
        {
            return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) +
                   std::abs(a.getBlue() - b.getBlue());
        };
        const auto onEdge = on.getPixelAt((int) probe.x, (int) probe.y);
        const auto offEdge = off.getPixelAt((int) probe.x, (int) probe.y);
        EXPECT_LT(distance(onEdge, cyanBody), distance(onEdge, ownBody)) << code;
        EXPECT_LT(distance(offEdge, ownBody), distance(offEdge, cyanBody)) << code;
        // The code: amber when selected, ivory otherwise.
        const auto amber = colours::amber.brighter(0.55f), ivory = colours::ivory;
        EXPECT_GT(inkOf(on, amber, 24), 15) << code;
        EXPECT_EQ(inkOf(off, amber, 24), 0) << code;
        EXPECT_GT(inkOf(off, ivory, 24), 15) << code;
        EXPECT_LT(inkOf(on, ivory, 10), 3) << code;
    }
}

TEST(CircuitBadges, HoverChangesOnlyThePlateTopOrAddsTheCyanOutline)
{
    CodedArtwork artwork;
    const RezazuLookAndFeel withArt(artwork.source()), without(noArtwork());
    for (const auto* code : {"12", "GR", "RED", "4K"})
        for (const bool selected : {false, true})
        {
            // Vector form: every change lies on the plate (3.1 units inside).
            const auto plain = badge(without, code, selected, false, false);
            const auto hovered = badge(without, code, selected, true, false);
            // On the near sides 2 + 3.1 = 5.1; on the far ones 5.1 + 67.8 = 72.9 and 5.1 + 53.8 =
            // 58.9, which round out to 73 and 59.
            const juce::Rectangle<int> plate(5, 5, 68, 54); // (5.1, 5.1, 67.8, 53.8), rounded out
            int changed = 0, outside = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 78; ++x)
                    if (plain.getPixelAt(x, y) != hovered.getPixelAt(x, y))
                    {
                        ++changed;
                        outside += plate.contains(x, y) ? 0 : 1;
                    }
            EXPECT_GT(changed, 100) << code;
            EXPECT_EQ(outside, 0) << code;
            // The change brightens the plate's top-left only: its far corner stays.
            EXPECT_EQ(plain.getPixelAt(64, 52), hovered.getPixelAt(64, 52)) << code;

            // Artwork form: a cyan ring near the edge; the inside stays the artwork.
            const auto art = badge(withArt, code, selected, false, false);
            const auto artHover = badge(withArt, code, selected, true, false);
            int ringPixels = 0, inner = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 78; ++x)
                    if (art.getPixelAt(x, y) != artHover.getPixelAt(x, y))
                    {
                        ++ringPixels;
                        // The inner rectangle starts 4 pixels inside the area (2 to 76 by 2 to
                        // 62), so the ring has to stay within a 4-pixel band along the edge.
                        inner += juce::Rectangle<int>(6, 6, 66, 52).contains(x, y) ? 1 : 0;
                    }
            EXPECT_GT(ringPixels, 150) << code;
            EXPECT_EQ(inner, 0) << code;
            const auto ring = artHover.getPixelAt(39, 3);
            EXPECT_GT(ring.getBlue(), art.getPixelAt(39, 3).getBlue()) << code;
        }
}

TEST(CircuitBadges, CodesOutsideTheEightAreVectorBadgesEvenWithArtwork)
{
    CodedArtwork artwork;
    const RezazuLookAndFeel withArt(artwork.source()), without(noArtwork());
    for (const auto* code : {"XY", "tr", "4k", "", "LONGER CODE"})
        for (const bool selected : {false, true})
        {
            // A code without an index has an empty artwork name, so a source that has artwork must
            // make no difference. Hover is on because the artwork form would then show its ring.
            const auto a = badge(withArt, code, selected, true, false);
            const auto b = badge(without, code, selected, true, false);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 78; ++x)
                    ASSERT_EQ(a.getPixelAt(x, y), b.getPixelAt(x, y)) << code << " " << x << "," << y;
        }
}

TEST(CircuitBadges, TwentyFiveHasItsOwnShapeButTheGenericLevelBars)
{
    const juce::Rectangle<float> plate(5.1f, 5.1f, 67.8f, 53.8f);
    for (const auto layer : {badges::Layer::underText, badges::Layer::overText})
    {
        // Both codes get the same colour, plate and layer, so only the code itself could change
        // the picture.
        const auto ornament = [&](const char* code)
        {
            return rezazu::test::drawn(
                78, 64,
                [&](juce::Graphics& g)
                { badges::drawOrnament(g, code, juce::Colour(0xffc3a45du), false, plate, layer); });
        };
        const auto twentyFive = ornament("25"), other = ornament("XY");
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 78; ++x)
                ASSERT_EQ(twentyFive.getPixelAt(x, y), other.getPixelAt(x, y)) << x << "," << y;
        // Two blank pictures would also be equal, so the layer above the text has to show some
        // ink, which proves that the bars are drawn.
        if (layer == badges::Layer::overText)
        {
            EXPECT_GT(rezazu::test::inkedPixels(twentyFive), 30);
        }
    }
    EXPECT_NE(badges::outline("25", plate).getBounds(), juce::Rectangle<float>());
    EXPECT_FALSE(badges::outline("25", plate).contains(plate.getX() + 0.5f, plate.getY() + 0.5f)); // cut corner
}

TEST(CircuitBadges, TinyAreasDrawNoPlateAndNothingOutsideTheirReach)
{
    const RezazuLookAndFeel look(noArtwork());
    // 6.2 is twice the plate's 3.1-unit inset, the size at which nothing is left of the plate: 6.2
    // - 2 x 3.1 = 0. At 10 x 8 a plate of 3.8 x 1.8 remains.
    for (const auto& [w, h] :
         {std::pair{0.0f, 0.0f}, {2.0f, 2.0f}, {6.0f, 6.0f}, {6.2f, 6.2f}, {10.0f, 8.0f}, {20.0f, 16.0f}})
        for (const auto* code : {"12", "TR", "GR", "P1", "73", "25", "XY"})
        {
            const juce::Rectangle<float> area(40.0f, 40.0f, w, h);
            const auto plain = badge(look, code, true, false, false, area, 100, 100);
            const auto hovered = badge(look, code, true, true, false, area, 100, 100);
            // The halo (10) and the shadow (6, moved 4 down) are all that may leave the area.
            const auto reach = area.getSmallestIntegerContainer().expanded(11).withTrimmedBottom(-5);
            // All ink less the ink within reach must leave nothing. The negative trim adds 5 rows
            // below the 11 units allowed on each side, so 16 rows are allowed beneath the area for
            // the lowered shadow.
            EXPECT_EQ(rezazu::test::inkedPixels(plain, {}, 0) - rezazu::test::inkedPixels(plain, reach, 0), 0)
                << code << " " << w << "x" << h;
            // Hover only changes the plate: no plate below 6.2 units, so no change.
            bool same = true;
            for (int y = 0; y < 100 && same; ++y)
                for (int x = 0; x < 100 && same; ++x)
                    same = plain.getPixelAt(x, y) == hovered.getPixelAt(x, y);
            // 10 x 8 is left out: its sliver of a plate may or may not show the change. The other
            // sizes are tested both ways, no change up to 6.2 and a visible one at 20.
            if (w <= 6.2f || w >= 20.0f)
            {
                EXPECT_EQ(same, w <= 6.2f) << code << " " << w << "x" << h << " hovered plate";
            }
            if (w == 0.0f)
            {
                EXPECT_EQ(rezazu::test::inkedPixels(plain, {}, 0), 0) << code;
            }
        }
}

TEST(CircuitBadges, LargerBadgesAreTheReferenceBadgeMagnified)
{
    // The expected factor is the smaller of width / 74 and height / 60, and at least 1: 148 x 60
    // gives min(2, 1) = 1, and 37 x 30 stays at 1 instead of 0.5. The tolerance covers rounded
    // sizes such as 98.67 / 74 = 1.3334.
    const std::pair<juce::Rectangle<float>, float> table[] = {
        {{0, 0, 74, 60}, 1.0f},   {{0, 0, 37, 30}, 1.0f},  {{0, 0, 98.67f, 80}, 4.0f / 3.0f},
        {{0, 0, 148, 120}, 2.0f}, {{0, 0, 148, 60}, 1.0f}, {{0, 0, 123.33f, 100}, 5.0f / 3.0f},
    };
    for (const auto& [area, k] : table)
        EXPECT_NEAR(RezazuLookAndFeel::badgeMagnification(area), k, 2.0e-3f) << area.toString();

    // The code grows with the badge: its ink covers about four times the
    // pixels at twice the size.
    const RezazuLookAndFeel look(noArtwork());
    for (const auto* code : {"12", "RED"})
    {
        const auto small = badge(look, code, false, false, false, {2, 2, 74, 60}, 78, 64);
        const auto large = badge(look, code, false, false, false, {4, 4, 148, 120}, 156, 128);
        const int a = inkOf(small, colours::ivory, 20), b = inkOf(large, colours::ivory, 20);
        // Limits of 3 and 5 around the ideal 4 leave room for smoothed edge pixels, whose number
        // grows with the outline's length and not with its area.
        EXPECT_GT(b, 3 * a) << code;
        EXPECT_LT(b, 5 * a) << code;
    }
}

TEST(CircuitBadges, CircuitToggleDrawsTheBadgeInsetByTwoWithItsStates)
{
    const RezazuLookAndFeel look(noArtwork());
    RezazuLookAndFeel& mutableLook = const_cast<RezazuLookAndFeel&>(look);
    juce::ToggleButton button("TR");
    // The name makes the look draw this toggle as a badge, and its text serves as the code. The
    // size of 78 x 64 less 2 on each side gives the 74 x 60 area that the direct drawing uses.
    button.setName("CIRCUIT");
    button.setSize(78, 64);
    for (const bool on : {false, true})
        for (const bool hover : {false, true})
            for (const bool down : {false, true})
            {
                button.setToggleState(on, juce::dontSendNotification);
                const auto viaToggle = rezazu::test::drawn(
                    78, 64, [&](juce::Graphics& g) { mutableLook.drawToggleButton(g, button, hover, down); });
                const auto direct = badge(look, "TR", on, hover, down);
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 78; ++x)
                        ASSERT_EQ(viaToggle.getPixelAt(x, y), direct.getPixelAt(x, y)) << on << hover << down;
            }
    // There is no separate disabled look.
    button.setToggleState(true, juce::dontSendNotification);
    // Drawn before setEnabled(false), as both pictures come from the same button; hover and
    // pressed are off in both, so only the enabled state can differ.
    const auto enabled =
        rezazu::test::drawn(78, 64, [&](juce::Graphics& g) { mutableLook.drawToggleButton(g, button, false, false); });
    button.setEnabled(false);
    const auto disabled =
        rezazu::test::drawn(78, 64, [&](juce::Graphics& g) { mutableLook.drawToggleButton(g, button, false, false); });
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 78; ++x)
            ASSERT_EQ(enabled.getPixelAt(x, y), disabled.getPixelAt(x, y));
}
} // namespace
