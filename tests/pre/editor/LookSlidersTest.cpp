// Sliders: the utility track and the slider layouts at every interface size
// and detached, the MIX fill, the photographed knobs turning about their
// reference centres, the vector knob, and the value boxes with their font
// limits.
#include "LookTestSupport.h"

#include <pre/editor/PreColours.h>
#include <ui/Fonts.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::pre::RezazuLookAndFeel;
using rezazu::test::CodedArtwork;
using rezazu::test::Editor;
constexpr float pi = juce::MathConstants<float>::pi;

// Makes a rotary slider outside any editor; the caller places it or measures it directly. The
// requested 92 x 26 value box is only the slider's own setting, which a look's layout may replace.
std::unique_ptr<juce::Slider> knob(const juce::String& name, double low, double high, double value)
{
    auto s = std::make_unique<juce::Slider>(name);
    s->setSliderStyle(juce::Slider::RotaryVerticalDrag);
    // Angles are radians clockwise from twelve o'clock: 1.25 pi points down-left, 2 pi straight up
    // and 2.75 pi down-right, a sweep of 270 degrees. The vector knob test passes the same two
    // ends by hand.
    s->setRotaryParameters(1.25f * pi, 2.75f * pi, true);
    s->setTextBoxStyle(juce::Slider::TextBoxBelow, true, 92, 26);
    s->setRange(low, high, 0.1);
    // The range must be set first: setValue clamps to the range in force, so -24 would be lost
    // against a new slider's default range.
    s->setValue(value, juce::dontSendNotification);
    return s;
}

// The horizontal counterpart of knob(). Its range is fixed at 0 to 100, so a value divided by 100
// is directly the share of the track.
std::unique_ptr<juce::Slider> linear(const juce::String& name, double value)
{
    auto s = std::make_unique<juce::Slider>(name);
    s->setSliderStyle(juce::Slider::LinearHorizontal);
    s->setTextBoxStyle(juce::Slider::TextBoxBelow, true, 82, 24);
    s->setRange(0.0, 100.0, 0.1);
    s->setValue(value, juce::dontSendNotification);
    return s;
}

/** The reference rectangle scaled as the editor places it. */
juce::Rectangle<int> placed(juce::Rectangle<float> r, float s)
{
    // rint takes halves to the even number in the default rounding mode. Position and size are
    // rounded separately: {46, 187, 161, 212} at s = 4/3 becomes {61, 249, 215, 283}.
    const auto v = [s](float x) { return (int) std::rint(x * s); };
    return {v(r.getX()), v(r.getY()), v(r.getWidth()), v(r.getHeight())};
}

// The tolerance of a thousandth suits expected values written to four decimals; it still catches a
// track that was rounded to whole pixels.
void expectRect(juce::Rectangle<float> actual, juce::Rectangle<float> expected, const juce::String& what)
{
    EXPECT_NEAR(actual.getX(), expected.getX(), 1.0e-3) << what;
    EXPECT_NEAR(actual.getY(), expected.getY(), 1.0e-3) << what;
    EXPECT_NEAR(actual.getWidth(), expected.getWidth(), 1.0e-3) << what;
    EXPECT_NEAR(actual.getHeight(), expected.getHeight(), 1.0e-3) << what;
}

TEST(PreLookSliders, UtilityTrackFollowsTheEditorScaleAndThePlace)
{
    RezazuLookAndFeel look;
    struct Case
    {
        const char* name;
        int editorWidth; // 0: detached
        juce::Rectangle<int> bounds;
        juce::Rectangle<float> track;
    };
    // The attached tracks are the 1056 figures times the scale, relative to the slider: 70.2837 x
    // 4/3 = 93.7116. The rounding of the bounds (70 x 4/3 = 93.33, placed as 93) must not leak
    // into them. Detached, the scale comes from the slider's own width: 690 / 345 = 2 doubles the
    // whole MIX track.
    const Case cases[] = {
        {"MIX", 1056, {633, 411, 345, 70}, {70.2837f, 16.5418f, 204.4465f, 24.0f}},
        {"LOW CUT FREQUENCY", 1056, {136, 411, 185, 70}, {20.5582f, 16.5418f, 136.9116f, 24.0f}},
        {"MIX", 1408, {844, 548, 460, 93}, {93.7116f, 22.0557f, 272.5953f, 32.0f}},
        {"MIX", 1760, {1055, 685, 575, 117}, {117.1395f, 27.5697f, 340.7442f, 40.0f}},
        // Detached: as if at its place in an editor scaled to its width.
        {"MIX", 0, {0, 0, 345, 70}, {70.2837f, 16.5418f, 204.4465f, 24.0f}},
        {"MIX", 0, {0, 0, 690, 140}, {140.5674f, 33.0836f, 408.8930f, 48.0f}},
        {"ANY NAME", 0, {0, 0, 185, 70}, {20.5582f, 16.5418f, 136.9116f, 24.0f}}, // on the low-cut track
    };
    for (const auto& c : cases)
    {
        auto slider = linear(c.name, 0.0);
        if (c.editorWidth > 0)
        {
            // Multiplying before dividing matters in integer arithmetic: 1408 x 510 / 1056 = 680,
            // whereas 1408 / 1056 first would truncate to 1 and leave the height at 510.
            Editor editor(look, c.editorWidth, c.editorWidth * 510 / 1056);
            editor.place(*slider, c.bounds);
            expectRect(look.utilityTrack(*slider), c.track, c.name + juce::String(" ") + juce::String(c.editorWidth));
        }
        else
        {
            // With no editor as parent, the slider's size is all the look has to work from,
            // besides the name.
            slider->setBounds(c.bounds);
            expectRect(look.utilityTrack(*slider), c.track, c.name + juce::String(" detached"));
        }
    }
}

TEST(PreLookSliders, LayoutOfEachSliderAtItsPlace)
{
    RezazuLookAndFeel look;
    struct Case
    {
        const char* name;
        int editorWidth;
        // In units of the 1056-wide editor; placed() turns it into pixels for the case's width.
        juce::Rectangle<float> reference;
        // In pixels at the case's width, relative to the slider's own top-left corner.
        juce::Rectangle<int> sliderBounds, textBox;
    };
    // For MIX and LOW CUT FREQUENCY the slider bounds are the tracks of the previous test rounded
    // to whole pixels: {70.28, 16.54, 204.45, 24} gives {70, 17, 204, 24}.
    const Case cases[] = {
        {"INPUT", 1056, {46, 187, 161, 212}, {0, 0, 161, 161}, {37, 166, 87, 23}},
        {"OUTPUT", 1056, {848, 187, 161, 212}, {0, 0, 161, 161}, {37, 166, 87, 23}},
        // s = 4/3: centre 364.5 s - 249 = 237, width 116, height 30.
        {"INPUT", 1408, {46, 187, 161, 212}, {0, 0, 215, 215}, {50, 222, 116, 30}}, // edges 49.5, 165.5 to even
        {"HEADROOM", 1056, {163, 112, 178, 244}, {0, 28, 178, 178}, {39, 215, 100, 29}},
        {"TEXTURE", 1760, {715, 112, 178, 244}, {0, 46, 297, 297}, {64, 359, 168, 48}},
        {"MIX", 1056, {633, 411, 345, 70}, {70, 17, 204, 24}, {125, 46, 96, 18}},
        {"LOW CUT FREQUENCY", 1056, {136, 411, 185, 70}, {21, 17, 137, 24}, {41, 46, 96, 18}},
        {"MIX", 1760, {633, 411, 345, 70}, {117, 28, 341, 40}, {208, 77, 160, 30}},
    };
    for (const auto& c : cases)
    {
        const float s = (float) c.editorWidth / 1056.0f;
        Editor editor(look, c.editorWidth, c.editorWidth * 510 / 1056);
        auto slider = juce::String(c.name) == "MIX" || juce::String(c.name) == "LOW CUT FREQUENCY"
                          ? linear(c.name, 0.0)
                          : knob(c.name, 0.0, 10.0, 0.0);
        // Placing comes before the layout is asked for, since both the scale and the result depend
        // on the slider's parent and size.
        editor.place(*slider, placed(c.reference, s));
        const auto layout = look.getSliderLayout(*slider);
        const auto label = c.name + juce::String(" ") + juce::String(c.editorWidth);
        EXPECT_EQ(layout.sliderBounds, c.sliderBounds) << label;
        EXPECT_EQ(layout.textBoxBounds, c.textBox) << label;
        // The slider puts its value box there.
        ASSERT_EQ(slider->getNumChildComponents(), 1);
        // Checks that the layout is really applied, not just returned. The child count is asserted
        // first because getChildComponent(0) gives null on a slider without children.
        EXPECT_EQ(slider->getChildComponent(0)->getBounds(), c.textBox) << label;
    }
}

// DRIVE stands for a name without a layout of its own. Both looks are asked about the same slider
// at the same size, so a difference can only come from the look.
TEST(PreLookSliders, OtherSlidersKeepTheFrameworkLayout)
{
    RezazuLookAndFeel look;
    juce::LookAndFeel_V2 plain;
    auto drive = knob("DRIVE", 0.0, 100.0, 10.0);
    drive->setSize(150, 180);
    const auto ours = look.getSliderLayout(*drive);
    const auto theirs = plain.getSliderLayout(*drive);
    EXPECT_EQ(ours.sliderBounds, theirs.sliderBounds);
    EXPECT_EQ(ours.textBoxBounds, theirs.textBoxBounds);
}

TEST(PreLookSliders, MixFillGrowsFromTheLeftEdgeToTheCap)
{
    CodedArtwork artwork;
    RezazuLookAndFeel look(artwork.source());
    // The two layers are told apart by their colours in the snapshot, so the positions of fill and
    // cap can be read back from the pixels.
    const auto track = artwork.colourOf("mixTrack_png");
    const auto cap = artwork.colourOf("mixSliderCap_png");
    for (const double value : {0.0, 25.0, 50.0, 100.0})
    {
        Editor editor(look);
        auto slider = linear("MIX", value);
        editor.place(*slider, {633, 411, 345, 70});
        const auto image = rezazu::test::snapshot(*slider);
        // The cap's centre runs over the full track width: value 25 gives 70.2837 + 0.25 x
        // 204.4465 = 121.4, and 100 gives 274.7. Its height stays at the track's middle, 16.5418 +
        // 12 = 28.5418.
        const float capX = 70.2837f + (float) value / 100.0f * 204.4465f;
        const auto capBox = rezazu::test::boxOf(image, cap);
        EXPECT_NEAR(capBox.toFloat().getCentreX(), capX, 1.0) << value;
        EXPECT_NEAR(capBox.toFloat().getCentreY(), 28.5418, 1.0) << value;
        EXPECT_NEAR(capBox.getWidth(), 48.3027, 1.5) << value;
        const auto fill = rezazu::test::boxOf(image, track);
        if (value == 0.0)
        {
            EXPECT_TRUE(fill.isEmpty()) << "no fill at the minimum";
            // An empty box has no edges worth comparing, so the checks below apply only to values
            // above the minimum.
            continue;
        }
        EXPECT_NEAR(fill.getX(), 70.28, 1.0) << value; // the fill starts at the track's left edge
        // The cap covers the end of the fill; no fill shows right of it.
        EXPECT_LE(fill.getRight(), capBox.getRight()) << value;
        // The strip starts at the cap's right edge and is as wide as the whole slider, so it
        // reaches past the image's right side wherever the cap stands.
        EXPECT_EQ(rezazu::test::pixelsNear(image, track, {capBox.getRight(), 0, 345, 70}), 0) << value;
        // Half the cap is about 24 pixels wide, so a fill that gets within 25 of the cap's centre
        // leaves no gap before the cap. At 25 it must reach x = 96, while the cap begins near 97.
        EXPECT_GE(fill.getRight(), juce::roundToInt(capX) - 25) << value;
    }
}

TEST(PreLookSliders, PhotographedKnobTurnsItsPointerAboutTheReferenceCentre)
{
    CodedArtwork artwork;
    // A pointer layer with a marker at the top of its square.
    juce::Image pointer(juce::Image::ARGB, 40, 40, true);
    const auto marker = juce::Colour(0xffff00ffu);
    // Columns 17 to 22 are centred on x = 20, the middle of the 40-pixel square, so the unturned
    // marker lies exactly above the centre and its direction equals the knob's angle.
    pointer.clear({17, 0, 6, 6}, marker);
    artwork.overrides["mainKnobPointer_png"] = pointer;
    RezazuLookAndFeel look(artwork.source());
    const auto body = artwork.colourOf("mainKnobFixed_png");

    struct Case
    {
        int editorWidth;
        double value; // -24..24
        float angle;  // where the marker must point, clockwise from twelve
    };
    // The angle is 1.25 pi plus the value's share of the range times 1.5 pi: 12 in -24..24 is
    // 0.75, hence 1.25 pi + 1.125 pi = 2.375 pi.
    const Case cases[] = {{1056, -24.0, 1.25f * pi},
                          {1056, 0.0, 2.0f * pi},
                          {1056, 24.0, 2.75f * pi},
                          {1408, 12.0, 2.375f * pi},
                          {1760, -24.0, 1.25f * pi}};
    for (const auto& c : cases)
    {
        const float s = (float) c.editorWidth / 1056.0f;
        Editor editor(look, c.editorWidth, c.editorWidth * 510 / 1056);
        auto slider = knob("INPUT", -24.0, 24.0, c.value);
        const auto bounds = placed({46, 187, 161, 212}, s);
        editor.place(*slider, bounds);
        const auto image = rezazu::test::snapshot(*slider);
        // The exact scaled centre less the rounded slider position. At 1408 this is 168.67 - 61 =
        // 107.67, not half of the 215-pixel width, so the knob is held to the editor's geometry
        // and not to the slider's middle.
        const juce::Point<float> centre(126.5f * s - (float) bounds.getX(), 267.4988f * s - (float) bounds.getY());
        const auto bodyBox = rezazu::test::boxOf(image, body).toFloat();
        const auto label = juce::String(c.editorWidth) + " " + juce::String(c.value);
        EXPECT_NEAR(bodyBox.getCentreX(), centre.x, 1.0) << label;
        EXPECT_NEAR(bodyBox.getCentreY(), centre.y, 1.0) << label;
        EXPECT_NEAR(bodyBox.getWidth(), 0.72f * (float) bounds.getWidth(), 1.5) << label;
        // The marker's offset from the centre. The looser colour tolerance of 40 still finds its
        // pixels after they are blended by turning and scaling.
        const auto markerAt = rezazu::test::boxOf(image, marker, 40).toFloat().getCentre() - centre;
        const float distance = markerAt.getDistanceFromOrigin();
        // The marker must stay well out from the centre; close to it, the direction computed below
        // would mean little.
        EXPECT_GT(distance, 0.3f * bodyBox.getWidth()) << label;
        // Dividing by the distance leaves a unit vector, which for an angle clockwise from twelve
        // is (sin, -cos), as y grows downwards. At 1.25 pi that is (-0.71, 0.71), down-left. The
        // tolerance of 0.08 is roughly five degrees.
        EXPECT_NEAR(markerAt.x / distance, std::sin(c.angle), 0.08) << label;
        EXPECT_NEAR(markerAt.y / distance, -std::cos(c.angle), 0.08) << label;
    }
}

/** Renders a rotary slider of a name through the look onto a square image. */
juce::Image vectorKnob(RezazuLookAndFeel& look, const juce::String& name, int size, float proportion)
{
    // This slider only lends its name to the drawing call. It has no size, range or parent, and
    // the position comes from the proportion argument.
    juce::Slider slider(name);
    return rezazu::test::drawn(
        size, size,
        [&](juce::Graphics& g)
        { look.drawRotarySlider(g, 0, 0, size, size, proportion, 1.25f * pi, 2.75f * pi, slider); });
}

TEST(PreLookSliders, VectorKnobTicksAndFaceByName)
{
    RezazuLookAndFeel look; // knob bodies only for the four photographed names
    // Every image this look asks for is null, so the photographed names are drawn as vector knobs
    // too.
    RezazuLookAndFeel bare([](const juce::String&) { return juce::Image(); });
    struct Case
    {
        const char* name;
        bool withArtwork;
        int ticks;
        float inset, bodyEdgeGrowth,
            tickOuterGrowth; // units: inset, body edge beyond D/2 (with its outline), tick end beyond D/2
        juce::Colour accent;
    };
    const Case cases[] = {
        {"DRIVE", true, 13, 7, 3, 4, rezazu::pre::colours::capBlue},
        {"HEADROOM", false, 13, 7, 3, 4, rezazu::pre::colours::driveRed},
        {"TEXTURE", false, 13, 7, 3, 4, rezazu::pre::colours::textureOrange},
        {"INPUT", false, 13, 7, 3, 4, juce::Colour(0xff126d78u)},
        {"MIX", true, 11, 5, -1.5f, 1, rezazu::pre::colours::capBlue},
        {"LOW CUT FREQUENCY", true, 11, 7, -1.5f, 1, rezazu::pre::colours::steel.darker(0.36f)},
    };
    const int size = 160;
    for (const auto& c : cases)
    {
        const auto image = vectorKnob(c.withArtwork ? look : bare, c.name, size, 0.0f);
        // D is the dial's diameter after the inset on both sides. For DRIVE it is 160 - 14 = 146:
        // the body ends at 73 + 3 = 76 and the ticks at 73 + 4 = 77, so sampling at 76.5 hits the
        // ticks and not the body.
        const float D = (float) size - 2.0f * c.inset;
        const float r = D / 2.0f + (c.bodyEdgeGrowth + c.tickOuterGrowth) / 2.0f; // between body and tick ends
        const juce::Point<float> centre((float) size / 2.0f, (float) size / 2.0f);
        // Whether an ivory mark shows near the point at an angle (brightest of 3 x 3).
        const auto marked = [&](float angle)
        {
            // Same angle convention as the slider, turned into image coordinates. The search
            // around the point absorbs the truncation to whole pixels.
            const auto p = centre + juce::Point<float>(r * std::sin(angle), -r * std::cos(angle));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const auto px = image.getPixelAt((int) p.x + dx, (int) p.y + dy);
                    if (px.getAlpha() > 60 && rezazu::test::luma(px) > 70.0f) // end ticks are dimmer
                        return true;
                }
            return false;
        };
        int ticks = 0, gaps = 0;
        // Thirteen ticks enclose twelve steps of 22.5 degrees, eleven enclose ten of 27.
        const int n = c.ticks - 1;
        for (int k = 0; k <= n; ++k)
        {
            const float a = 1.25f * pi + (float) k / (float) n * 1.5f * pi;
            // Counts a mark at each expected tick angle and, between neighbours, half a step
            // further on. Gaps must stay at zero, or a continuous bright ring would pass as a full
            // set of ticks.
            ticks += marked(a) ? 1 : 0;
            if (k < n)
                gaps += marked(a + 0.75f * pi / (float) n) ? 1 : 0;
        }
        EXPECT_EQ(ticks, c.ticks) << c.name;
        EXPECT_EQ(gaps, 0) << c.name;
        // The cap face carries the accent: compare hue families at a point
        // clear of the pointer (which points down-left at the start).
        const auto face = image.getPixelAt(size / 2 + size / 16, size / 2 - size / 16);
        const auto expected = c.accent;
        // Compares red with blue in the direction the accent leans. For 0xff126d78 blue leads red
        // by 120 - 18 = 102, so the face's blue must lead by more than 102 / 4 = 25. A quarter
        // leaves room for the shading of the cap.
        const int dominant =
            expected.getRed() > expected.getBlue() ? face.getRed() - face.getBlue() : face.getBlue() - face.getRed();
        const int expectedDominant = expected.getRed() > expected.getBlue() ? expected.getRed() - expected.getBlue()
                                                                            : expected.getBlue() - expected.getRed();
        EXPECT_GT(dominant, expectedDominant / 4) << c.name << " face " << face.toDisplayString(true);
    }
}

TEST(PreLookSliders, MissingKnobArtworkFallsBackToTheVectorKnob)
{
    // Only the knob's body layer is left out; its pointer layer is still on offer.
    CodedArtwork artwork({"headroomKnobFixed_png"});
    RezazuLookAndFeel look(artwork.source());
    Editor editor(look);
    auto slider = knob("HEADROOM", 0.0, 24.0, 12.0);
    editor.place(*slider, {163, 112, 178, 244});
    const auto image = rezazu::test::snapshot(*slider);
    // A pointer image without its body must not be used: the whole knob switches to vector
    // drawing.
    EXPECT_EQ(rezazu::test::pixelsNear(image, artwork.colourOf("headroomKnobPointer_png")), 0);
    // Guards against a blank result, which would also pass the check above. The knob must cover at
    // least a third of its 178-pixel square, about 10,560 pixels.
    EXPECT_GT(rezazu::test::inkedPixels(image), 178 * 178 / 3);
}

TEST(PreLookSliders, HousingFontShrinksForWideTextsButNeverBelowElevenUnits)
{
    struct Case
    {
        const char* text;
        float width, scale;
        // The expected outcome: full is 16 units high, floor is 11, and shrunk lies strictly
        // between, each times the scale.
        enum
        {
            full,
            shrunk,
            floor
        } expect;
    };
    const Case cases[] = {
        {"0.0 dB", 87, 1, Case::full},
        {"-24.0 dB", 87, 1, Case::full}, // the widest value of the knobs fits at every size
        {"-24.0 dB", 116, 4.0f / 3.0f, Case::full},
        {"-24.0 dB", 145, 5.0f / 3.0f, Case::full},
        {"-23.90 dB (A)", 87, 1, Case::shrunk},
        {"-23.90 dB (A)", 116, 4.0f / 3.0f, Case::shrunk},
        {"-23.90 dB (A)", 145, 5.0f / 3.0f, Case::shrunk},
        {"-23.9 dB, MATCHED TO THE INPUT", 87, 1, Case::floor},
        {"-23.9 dB, MATCHED TO THE INPUT", 145, 5.0f / 3.0f, Case::floor},
        {"1", 0, 1, Case::floor}, // no room at all
        {"", 87, 1, Case::full},
    };
    for (const auto& c : cases)
    {
        const float height = RezazuLookAndFeel::valueHousingFontHeight(c.text, c.width, c.scale);
        // The room left for the text: 8 scaled units and then 8 plain pixels come off the width.
        // 87 at scale 1 leaves 71; 145 at 5/3 leaves 145 - 13.33 - 8 = 123.67. A width of 0 ends
        // at 1, never at zero or below.
        const float target = std::max(std::max(c.width - 8.0f * c.scale, 0.0f) - 8.0f, 1.0f);
        // Measured afresh at the returned height, so the shrunk cases prove that the text fits and
        // not merely that the font became smaller.
        const float width = rezazu::ui::font(rezazu::ui::TextRole::numeric, height, false).getStringWidthFloat(c.text);
        switch (c.expect)
        {
            case Case::full:
                EXPECT_FLOAT_EQ(height, 16.0f * c.scale) << c.text;
                break;
            case Case::shrunk:
                EXPECT_LT(height, 16.0f * c.scale) << c.text;
                EXPECT_GT(height, 11.0f * c.scale) << c.text;
                EXPECT_LE(width, target + 0.5f) << c.text << " fits after shrinking";
                break;
            // Only the height is checked here: once the limit is reached the text may be wider
            // than its room.
            case Case::floor:
                EXPECT_FLOAT_EQ(height, 11.0f * c.scale) << c.text;
                break;
        }
    }
}

TEST(PreLookSliders, InputValueSitsOnTheHousingInIvory)
{
    CodedArtwork artwork;
    RezazuLookAndFeel look(artwork.source());
    Editor editor(look);
    auto slider = knob("INPUT", -24.0, 24.0, -24.0);
    // The suffix belongs to the displayed text, so it is set before the snapshot; with it, the
    // lowest value gives one of the longest texts the box must hold.
    slider->setTextValueSuffix(" dB");
    editor.place(*slider, {46, 187, 161, 212});
    const auto image = rezazu::test::snapshot(*slider);
    // The INPUT value box at width 1056, as in the layout test above.
    const juce::Rectangle<int> box(37, 166, 87, 23);
    const auto housing = artwork.colourOf("valueHousing_png");
    // Two opposite corners are sampled just inside the edge, clear of the centred text, to show
    // that the housing spans the whole box.
    EXPECT_TRUE(rezazu::test::near(image.getPixelAt(box.getX() + 2, box.getY() + 2), housing));
    EXPECT_TRUE(rezazu::test::near(image.getPixelAt(box.getRight() - 2, box.getBottom() - 2), housing));
    EXPECT_GT(rezazu::test::pixelsNear(image, rezazu::pre::colours::ivory, box, 30), 20);
    // "-24.0 dB" is drawn whole: its ink stays inside the housing.
    EXPECT_EQ(rezazu::test::pixelsNear(image, rezazu::pre::colours::ivory, {0, 0, box.getX(), 212}, 60), 0);
    // The strips on either side use a tolerance of 60 against 30 inside the box, so fainter,
    // blended edges of spilled text are caught as well.
    EXPECT_EQ(rezazu::test::pixelsNear(image, rezazu::pre::colours::ivory, {box.getRight(), 0, 60, 212}, 60), 0);
}

TEST(PreLookSliders, LabelsOutsideSlidersKeepTheFrameworkLook)
{
    RezazuLookAndFeel look;
    juce::LookAndFeel_V2 plain;
    // A label with no slider as parent, unlike a slider's value box, so the housing and its font
    // must not appear.
    juce::Label label("L", "Console 3F2A");
    label.setSize(140, 24);
    label.setColour(juce::Label::textColourId, juce::Colours::white);
    const auto ours = rezazu::test::drawn(140, 24, [&](juce::Graphics& g) { look.drawLabel(g, label); });
    const auto theirs = rezazu::test::drawn(140, 24, [&](juce::Graphics& g) { plain.drawLabel(g, label); });
    // The assertion ends the test at the first differing pixel and reports its position, rather
    // than one failure for each pixel.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 140; ++x)
            ASSERT_EQ(ours.getPixelAt(x, y), theirs.getPixelAt(x, y)) << x << "," << y;
}

TEST(PreLookSliders, OtherSliderStylesKeepTheFrameworkLook)
{
    RezazuLookAndFeel look;
    // V4 is the reference because it draws linear sliders in its own way; V2 would give other
    // pixels.
    juce::LookAndFeel_V4 plain;
    // MIX has its own drawing when horizontal, so the name alone must not trigger it: the vertical
    // style has to win.
    juce::Slider slider("MIX");
    slider.setSliderStyle(juce::Slider::LinearVertical);
    slider.setRange(0.0, 100.0);
    slider.setValue(30.0);
    slider.setSize(40, 200);
    const auto draw = [&](juce::LookAndFeel& lf)
    {
        // The thumb position and the limits are passed by hand, so both looks receive identical
        // geometry whatever the slider's value.
        return rezazu::test::drawn(
            40, 200,
            [&](juce::Graphics& g)
            { lf.drawLinearSlider(g, 0, 0, 40, 200, 140.0f, 190.0f, 10.0f, juce::Slider::LinearVertical, slider); });
    };
    const auto ours = draw(look), theirs = draw(plain);
    // Every second row is compared, 4000 pixels in all.
    for (int y = 0; y < 200; y += 2)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(ours.getPixelAt(x, y), theirs.getPixelAt(x, y)) << x << "," << y;
}
} // namespace
