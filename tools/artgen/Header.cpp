// The header rail both editors draw over their surfaces: a brushed aluminium
// rail across the top with rack screws, a dark name plate under the emblem
// and title, and the bodies of the five header switches at their rail areas
// (the editors add lamp and legend). Below the rail the image is transparent
// except for the rail's cast shadow.
#include "Assets.h"
#include "Surface.h"

namespace artgen
{
namespace
{
juce::Image header(int sizeIndex)
{
    Canvas c = surfaceCanvas(sizeIndex, 2);
    Surface s{c, (float) layout::sizes[(size_t) sizeIndex].width / 1056.0f};
    const auto rail = layout::headerRail(sizeIndex);
    const float w = (float) layout::sizes[(size_t) sizeIndex].width, k = s.k;
    const float bottom = 84.0f * k;

    brushedPlate(c, rounded({-4.0f, -4.0f, w + 8.0f, bottom + 4.0f}, 3.0f * k), {0.30f, 0.302f, 0.305f}, 0.045f,
                 700 + (std::uint32_t) sizeIndex);
    {
        Canvas::InUnits u(c);
        // Chamfers along the bottom edge, and a fine groove under the top.
        c.g.setColour(juce::Colours::black.withAlpha(0.55f));
        c.g.fillRect(0.0f, bottom - 1.6f * k, w, 1.6f * k);
        c.g.setColour(juce::Colours::white.withAlpha(0.14f));
        c.g.fillRect(0.0f, bottom - 3.0f * k, w, 1.2f * k);
        c.g.setColour(juce::Colours::black.withAlpha(0.35f));
        c.g.fillRect(0.0f, 8.0f * k, w, 0.8f * k);
        c.g.setColour(juce::Colours::white.withAlpha(0.1f));
        c.g.fillRect(0.0f, 8.8f * k, w, 0.6f * k);
    }

    // Name plate behind the emblem and the title.
    const auto plate = rail[0].getUnion(rail[1]).expanded(9.0f * k, 5.0f * k);
    glassWindow(c, plate, 4.0f * k, 2.4f * k);

    for (size_t i = 2; i < rail.size(); ++i)
        pushSwitch(c, rail[i], 710 + (std::uint32_t) i);

    // Ventilation slots between the last switch and the right screw.
    const float slotsLeft = rail[6].getRight() + 16.0f * k, slotsRight = w - 40.0f * k;
    for (float x = slotsLeft; x + 4.0f * k <= slotsRight; x += 9.0f * k)
    {
        const auto slot = rounded({x, 24.0f * k, 4.0f * k, 38.0f * k}, 2.0f * k);
        Canvas::InUnits u(c);
        c.g.setColour(juce::Colour(0xff050607));
        c.g.fillPath(slot);
    }
    for (float x = slotsLeft; x + 4.0f * k <= slotsRight; x += 9.0f * k)
        sunkenBevel(c, rounded({x, 24.0f * k, 4.0f * k, 38.0f * k}, 2.0f * k), 1.2f * k);

    for (float x : {20.0f * k, w - 20.0f * k})
        screw(c, x, 44.0f * k, 6.0f * k, x * 0.01f + 0.4f);
    return c.image;
}
} // namespace

std::vector<Asset> headerAssets()
{
    std::vector<Asset> out;
    for (int i = 0; i < 3; ++i)
        out.push_back({std::string("optionsHeader") + layout::sizes[(size_t) i].name + ".png",
                       layout::sizes[(size_t) i].width * 2, layout::sizes[(size_t) i].height * 2,
                       [i] { return header(i); }});
    return out;
}
} // namespace artgen
