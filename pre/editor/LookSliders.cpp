// The PRE look-and-feel's sliders: the photographed knobs turning about their
// centres, the vector knob for every other rotary slider, and the utility
// sliders (MIX, LOW CUT FREQUENCY) with their lit track and cap.
#include "LookDrawing.h"
#include "PreColours.h"
#include "PreLayout.h"
#include "RezazuLookAndFeel.h"

namespace rezazu::pre
{
namespace
{
/** A point at radius r and angle a (clockwise from twelve o'clock). */
juce::Point<float> polar(juce::Point<float> centre, float r, float a)
{
    // Cosine is subtracted because y grows downwards: angle 0 lies straight above the centre and a
    // quarter turn lies to its right.
    return {centre.x + r * std::sin(a), centre.y - r * std::cos(a)};
}

// An empty rectangle gives an empty path, which fills nothing and makes drawClipped return at
// once, so a tiny knob needs no checks of its own.
juce::Path ellipseIn(juce::Rectangle<float> r)
{
    juce::Path p;
    if (!r.isEmpty())
        p.addEllipse(r);
    return p;
}

// The last colour serves OUTPUT, MIX and any name not listed.
juce::Colour knobAccent(const juce::String& name)
{
    if (name == "HEADROOM")
        return colours::driveRed;
    if (name == "TEXTURE")
        return colours::textureOrange;
    if (name == "INPUT")
        return juce::Colour(0xff126d78u);
    if (name == "LOW CUT FREQUENCY")
        return colours::steel.darker(0.36f);
    return colours::capBlue;
}

// Knobs 0 and 1 come from the first table, 2 and 3 from the second, where knob 3 is entry 1. The
// index must not be negative; drawRotarySlider checks that before calling.
juce::Point<float> knobCentre(int knob)
{
    return knob < 2 ? rotaryGeometry::pre[(size_t) knob] : rotaryGeometry::options[(size_t) knob - 2];
}
} // namespace

// For horizontal sliders the position comes from utilityTrack and the slider's value, not from the
// passed coordinates. A horizontal slider not named MIX gets the low-cut artwork.
void RezazuLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                               slider);
        return;
    }
    const bool isMix = slider.getName() == "MIX";
    const auto track = utilityTrack(slider);
    // The proportion takes the slider's skew into account. With a track 200 wide starting at x =
    // 10, a proportion of 0.25 puts the cap at 60.
    const float p = (float) slider.valueToProportionOfLength(slider.getValue());
    const float capX = track.getX() + p * track.getWidth();
    const float centreY = track.getCentreY();

    // The lit part of the track grows from its left edge to the cap.
    const auto& trackImage = isMix ? mixTrack : lowCutTrack;
    if (trackImage.isValid() && capX > track.getX())
    {
        // The height keeps the image's own aspect ratio: a 400 by 40 image on a track 200 wide is
        // drawn 20 high.
        const float fillHeight = track.getWidth() * (float) trackImage.getHeight() / (float) trackImage.getWidth();
        juce::Graphics::ScopedSaveState saved(g);
        // The image is drawn at full track width and only its clip grows with the value, so the
        // artwork is uncovered rather than stretched. The saved state ends with this block, which
        // leaves the cap unclipped.
        g.reduceClipRegion(juce::roundToInt(track.getX()), juce::roundToInt(centreY - fillHeight / 2.0f),
                           juce::roundToInt(capX - track.getX()), juce::roundToInt(fillHeight));
        look::drawStretched(g, trackImage, {track.getX(), centreY - fillHeight / 2.0f, track.getWidth(), fillHeight});
    }

    const auto& cap = isMix ? mixSliderCap : lowCutSliderCap;
    if (cap.isValid())
    {
        const float scale = track.getHeight() / 24.0f; // the track is 24 reference units high
        const float capWidth = 48.3027f * scale;
        const float capHeight = capWidth * (float) cap.getHeight() / (float) cap.getWidth();
        // The cap is centred on the value, so at either end of the range half of it hangs over the
        // track.
        look::drawStretched(g, cap, juce::Rectangle<float>(capWidth, capHeight).withCentre({capX, centreY}));
    }
}

void RezazuLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float proportion,
                                         float startAngle, float endAngle, juce::Slider& slider)
{
    const auto name = slider.getName();
    const float angle = startAngle + proportion * (endAngle - startAngle);
    const int knob = look::photographedKnobIndex(name);
    // A photographed knob without its body image falls through to the vector knob, so the control
    // stays visible.
    if (knob >= 0 && knobBodies[(size_t) knob].isValid())
    {
        const auto frame = look::frameOf(slider);
        const float d = (float) width * 0.72f;
        // Turns the reference centre into editor units and then into the slider's own coordinates.
        // At scale 0.5, a centre of (400, 300) with the slider at (150, 100) gives (50, 50).
        const auto centre = knobCentre(knob) * frame.scale - frame.origin;
        const auto square = juce::Rectangle<float>(d, d).withCentre(centre);
        look::drawStretched(g, knobBodies[(size_t) knob], square);
        juce::Graphics::ScopedSaveState saved(g);
        // Added after the body is drawn, so only the pointer turns. Both images fill the same
        // square, which keeps the pointer registered with the body.
        g.addTransform(juce::AffineTransform::rotation(angle, centre.x, centre.y));
        look::drawStretched(g, knobPointers[(size_t) knob], square);
        return;
    }
    drawVectorKnob(g, juce::Rectangle<int>(x, y, width, height).toFloat(), angle, startAngle, endAngle, name);
}

// Builds the knob from back to front: shadow, ticks, body, cap, value arc, pointer. Utility
// sliders use the same steps with smaller margins and thinner strokes. The angles are clockwise
// from twelve o'clock throughout, as in polar, so ticks, arc and pointer agree.
void RezazuLookAndFeel::drawVectorKnob(juce::Graphics& g, juce::Rectangle<float> area, float angle, float startAngle,
                                       float endAngle, const juce::String& name) const
{
    using namespace colours;
    const bool utility = look::isUtilitySlider(name);
    const auto accent = knobAccent(name);
    const float inset = name == "MIX" ? 5.0f : 7.0f;
    const auto inner = area.reduced(inset);
    // The knob is the largest circle that fits inside the inset: an area of 100 by 80 with inset 7
    // leaves 86 by 66, so D is 66, centred in the area.
    const float D =
        std::min(std::max(area.getWidth() - 2.0f * inset, 0.0f), std::max(area.getHeight() - 2.0f * inset, 0.0f));
    const auto knob = juce::Rectangle<float>(D, D).withCentre(inner.getCentre());
    const auto centre = knob.getCentre();

    // Shadow.
    const float u2 = utility ? 2.0f : 0.0f;
    const auto shadowSize = std::max(D - 2.0f * u2, 0.0f);
    juce::DropShadow(juce::Colours::black.withAlpha((juce::uint8) 0x9e), utility ? 4 : 7, {0, utility ? 2 : 4})
        .drawForPath(g, ellipseIn({knob.getX() + u2, knob.getY() + u2, shadowSize, shadowSize}));

    // Scale ticks, the end ticks longer and dimmer.
    const int n = utility ? 10 : 12;
    // The ticks come before the body, which is painted over their inner ends. On a larger knob
    // they reach D / 2 + 4 while the body ends at D / 2 + 2.
    const float outer = D / 2.0f + (utility ? 1.0f : 4.0f);
    // Both ends are included, so there are n + 1 ticks: 11 on a utility slider, 13 otherwise. The
    // middle one falls halfway between the two angles.
    for (int k = 0; k <= n; ++k)
    {
        const bool end = k == 0 || k == n;
        const float a = startAngle + (float) k / (float) n * (endAngle - startAngle);
        const float r = outer - (end ? (utility ? 4.2f : 7.0f) : (utility ? 2.8f : 4.6f));
        const auto from = polar(centre, r, a), to = polar(centre, outer, a);
        // The dark copy, shifted right and down, has to come first so that the ivory tick lies on
        // top of it.
        g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0x73));
        g.drawLine({from.translated(0.7f, 0.8f), to.translated(0.7f, 0.8f)}, utility ? 1.4f : 1.8f);
        g.setColour(ivory.withAlpha((juce::uint8)(end ? 0x8f : 0xeb)));
        g.drawLine({from, to}, utility ? 1.0f : 1.25f);
    }

    // Body: the keyed metal ring, or a turned gradient.
    const auto body = utility ? juce::Rectangle<float>(knob.getX() + 2.0f, knob.getY() + 2.0f, std::max(D - 4.0f, 0.0f),
                                                       std::max(D - 4.0f, 0.0f))
                              : knob.expanded(2.0f);
    if (!utility && knobRing.isValid())
    {
        {
            juce::Graphics::ScopedSaveState saved(g);
            g.reduceClipRegion(ellipseIn(body));
            g.setOpacity(0.98f);
            // A ring image larger than the body is shrunk to fit; a smaller one keeps its size and
            // is centred. The clip cuts it to the circle.
            g.drawImageWithin(knobRing, juce::roundToInt(body.getX()), juce::roundToInt(body.getY()),
                              juce::roundToInt(body.getWidth()), juce::roundToInt(body.getHeight()),
                              juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        }
        g.setOpacity(1.0f);
        g.setColour(steel.brighter(0.48f).withAlpha((juce::uint8) 0x9e));
        g.drawEllipse(body.reduced(1.4f), 1.15f);
        g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0xc2));
        g.drawEllipse(body.reduced(5.0f), 1.0f);
    }
    else
    {
        juce::ColourGradient turned(steel.brighter(0.48f), body.getTopLeft(), juce::Colours::black,
                                    body.getBottomRight(), false);
        turned.addColour(0.48, juce::Colour(0xff263039u));
        g.setGradientFill(turned);
        g.fillPath(ellipseIn(body));
        g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0xeb));
        g.drawEllipse(body, utility ? 1.0f : 2.0f);
    }

    // Cap: rim, coloured face, grain and rings.
    const float k = utility ? 7.0f : 24.0f, grow = utility ? 2.1f : 4.0f;
    // With D at 66 a larger knob has a body of 70 and a cap of 22, a utility one a body of 62 and
    // a cap of 48. A body too small for the margins gives a cap of zero size.
    const float h = std::max(body.getWidth() - 2.0f * k, 0.0f);
    const juce::Rectangle<float> cap(body.getX() + k, body.getY() + k, h, h);
    const auto rimArea = cap.expanded(grow);
    juce::ColourGradient rim(steel.brighter(0.68f), rimArea.getTopLeft(), juce::Colours::black,
                             rimArea.getBottomRight(), false);
    rim.addColour(0.34, juce::Colour(0xff596168u));
    rim.addColour(0.68, juce::Colour(0xff171b1eu));
    g.setGradientFill(rim);
    g.fillEllipse(rimArea);
    g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0xc7));
    // Leaves a dark gap between the metal rim and the coloured face, narrower than the rim itself.
    g.fillEllipse(cap.expanded(utility ? 0.9f : 1.8f));

    // Radial, with its bright centre towards the upper left and its darkest stop at the lower
    // right corner, so the cap looks lit from the same side as the rim.
    juce::ColourGradient face(accent.brighter(0.48f), cap.getX() + 0.27f * h, cap.getY() + 0.18f * h,
                              accent.darker(0.62f), cap.getRight(), cap.getBottom(), true);
    face.addColour(0.38, accent.brighter(0.12f));
    face.addColour(0.78, accent.darker(0.2f));
    g.setGradientFill(face);
    g.fillPath(ellipseIn(cap));
    look::drawClipped(g, grainTexture, ellipseIn(cap.reduced(1.0f)), cap, 0.92f);
    g.setOpacity(1.0f);
    g.setColour(ivory.withAlpha((juce::uint8) 0x57));
    g.drawEllipse(cap.reduced(0.7f), 1.0f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x17));
    g.drawEllipse(cap.reduced(2.2f), 0.8f);

    // Value arc from the start to the current angle.
    const float arcRadius = D / 2.0f + (utility ? 1.0f : 3.0f);
    juce::Path arc;
    // At the start of the range both angles are equal and the arc has no length.
    arc.addCentredArc(centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, angle, true);
    g.setColour(ivory.withAlpha((juce::uint8)(utility ? 0xb8 : 0xa8)));
    g.strokePath(arc, juce::PathStrokeType(utility ? 1.25f : 1.65f, juce::PathStrokeType::curved,
                                           juce::PathStrokeType::rounded));

    // Pointer bar with its shadow, turned about the centre.
    const float w = utility ? 3.2f : 4.7f;
    // Outer and inner ends as fractions of the cap's radius: a larger knob with a cap of 22 has
    // its bar from 4.73 to 10.01. A cap of zero size makes both zero, and the bar is skipped.
    const float r1 = (utility ? 0.82f : 0.91f) * h / 2.0f, r2 = (utility ? 0.38f : 0.43f) * h / 2.0f;
    if (r1 > r2)
    {
        juce::Path bar;
        bar.addRoundedRectangle(-w / 2.0f, -r1, w, r1 - r2, 0.35f * w);
        // The bar is built pointing up from the origin, so it must be rotated first and moved to
        // the centre afterwards; the other order would swing it about the component's corner.
        const auto turn = juce::AffineTransform::rotation(angle).translated(centre);
        g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0x9e));
        // The shadow's shift is applied before the turn, so it rotates along with the bar.
        g.fillPath(bar, juce::AffineTransform::translation(1.2f, 1.4f).followedBy(turn));
        g.setColour(ivory.brighter(0.16f));
        g.fillPath(bar, turn);
        g.setColour(steel.darker(0.26f).withAlpha((juce::uint8) 0xc7));
        g.strokePath(bar, juce::PathStrokeType(0.8f), turn);
    }
}
} // namespace rezazu::pre
