// The PRE look-and-feel's buttons: header switches with their lamps, the
// switch artwork chosen by name and text, the GAIN MATCH service switch, the
// character badges and the generic vector switch.
#include "LookDrawing.h"
#include "PreColours.h"
#include "RezazuLookAndFeel.h"

#include <ui/Fonts.h>
#include <ui/Palette.h>
#include <ui/ServiceButton.h>

namespace rezazu::pre
{
namespace
{
// Element 0 is the off image and element 1 the on image. The result refers into the pair, so it
// lives no longer than the pair does.
const juce::Image& pick(const std::array<juce::Image, 2>& pair, bool on)
{
    return pair[on ? 1 : 0];
}

juce::Rectangle<float> boundsOf(const juce::Component& c)
{
    return c.getLocalBounds().toFloat();
}
} // namespace

// The lamp goes down first and the legend over it. Sizes follow the button's bounds, so the switch
// scales with the editor: the font is a third of the height, 17 at a height of 51 and 34 at 102. A
// long legend stays on one line and is squeezed down to the minimum horizontal scale.
void RezazuLookAndFeel::drawHeaderSwitch(juce::Graphics& g, juce::Button& button, const juce::String& legend, bool on,
                                         bool hover) const
{
    const auto box = boundsOf(button);
    const float W = box.getWidth(), H = box.getHeight();
    hardware::drawHeaderSwitchStateLamp(g, box, on, hover, {W * 0.0163f, H * 0.0035f});
    g.setColour(hardware::ivory);
    g.setFont(ui::font(ui::TextRole::legend, H / 51.0f * 17.0f, true));
    g.drawFittedText(legend, VizeziServiceButton::legendArea(box), juce::Justification::centred, 1,
                     VizeziServiceButton::legendMinimumHorizontalScale);
}

// A text other than COMPACT or STUDIO gets the large artwork. Returns false without drawing when
// the image is missing, so that both callers can go on to their fallback drawing; hover and press
// do not change the picture.
bool RezazuLookAndFeel::drawSizeArtwork(juce::Graphics& g, juce::Button& button) const
{
    const auto text = button.getButtonText();
    const auto& pair = text == "COMPACT" ? sizeCompact : text == "STUDIO" ? sizeStudio : sizeLarge;
    const auto& image = pick(pair, button.getToggleState());
    if (!image.isValid())
        return false;
    look::drawStretched(g, image, boundsOf(button));
    return true;
}

void RezazuLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool down)
{
    const auto key = keyOf(button);
    // Header switches are recognised by prefix, the others below by their whole key. A held button
    // lights its lamp before the toggle state changes.
    if (key.startsWith("HEADER "))
    {
        drawHeaderSwitch(g, button, button.getButtonText(), button.getToggleState() || down, highlighted);
        return;
    }
    if (key == "SIZE SELECTOR" && drawSizeArtwork(g, button))
        return;
    // The button's own colour, whatever its toggle state.
    juce::LookAndFeel_V4::drawButtonBackground(g, button, button.findColour(juce::TextButton::buttonColourId),
                                               highlighted, down);
}

// Tries the artwork for the button's key and returns once something is drawn. A LOW CUT, ECO
// QUALITY, SIZE SELECTOR or SLOPE button whose image is missing matches none of the later tests
// and so reaches the generic switch at the end, as does an unknown key.
void RezazuLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto key = keyOf(button);
    const bool on = button.getToggleState();
    const auto bounds = boundsOf(button);

    if (key.startsWith("HEADER "))
    {
        drawHeaderSwitch(g, button, button.getButtonText(), on || down, highlighted);
        return;
    }
    if (key == "LOW CUT" && pick(lowCutPower, on).isValid())
    {
        look::drawStretched(g, pick(lowCutPower, on), bounds);
        return;
    }
    if (key == "GAIN MATCH")
    {
        // Looked up on each paint: the image cache keeps the decoded switch.
        look::drawStretched(g, artwork("serviceSwitch_png"), bounds);
        // This lamp follows the "matchLamp" property and not the toggle state, so whoever sets the
        // property must also see to a repaint. An unset property reads as dark.
        const bool lamp = (bool) button.getProperties().getWithDefault("matchLamp", false);
        drawHeaderSwitch(g, button, button.getButtonText(), lamp || down, highlighted);
        return;
    }
    if (key == "ECO QUALITY" && pick(quality, on).isValid())
    {
        look::drawStretched(g, pick(quality, on), bounds);
        return;
    }
    if (key == "SIZE SELECTOR" && drawSizeArtwork(g, button))
        return;
    if (key == "SLOPE")
    {
        const auto text = button.getButtonText();
        // A text other than "6" or "12" selects the Bessel artwork.
        const auto& image = pick(text == "6" ? slope6 : text == "12" ? slope12 : slopeBessel, on);
        if (image.isValid())
        {
            look::drawStretched(g, image, bounds);
            return;
        }
    }
    if (key == "CIRCUIT")
    {
        // The badge is inset by 2 on each side: a 100 by 30 button gives it 96 by 26. The clamp
        // keeps a button narrower than 4 from producing a negative size.
        drawCircuitCharacterBadge(
            g, button.getButtonText(),
            {2.0f, 2.0f, std::max(bounds.getWidth() - 4.0f, 0.0f), std::max(bounds.getHeight() - 4.0f, 0.0f)}, on,
            highlighted, down);
        return;
    }
    drawGenericSwitch(g, button, key, highlighted, down);
}

// Paints from back to front: shadow and metal body, well, cap, grain, edge lines, glow, legend.
// The order matters because each layer covers part of the one before it.
void RezazuLookAndFeel::drawGenericSwitch(juce::Graphics& g, juce::Button& button, const juce::String& key,
                                          bool highlighted, bool down) const
{
    using namespace colours;
    const bool on = button.getToggleState();
    const auto accent = key == "MIX LINK" ? cyan : amber;
    const bool darkCap = key == "MIX LINK" || key == "LOW CUT OFF" || key == "SLOPE" || key == "ECO QUALITY";
    const float W = (float) button.getWidth(), H = (float) button.getHeight();
    // Each nested size is the outer one less twice its margin, clamped at zero. For a button 100
    // wide the body is 96 at x = 2, the well 91.4 at 4.3 and the cap 87.4 at 6.3, which leaves 6.3
    // on both sides.
    const float iw = std::max(W - 4.0f, 0.0f), ih = std::max(H - 4.0f, 0.0f);

    // Body with its shadow, and the dark well the cap sits in.
    juce::Path body;
    body.addRoundedRectangle(2.0f, 2.0f, iw, ih, 3.4f);
    juce::DropShadow(juce::Colours::black.withAlpha((juce::uint8) 0xdb), 5, {0, 4}).drawForPath(g, body);
    juce::ColourGradient metal(steel.brighter(0.74f), 2.0f, 2.0f, juce::Colours::black, iw + 2.0f, ih + 2.0f, false);
    metal.addColour(0.3, juce::Colour(0xff9b9b91u));
    metal.addColour(0.67, juce::Colour(0xff252728u));
    g.setGradientFill(metal);
    g.fillPath(body);
    g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0xf0));
    g.strokePath(body, juce::PathStrokeType(1.2f));

    const float ww = std::max(iw - 4.6f, 0.0f), wh = std::max(ih - 4.6f, 0.0f);
    g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0xf0));
    g.fillRoundedRectangle(4.3f, 4.3f, ww, wh, 2.5f);
    g.setColour(steel.brighter(0.3f).withAlpha((juce::uint8) 0x7a));
    g.drawRoundedRectangle(4.3f, 4.3f, ww, wh, 2.5f, 0.9f);

    // The cap, pressed 0.8 units into the well while down.
    const float capY = down ? 7.1f : 6.3f;
    const float cw = std::max(ww - 4.0f, 0.0f), ch = std::max(wh - 4.0f, 0.0f);
    const juce::Rectangle<float> cap(6.3f, capY, cw, ch);
    std::array<juce::Colour, 4> stops; // at 0, 0.34, 0.78 and 1 down the cap
    if (on)
        stops = {accent.brighter(0.92f), accent.brighter(0.4f), accent.darker(0.08f), accent.darker(0.42f)};
    else
    {
        // The unlit cap runs from top to base, with the second stop 22% of the way between them
        // and a slightly lighter band before the lower edge.
        const auto top = darkCap ? steel.darker(0.42f) : ivory.brighter(0.13f);
        const auto base = darkCap ? obsidian.brighter(0.07f) : ivory.darker(0.38f);
        stops = {top, top.interpolatedWith(base, 0.22f), base.brighter(0.1f), base};
    }
    // Both ends share one x, so the gradient is purely vertical; it starts at capY and therefore
    // moves with the pressed cap.
    juce::ColourGradient face(stops[0], 0.0f, capY, stops[3], 0.0f, capY + ch, false);
    face.addColour(0.34, stops[1]);
    face.addColour(0.78, stops[2]);
    g.setGradientFill(face);
    g.fillRoundedRectangle(cap, 1.8f);

    juce::Path grainClip;
    // The grain is clipped 0.8 inside the cap, which keeps the texture off its edge.
    grainClip.addRoundedRectangle(7.1f, capY + 0.8f, std::max(cw - 1.6f, 0.0f), std::max(ch - 1.6f, 0.0f), 1.3f);
    look::drawClipped(g, grainTexture, grainClip, cap, 0.72f);

    g.setColour(juce::Colours::white.withAlpha((juce::uint8)(on ? 0x94 : 0x6b)));
    // The highlight runs from 2 inside the left edge of the cap to 2 inside the right one. At a
    // cap width of 4 or less those ends would meet or cross, so it is left out.
    if (cw > 4.0f)
        g.drawLine(8.3f, capY + 1.1f, cw + 4.3f, capY + 1.1f, 1.0f);
    g.setColour(on ? accent.darker(0.72f) : steel.darker(0.72f));
    g.drawRoundedRectangle(cap, 1.8f, highlighted ? 1.25f : 1.0f);

    if (on)
    {
        // The fractions centre the glow on the cap: 0.23 + 0.54 + 0.23 across and 0.19 + 0.62 +
        // 0.19 down. It fades outwards to transparent accent and is dimmer while pressed.
        const juce::Rectangle<float> glow(6.3f + 0.23f * cw, capY + 0.19f * ch, std::max(0.54f * cw, 0.0f),
                                          std::max(0.62f * ch, 0.0f));
        g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha((juce::uint8)(down ? 0x47 : 0x7a)),
                                               glow.getCentre(), accent.withAlpha(0.0f), glow.getBottomRight(), true));
        g.fillRoundedRectangle(glow, 2.0f);
    }

    // Dark legends on lit and on ivory caps (ivory on ivory would not read).
    g.setColour(on || !darkCap ? obsidian : ivory.withAlpha((juce::uint8) 0xf0));
    // The font follows the height only between the limits: 40 gives 17.6, while 30 is held at 16
    // and 50 at 18.
    g.setFont(ui::font(ui::TextRole::legend, juce::jlimit(16.0f, 18.0f, H * 0.44f), true));
    // The rounded capY is 6 at rest and 7 while down, so the legend moves one unit with the cap.
    g.drawText(button.getButtonText(),
               juce::Rectangle<int>(6, juce::roundToInt(capY), juce::roundToInt(cw), juce::roundToInt(ch)),
               juce::Justification::centred, true);
}
} // namespace rezazu::pre
