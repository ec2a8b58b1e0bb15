// Drawing surface of the artwork generator: an ARGB image on which artwork is
// drawn in its own design units (for the editors' surfaces the 1056 x 510
// reference space) scaled to the image's pixels, plus pixel-exact material
// fills and shadows. Everything here is deterministic: no clock, no system
// random source, no system fonts.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>

namespace artgen
{
/** Linear floating-point colour, 0..1 per channel. */
struct Rgb
{
    float r = 0, g = 0, b = 0;

    static Rgb of(juce::Colour c) noexcept { return {c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue()}; }
    Rgb operator+(float v) const noexcept { return {r + v, g + v, b + v}; }
    Rgb operator*(float v) const noexcept { return {r * v, g * v, b * v}; }
    Rgb operator+(Rgb o) const noexcept { return {r + o.r, g + o.g, b + o.b}; }
    Rgb mix(Rgb o, float t) const noexcept { return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t}; }
};

class Canvas
{
public:
    /** A transparent width x height image whose design unit is `unitScale` pixels. */
    Canvas(int width, int height, float unitScale);

    juce::Image image;
    float s;
    juce::Graphics g; // pixel space; use InUnits to draw in design units

    juce::AffineTransform toPixels() const noexcept { return juce::AffineTransform::scale(s); }
    int width() const noexcept { return image.getWidth(); }
    int height() const noexcept { return image.getHeight(); }

    /** While alive, `g` draws in design units. */
    struct InUnits
    {
        explicit InUnits(Canvas& c)
            : canvas(c)
        {
            canvas.g.saveState();
            canvas.g.addTransform(canvas.toPixels());
        }
        ~InUnits() { canvas.g.restoreState(); }
        Canvas& canvas;
    };

    /** Fills `area` (design units) with the colour `shader(x, y)` gives for each
        pixel centre, anti-aliased at the edges, blended over what is there. */
    template <typename Shader>
    void shade(const juce::Path& area, Shader&& shader, float opacity = 1.0f);

    /** Changes the pixels inside `area` to `f(x, y, current)`, blended by coverage. */
    template <typename F>
    void modify(const juce::Path& area, F&& f);

    /** A blurred shadow of `area` (design units), drawn in pixel space. */
    void shadow(const juce::Path& area, juce::Colour colour, float radius, juce::Point<float> offset);

    /** A blurred glow or shadow of `area`'s outline only (inner side when `inner`). */
    void innerShadow(const juce::Path& area, juce::Colour colour, float radius, juce::Point<float> offset);

private:
    juce::Image coverage(const juce::Path& area, juce::Rectangle<int>& bounds) const;
};

inline juce::uint8 toByte(float v) noexcept
{
    return (juce::uint8) juce::jlimit(0, 255, (int) std::lround(v * 255.0f));
}

template <typename Shader>
void Canvas::shade(const juce::Path& area, Shader&& shader, float opacity)
{
    juce::Rectangle<int> bounds;
    auto mask = coverage(area, bounds);
    if (mask.isNull())
        return;
    juce::Image::BitmapData m(mask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData d(image, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                              juce::Image::BitmapData::readWrite);
    for (int y = 0; y < bounds.getHeight(); ++y)
    {
        for (int x = 0; x < bounds.getWidth(); ++x)
        {
            const int a = (int) std::lround(*m.getPixelPointer(x, y) * opacity);
            if (a <= 0)
                continue;
            const Rgb c = shader(bounds.getX() + x, bounds.getY() + y);
            juce::PixelARGB src(255, toByte(c.r), toByte(c.g), toByte(c.b));
            auto* dst = (juce::PixelARGB*) d.getPixelPointer(x, y);
            if (a >= 255)
                dst->set(src);
            else
                dst->blend(src, (juce::uint32) a);
        }
    }
}
template <typename F>
void Canvas::modify(const juce::Path& area, F&& f)
{
    juce::Rectangle<int> bounds;
    auto mask = coverage(area, bounds);
    if (mask.isNull())
        return;
    juce::Image::BitmapData m(mask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData d(image, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                              juce::Image::BitmapData::readWrite);
    for (int y = 0; y < bounds.getHeight(); ++y)
    {
        for (int x = 0; x < bounds.getWidth(); ++x)
        {
            const int a = *m.getPixelPointer(x, y);
            auto* dst = (juce::PixelARGB*) d.getPixelPointer(x, y);
            const int alpha = dst->getAlpha();
            if (a <= 0 || alpha == 0)
                continue;
            auto px = *dst;
            px.unpremultiply();
            const Rgb cur{px.getRed() / 255.0f, px.getGreen() / 255.0f, px.getBlue() / 255.0f};
            const Rgb c = cur.mix(f(bounds.getX() + x, bounds.getY() + y, cur), (float) a / 255.0f);
            juce::PixelARGB out((juce::uint8) alpha, toByte(c.r), toByte(c.g), toByte(c.b));
            out.premultiply();
            dst->set(out);
        }
    }
}
} // namespace artgen
