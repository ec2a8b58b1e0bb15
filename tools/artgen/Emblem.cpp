// The maker's logo: a shield with a chevron and a wave line through it. The
// editors take only its alpha channel and fill it with flat colours, so the
// shape is drawn opaque in ivory on transparency.
#include "Assets.h"
#include "Hardware.h"

namespace artgen
{
namespace
{
juce::Path shield(float inset)
{
    // Heater shield in a 100 x 110 design box.
    const float l = 6 + inset, r = 94 - inset, t = 5 + inset;
    juce::Path p;
    p.startNewSubPath(l, t + 6);
    p.quadraticTo(50, t - 4 + inset * 0.3f, r, t + 6);
    p.lineTo(r, 50);
    p.cubicTo(r, 78 - inset * 0.4f, 72 - inset * 0.2f, 94 - inset * 0.8f, 50, 105 - inset * 1.3f);
    p.cubicTo(28 + inset * 0.2f, 94 - inset * 0.8f, l, 78 - inset * 0.4f, l, 50);
    p.closeSubPath();
    return p;
}

juce::Image logo()
{
    Canvas c(569, 626, 5.69f);
    juce::Path mark = shield(0.0f);
    juce::Path hollow = shield(7.5f);
    mark.addPath(hollow);
    mark.setUsingNonZeroWinding(false);

    // Chevron "V" with its arms cut square at the top.
    juce::Path chevron;
    chevron.startNewSubPath(25, 30);
    chevron.lineTo(38, 30);
    chevron.lineTo(50, 66);
    chevron.lineTo(62, 30);
    chevron.lineTo(75, 30);
    chevron.lineTo(56, 84);
    chevron.lineTo(44, 84);
    chevron.closeSubPath();

    // A sine wave across the shield, interrupted around the chevron.
    juce::Path wave;
    for (int i = 0; i <= 60; ++i)
    {
        const float x = 17.0f + (float) i * 66.0f / 60.0f;
        const float y = 50.0f - 6.0f * std::sin((float) i / 60.0f * juce::MathConstants<float>::twoPi);
        if (i == 0)
            wave.startNewSubPath(x, y);
        else
            wave.lineTo(x, y);
    }
    juce::Path waveStroke;
    juce::PathStrokeType(4.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath(waveStroke, wave);

    // Alpha masks: shield and chevron solid, the wave with a gap cut around the chevron.
    const auto toPixels = c.toPixels();
    auto mask = [&](std::initializer_list<const juce::Path*> paths)
    {
        juce::Image m(juce::Image::SingleChannel, c.width(), c.height(), true, juce::SoftwareImageType());
        juce::Graphics mg(m);
        mg.setColour(juce::Colours::white);
        for (auto* p : paths)
            mg.fillPath(*p, toPixels);
        return m;
    };
    juce::Path gap;
    juce::PathStrokeType(9.0f, juce::PathStrokeType::mitered).createStrokedPath(gap, chevron);
    const auto solid = mask({&mark, &chevron});
    const auto waveMask = mask({&waveStroke});
    const auto gapMask = mask({&gap, &chevron});
    juce::Image::BitmapData a(solid, juce::Image::BitmapData::readOnly), w(waveMask, juce::Image::BitmapData::readOnly),
        cut(gapMask, juce::Image::BitmapData::readOnly), out(c.image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
        {
            const int waveAlpha = *w.getPixelPointer(x, y) * (255 - *cut.getPixelPointer(x, y)) / 255;
            const int alpha = std::max((int) *a.getPixelPointer(x, y), waveAlpha);
            out.setPixelColour(x, y, colours::ivory.withAlpha((juce::uint8) alpha));
        }
    return c.image;
}
} // namespace

std::vector<Asset> emblemAssets()
{
    return {{"Vurazedazez_LogoEPSRender.png", 569, 626, logo}};
}
} // namespace artgen
