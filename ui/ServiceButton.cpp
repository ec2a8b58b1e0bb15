/*
 * Paints a button as a scaled switch picture with a state lamp and a caption over it. The picture,
 * lamp and caption all take their place from one centred box of fixed proportions, so they stay
 * aligned at any component size. The order of drawing matters, since the picture would otherwise
 * cover the lamp and the text.
 */
#include "ServiceButton.h"

#include "Fonts.h"
#include "Palette.h"

#include <algorithm>

namespace rezazu
{
VizeziServiceButton::~VizeziServiceButton() = default;

// Finds the largest 99 by 51 box that fits, centred. A 198 x 204 component gives scales 2 and 4;
// the smaller one yields a 198 x 102 box at y 51.
juce::Rectangle<float> VizeziServiceButton::switchBox(float width, float height) noexcept
{
    const float s = std::min(width / 99.0f, height / 51.0f);
    const float w = 99.0f * s;
    const float h = 51.0f * s;
    return {width / 2.0f - w / 2.0f, height / 2.0f - h / 2.0f, w, h};
}

// A 99 x 51 box at the origin loses 9.18 at top and bottom, 29.7 on the left and 13.86 on the
// right, which rounds to x 30 to 85 and y 9 to 42. The wider left cut keeps the caption clear of
// the lamp.
juce::Rectangle<int> VizeziServiceButton::legendArea(juce::Rectangle<float> box) noexcept
{
    auto area = box;
    const float trim = 0.18f * box.getHeight();
    area.removeFromTop(std::min(trim, area.getHeight()));
    area.removeFromBottom(std::min(trim, area.getHeight()));
    area.removeFromLeft(std::min(box.getWidth(), 0.3f * box.getWidth()));
    area.removeFromRight(std::min(area.getWidth(), 0.14f * box.getWidth()));
    return area.toNearestIntEdges();
}

void VizeziServiceButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto box = switchBox((float) getWidth(), (float) getHeight());
    const float s = box.getHeight() / 51.0f;

    // Without a valid picture the lamp and caption are still drawn.
    if (switchImage.isValid())
    {
        g.setOpacity(1.0f); // whatever colour the caller left set, the artwork is drawn whole
        const auto transform = juce::AffineTransform::scale(box.getWidth() / (float) switchImage.getWidth(),
                                                            box.getHeight() / (float) switchImage.getHeight())
                                   .translated(box.getX(), box.getY());
        g.drawImageTransformed(switchImage, transform);
    }

    // Holding the button down lights the lamp before the toggle state changes. The offset is a
    // share of the box, so it scales too.
    hardware::drawHeaderSwitchStateLamp(g, box, getToggleState() || down, highlighted,
                                        {box.getWidth() * 0.0163f, box.getHeight() * 0.0035f});

    g.setColour(hardware::ivory);
    g.setFont(ui::font(ui::TextRole::legend, 17.0f * s, true));
    g.drawFittedText(getButtonText(), legendArea(box), juce::Justification::centred, 1, legendMinimumHorizontalScale);
}
} // namespace rezazu

namespace rezazu::hardware
{
void drawHeaderSwitchStateLamp(juce::Graphics& g, juce::Rectangle<float> rect, bool on, bool hover,
                               juce::Point<float> offset)
{
    const float x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();

    if (on)
    {
        const float lw = 0.0575f * w, lh = 0.112f * h;
        // In a 99 x 51 box with no offset, the lamp is about 5.7 square, 19.8 from the left and
        // 22.6 from the top.
        const float lx = x + 0.2f * w + offset.x, ly = y + 0.444f * h + offset.y;

        g.setColour(cyan.withAlpha((juce::uint8) 0x33));
        // The glow reaches 2.4 beyond the lamp on each side, hence 4.8 more in size, and is filled
        // first so the lamp covers its middle.
        g.fillRoundedRectangle(lx - 2.4f, ly - 2.4f, std::max(lw + 4.8f, 0.0f), std::max(lh + 4.8f, 0.0f), 1.5f);

        g.setColour(cyan.brighter(0.52f).withAlpha((juce::uint8) 0xf5));
        g.fillRoundedRectangle(lx, ly, lw, lh, 1.2f);

        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x75));
        g.drawLine(lx + 0.8f, ly + 0.7f, lx + lw - 0.8f, ly + 0.7f, 0.65f);
    }

    if (hover)
    {
        g.setColour(cyan.withAlpha((juce::uint8) 0x3d));
        // Inset by 4 on each side; the size stops at zero for boxes smaller than 8.
        g.drawRoundedRectangle(x + 4.0f, y + 4.0f, std::max(w - 8.0f, 0.0f), std::max(h - 8.0f, 0.0f), 5.0f, 1.0f);
    }
}
} // namespace rezazu::hardware
