// Gallery pages of the interface kit: palette and type, the dot-matrix font,
// colour sets and the signature emblem. The switches and the product menu
// are in KitControlPages.cpp.
#include "GalleryStyle.h"
#include "PictureBook.h"

#include <ui/ColourSets.h>
#include <ui/Fonts.h>
#include <ui/MatrixFont.h>
#include <ui/Palette.h>
#include <ui/SignatureEmblem.h>

#include <array>

namespace rezazu::pictures
{
// Has to stay outside the unnamed namespace below: declared in there, it would name a different
// function, local to this file, and the call in addKitPages would not reach the definition in
// KitControlPages.cpp.
void addKitControlPages(PictureBook& book);

namespace
{
using ui::TextRole;

// The painters place their wells by fixed numbers for this size: 22 pixels of margin at left and
// right leave 1012. A different page size doesn't move them.
constexpr int pageWidth = 1056;
constexpr int pageHeight = 510;

struct NamedColour
{
    const char* name;
    juce::Colour colour;
};

// Array order is display order, left to right and then down. The painting loop counts to a literal
// 11, so a new entry needs that number changed too; the grid of six columns and two rows has one
// cell left.
const NamedColour paletteColours[] = {
    {"powderTop", hardware::powderTop},
    {"powderMiddle", hardware::powderMiddle},
    {"powderBottom", hardware::powderBottom},
    {"recess", hardware::recess},
    {"metalDark", hardware::metalDark},
    {"metalLight", hardware::metalLight},
    {"ivory", hardware::ivory},
    {"copper", hardware::copper},
    {"amber", hardware::amber},
    {"cyan", hardware::cyan},
    {"green", hardware::green},
};

/** Dot-matrix text, each dot a small lit or unlit lamp. */
void drawMatrixText(juce::Graphics& g, const juce::String& text, juce::Point<float> origin, float pitch,
                    juce::Colour lit)
{
    // The pitch is the distance between dot centres, and a character takes matrixGlyphWidth + 1
    // columns, the extra one being the gap. Nothing wraps or clips, so the caller picks a pitch at
    // which the text fits.
    float x = origin.x;
    for (const auto character : text)
    {
        // The cast keeps a single byte of the character, so pass plain ASCII text only.
        const auto& glyph = matrixGlyph((char) character);
        for (int row = 0; row < matrixGlyphHeight; ++row)
            for (int column = 0; column < matrixGlyphWidth; ++column)
            {
                const juce::Rectangle<float> dot(x + (float) column * pitch, origin.y + (float) row * pitch,
                                                 pitch * 0.78f, pitch * 0.78f);
                if (matrixDot(glyph, row, column))
                {
                    // The halo is painted before the solid dot so that it stays beneath. At a
                    // pitch of 5.2 the dot is about 4.1 wide and the halo about 6.3, so it spills
                    // into the neighbouring cells.
                    g.setColour(lit.withAlpha(0.25f));
                    g.fillEllipse(dot.expanded(pitch * 0.22f));
                    g.setColour(lit);
                    g.fillEllipse(dot);
                }
                else
                {
                    g.setColour(lit.withAlpha(0.07f));
                    g.fillEllipse(dot);
                }
            }
        x += (float) (matrixGlyphWidth + 1) * pitch;
    }
}

void paintPaletteAndType(juce::Graphics& g, juce::Rectangle<int> bounds)
{
    paintSheet(g, bounds, "INTERFACE KIT  \xc2\xb7  PALETTE AND TYPE");

    // Palette: eleven swatches in two rows.
    auto swatches = paintWell(g, {22.0f, 58.0f, 1012.0f, 150.0f}, "PALETTE  rezazu::hardware");
    // Inside the well there are 996 x 112 pixels, which gives cells 166 wide and two rows of 56.
    // Swatch 7 goes to column 1, row 1, at (196, 144).
    const float cell = swatches.getWidth() / 6.0f;
    for (int i = 0; i < 11; ++i)
    {
        const auto& c = paletteColours[i];
        auto box = juce::Rectangle<float>(swatches.getX() + (float) (i % 6) * cell,
                                          swatches.getY() + (float) (i / 6) * 56.0f, cell - 10.0f, 50.0f);
        // Each removeFrom call shrinks the box, so the order matters: 46 for the chip, 8 for the
        // gap, then 26 of the height for the name. The hex value gets the remaining 102 x 24.
        auto chip = box.removeFromLeft(46.0f);
        g.setColour(c.colour);
        g.fillRoundedRectangle(chip, 4.0f);
        g.setColour(hardware::metalLight.withAlpha(0.6f));
        g.drawRoundedRectangle(chip.reduced(0.5f), 4.0f, 1.0f);
        box.removeFromLeft(8.0f);
        g.setColour(hardware::ivory);
        g.setFont(ui::font(TextRole::legend, 15.0f, true));
        g.drawText(c.name, box.removeFromTop(26.0f).toNearestInt(), juce::Justification::bottomLeft, true);
        g.setColour(hardware::cyan.withAlpha(0.85f));
        g.setFont(ui::font(TextRole::numeric, 12.0f, false));
        // The display string includes the alpha, so eight digits follow the prefix, in the form
        // used for colour literals in code.
        g.drawText("0x" + c.colour.toDisplayString(true).toLowerCase(), box.toNearestInt(),
                   juce::Justification::topLeft, true);
    }

    // Text roles.
    auto type = paintWell(g, {22.0f, 222.0f, 620.0f, 270.0f}, "TEXT ROLES  rezazu::ui::font");
    struct Sample
    {
        TextRole role;
        bool bold;
        float height;
        const char* text;
        juce::Colour colour;
    };
    const Sample samples[] = {
        {TextRole::legend, true, 24.0f, "BUS DRIVE   CONSOLE LOAD   IRON   GLUE", hardware::ivory},
        {TextRole::legend, false, 17.0f,
         "OPEN  \xc2\xb7  IRON  \xc2\xb7  PUNCH  \xc2\xb7  SWEET  \xc2\xb7  LEVEL MATCH", hardware::ivory},
        {TextRole::body, true, 16.0f, "Factory and user presets, Save and Delete.", hardware::ivory},
        {TextRole::body, false, 15.0f, "Measure for 0.8 seconds, write OUTPUT once, then switch off.",
         hardware::ivory.withAlpha(0.85f)},
        {TextRole::numeric, true, 22.0f, "-14.2 LUFS   +0.8 dB   0.93", hardware::cyan},
        {TextRole::numeric, false, 15.0f, "48000 Hz  \xc2\xb7  512 samples  \xc2\xb7  -100.0 dBFS", hardware::amber},
    };
    // A line takes its text height plus 18. The six samples add up to 109 + 6 * 18 = 217 of the
    // 232 pixels inside the well, so another sample would need a taller well or smaller steps.
    float y = type.getY();
    for (const auto& s : samples)
    {
        auto line = juce::Rectangle<float>(type.getX(), y, type.getWidth(), s.height + 14.0f);
        g.setColour(hardware::metalLight.brighter(0.4f));
        g.setFont(ui::font(TextRole::numeric, 10.0f, false));
        // The label takes the first 150 pixels and leaves 454 for the sample. The height is cut to
        // a whole number, so a fractional size would be labelled too small.
        g.drawText(ui::familyName(s.role) + (s.bold ? " Bold " : " ") + juce::String((int) s.height),
                   line.removeFromLeft(150.0f).toNearestInt(), juce::Justification::centredLeft, true);
        g.setColour(s.colour);
        g.setFont(ui::font(s.role, s.height, s.bold));
        // The samples hold middle dots as two UTF-8 bytes, which the plain String constructor
        // would not decode.
        g.drawText(juce::String::fromUTF8(s.text), line.toNearestInt(), juce::Justification::centredLeft, true);
        y += s.height + 18.0f;
    }

    // Dot-matrix font.
    auto matrix = paintWell(g, {660.0f, 222.0f, 374.0f, 270.0f}, "DOT MATRIX  matrixFont");
    g.setColour(juce::Colour(0xff050403u));
    g.fillRoundedRectangle(matrix, 3.0f);
    // Longer lines get a smaller pitch to stay within the 358 pixel well: 10 characters at 5.2, 11
    // and 12 at 4.3, and 13 at 3.8.
    drawMatrixText(g, "DADIRO ZIR", {matrix.getX() + 14.0f, matrix.getY() + 16.0f}, 5.2f, hardware::amber);
    drawMatrixText(g, "12 TR GR P1", {matrix.getX() + 14.0f, matrix.getY() + 70.0f}, 4.3f, hardware::amber);
    drawMatrixText(g, "73 25 RED 4K", {matrix.getX() + 14.0f, matrix.getY() + 118.0f}, 4.3f, hardware::amber);
    drawMatrixText(g, "CONSOLE 0-9:/", {matrix.getX() + 14.0f, matrix.getY() + 176.0f}, 3.8f, hardware::cyan);
}

/** A surface-like sample: brushed metal, powder coat, a copper ring, lamps
    and legends, for the colour sets to work on when no artwork is built in. */
juce::Image metalSample()
{
    // The upper 120 rows are metal and the lower 80 powder coat; both gradients and fills meet at
    // y = 120, so move that edge in all of them.
    juce::Image image(juce::Image::ARGB, 360, 200, true);
    juce::Graphics g(image);
    g.setGradientFill(
        juce::ColourGradient::vertical(juce::Colour(0xff6a6862u), 0.0f, juce::Colour(0xff2c2d2cu), 120.0f));
    g.fillRect(0, 0, 360, 120);
    // The fixed seed gives the same brush lines on every call, so pictures can be compared between
    // runs.
    juce::Random brush(99);
    for (int y = 0; y < 120; ++y)
    {
        g.setColour(juce::Colours::white.withAlpha(brush.nextFloat() * 0.06f));
        g.drawHorizontalLine(y, 0.0f, 360.0f);
    }
    g.setGradientFill(juce::ColourGradient::vertical(hardware::powderTop, 120.0f, hardware::powderBottom, 200.0f));
    g.fillRect(0, 120, 360, 80);
    g.setColour(hardware::metalDark);
    g.fillEllipse(30.0f, 22.0f, 76.0f, 76.0f);
    g.setColour(hardware::copper);
    g.drawEllipse(30.0f, 22.0f, 76.0f, 76.0f, 4.0f);
    g.setColour(hardware::ivory);
    // The pointer runs straight up from (68, 60), the centre of the dial drawn above.
    g.drawLine(68.0f, 60.0f, 68.0f, 30.0f, 4.0f);
    g.setColour(hardware::cyan);
    g.fillRoundedRectangle(140.0f, 50.0f, 18.0f, 10.0f, 2.0f);
    g.setColour(hardware::green);
    g.fillEllipse(180.0f, 48.0f, 14.0f, 14.0f);
    g.setColour(juce::Colour(0xffd83a2au));
    g.fillEllipse(206.0f, 48.0f, 14.0f, 14.0f);
    g.setColour(hardware::ivory);
    g.setFont(ui::font(TextRole::legend, 22.0f, true));
    g.drawText("IRON", 240, 40, 110, 30, juce::Justification::centredLeft);
    g.setColour(hardware::amber);
    g.setFont(ui::font(TextRole::numeric, 20.0f, true));
    g.drawText("-6.0 dB", 20, 140, 200, 40, juce::Justification::centredLeft);
    return image;
}

void paintColourSets(juce::Graphics& g, juce::Rectangle<int> bounds)
{
    paintSheet(g, bounds, "COLOUR SETS  \xc2\xb7  rezazu::ColourSets");

    juce::Image surface = artwork("surfacestudio_png");
    const auto sample = metalSample();
    // One object per set, because the selection made in the first loop is used again for the
    // strips further down.
    std::array<ColourSets, ColourSets::numSets> sets;

    // A sample of metal, powder coat, lamps and legends under each set.
    const float width = (1012.0f - 4.0f * 12.0f) / 5.0f;
    // With artwork the sample wells end at y = 192, which leaves room for the strips from 208.
    // Without it they stretch to 468 and fill the page.
    const float sampleHeight = surface.isValid() ? 104.0f : 380.0f;
    for (int set = 0; set < ColourSets::numSets; ++set)
    {
        sets[(std::size_t) set].select(set);
        auto well = paintWell(g, {22.0f + (float) set * (width + 12.0f), 58.0f, width, sampleHeight + 30.0f},
                              juce::String(set) + "  " + ColourSets::labels[(std::size_t) set]);
        // JUCE draws images with the current opacity, and paintWell has just left a colour at a
        // quarter alpha. Without this line the sample would come out faint.
        g.setOpacity(1.0f);
        g.drawImage(sets[(std::size_t) set].image(sample), well, juce::RectanglePlacement::centred);
    }
    if (!surface.isValid())
        return;

    // The BUS surface cut into five strips, one per set.
    auto well = paintWell(g, {22.0f, 208.0f, 1012.0f, 284.0f}, "SURFACE ARTWORK, ONE STRIP PER SET");
    // Fits the artwork to the height of the well, 246 pixels, and lets the width follow. The width
    // is not checked against the well, so a very wide image would run past its sides.
    const float scale = well.getHeight() / (float) surface.getHeight();
    const float drawnWidth = (float) surface.getWidth() * scale;
    const float x0 = well.getCentreX() - drawnWidth * 0.5f;
    for (int set = 0; set < ColourSets::numSets; ++set)
    {
        // Every pass draws the whole surface at the same place and lets only its own fifth
        // through, so the strips join into one picture. The divisor 5 has to match
        // ColourSets::numSets.
        const juce::Rectangle<float> strip(x0 + drawnWidth * (float) set / 5.0f, well.getY(), drawnWidth / 5.0f,
                                           well.getHeight());
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(strip.toNearestInt());
        g.setOpacity(1.0f);
        // Scaling comes before the translation, so the offset stays in page pixels. The other way
        // round, it would be scaled as well.
        g.drawImageTransformed(sets[(std::size_t) set].image(surface),
                               juce::AffineTransform::scale(scale).translated(x0, well.getY()));
    }
}

/** An emblem with its own fixed clock, drawn in one state. */
void drawEmblemState(juce::Graphics& g, const juce::Image& logo, juce::Rectangle<float> cell, const char* caption,
                     float lit, double phase, float signal)
{
    // The emblem's clock reads this variable by reference, so it has to be declared before the
    // emblem and outlive it. Changing it moves the emblem's time.
    double now = 0.0;
    hardware::SignatureEmblem emblem([&now] { return now; });
    emblem.setLogo(logo);
    // A negative phase means no breath: the clock stays at zero and tick is not called.
    if (phase >= 0.0)
    {
        emblem.signalLevel = signal;
        // The clock jumps to the time the emblem names for its next breath, and tick runs at that
        // moment with the signal already set. Only then does time move into the breath: a phase of
        // 0.25 adds a quarter of breathLengthMs.
        now = emblem.getNextBreathMs();
        emblem.tick();
        now += phase * hardware::SignatureEmblem::breathLengthMs;
    }
    auto well = paintWell(g, cell, caption);
    g.setGradientFill(
        juce::ColourGradient::vertical(hardware::metalDark, well.getY(), hardware::recess, well.getBottom()));
    g.fillRoundedRectangle(well, 3.0f);
    emblem.draw(g, well.reduced(10.0f), lit);
}

void paintEmblem(juce::Graphics& g, juce::Rectangle<int> bounds)
{
    paintSheet(g, bounds, "SIGNATURE EMBLEM  \xc2\xb7  rezazu::hardware::SignatureEmblem");
    auto logo = artwork("Vurazedazez_LogoEPSRender_png");
    // Keeps the page usable in a build without artwork, where the lookup returns an invalid image.
    if (!logo.isValid())
        logo = fallbackLogo();

    struct State
    {
        const char* caption;
        float lit;
        double phase;
        float signal;
    };
    const State states[] = {
        {"IDLE", 0.0f, -1.0, 0.0f},          {"ALIVE LIT", 1.0f, -1.0, 0.0f},      {"BREATH  p 0.25", 0.0f, 0.25, 0.6f},
        {"BREATH  p 0.50", 0.0f, 0.5, 0.6f}, {"BREATH  p 0.75", 0.0f, 0.75, 0.6f}, {"LIT + BREATH", 1.0f, 0.5, 1.0f},
    };
    // Six cells with five gaps of 12 give about 158.7 each, and the last ends at 1034. The state
    // count appears here and in the loop, so change both with the table.
    const float width = (1012.0f - 5.0f * 12.0f) / 6.0f;
    for (int i = 0; i < 6; ++i)
        drawEmblemState(g, logo, {22.0f + (float) i * (width + 12.0f), 70.0f, width, 250.0f}, states[i].caption,
                        states[i].lit, states[i].phase, states[i].signal);

    // In a header rail, at the size the editors draw it.
    auto rail = paintWell(g, {22.0f, 344.0f, 1012.0f, 140.0f}, "HEADER RAIL");
    g.setGradientFill(juce::ColourGradient::vertical(hardware::metalLight.darker(0.5f), rail.getY(),
                                                     hardware::metalDark, rail.getBottom()));
    g.fillRoundedRectangle(rail, 3.0f);
    // This clock stands still and tick is not called, so the rail shows the lit emblem without a
    // breath.
    double now = 0.0;
    hardware::SignatureEmblem emblem([&now] { return now; });
    emblem.setLogo(logo);
    // The rail is 102 high inside; the emblem takes a square of that side, less 6 all round, which
    // makes it 90 x 90.
    emblem.draw(g, rail.withWidth(rail.getHeight()).reduced(6.0f), 1.0f);
    g.setColour(hardware::ivory);
    g.setFont(ui::font(TextRole::legend, 30.0f, true));
    g.drawText("RARUVE VED", rail.withTrimmedLeft(rail.getHeight() + 6.0f).toNearestInt(),
               juce::Justification::centredLeft, true);
    g.setColour(hardware::ivory.withAlpha(0.6f));
    g.setFont(ui::font(TextRole::legend, 15.0f, false));
    // Starts 312 pixels into the rail, 204 after the title. The title's width is not measured, so
    // a longer one would run into this text.
    g.drawText(juce::String::fromUTF8("VIRTUAL ANALOGUE CONSOLE  \xc2\xb7  MIX BUS"),
               rail.withTrimmedLeft(rail.getHeight() + 210.0f).toNearestInt(), juce::Justification::centredLeft, true);
}

// Takes a plain function, so a painter can't carry captured state. Each call builds a new page of
// the common size.
std::unique_ptr<juce::Component> page(void (*painter)(juce::Graphics&, juce::Rectangle<int>))
{
    return std::make_unique<PaintedPage>(pageWidth, pageHeight, painter);
}
} // namespace

void addKitPages(PictureBook& book)
{
    book.add({"kit-palette", "palette, the three text roles and the dot-matrix font",
              [] { return page(paintPaletteAndType); }});
    book.add({"kit-colour-sets", "the five colour sets on metal artwork", [] { return page(paintColourSets); }});
    book.add({"kit-emblem", "the signature emblem: idle, lit and breathing", [] { return page(paintEmblem); }});
    // This function also registers the control and help pages, so a caller needs just this one
    // call for the whole kit. The order of the calls is the order in which pages are added to the
    // book.
    addKitControlPages(book);
    addHelpPages(book);
}
} // namespace rezazu::pictures
