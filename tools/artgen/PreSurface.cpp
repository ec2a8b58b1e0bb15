// The PRE surfaces, main and details page, one per interface size, twice the
// editor size. The main surface carries the INPUT and OUTPUT knob wells, the
// LED meter windows, the recessed palette under the eight badges, the dot
// display window, and the low-cut, slope, GAIN MATCH and MIX section with its
// slots and captions; the details surface carries the HEADROOM and TEXTURE
// knob wells with their engraved legends (the editor draws no legends on that
// page) and a plate under the options controls.
#include "Assets.h"
#include "Surface.h"

namespace artgen
{
namespace
{
Surface begin(Canvas& c, int i, std::uint32_t seed)
{
    Surface s{c, (float) layout::sizes[(size_t) i].width / 1056.0f};
    chassis(s, seed);
    productName(s, {30, 98, 300, 40}, "DADIRO ZIR", "PREAMP CHANNEL");
    return s;
}

void ledMeterWindow(Surface& s, juce::Rectangle<float> area)
{
    // The editor clips its LEDs to (x + 10, y + 11, w - 20, h - 27).
    const auto leds =
        juce::Rectangle<float>(area.getX() + 10, area.getY() + 11, area.getWidth() - 20, area.getHeight() - 27);
    valueWindow(s, leds.expanded(2.0f, 2.0f));
    const float k = s.k;
    Canvas::InUnits u(s.c);
    for (int i = 0; i < 22; i += 3)
    {
        const float y = ((area.getY() + area.getHeight() - 21) - (float) i * (area.getHeight() - 37) / 21 + 2.5f) * k;
        const auto colour = i >= 19 ? colours::driveRed : (i >= 15 ? colours::amber : colours::ivory);
        s.c.g.setColour(colour.withAlpha(0.7f));
        s.c.g.drawLine((area.getX() + 3) * k, y, (area.getX() + 8) * k, y, 0.8f * k);
        s.c.g.drawLine((area.getRight() - 8) * k, y, (area.getRight() - 3) * k, y, 0.8f * k);
    }
}

juce::Image mainSurface(int i)
{
    Canvas c = surfaceCanvas(i, 2);
    Surface s = begin(c, i, 900);
    productName(s, {726, 98, 300, 40}, "DEZEZA DODAR", "VIRTUAL ANALOGUE CONSOLE");

    faceplate(s, {22, 153, 264, 257}, 901);
    faceplate(s, {292, 153, 472, 257}, 902);
    faceplate(s, {770, 153, 264, 257}, 903);
    faceplate(s, {22, 413, 1012, 91}, 904);

    const float knobR = 0.36f * 161.0f * s.k;
    knobSeat(s, s.ref(layout::preKnobCentres[0]), knobR, true);
    knobSeat(s, s.ref(layout::preKnobCentres[1]), knobR, true);
    ledMeterWindow(s, {213, 176, 55, 168});
    ledMeterWindow(s, {788, 176, 55, 168});

    tray(s, {318, 168, 420, 184}, 8);
    valueWindow(s, {309, 367, 438, 21});
    tray(s, {806, 384, 199, 26}, 4);

    tray(s, {86, 430, 41, 43}, 5);
    sliderSlot(s, {156.5582f, 427.5418f, 136.9116f, 24}, "20", "400 Hz");
    valueWindow(s, {177, 457, 96, 18});
    tray(s, {310, 431, 109, 41}, 5);
    caption(s, "dB / OCT", {313, 472, 103, 12}, 8.5f);
    tray(s, {459, 426, 138, 51}, 7);
    sliderSlot(s, {703.2837f, 427.5418f, 204.4465f, 24}, "DRY", "WET");
    valueWindow(s, {757, 457, 96, 18});
    return c.image;
}

juce::Image detailsSurface(int i)
{
    Canvas c = surfaceCanvas(i, 2);
    Surface s = begin(c, i, 950);
    faceplate(s, {336, 146, 384, 318}, 951);
    const float knobR = 0.36f * 178.0f * s.k;
    const std::array<std::pair<const char*, float>, 2> knobs{{{"HEADROOM", 163.0f}, {"TEXTURE", 715.0f}}};
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        const auto centre = layout::preKnobCentres[2 + k];
        tray(s, {centre.x - 100, 112, 200, 290}, 10);
        knobSeat(s, s.ref(centre), knobR, true);
        engrave(c, knobs[k].first, font(fonts().condensedBold, 18.0f * s.k, 0.1f), s.ref(centre.x - 80, 118, 160, 24));
        valueWindow(s, {knobs[k].second + 39.0f, 325, 100, 29});
    }
    {
        Canvas::InUnits u(c);
        c.g.setColour(juce::Colours::black.withAlpha(0.5f));
        c.g.fillRect(s.ref(22, 466, 1012, 1));
    }
    return c.image;
}
} // namespace

std::vector<Asset> preAssets()
{
    std::vector<Asset> out;
    for (int i = 0; i < 3; ++i)
    {
        const auto& size = layout::sizes[(size_t) i];
        out.push_back({std::string("surfacemain") + size.name + ".png", size.width * 2, size.height * 2,
                       [i] { return mainSurface(i); }});
        out.push_back({std::string("surfacedetails") + size.name + ".png", size.width * 2, size.height * 2,
                       [i] { return detailsSurface(i); }});
    }
    return out;
}
} // namespace artgen
