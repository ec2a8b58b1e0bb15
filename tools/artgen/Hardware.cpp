/*
 * Draws the metal, glass and lettering of the artwork onto a Canvas, with geometry given in design
 * units and scaled by c.s. Small path helpers make the outlines, the bevel functions light their
 * edges, and the larger parts (plate, window, switch, well) are layered from both. Flat and
 * gradient fills happen while a Canvas::InUnits is alive, whereas c.shade calls back with pixel
 * coordinates, so those callbacks work on pixel bounds. Painting order matters throughout, since
 * later layers cover earlier ones. The only shared state is one set of typefaces, which must be
 * set before numbered scales are drawn.
 */
#include "Hardware.h"

#include "Materials.h"

namespace artgen
{
namespace
{
// Starts with four null faces and changes only through setFonts; Fonts::load fills the object it
// is called on, not this one.
Fonts loadedFonts;

juce::Typeface::Ptr loadFace(const juce::File& file)
{
    juce::MemoryBlock data;
    // A file that cannot be read and an empty one both give nullptr, which Fonts::load turns into
    // a false result.
    if (!file.loadFileAsData(data) || data.getSize() == 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
}

juce::Point<float> onArc(juce::Point<float> centre, float radius, float angle)
{
    // Angle 0 points up and angles grow clockwise, because y runs downwards: a quarter turn (pi /
    // 2) gives the point at centre.x + radius, level with the centre.
    return {centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)};
}
} // namespace

bool Fonts::load(const juce::File& folder)
{
    // All four files are tried even after one fails, so a false result can leave some faces set
    // and others null.
    condensedBold = loadFace(folder.getChildFile("RobotoCondensed-Bold.ttf"));
    condensedRegular = loadFace(folder.getChildFile("RobotoCondensed-Regular.ttf"));
    bold = loadFace(folder.getChildFile("RobotoTTF/Roboto-Bold.ttf"));
    medium = loadFace(folder.getChildFile("RobotoTTF/Roboto-Medium.ttf"));
    return condensedBold != nullptr && condensedRegular != nullptr && bold != nullptr && medium != nullptr;
}

const Fonts& fonts()
{
    return loadedFonts;
}

void setFonts(const Fonts& f)
{
    loadedFonts = f;
}

juce::Font font(const juce::Typeface::Ptr& face, float height, float kerning)
{
    // The kerning is a proportion of the font height, so letter spacing keeps its look when the
    // height changes.
    return juce::Font(face).withHeight(height).withExtraKerningFactor(kerning);
}

juce::Path textPath(const juce::String& text, const juce::Font& f, juce::Rectangle<float> area,
                    juce::Justification just, float minScale)
{
    juce::GlyphArrangement glyphs;
    // The 1 limits the text to a single line. Text too wide for the area is squeezed horizontally,
    // to no less than minScale of its width, before other fitting is tried.
    glyphs.addFittedText(f, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), just, 1, minScale);
    juce::Path p;
    glyphs.createPath(p);
    return p;
}

juce::Path rounded(juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle(r, corner);
    return p;
}

juce::Path ellipse(juce::Point<float> centre, float radius)
{
    juce::Path p;
    p.addEllipse(centre.x - radius, centre.y - radius, radius * 2, radius * 2);
    return p;
}

void legend(Canvas& c, const juce::String& text, const juce::Font& f, juce::Rectangle<float> area, juce::Colour colour,
            juce::Justification just)
{
    const auto p = textPath(text, f, area, just);
    Canvas::InUnits u(c);
    c.g.setColour(juce::Colours::black.withAlpha(0.55f));
    // The dark copy goes down first, 0.45 units lower, so that the coloured copy leaves only a
    // thin edge of it visible under each stroke.
    c.g.fillPath(p, juce::AffineTransform::translation(0.0f, 0.45f));
    c.g.setColour(colour);
    c.g.fillPath(p);
}

void engrave(Canvas& c, const juce::String& text, const juce::Font& f, juce::Rectangle<float> area, juce::Colour paint,
             juce::Justification just)
{
    const auto p = textPath(text, f, area, just);
    Canvas::InUnits u(c);
    c.g.setColour(juce::Colours::white.withAlpha(0.16f));
    // Light copy below and dark copy above, both painted before the colour, which then hides all
    // but their outer slivers. Swapping the two offsets would make the letters look raised instead
    // of cut.
    c.g.fillPath(p, juce::AffineTransform::translation(0.0f, 0.5f));
    c.g.setColour(juce::Colours::black.withAlpha(0.8f));
    c.g.fillPath(p, juce::AffineTransform::translation(0.0f, -0.35f));
    c.g.setColour(paint);
    c.g.fillPath(p);
}

void screw(Canvas& c, float x, float y, float r, float turn)
{
    const juce::Point<float> centre(x, y);
    // The shadow is cast before the dark seat and the head are painted, so only its part outside
    // them stays visible.
    c.shadow(ellipse(centre, r * 1.05f), juce::Colours::black.withAlpha(0.7f), r * 0.5f, {0.0f, r * 0.25f});
    Canvas::InUnits u(c);
    auto& g = c.g;
    g.setColour(juce::Colour(0xff050607));
    // The seat is 12% wider than the head and remains as a dark ring around it.
    g.fillPath(ellipse(centre, r * 1.12f));
    juce::ColourGradient head(juce::Colour(0xff9ea3a6), x - r * 0.5f, y - r * 0.6f, juce::Colour(0xff1c1f21),
                              x + r * 0.7f, y + r * 0.8f, true);
    head.addColour(0.45, juce::Colour(0xff5b6064));
    g.setGradientFill(head);
    g.fillPath(ellipse(centre, r));
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.strokePath(ellipse(centre, r), juce::PathStrokeType(r * 0.08f));
    // Two identical bars a quarter turn apart make the cross. With r = 6 each is 8.4 long and 1.56
    // wide.
    for (int k = 0; k < 2; ++k)
    {
        juce::Path slot;
        slot.addRoundedRectangle(-r * 0.7f, -r * 0.13f, r * 1.4f, r * 0.26f, r * 0.08f);
        // The slot is built around the origin, so it must be rotated first and moved to (x, y)
        // afterwards; the other way round it would swing around the canvas origin.
        const auto t =
            juce::AffineTransform::rotation(turn + (float) k * juce::MathConstants<float>::halfPi).translated(x, y);
        g.setColour(juce::Colour(0xff0c0d0e));
        g.fillPath(slot, t);
        g.setColour(juce::Colours::white.withAlpha(0.18f));
        // The extra shift is applied after the rotation, so the light edge sits on the lower side
        // of the slot whatever the turn.
        g.strokePath(slot, juce::PathStrokeType(r * 0.05f), t.translated(0.0f, r * 0.06f));
    }
}

void sunkenBevel(Canvas& c, const juce::Path& area, float depth)
{
    // Shifting the inner shadow down makes it deepest under the top edge, as if light came from
    // above.
    c.innerShadow(area, juce::Colours::black.withAlpha(0.85f), depth * 1.4f, {0.0f, depth * 0.55f});
    Canvas::InUnits u(c);
    const auto b = area.getBounds();
    juce::ColourGradient lip(juce::Colours::black.withAlpha(0.7f), 0.0f, b.getY(), juce::Colours::white.withAlpha(0.2f),
                             0.0f, b.getBottom(), false);
    c.g.setGradientFill(lip);
    // The stroke is centred on the outline, half inside and half outside. The 0.35 floor takes
    // over when depth is below about 1.17, which keeps the lip visible on shallow parts.
    c.g.strokePath(area, juce::PathStrokeType(std::max(0.35f, depth * 0.3f)));
}

void raisedBevel(Canvas& c, const juce::Path& area, float depth)
{
    Canvas::InUnits u(c);
    const auto b = area.getBounds();
    // The gradient ends one fifth of the width in from the left, so it leans only slightly from
    // vertical: for an area from x = 10 to 110 it runs from x = 10 to x = 30. Long flat parts are
    // thus lit mainly from the top rather than from the left end.
    juce::ColourGradient edge(juce::Colours::white.withAlpha(0.26f), b.getX(), b.getY(),
                              juce::Colours::black.withAlpha(0.55f), b.getRight() * 0.2f + b.getX() * 0.8f,
                              b.getBottom(), false);
    edge.addColour(0.5, juce::Colours::white.withAlpha(0.04f));
    c.g.setGradientFill(edge);
    c.g.strokePath(area, juce::PathStrokeType(depth));
}

void brushedPlate(Canvas& c, const juce::Path& area, Rgb base, float depth, std::uint32_t seed)
{
    c.shadow(area, juce::Colours::black.withAlpha(0.75f), 3.0f, {0.0f, 1.6f});
    const float px = c.s;
    // The shade callback gets pixels, so the bounds are converted once here to match it.
    const auto b = area.getBoundsTransformed(c.toPixels());
    c.shade(area,
            [&](int x, int y)
            {
                // t runs from 0 at the top to 1 at the bottom and takes the base from 0.03 lighter
                // to 0.02 darker. The lower limit of 1 avoids dividing by zero on a plate without
                // height.
                const float t = ((float) y - b.getY()) / std::max(1.0f, b.getHeight());
                return brushed(base + (0.03f - 0.05f * t), x, y, px, depth, seed);
            });
    raisedBevel(c, area, 0.9f);
}

void glassWindow(Canvas& c, juce::Rectangle<float> area, float corner, float bezel)
{
    // The bezel is added to the corner radius as well as to the size, so the outer and inner
    // curves share their centres and the rim keeps an even width around the corners.
    const auto outer = rounded(area.expanded(bezel), corner + bezel);
    const auto inner = rounded(area, corner);
    sunkenBevel(c, outer, bezel * 0.8f);
    {
        Canvas::InUnits u(c);
        juce::ColourGradient rim(juce::Colour(0xff2a2e30), 0.0f, area.getY() - bezel, juce::Colour(0xff0b0d0e), 0.0f,
                                 area.getBottom() + bezel, false);
        c.g.setGradientFill(rim);
        c.g.fillPath(outer);
        juce::ColourGradient glass(juce::Colour(0xff060a0c), 0.0f, area.getY(), juce::Colour(0xff010203), 0.0f,
                                   area.getBottom(), false);
        c.g.setGradientFill(glass);
        c.g.fillPath(inner);
    }
    // Comes after the glass fill, which would otherwise cover the inner shadow. The block above
    // has ended by now because sunkenBevel opens its own InUnits.
    sunkenBevel(c, inner, std::max(0.8f, bezel * 0.6f));
    Canvas::InUnits u(c);
    juce::Path sheen;
    // The shine fades to nothing at 45% of the height, just above the lower end of this shape, so
    // the sheen has no visible bottom edge.
    sheen.addRoundedRectangle(area.reduced(1.0f).withHeight(area.getHeight() * 0.45f), corner);
    juce::ColourGradient shine(juce::Colours::white.withAlpha(0.05f), 0.0f, area.getY(),
                               juce::Colours::white.withAlpha(0.0f), 0.0f, area.getY() + area.getHeight() * 0.45f,
                               false);
    c.g.setGradientFill(shine);
    c.g.fillPath(sheen);
}

void powderBackground(Canvas& c, std::uint32_t seed)
{
    juce::Path all;
    // Paths are in design units, so the pixel size is divided by the scale to cover the canvas
    // exactly.
    all.addRectangle(0.0f, 0.0f, (float) c.width() / c.s, (float) c.height() / c.s);
    const Rgb top = Rgb::of(colours::powderTop), mid = Rgb::of(colours::powderMiddle),
              bottom = Rgb::of(colours::powderBottom);
    const float h = (float) c.height(), px = c.s;
    c.shade(all,
            [&](int x, int y)
            {
                const float t = (float) y / h;
                // Two blends that meet at the middle colour: t = 0.25 is halfway from top to
                // middle, t = 0.75 halfway from middle to bottom.
                const Rgb base = t < 0.5f ? top.mix(mid, t * 2.0f) : mid.mix(bottom, (t - 0.5f) * 2.0f);
                return powderCoat(base, x, y, px, seed);
            });
}

void pushSwitch(Canvas& c, juce::Rectangle<float> box, std::uint32_t seed, juce::Rectangle<float> lamp)
{
    const float w = box.getWidth(), h = box.getHeight();
    // Three nested outlines, with insets as fractions of the box. For a 100 x 50 box the gap is
    // inset 5 and 5.5 and the cap 6.2 and 6.75, which leaves a dark slit of about 1.2 around the
    // cap.
    const auto bezel = rounded(box.reduced(w * 0.025f, h * 0.05f), h * 0.16f);
    const auto gap = rounded(box.reduced(w * 0.05f, h * 0.11f), h * 0.12f);
    const auto cap = rounded(box.reduced(w * 0.062f, h * 0.135f), h * 0.1f);
    c.shadow(bezel, juce::Colours::black.withAlpha(0.8f), h * 0.06f, {0.0f, h * 0.04f});
    {
        Canvas::InUnits u(c);
        juce::ColourGradient rim(juce::Colour(0xff4a4f52), 0.0f, box.getY(), juce::Colour(0xff0e1011), 0.0f,
                                 box.getBottom(), false);
        rim.addColour(0.45, juce::Colour(0xff25292b));
        c.g.setGradientFill(rim);
        c.g.fillPath(bezel);
        c.g.setColour(juce::Colour(0xff020303));
        c.g.fillPath(gap);
    }
    const float px = c.s;
    const auto capPx = cap.getBoundsTransformed(c.toPixels());
    c.shade(cap,
            [&](int x, int y)
            {
                const float t = ((float) y - capPx.getY()) / std::max(1.0f, capPx.getHeight());
                // The grey drops by 0.085 from the top of the cap to its bottom, with a faint blue
                // cast kept constant.
                const Rgb base{0.205f - 0.085f * t, 0.212f - 0.085f * t, 0.218f - 0.085f * t};
                return brushed(base, x, y, px, 0.022f, seed);
            });
    raisedBevel(c, cap, std::max(0.5f, h * 0.018f));
    // An empty lamp rectangle ends the drawing here, with the cap complete and no lens.
    if (lamp.isEmpty())
        return;
    // Turns the fractions into a place on the box, then enlarges it a little. On a 100 x 50 box at
    // the origin, kitLamp gives a lens starting at x = 20.43, 8.15 wide and 8.6 high.
    const auto lens = juce::Rectangle<float>(box.getX() + w * lamp.getX(), box.getY() + h * lamp.getY(),
                                             w * lamp.getWidth(), h * lamp.getHeight())
                          .expanded(w * 0.012f, h * 0.03f);
    Canvas::InUnits u(c);
    c.g.setColour(juce::Colour(0xff010304));
    c.g.fillRoundedRectangle(lens.expanded(w * 0.008f), h * 0.03f);
    juce::ColourGradient glass(juce::Colour(0xff0f2a2c), lens.getX(), lens.getY(), juce::Colour(0xff031012),
                               lens.getRight(), lens.getBottom(), false);
    c.g.setGradientFill(glass);
    c.g.fillRoundedRectangle(lens, h * 0.025f);
    c.g.setColour(juce::Colours::white.withAlpha(0.12f));
    c.g.drawLine(lens.getX() + lens.getWidth() * 0.2f, lens.getY() + lens.getHeight() * 0.2f,
                 lens.getRight() - lens.getWidth() * 0.2f, lens.getY() + lens.getHeight() * 0.2f, h * 0.012f);
}

void knobScale(Canvas& c, juce::Point<float> centre, float inner, float outer, int ticks, bool numbers,
               float numberSize)
{
    // In onArc's terms the scale starts at 225 degrees, lower left, passes straight up at 360 and
    // ends at 495, lower right.
    const float start = 1.25f * juce::MathConstants<float>::pi, end = 2.75f * juce::MathConstants<float>::pi;
    Canvas::InUnits u(c);
    // Counts intervals, so ticks + 1 lines are drawn; ticks must be at least 1 because it is the
    // divisor below.
    for (int k = 0; k <= ticks; ++k)
    {
        const float a = start + (end - start) * (float) k / (float) ticks;
        // The ends are major, and so is the middle when the count is even. With 10 ticks, k = 5
        // points straight up; with 11 no line falls there.
        const bool major = k == 0 || k == ticks || (ticks % 2 == 0 && k == ticks / 2);
        // Major ticks reach further inwards, while all ticks end at the same outer radius: from 40
        // to 46, a major one starts at 37.9.
        const float r0 = major ? inner - (outer - inner) * 0.35f : inner;
        const auto p0 = onArc(centre, r0, a), p1 = onArc(centre, outer, a);
        c.g.setColour(juce::Colours::black.withAlpha(0.5f));
        c.g.drawLine(p0.x, p0.y + 0.45f, p1.x, p1.y + 0.45f, major ? 1.5f : 1.1f);
        c.g.setColour(colours::ivory.withAlpha(major ? 0.95f : 0.78f));
        c.g.drawLine(p0.x, p0.y, p1.x, p1.y, major ? 1.3f : 0.9f);
    }
    if (!numbers)
        return;
    const auto f = font(fonts().condensedBold, numberSize);
    // The numbers 0 to 10 are spread over the same arc whatever the tick count, so they line up
    // with ticks only when the count suits, such as 10 or 20.
    for (int k = 0; k <= 10; k += 2)
    {
        const float a = start + (end - start) * (float) k / 10.0f;
        const auto p = onArc(centre, outer + numberSize * 0.85f, a);
        // The box is centred on p, so the centred text stays upright and balanced around its point
        // on the arc.
        const auto path = textPath(juce::String(k), f,
                                   {p.x - numberSize, p.y - numberSize * 0.6f, numberSize * 2, numberSize * 1.2f});
        c.g.setColour(colours::ivory.withAlpha(0.7f));
        c.g.fillPath(path);
    }
}

void knobWell(Canvas& c, juce::Point<float> centre, float r)
{
    const auto well = ellipse(centre, r);
    {
        Canvas::InUnits u(c);
        juce::ColourGradient floor(juce::Colour(0xff0b0f12), centre.x, centre.y - r, juce::Colour(0xff030506), centre.x,
                                   centre.y + r, false);
        c.g.setGradientFill(floor);
        c.g.fillPath(well);
    }
    // Drawn after the floor so that its shadow falls on it. The depth follows the radius: 3 units
    // for r = 50.
    sunkenBevel(c, well, r * 0.06f);
}
} // namespace artgen
