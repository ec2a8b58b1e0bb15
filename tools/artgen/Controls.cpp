// Small control artwork: the service switch, meter LEDs, the value housing,
// slider caps and lit tracks, and the PRE's two-state switches.
#include "Assets.h"
#include "Hardware.h"
#include "Materials.h"

namespace artgen
{
namespace
{
juce::Image serviceSwitch()
{
    // Four pixels per unit make the 396 x 204 image 99 x 51 units, the box handed to `pushSwitch`.
    Canvas c(396, 204, 4.0f);
    pushSwitch(c, {0, 0, 99, 51}, 101);
    // A juce::Image is a counted handle to its pixels, so the returned copy keeps them alive after
    // the canvas is gone.
    return c.image;
}

/** One meter LED (design units = pixels of the 42 x 36 image). */
juce::Image meterLed(juce::Colour lit, bool on)
{
    Canvas c(42, 36, 1.0f);
    // The lens is centred on (21, 18), the middle of the image; its dark surround, 2.5 larger all
    // round, still ends 1.5 short of the left and right edges.
    const juce::Rectangle<float> lens(4.0f, 5.0f, 34.0f, 26.0f);
    Canvas::InUnits u(c);
    auto& g = c.g;
    g.setColour(juce::Colour(0xff010202));
    g.fillRoundedRectangle(lens.expanded(2.5f), 5.0f);
    if (on)
    {
        // The halo's radius is 21, the distance between its two points, so it has almost faded out
        // where the surround ends. It is drawn before the lens, which covers its middle.
        juce::ColourGradient halo(lit.withAlpha(0.55f), 21.0f, 18.0f, lit.withAlpha(0.0f), 42.0f, 18.0f, true);
        g.setGradientFill(halo);
        g.fillRoundedRectangle(lens.expanded(2.5f), 5.0f);
        // The bright centre sits 3 above the middle of the lens, so the light seems to gather
        // towards the top.
        juce::ColourGradient core(lit.brighter(0.9f), 21.0f, 15.0f, lit.darker(0.25f), 38.0f, 31.0f, true);
        core.addColour(0.45, lit.brighter(0.2f));
        g.setGradientFill(core);
    }
    else
    {
        juce::ColourGradient smoked(juce::Colour(0xff242a28), 21.0f, 12.0f, juce::Colour(0xff090b0b), 38.0f, 31.0f,
                                    true);
        g.setGradientFill(smoked);
    }
    // Fills with whichever gradient the branch above set last; an unlit LED never uses `lit`.
    g.fillRoundedRectangle(lens, 3.5f);
    g.setColour(juce::Colours::white.withAlpha(on ? 0.45f : 0.1f));
    g.fillRoundedRectangle(lens.getX() + 4.0f, lens.getY() + 2.5f, lens.getWidth() - 8.0f, 4.0f, 2.0f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawRoundedRectangle(lens, 3.5f, 1.0f);
    return c.image;
}

/** The value display housing; the editors cut out (18, 31, 289, 79). */
juce::Image valueHousing()
{
    Canvas c(325, 141, 1.0f);
    // The box leaves 18 at each side and 31 above and below. Moving it here means moving the
    // rectangle the editors cut out as well.
    const juce::Rectangle<float> box(18, 31, 289, 79);
    const auto outer = rounded(box.reduced(1.0f), 14.0f);
    {
        Canvas::InUnits u(c);
        juce::ColourGradient rim(juce::Colour(0xff3c4245), 0, box.getY(), juce::Colour(0xff0c0e0f), 0, box.getBottom(),
                                 false);
        rim.addColour(0.5, juce::Colour(0xff1d2123));
        c.g.setGradientFill(rim);
        c.g.fillPath(outer);
    }
    raisedBevel(c, outer, 2.0f);
    const auto glass = rounded(box.reduced(9.0f, 8.0f), 8.0f);
    {
        Canvas::InUnits u(c);
        juce::ColourGradient dark(juce::Colour(0xff0a1013), 0, box.getY(), juce::Colour(0xff020304), 0, box.getBottom(),
                                  false);
        c.g.setGradientFill(dark);
        c.g.fillPath(glass);
    }
    sunkenBevel(c, glass, 4.0f);
    Canvas::InUnits u(c);
    // The sheen starts at y = 40 and has faded out at the box's centre, y = 70.5. The filled strip
    // ends at about 71, so its lower edge doesn't show as a line.
    juce::ColourGradient sheen(juce::Colours::white.withAlpha(0.07f), 0, box.getY() + 9,
                               juce::Colours::transparentWhite, 0, box.getCentreY(), false);
    c.g.setGradientFill(sheen);
    c.g.fillRoundedRectangle(box.reduced(11.0f, 10.0f).withHeight(box.getHeight() * 0.38f), 6.0f);
    return c.image;
}

/** A fader cap seen from above, with its indicator line in `accent`. */
juce::Image sliderCap(juce::Colour accent)
{
    Canvas c(160, 112, 1.0f);
    // The margins around the body, 16 at the sides, 10 above and 12 below, are room for the drop
    // shadow.
    const juce::Rectangle<float> body(16, 10, 128, 90);
    const auto outline = rounded(body, 16.0f);
    c.shadow(outline, juce::Colours::black.withAlpha(0.85f), 6.0f, {0.0f, 5.0f});
    c.shade(outline,
            [&](int x, int y)
            {
                // Pixels can be compared with `body` directly because this canvas has a scale of
                // 1; at another scale `y` would first have to be divided by it. The grey falls
                // from 0.30 at the top to 0.10 at the bottom.
                const float t = ((float) y - body.getY()) / body.getHeight();
                return brushed({0.30f - 0.2f * t, 0.31f - 0.2f * t, 0.32f - 0.2f * t}, x, y, 1.0f, 0.03f, 77);
            });
    raisedBevel(c, outline, 2.5f);
    Canvas::InUnits u(c);
    auto& g = c.g;
    // Four grip grooves at y = 30, 45, 60 and 75 on each side of the indicator. The thin light
    // line directly below each dark one makes it look cut into the cap.
    for (int k = 0; k < 4; ++k)
    {
        const float y = 30.0f + (float) k * 15.0f;
        for (float x0 : {28.0f, 96.0f})
        {
            g.setColour(juce::Colours::black.withAlpha(0.55f));
            g.fillRoundedRectangle(x0, y, 36.0f, 3.0f, 1.5f);
            g.setColour(juce::Colours::white.withAlpha(0.12f));
            g.fillRoundedRectangle(x0, y + 3.0f, 36.0f, 1.2f, 0.6f);
        }
    }
    // The dark slot is 2 larger than the indicator on every side, which leaves an even outline
    // around the accent line.
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.fillRoundedRectangle(75.0f, 16.0f, 10.0f, 78.0f, 3.0f);
    juce::ColourGradient line(accent.brighter(0.5f), 80, 18, accent.darker(0.3f), 80, 92, false);
    g.setGradientFill(line);
    g.fillRoundedRectangle(77.0f, 18.0f, 6.0f, 74.0f, 2.5f);
    return c.image;
}

/** The lit part of a utility track (drawn from the left edge up to the cap). */
juce::Image litTrack(int width, juce::Colour accent)
{
    Canvas c(width, 80, 1.0f);
    const float w = (float) width;
    Canvas::InUnits u(c);
    auto& g = c.g;
    // Above y = 40 a linear gradient holds its first colour, so the upper half of the glow is even
    // and just the lower half fades out, reaching zero at the bottom edge, y = 62.
    juce::ColourGradient glow(accent.withAlpha(0.32f), 0, 40, accent.withAlpha(0.0f), 0, 62, false);
    g.setGradientFill(glow);
    g.fillRoundedRectangle(2.0f, 18.0f, w - 4.0f, 44.0f, 22.0f);
    juce::ColourGradient core(accent.brighter(0.7f), 0, 31, accent.darker(0.35f), 0, 49, false);
    core.addColour(0.4, accent.brighter(0.15f));
    g.setGradientFill(core);
    // Corner radii are half the bar heights, 9 for 18 here and 22 for 44 in the glow, so the ends
    // are full half circles. Insets are fixed, which keeps the ends the same shape at any track
    // width.
    g.fillRoundedRectangle(8.0f, 31.0f, w - 16.0f, 18.0f, 9.0f);
    g.setColour(juce::Colours::white.withAlpha(0.4f));
    g.fillRoundedRectangle(14.0f, 34.0f, w - 28.0f, 3.5f, 1.75f);
    return c.image;
}

/** A square push switch with a glyph or legend; lit in `accent` when on. */
juce::Image legendSwitch(int width, int height, float unit, const juce::String& text, bool on, juce::Colour accent,
                         std::uint32_t seed, bool powerGlyph = false)
{
    Canvas c(width, height, unit);
    // `width` and `height` are pixels, but the layout below is in units: 132 x 140 at 4 pixels per
    // unit is a box of 33 x 35.
    const float w = (float) width / unit, h = (float) height / unit;
    const juce::Rectangle<float> box(0, 0, w, h);
    const auto bezel = rounded(box.reduced(1.0f), 5.0f);
    const auto cap = rounded(box.reduced(4.0f), 3.2f);
    c.shadow(bezel, juce::Colours::black.withAlpha(0.8f), 1.5f, {0.0f, 1.0f});
    {
        Canvas::InUnits u(c);
        juce::ColourGradient rim(juce::Colour(0xff454a4d), 0, 0, juce::Colour(0xff0c0e0f), 0, h, false);
        c.g.setGradientFill(rim);
        c.g.fillPath(bezel);
        c.g.setColour(juce::Colour(0xff020303));
        // This dark fill starts 3 units in and the cap 4 units in, so one unit of it stays visible
        // as the gap around the cap.
        c.g.fillPath(rounded(box.reduced(3.0f), 4.0f));
    }
    const float px = c.s, lift = on ? 0.05f : 0.0f;
    c.shade(cap,
            [&](int x, int y)
            {
                // The shader receives pixel positions, so `y` is divided by the pixel height and
                // not by `h`. When on, `lift` brightens the whole cap by the same amount.
                const float t = (float) y / (float) height;
                return brushed({0.215f + lift - 0.09f * t, 0.222f + lift - 0.09f * t, 0.228f + lift - 0.09f * t}, x, y,
                               px, 0.022f, seed);
            });
    raisedBevel(c, cap, 0.6f);
    Canvas::InUnits u(c);
    auto& g = c.g;
    const auto capBox = box.reduced(4.0f);
    // Lamp slit at the top of the cap.
    const juce::Rectangle<float> slit(capBox.getX() + capBox.getWidth() * 0.3f, capBox.getY() + 1.6f,
                                      capBox.getWidth() * 0.4f, std::max(1.6f, h * 0.05f));
    g.setColour(juce::Colour(0xff010202));
    g.fillRoundedRectangle(slit.expanded(0.5f), 1.0f);
    g.setColour(on ? accent.brighter(0.4f) : juce::Colour(0xff1a1f1f));
    g.fillRoundedRectangle(slit, 0.8f);
    if (on)
    {
        // The light falls off around the slit over 35% of the switch height, 12.25 units for a
        // 35-unit switch, and is filled over the cap area alone so the bezel stays dark.
        juce::ColourGradient halo(accent.withAlpha(0.45f), slit.getCentreX(), slit.getCentreY(), accent.withAlpha(0.0f),
                                  slit.getCentreX(), slit.getCentreY() + h * 0.35f, true);
        g.setGradientFill(halo);
        g.fillRoundedRectangle(capBox.reduced(0.5f), 3.0f);
    }
    const auto ink = on ? accent.brighter(0.35f) : colours::ivory;
    if (powerGlyph)
    {
        const auto centre = capBox.getCentre().translated(0.0f, 1.0f);
        const float r = std::min(capBox.getWidth(), capBox.getHeight()) * 0.24f;
        juce::Path glyph;
        // JUCE measures arc angles clockwise from twelve o'clock, so running from 0.7 to 2 pi -
        // 0.7 leaves a gap of 1.4 radians, about 80 degrees, at the top for the upright bar.
        glyph.addCentredArc(centre.x, centre.y, r, r, 0.0f, 0.7f, juce::MathConstants<float>::twoPi - 0.7f, true);
        glyph.startNewSubPath(centre.x, centre.y - r * 1.25f);
        glyph.lineTo(centre.x, centre.y - r * 0.1f);
        const juce::PathStrokeType stroke(r * 0.28f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        // The wide translucent stroke has to come before the shadow and the ink, or it would veil
        // the glyph.
        if (on)
        {
            g.setColour(accent.withAlpha(0.35f));
            g.strokePath(glyph,
                         juce::PathStrokeType(r * 0.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        g.strokePath(glyph, stroke, juce::AffineTransform::translation(0.0f, 0.4f));
        g.setColour(ink);
        g.strokePath(glyph, stroke);
        // Leaves before the legend code, so `text` has no effect when `powerGlyph` is set.
        return c.image;
    }
    // Trimming down to the slit's lower edge centres the legend in the space that remains, not on
    // the whole cap.
    const auto area = capBox.reduced(capBox.getWidth() * 0.08f, 0.0f).withTrimmedTop(slit.getBottom() - capBox.getY());
    // A 35-unit switch leaves 23.65 units below the slit and gets a height of about 14.7; a
    // 44-unit one would reach almost 20 and is held at 17.
    const auto f = font(fonts().condensedBold, std::min(area.getHeight() * 0.62f, 17.0f), 0.04f);
    const auto p = textPath(text, f, area, juce::Justification::centred, 0.7f);
    if (on)
    {
        g.setColour(accent.withAlpha(0.3f));
        g.strokePath(p, juce::PathStrokeType(1.6f));
    }
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillPath(p, juce::AffineTransform::translation(0.0f, 0.45f));
    g.setColour(ink);
    g.fillPath(p);
    return c.image;
}

// Adds the off and on images of one switch as `stem` + "off.png" and `stem` + "on.png". Both get
// the same seed, so the brushed cap is shaded with identical inputs apart from its brightness.
void addPair(std::vector<Asset>& out, const std::string& stem, int width, int height, float unit,
             const juce::String& text, juce::Colour accent, std::uint32_t seed, bool power = false)
{
    for (bool on : {false, true})
        out.push_back({stem + (on ? "on" : "off") + ".png", width, height,
                       [=] { return legendSwitch(width, height, unit, text, on, accent, seed, power); }});
}
} // namespace

std::vector<Asset> controlAssets()
{
    std::vector<Asset> out;
    out.push_back({"serviceSwitch.png", 396, 204, serviceSwitch});
    // The colour of the "off" entry is only a placeholder for the table, as an unlit lens is drawn
    // without it.
    const std::array<std::pair<const char*, juce::Colour>, 4> leds{{{"off", juce::Colour(0xff8ee65b)},
                                                                    {"green", colours::green},
                                                                    {"amber", colours::amber},
                                                                    {"red", juce::Colour(0xffe5402f)}}};
    for (const auto& [name, colour] : leds)
    {
        // Converting to std::string compares the characters; comparing the two pointers would not.
        const bool on = std::string(name) != "off";
        // A plain copy, because C++17 does not let a lambda capture a structured binding.
        const auto lit = colour;
        out.push_back({std::string("meterled") + name + ".png", 42, 36, [=] { return meterLed(lit, on); }});
    }
    out.push_back({"valueHousing.png", 325, 141, valueHousing});
    out.push_back({"lowCutSliderCap.png", 160, 112, [] { return sliderCap(colours::amber); }});
    out.push_back({"mixSliderCap.png", 160, 112, [] { return sliderCap(colours::cyan); }});
    // The width appears twice, as the asset's declared size and as the argument that sizes the
    // canvas; change both together.
    out.push_back({"lowCutTrack.png", 456, 80, [] { return litTrack(456, colours::amber); }});
    out.push_back({"mixTrack.png", 682, 80, [] { return litTrack(682, colours::cyan); }});
    addPair(out, "lowCutPower", 132, 140, 4.0f, {}, colours::amber, 201, true);
    addPair(out, "detailsQuality", 440, 204, 4.0f, "ECO", colours::green, 202);
    addPair(out, "detailsSizeCompact", 440, 176, 4.0f, "COMPACT", colours::cyan, 203);
    addPair(out, "detailsSizeStudio", 440, 176, 4.0f, "STUDIO", colours::cyan, 204);
    addPair(out, "detailsSizeLarge", 440, 176, 4.0f, "LARGE", colours::cyan, 205);
    addPair(out, "lowCutSlope6", 144, 140, 4.0f, "6", colours::amber, 206);
    addPair(out, "lowCutSlope12", 144, 140, 4.0f, "12", colours::amber, 207);
    addPair(out, "lowCutSlopeBessel", 144, 140, 4.0f, "BES", colours::amber, 208);
    return out;
}
} // namespace artgen
