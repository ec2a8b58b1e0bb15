// The BUS surfaces (one per interface size, at the editor's size) and the
// options bay (at the large size). The main
// surface carries the knob wells and scales at the knob centres, the meter
// windows, the caps of the character and SWEET switches and of METER VIEW
// with their legends (the editor draws only their lamps), the console-link
// tray under the A/B strip, the status and scoreboard windows, and the seat
// of LEVEL MATCH. Everything else the editor draws itself.
#include "Assets.h"
#include "Materials.h"
#include "Surface.h"

namespace artgen
{
namespace
{
/** A square character switch: bezel, cap and legend, with the lamp slit at the top. */
void characterCap(Surface& s, juce::Rectangle<float> box, const juce::String& text, std::uint32_t seed)
{
    auto& c = s.c;
    const float k = s.k, w = box.getWidth(), h = box.getHeight();
    const auto bezel = rounded(box.reduced(0.5f * k), 7.0f * k);
    const auto cap = rounded(box.reduced(7.0f * k), 4.5f * k);
    c.shadow(bezel, juce::Colours::black.withAlpha(0.85f), 3.0f * k, {0.0f, 2.0f * k});
    {
        Canvas::InUnits u(c);
        juce::ColourGradient rim(juce::Colour(0xff464b4e), 0, box.getY(), juce::Colour(0xff0b0d0e), 0, box.getBottom(),
                                 false);
        rim.addColour(0.4, juce::Colour(0xff262a2c));
        c.g.setGradientFill(rim);
        c.g.fillPath(bezel);
        c.g.setColour(juce::Colour(0xff020303));
        c.g.fillPath(rounded(box.reduced(5.2f * k), 5.5f * k));
    }
    const float px = c.s;
    const auto capPx = cap.getBoundsTransformed(c.toPixels());
    c.shade(cap,
            [&](int x, int y)
            {
                const float t = ((float) y - capPx.getY()) / std::max(1.0f, capPx.getHeight());
                return brushed({0.235f - 0.1f * t, 0.24f - 0.1f * t, 0.245f - 0.1f * t}, x, y, px, 0.025f, seed);
            });
    raisedBevel(c, cap, 0.9f * k);
    Canvas::InUnits u(c);
    const juce::Rectangle<float> slit(box.getX() + 0.34f * w, box.getY() + 2.0f, 0.32f * w, std::max(0.055f * h, 3.0f));
    c.g.setColour(juce::Colour(0xff010202));
    c.g.fillRoundedRectangle(slit.expanded(0.6f * k), 2.0f);
    c.g.setColour(juce::Colour(0xff0e2426));
    c.g.fillRoundedRectangle(slit, 2.0f);
    const auto textArea = box.reduced(9.0f * k).translated(0.0f, 1.0f * k);
    const auto p = textPath(text, font(fonts().condensedBold, 15.0f * k, 0.08f), textArea);
    c.g.setColour(juce::Colours::black.withAlpha(0.7f));
    c.g.fillPath(p, juce::AffineTransform::translation(0.0f, 0.7f * k));
    c.g.setColour(colours::ivory);
    c.g.fillPath(p);
}

void meterWindow(Surface& s, juce::Rectangle<float> area)
{
    const float k = s.k;
    glassWindow(s.c, area.reduced(1.0f * k), 3.0f * k, 2.5f * k);
    // dB ticks every four segments (12 dB), either side of the columns.
    const float iy = 0.075f * area.getHeight(), top = area.getY() + iy, innerH = area.getHeight() - 2 * iy;
    const float gap = std::max(0.009f * innerH, 1.0f), segH = (innerH - 19 * gap) / 20;
    Canvas::InUnits u(s.c);
    for (int i = 0; i <= 20; i += 4)
    {
        const float y = top + innerH - (float) i * (segH + gap) + (i == 0 ? 0.0f : gap * 0.5f);
        s.c.g.setColour(colours::ivory.withAlpha(i == 20 ? 0.85f : 0.5f));
        s.c.g.drawLine(area.getX() + 0.07f * area.getWidth(), y, area.getX() + 0.17f * area.getWidth(), y, 0.8f * k);
        s.c.g.drawLine(area.getRight() - 0.17f * area.getWidth(), y, area.getRight() - 0.07f * area.getWidth(), y,
                       0.8f * k);
    }
}

juce::Image busSurface(int i)
{
    Canvas c = surfaceCanvas(i, 1);
    Surface s{c, (float) layout::sizes[(size_t) i].width / 1056.0f};
    const float k = s.k;
    const auto a = layout::busAreas(i);
    chassis(s, 800);

    productName(s, {30, 98, 300, 40}, "RARUVE VED", "MIX BUS PROCESSOR");
    productName(s, {726, 98, 300, 40}, "DEZEZA DODAR", "VIRTUAL ANALOGUE CONSOLE");
    tray(s, {340, 90, 376, 61}, 6);
    valueWindow(s, {602.25f, 104.25f, 99, 34.5f});

    faceplate(s, {22, 153, 264, 257}, 801);
    faceplate(s, {292, 153, 472, 257}, 802);
    faceplate(s, {770, 153, 264, 257}, 803);
    faceplate(s, {22, 413, 1012, 91}, 804);

    for (size_t knob = 0; knob < 5; ++knob)
    {
        const auto area = a[knob];
        const float r = 0.36f * std::min(area.getWidth(), area.getHeight());
        knobSeat(s, s.ref(layout::busKnobCentres[knob]), r, knob == 0 || knob == 4);
    }
    meterWindow(s, a[layout::inputMeter]);
    meterWindow(s, a[layout::outputMeter]);

    const std::array<const char*, 4> caps{"OPEN", "IRON", "PUNCH", "SWEET"};
    for (size_t b = 0; b < caps.size(); ++b)
        characterCap(s, a[layout::open + b], caps[b], 810 + (std::uint32_t) b);

    valueWindow(s, {305, 388, 446, 19});

    const auto meterView = a[layout::meterView];
    pushSwitch(c, meterView, 820, {0.105f, 0.415f, 0.055f, 0.17f});
    legend(c, "METER VIEW", font(fonts().condensedBold, 15.0f * k, 0.06f),
           meterView.withTrimmedLeft(0.2f * meterView.getWidth()).withTrimmedRight(0.08f * meterView.getWidth()));
    caption(s, "LEVEL  /  LUFS  /  IMAGE", meterView.withY(meterView.getBottom() + 3 * k).withHeight(11 * k) / k, 8.0f);

    const auto match = a[layout::levelMatch];
    tray(s, match.expanded(3.0f * k) / k, 7);
    caption(s, "SETS OUTPUT ONCE", match.withY(match.getBottom() + 3 * k).withHeight(11 * k) / k, 8.0f);

    const auto board = a[layout::scoreboard];
    glassWindow(c, board, 4.0f * k, 3.0f * k);
    {
        Canvas::InUnits u(c);
        for (int cell = 1; cell < 4; ++cell)
        {
            const float x = board.getX() + std::round((float) cell * board.getWidth() / 4.0f);
            c.g.setColour(juce::Colours::white.withAlpha(0.08f));
            c.g.drawLine(x, board.getY() + 6 * k, x, board.getBottom() - 6 * k, 1.0f * k);
        }
    }
    return c.image;
}

/** The options page background: a service bay under the page's controls. */
juce::Image optionsBay()
{
    Canvas c = surfaceCanvas(2, 1);
    Surface s{c, 1760.0f / 1056.0f};
    chassis(s, 850);
    tray(s, {28, 88, 1000, 418}, 8);
    faceplate(s, {40, 143, 976, 321}, 851);
    valueWindow(s, {430, 99, 196, 30});
    // Tone knobs: 116 x 105 sliders with a 22-unit value box below.
    for (float x : {62.0f, 194.0f, 348.0f, 480.0f})
        knobSeat(s, s.ref({x + 58.0f, 210.0f + 41.5f}), 0.36f * 83.0f * s.k, false);
    {
        Canvas::InUnits u(c);
        c.g.setColour(juce::Colours::black.withAlpha(0.5f));
        c.g.fillRect(s.ref(40, 466, 976, 1));
    }
    return c.image;
}
} // namespace

std::vector<Asset> busAssets()
{
    std::vector<Asset> out;
    for (int i = 0; i < 3; ++i)
        out.push_back({std::string("surface") + layout::sizes[(size_t) i].name + ".png",
                       layout::sizes[(size_t) i].width, layout::sizes[(size_t) i].height,
                       [i] { return busSurface(i); }});
    out.push_back({"optionsBaylarge.png", 1760, 850, optionsBay});
    return out;
}
} // namespace artgen
