/*
 * Draws a logo from four flat-tinted copies of its alpha and times an occasional sweep of light
 * across it. tick() moves the schedule from waiting to a breath and back, while draw() reads the
 * clock itself and asks glowAt() for the light of that moment. The two share breathStartMs, which
 * is negative while no breath runs, and signalLevel, which decides whether a breath may start and
 * then how bright it is. With reduced motion or the preview the schedule stands still.
 */
#include "SignatureEmblem.h"

#include "Palette.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace rezazu::hardware
{
namespace
{
/** An environment variable's leading integer, as atoi reads it; nothing
    when it is unset or empty. */
std::optional<int> environmentInteger(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    // Text without a leading number reads as 0, so "yes" counts as a set value of 0, not as unset.
    return std::atoi(value);
}

// Each pixel takes the given colour with the logo's alpha at that place. The colour's own alpha is
// replaced, so only its red, green and blue count.
juce::Image tintedAlpha(const juce::Image& logo, juce::Colour colour)
{
    juce::Image tinted(juce::Image::ARGB, logo.getWidth(), logo.getHeight(), true);
    const juce::Image::BitmapData source(logo, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target(tinted, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            target.setPixelColour(x, y, colour.withAlpha(source.getPixelColour(x, y).getAlpha()));
    return tinted;
}

// Scales by the smaller ratio, so the image keeps its shape and is centred: 200 by 100 in a 100 by
// 100 area gives 0.5, drawn 100 by 50 and 25 below the top. The opacity set by the caller applies.
void drawFitted(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    const float scale =
        std::min(area.getWidth() / (float) image.getWidth(), area.getHeight() / (float) image.getHeight());
    const float w = (float) image.getWidth() * scale;
    const float h = (float) image.getHeight() * scale;
    const auto transform =
        juce::AffineTransform::scale(scale).translated(area.getCentreX() - w * 0.5f, area.getCentreY() - h * 0.5f);
    g.drawImageTransformed(image, transform);
}
} // namespace

SignatureEmblem::SignatureEmblem()
    : SignatureEmblem([] { return juce::Time::getMillisecondCounterHiRes(); })
{
}

SignatureEmblem::SignatureEmblem(Clock clockToUse)
    : clock(std::move(clockToUse))
{
    if (const auto forced = environmentInteger("REZAZU_REDUCE_MOTION"))
        reduceMotion = *forced != 0;
    else
        reduceMotion = platform::systemPrefersReducedMotion();

    breathPreview = environmentInteger("REZAZU_SIGNATURE_BREATH_PREVIEW").value_or(0) != 0;
    nextBreathMs = clock() + firstBreathDelayMs;
}

SignatureEmblem::~SignatureEmblem() = default;

void SignatureEmblem::setLogo(const juce::Image& logo)
{
    if (!logo.isValid())
        return;
    ivoryLogo = tintedAlpha(logo, ivory.withAlpha((juce::uint8) 0xff));
    whiteLogo = tintedAlpha(logo, juce::Colour(0xfffff8e8u));
    cyanLogo = tintedAlpha(logo, cyan);
    amberLogo = tintedAlpha(logo, amber);
}

void SignatureEmblem::tick()
{
    if (reduceMotion || breathPreview)
        return;

    const double now = clock();
    if (breathStartMs >= 0.0 && now - breathStartMs > breathLengthMs)
    {
        breathStartMs = -1.0;
        // The arithmetic wraps modulo 2^32, which keeps u at 0 or above and below 1. The pause is
        // therefore 18000 to 35000 ms; u = 0.5 gives 26500.
        randomState = randomState * 1664525u + 1013904223u;
        const double u = (double) randomState / 4294967296.0;
        nextBreathMs = now + minimumPauseMs + u * pauseSpreadMs;
        return;
    }

    if (breathStartMs < 0.0 && now >= nextBreathMs)
    {
        // The level is tested only at the start: a breath that has begun runs its full length even
        // if the sound stops.
        if (signalLevel >= signalThreshold)
            breathStartMs = now;
        else
            nextBreathMs = now + retryWithoutSignalMs;
    }
}

SignatureEmblem::Glow SignatureEmblem::glowAt(double nowMs) const noexcept
{
    if (reduceMotion)
        return {};
    if (breathPreview)
        return {0.74f, 0.765f, 0.82f};
    if (breathStartMs < 0.0)
        return {};

    const double p = (nowMs - breathStartMs) / breathLengthMs;
    if (p < 0.0 || p > 1.0)
        return {};
    // The squared sine rises and falls smoothly: 600 ms in, p is 0.25 and the strength 0.5; at
    // 1200 ms it is 1. The root lifts quiet signals, so a level of 0.25 counts as 0.5.
    const double s = std::sin(p * juce::MathConstants<double>::pi);
    return {(float) (s * s), (float) p, std::sqrt(std::clamp(signalLevel, 0.0f, 1.0f))};
}

void SignatureEmblem::draw(juce::Graphics& g, juce::Rectangle<float> area, float lit) const
{
    if (!ivoryLogo.isValid() || area.isEmpty())
        return;

    const float level = std::clamp(lit, 0.0f, 1.0f);

    g.setOpacity(0.86f);
    drawFitted(g, ivoryLogo, area);
    g.setOpacity(1.0f);

    if (level > 0.001f && cyanLogo.isValid() && amberLogo.isValid())
    {
        g.setOpacity(0.44f * level);
        drawFitted(g, cyanLogo, area);
        g.setOpacity(0.18f * level);
        drawFitted(g, amberLogo, area);
        g.setOpacity(1.0f);
    }

    const Glow glow = glowAt(clock());
    if (glow.strength <= 0.001f || !whiteLogo.isValid())
        return;

    // Silence in the middle of a breath still leaves 62 % of its light.
    const float o = (0.62f + 0.38f * glow.signal) * glow.strength;
    g.setOpacity(0.28f * o);
    drawFitted(g, whiteLogo, area);
    g.setOpacity(1.0f);

    // A slanted band sweeps across the logo with the phase.
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The band's centre runs from 0.38 w left of the area to 0.38 w right of it. With a half width
    // of 0.2 w and a slant of 0.12 w, the band lies 0.06 w outside at both ends, so it does not
    // appear or vanish abruptly.
    const float u = x - 0.38f * w + 1.76f * glow.phase * w;
    const float v = 0.2f * w;
    const float s = 0.12f * w;
    juce::Path band;
    band.startNewSubPath(u - v + s, y);
    band.lineTo(u + v + s, y);
    band.lineTo(u + v - s, y + h);
    band.lineTo(u - v - s, y + h);
    band.closeSubPath();

    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(band);
    g.setOpacity(0.68f * o);
    drawFitted(g, whiteLogo, area);
    g.setOpacity(1.0f);
}
} // namespace rezazu::hardware
