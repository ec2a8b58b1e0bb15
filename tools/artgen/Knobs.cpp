// Knob artwork: a fixed body (shadow, knurled skirt, turned collar, coloured
// cap) and a pointer layer of the same size that the editors rotate over it,
// pointing up at angle 0; and the chroma-keyed knob ring of the vector knob.
#include "Assets.h"
#include "Hardware.h"
#include "Materials.h"

namespace artgen
{
namespace
{
constexpr int knobPixels = 384;
// 3.84 pixels per unit. Body and pointer share this scale and size, so the two layers line up when
// stacked.
constexpr float knobUnit = knobPixels / 100.0f; // design square 100 x 100

// Builds the body from the outside in: skirt to radius 46.5, collar to 37.5, cap to 29, each
// painted over the middle of the one before. The seed varies the turning marks; the collar uses
// seed + 1 so that it does not repeat the skirt's rings.
juce::Image knobBody(juce::Colour accent, std::uint32_t seed)
{
    Canvas c(knobPixels, knobPixels, knobUnit);
    const juce::Point<float> centre(50.0f, 50.0f);
    // The same centre in pixels (192, 192), since the shade callbacks and spun work in pixels
    // while the paths use units.
    const float cx = 50.0f * knobUnit, cy = 50.0f * knobUnit;
    c.shadow(ellipse(centre, 46.5f), juce::Colours::black.withAlpha(0.9f), 3.0f, {0.0f, 2.2f});

    // Knurled skirt: dark turned steel with fine ridges at the rim.
    c.shade(ellipse(centre, 46.5f),
            [&](int x, int y)
            {
                // The half pixel samples at pixel centres. The knob centre lies between pixels 191
                // and 192, so both sides come out symmetrical.
                const float fx = (float) x + 0.5f, fy = (float) y + 0.5f;
                // Back to design units, to compare with the radii used for the paths.
                const float r = std::hypot(fx - cx, fy - cy) / knobUnit;
                const float a = std::atan2(fy - cy, fx - cx);
                Rgb base = spun({0.15f, 0.155f, 0.16f}, fx, fy, cx, cy, 46.5f * knobUnit, 0.05f, seed);
                if (r > 40.5f)
                {
                    // A whole number of ridges, 96 per turn, so the pattern closes without a seam
                    // where atan2 jumps from pi to -pi.
                    const float ridge = 0.5f + 0.5f * std::cos(a * 96.0f);
                    const float lit = 0.5f - 0.5f * std::sin(a + 0.6f); // brighter towards the top left
                    // The ridge term swings by 0.035 either way. The factor runs from 1.6 at the
                    // upper left to 0.6 opposite, so the knurling has most contrast where the
                    // light falls.
                    base = base + (ridge * 0.07f - 0.035f) * (0.6f + lit);
                }
                // Lightens the top of the skirt by 0.035 and darkens the bottom by as much, fading
                // through zero at the centre line.
                return base + (-(fy - cy) / (46.5f * knobUnit)) * 0.035f;
            });
    {
        Canvas::InUnits u(c);
        juce::ColourGradient edge(juce::Colours::white.withAlpha(0.3f), 30, 6, juce::Colours::black.withAlpha(0.6f), 70,
                                  96, false);
        c.g.setGradientFill(edge);
        // One unit wide around 46, so its outer side ends exactly at the skirt's rim of 46.5.
        c.g.strokePath(ellipse(centre, 46.0f), juce::PathStrokeType(1.0f));
        c.g.setColour(juce::Colours::black.withAlpha(0.55f));
        // Covers 39.9 to 40.7 and so hides the hard start of the ridges at 40.5.
        c.g.strokePath(ellipse(centre, 40.3f), juce::PathStrokeType(0.8f));
    }
    // Turned aluminium collar.
    c.shadow(ellipse(centre, 37.5f), juce::Colours::black.withAlpha(0.7f), 1.5f, {0.0f, 1.0f});
    c.shade(ellipse(centre, 37.5f),
            [&](int x, int y)
            {
                const float fx = (float) x + 0.5f, fy = (float) y + 0.5f;
                return spun({0.46f, 0.465f, 0.47f}, fx, fy, cx, cy, 37.5f * knobUnit, 0.12f, seed + 1);
            });
    // Coloured anodised cap.
    Canvas::InUnits u(c);
    auto& g = c.g;
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.strokePath(ellipse(centre, 37.3f), juce::PathStrokeType(0.7f));
    g.setColour(juce::Colours::black.withAlpha(0.75f));
    // Half a unit larger than the cap and 0.8 lower, so it shows as a dark crescent reaching 1.3
    // units below the cap and stays hidden at the top.
    g.fillPath(ellipse(centre.translated(0.0f, 0.8f), 29.5f));
    // A radial gradient centred up and left of the middle, so the cap looks domed; the plain
    // accent lies halfway out.
    juce::ColourGradient cap(accent.brighter(0.55f), 38, 30, accent.darker(0.55f), 70, 80, true);
    cap.addColour(0.5, accent);
    g.setGradientFill(cap);
    g.fillPath(ellipse(centre, 29.0f));
    juce::ColourGradient gloss(juce::Colours::white.withAlpha(0.35f), 42, 26, juce::Colours::white.withAlpha(0.0f), 50,
                               52, false);
    g.setGradientFill(gloss);
    g.fillPath(ellipse({46.0f, 38.0f}, 18.0f));
    g.setColour(juce::Colours::white.withAlpha(0.18f));
    g.strokePath(ellipse(centre, 28.6f), juce::PathStrokeType(0.6f));
    return c.image;
}

// Paints only the line and the notch, leaving the rest of the layer unpainted so the body shows
// through. Both shapes are centred on x = 50, since any offset would make the pointer wobble when
// rotated about the middle.
juce::Image knobPointer()
{
    Canvas c(knobPixels, knobPixels, knobUnit);
    Canvas::InUnits u(c);
    auto& g = c.g;
    // Line across the cap, and a notch on the skirt.
    juce::Path line;
    // Runs from 27.5 down to 7.5 units from the centre, which keeps it inside the cap's radius of
    // 29.
    line.addRoundedRectangle(48.4f, 22.5f, 3.2f, 20.0f, 1.6f);
    juce::Path notch;
    notch.addRoundedRectangle(48.9f, 4.5f, 2.2f, 8.5f, 1.1f);
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.fillPath(line, juce::AffineTransform::translation(0.5f, 0.7f));
    g.fillPath(notch, juce::AffineTransform::translation(0.4f, 0.6f));
    juce::ColourGradient paint(colours::ivory.brighter(0.2f), 50, 22, colours::ivory.darker(0.15f), 50, 42, false);
    g.setGradientFill(paint);
    g.fillPath(line);
    g.setColour(colours::ivory);
    g.fillPath(notch);
    return c.image;
}

/** A knurled metal ring on a green screen; the PRE look keys the green out. */
juce::Image knobRing()
{
    constexpr int size = 320;
    // At scale 1 units and pixels coincide, so the centre 160 serves both the paths and the
    // callback.
    Canvas c(size, size, 1.0f);
    {
        Canvas::InUnits u(c);
        // Must come before the ring, which reaches radius 156 and leaves at least 4 pixels of
        // green on each side.
        c.g.fillAll(juce::Colour(0xff00ff00));
    }
    const juce::Point<float> centre(160.0f, 160.0f);
    c.shade(ellipse(centre, 156.0f),
            [&](int x, int y)
            {
                const float fx = (float) x + 0.5f, fy = (float) y + 0.5f;
                const float r = std::hypot(fx - 160.0f, fy - 160.0f);
                const float a = std::atan2(fy - 160.0f, fx - 160.0f);
                Rgb base = spun({0.30f, 0.30f, 0.31f}, fx, fy, 160.0f, 160.0f, 156.0f, 0.09f, 404);
                // Three zones: 120 ridges beyond radius 128, plain turned metal from 96 to 128,
                // and a centre darkened to 45%.
                if (r > 128.0f)
                    base = base + ((0.5f + 0.5f * std::cos(a * 120.0f)) * 0.08f - 0.04f);
                else if (r < 96.0f)
                    base = base * 0.45f;
                return base;
            });
    Canvas::InUnits u(c);
    c.g.setColour(juce::Colours::black.withAlpha(0.6f));
    // These two lines cover the abrupt changes between the zones.
    c.g.strokePath(ellipse(centre, 128.0f), juce::PathStrokeType(2.0f));
    c.g.strokePath(ellipse(centre, 96.0f), juce::PathStrokeType(2.0f));
    return c.image.convertedToFormat(juce::Image::RGB);
}
} // namespace

std::vector<Asset> knobAssets()
{
    struct Kind
    {
        const char* stem;
        juce::Colour accent;
    };
    // The order sets the seeds, 300 to 303, so a new kind put anywhere but last changes the grain
    // of those after it.
    const std::array<Kind, 4> kinds{{{"main", juce::Colour(0xff17808c)},
                                     {"output", juce::Colour(0xff1a62a0)},
                                     {"headroom", colours::driveRed},
                                     {"texture", colours::textureOrange}}};
    std::vector<Asset> out;
    std::uint32_t seed = 300;
    for (const auto& kind : kinds)
    {
        const auto accent = kind.accent;
        const auto s = seed++;
        // The colour and seed are captured by value because the painter is stored in the asset,
        // and the loop's variables are gone once this function returns.
        out.push_back(
            {std::string(kind.stem) + "KnobFixed.png", knobPixels, knobPixels, [=] { return knobBody(accent, s); }});
        // The pointer does not depend on the kind, so the same drawing is registered under each
        // name.
        out.push_back({std::string(kind.stem) + "KnobPointer.png", knobPixels, knobPixels, knobPointer});
    }
    // The 320 repeats the size set inside knobRing; change both together.
    out.push_back({"RozuraZurKnobRingDesign4Chromav1.png", 320, 320, knobRing});
    return out;
}
} // namespace artgen
