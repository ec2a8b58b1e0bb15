// Preview montages: the generated artwork composed the way the editors draw
// it (surface, header rail, knobs at their centres, switches, badges, lamps,
// LEDs and legends), to check the look and the alignment with the layouts.
// Not used by the build; run `rezazu_artgen --preview <images> <output>`.
#include "Preview.h"
#include "Hardware.h"
#include "Layout.h"

namespace artgen
{
namespace
{
// Holds what one preview canvas needs: the image folder, the graphics context, the size index, the
// canvas size in pixels and k, which turns 1056-wide reference units into pixels. The methods are
// const yet draw through g and leave its colour and font changed. Most take rectangles in whatever
// units g currently has: callers either pass canvas pixels, or apply scale(k) first and pass
// reference units.
struct Composer
{
    juce::File folder;
    juce::Graphics& g;
    int size;
    float W, H, k;

    // Reads and decodes the PNG again on each call. A file that cannot be read gives a null image,
    // which JUCE's drawImage skips, so a missing part leaves a gap rather than stopping the run.
    juce::Image load(const juce::String& name) const
    {
        return juce::ImageFileFormat::loadFrom(folder.getChildFile(name + ".png"));
    }

    void stretch(const juce::Image& img, juce::Rectangle<float> r) const
    {
        g.drawImage(img, r, juce::RectanglePlacement::stretchToFit);
    }

    // Rounds the rectangle to whole units of the current transform, then fits one centred line,
    // squeezing it to no less than 85 % of its natural width.
    void text(const juce::String& t, juce::Rectangle<float> r, float height, juce::Colour colour,
              const juce::Typeface::Ptr& face = fonts().condensedBold) const
    {
        g.setColour(colour);
        g.setFont(font(face, height));
        g.drawFittedText(t, r.toNearestInt(), juce::Justification::centred, 1, 0.85f);
    }

    // Places the lamp by fractions of the switch box, left of the legend area. In a 99 by 51 box
    // it starts at (21.4, 22.8) and is about 5.7 units square. The wider glow goes down first so
    // that the bright core covers its middle; its 2.4 margin does not grow with the box.
    void lamp(juce::Rectangle<float> r) const
    {
        const float lw = 0.0575f * r.getWidth(), lh = 0.112f * r.getHeight();
        const float lx = r.getX() + 0.2f * r.getWidth() + 0.0163f * r.getWidth();
        const float ly = r.getY() + 0.444f * r.getHeight() + 0.0035f * r.getHeight();
        // The cast picks the 0 to 255 overload of withAlpha, so 0x33 means 20 % opacity; the float
        // overload expects 0 to 1.
        g.setColour(colours::cyan.withAlpha((juce::uint8) 0x33));
        g.fillRoundedRectangle(lx - 2.4f, ly - 2.4f, lw + 4.8f, lh + 4.8f, 1.5f);
        g.setColour(colours::cyan.brighter(0.52f).withAlpha((juce::uint8) 0xf5));
        g.fillRoundedRectangle(lx, ly, lw, lh, 1.2f);
    }

    // Fits a box of 99:51 proportions inside r and centres it, so the switch image is never
    // distorted. A 110 by 51 area gives a 99 by 51 box; a 110 by 30 area gives s = 0.588 and a box
    // of about 58 by 30. Lamp and legend follow the box, not r.
    void serviceButton(juce::Rectangle<float> r, const juce::String& t, bool on) const
    {
        const float s = std::min(r.getWidth() / 99.0f, r.getHeight() / 51.0f);
        const auto box = juce::Rectangle<float>(99 * s, 51 * s).withCentre(r.getCentre());
        stretch(load("serviceSwitch"), box);
        if (on)
            lamp(box);
        headerLegend(box, t);
    }

    // Trims 30 % on the left to clear the lamp, 14 % on the right, and 18 % at top and bottom. The
    // text height is a third of the box height.
    void headerLegend(juce::Rectangle<float> box, const juce::String& t) const
    {
        const auto area = box.withTrimmedLeft(0.3f * box.getWidth())
                              .withTrimmedRight(0.14f * box.getWidth())
                              .reduced(0.0f, 0.18f * box.getHeight());
        text(t, area, 17.0f * box.getHeight() / 51.0f, colours::ivory);
    }

    // Works in canvas pixels, so call it with no scale transform active; the header image is
    // stretched over the whole canvas, not just the rail.
    void header(const juce::String& title, bool alive) const
    {
        stretch(load(juce::String("optionsHeader") + layout::sizes[(size_t) size].name), {0, 0, W, H});
        const auto rail = layout::headerRail(size);
        const auto logo = load("Vurazedazez_LogoEPSRender");
        // Opacity stays in the graphics state and would fade later images too, hence the return to
        // 1 after the logo.
        g.setOpacity(0.86f);
        g.drawImageWithin(logo, rail[0].toNearestInt().getX(), rail[0].toNearestInt().getY(),
                          rail[0].toNearestInt().getWidth(), rail[0].toNearestInt().getHeight(),
                          juce::RectanglePlacement::centred, false);
        g.setOpacity(1.0f);
        // th is the height of the title line, 29 reference units but no more than the rail area
        // has; the smaller line takes what is left below it.
        const float t = W / 1056.0f, th = std::min(rail[1].getHeight(), std::round(29 * t));
        g.setColour(colours::ivory.withAlpha((juce::uint8) 0xf0));
        g.setFont(font(fonts().condensedBold, 28 * t));
        g.drawText(title, rail[1].withHeight(th), juce::Justification::centredLeft);
        g.setColour(colours::ivory.withAlpha((juce::uint8) 0xc7));
        g.setFont(font(fonts().medium, 11.5f * t));
        g.drawText("Designed by Dezeza Dodar", rail[1].withTrimmedTop(th), juce::Justification::centredLeft);
        const std::array<const char*, 5> names{"ALIVE", "PRESET", "MIX LINK", "OPTIONS", "HELP"};
        // The first two rail areas hold logo and title, so button i sits at i + 2. Only lamps and
        // legends are drawn here; MIX LINK is lit on each page, ALIVE as the caller asks.
        for (size_t i = 0; i < names.size(); ++i)
        {
            if ((i == 0 && alive) || i == 2)
                lamp(rail[i + 2]);
            headerLegend(rail[i + 2], names[i]);
        }
    }

    // Draws the unrotated body first and the turned pointer over it, both in the same square.
    void knob(const juce::String& stem, juce::Point<float> centre, float diameter, float proportion) const
    {
        const auto square = juce::Rectangle<float>(diameter, diameter).withCentre(centre);
        stretch(load(stem + "KnobFixed"), square);
        // Maps 0..1 to a 270 degree sweep that is symmetric about the pointer's position in its
        // image: 0 gives 225 degrees, 0.5 gives a full turn and so no visible rotation, and 1
        // gives 495, which is 135 degrees.
        const float angle = juce::MathConstants<float>::pi * (1.25f + 1.5f * proportion);
        // The rotation combines with any scale already set, so centre stays in the caller's units.
        // Restoring the state keeps later drawing upright.
        g.saveState();
        g.addTransform(juce::AffineTransform::rotation(angle, centre.x, centre.y));
        stretch(load(stem + "KnobPointer"), square);
        g.restoreState();
    }

    void housing(juce::Rectangle<float> r, const juce::String& value, juce::Colour colour) const
    {
        // The crop is in pixels of the housing image, so it depends on that image's resolution.
        const auto housingImage = load("valueHousing").getClippedImage({18, 31, 289, 79});
        stretch(housingImage, r);
        text(value, r, r.getHeight() * 0.68f, colour, fonts().medium);
    }
};

// Surface and header go down first in canvas pixels. The scale then lets the rest use the same
// reference coordinates as the PRE surface code, and the final restoreState removes it.
void prePreview(Composer& c, bool details)
{
    auto& g = c.g;
    const float s = c.k;
    const juce::String stem = details ? "surfacedetails" : "surfacemain";
    c.stretch(c.load(stem + layout::sizes[(size_t) c.size].name), {0, 0, c.W, c.H});
    c.header("PRE", true);
    g.saveState();
    g.addTransform(juce::AffineTransform::scale(s));
    if (details)
    {
        // The drawn diameter matches the well: 178 * 0.72 is twice the radius 0.36 * 178 that
        // detailsSurface passes to knobSeat. Change both together.
        c.knob("headroom", layout::preKnobCentres[2], 178 * 0.72f, 0.4f);
        c.knob("texture", layout::preKnobCentres[3], 178 * 0.72f, 0.65f);
        // These two rectangles equal the value windows of detailsSurface, whose left edges are 163
        // + 39 = 202 and 715 + 39 = 754.
        c.text("+4.0 dB", {202, 325, 100, 29}, 15, colours::ivory, fonts().medium);
        c.text("62 %", {754, 325, 100, 29}, 15, colours::ivory, fonts().medium);
        const std::array<const char*, 3> q{"ECO", "NORMAL", "HIGH"};
        // Each row lights one of its three choices: NORMAL, then HIGH, then S.
        for (int i = 0; i < 3; ++i)
        {
            c.serviceButton({356.0f + 117.0f * (float) i, 205, 110, 51}, q[(size_t) i], i == 1);
            c.serviceButton({356.0f + 117.0f * (float) i, 282, 110, 51}, q[(size_t) i], i == 2);
            c.serviceButton({347.0f + 126.0f * (float) i, 414, 110, 44}, i == 0 ? "S" : (i == 1 ? "X" : "XL"), i == 0);
        }
        c.text("AUDIO QUALITY", {356, 153, 344, 24}, 16, colours::ivory, fonts().medium);
        c.serviceButton({858, 99, 110, 44}, "CLOSE", false);
        c.serviceButton({62, 472, 110, 30}, "INTRO", false);
    }
    else
    {
        const std::array<std::pair<const char*, juce::Rectangle<float>>, 8> legends{
            {{"INPUT", {52, 159, 149, 24}},
             {"OUTPUT", {854, 159, 149, 24}},
             {"PREAMP PALETTE", {400, 173, 256, 23}},
             {"IN PEAK", {187, 151, 107, 24}},
             {"OUT PEAK", {762, 151, 107, 24}},
             {"LOW CUT", {76, 415, 62, 24}},
             {"SLOPE", {340, 415, 70, 24}},
             {"MIX", {645, 415, 55, 24}}}};
        // Only INPUT and OUTPUT are 149 wide and get the 18-unit text. The exact comparison works
        // because 149 is stored in a float without rounding.
        for (const auto& [t, r] : legends)
            c.text(t, r, r.getHeight() < 24 ? 16 : (r.getWidth() == 149 ? 18 : 16), colours::ivory);
        c.knob("main", layout::preKnobCentres[0], 161 * 0.72f, 0.55f);
        c.knob("output", layout::preKnobCentres[1], 161 * 0.72f, 0.5f);
        c.housing({83, 353.25f, 87, 22.5f}, "+6.5 dB", colours::ivory);
        c.housing({885, 353.25f, 87, 22.5f}, "-1.5 dB", colours::ivory);
        // Two columns of 22 LEDs in each meter, with i = 0 at the bottom.
        for (float x : {213.0f, 788.0f})
            for (int i = 0; i < 22; ++i)
            {
                // The same spacing as ledMeterWindow: the lowest LED has its top at 323, the
                // highest at 192, about 6.24 apart. The ticks there add 2.5, half the LED height
                // of 5, to meet the LED centres.
                const float y = (176 + 168 - 21) - (float) i * (168 - 37) / 21.0f;
                // Shows a level of 17 LEDs: 0 to 14 green, 15 and 16 amber, the rest off.
                const char* led = i >= 17 ? "meterledoff" : (i >= 15 ? "meterledamber" : "meterledgreen");
                for (float col : {17.0f, 34.0f})
                    c.stretch(c.load(led), {x + col, y, 7, 5});
            }
        const std::array<const char*, 8> codes{"12", "tr", "gr", "p1", "73", "25", "red", "4k"};
        for (int i = 0; i < 8; ++i)
        {
            // Four badges to a row, 104 units apart; index 5 lands in the second row and second
            // column, at (437, 278). Only index 4 uses its lit image.
            const juce::Rectangle<float> r(333.0f + 104.0f * (float) (i % 4), i < 4 ? 194.0f : 278.0f, 78, 64);
            c.stretch(c.load(juce::String("model") + codes[(size_t) i] + (i == 4 ? "on" : "off")), r.reduced(2));
        }
        c.stretch(c.load("lowCutPoweron"), {90, 434, 33, 35});
        for (int i = 0; i < 3; ++i)
        {
            const char* slope = i == 0 ? "6" : (i == 1 ? "12" : "Bessel");
            // Images 36 wide at a pitch of 34 overlap by 2 units, so each later button covers the
            // edge of the one before.
            c.stretch(c.load(juce::String("lowCutSlope") + slope + (i == 1 ? "on" : "off")),
                      {313.0f + 34.0f * (float) i, 434, i == 2 ? 35.0f : 36.0f, 35});
        }
        c.serviceButton({463, 429, 130, 45}, "GAIN MATCH", false);
        // The track rectangles repeat those mainSurface gives to sliderSlot, so the lit tracks lie
        // over the slots only while both places agree. The last value is the slider position from
        // 0 to 1.
        for (auto [track, cap, trackRect, p] :
             {std::tuple{"lowCutTrack", "lowCutSliderCap", juce::Rectangle<float>(156.5582f, 427.5418f, 136.9116f, 24),
                         0.3f},
              std::tuple{"mixTrack", "mixSliderCap", juce::Rectangle<float>(703.2837f, 427.5418f, 204.4465f, 24),
                         1.0f}})
        {
            const auto lit = c.load(track);
            // F keeps the track image's proportions at the given width. C and E are the cap's
            // centre; at 0.3 the low-cut cap sits at x = 156.56 + 0.3 * 136.91, about 197.6.
            const float F = trackRect.getWidth() * (float) lit.getHeight() / (float) lit.getWidth();
            const float C = trackRect.getX() + p * trackRect.getWidth(), E = trackRect.getCentreY();
            g.saveState();
            // The clip shows only the part left of the cap's centre while the image keeps its full
            // width, so the lit part is cut and not squeezed. It must be undone before the cap is
            // drawn, or the cap would lose its right half.
            g.reduceClipRegion(
                juce::Rectangle<float>(trackRect.getX(), E - F / 2, C - trackRect.getX(), F).toNearestInt());
            c.stretch(lit, {trackRect.getX(), E - F / 2, trackRect.getWidth(), F});
            g.restoreState();
            const auto capImage = c.load(cap);
            const float cw = 48.3027f, ch = cw * (float) capImage.getHeight() / (float) capImage.getWidth();
            c.stretch(capImage, juce::Rectangle<float>(cw, ch).withCentre({C, E}));
        }
        c.text("80 Hz", {177, 457, 96, 18}, 13, colours::ivory, fonts().medium);
        c.text("100 %", {757, 457, 96, 18}, 13, colours::ivory, fonts().medium);
        g.setColour(colours::cyan);
        g.setFont(font(fonts().medium, 14));
        g.drawText("CONSOLE 3F2A  -  3 PREs", juce::Rectangle<float>(812, 385, 187, 24),
                   juce::Justification::centredRight);
        // The grid stays within the dot display window of mainSurface: 145 steps of 3 plus a 1.74
        // dot end at x = 745.74, short of 747, and the last row ends at y = 387.37, short of 388.
        for (int r = 0; r < 7; ++r)
            for (int i = 0; i < 146; ++i)
            {
                g.setColour(colours::cyan.withAlpha((juce::uint8) 11));
                g.fillEllipse(309 + 3.0f * (float) i, 367.63f + 3.0f * (float) r, 1.74f, 1.74f);
            }
    }
    g.restoreState();
}

// The areas in a are canvas pixels and must be used outside the scale transform, while literal
// coordinates are reference units and need it. The options page uses one background image for all
// sizes and returns early.
void busPreview(Composer& c, bool options)
{
    auto& g = c.g;
    const auto a = layout::busAreas(c.size);
    c.stretch(c.load(options ? juce::String("optionsBaylarge")
                             : juce::String("surface") + layout::sizes[(size_t) c.size].name),
              {0, 0, c.W, c.H});
    if (options)
    {
        g.saveState();
        g.addTransform(juce::AffineTransform::scale(c.k));
        c.text("OPTIONS", {430, 99, 196, 30}, 16, colours::ivory);
        for (float x : {62.0f, 194.0f, 348.0f, 480.0f})
            c.knob("main", {x + 58, 251.5f}, 83 * 0.72f, 0.5f);
        const std::array<const char*, 3> q{"ECO", "NORMAL", "HIGH"};
        for (int i = 0; i < 3; ++i)
        {
            c.serviceButton({642.0f + 118.0f * (float) i, 205, 108, 44}, q[(size_t) i], i == 1);
            c.serviceButton({642.0f + 118.0f * (float) i, 282, 108, 44}, q[(size_t) i], i == 2);
            c.serviceButton({642.0f + 118.0f * (float) i, 411, 108, 44}, i == 0 ? "S" : (i == 1 ? "X" : "XL"), i == 2);
            c.serviceButton({348.0f + 84.0f * (float) i, 351, 80, 44}, i == 0 ? "OFF" : (i == 1 ? "SOFT" : "DEEP"),
                            i == 1);
        }
        c.serviceButton({858, 99, 110, 44}, "CLOSE", false);
        c.serviceButton({194, 420, 110, 44}, "RESET", false);
        c.text("CONNECTED PREs", {62, 149, 246, 24}, 16, colours::cyan);
        c.text("AUDIO QUALITY", {642, 149, 344, 24}, 16, colours::cyan);
        g.restoreState();
        // Follows restoreState because the header expects canvas pixels.
        c.header("BUS", false);
        return;
    }
    // Knob centres are in reference units, so they are multiplied by k here, while the areas are
    // already in pixels. The loop relies on the first five areas having the same order as the
    // centres.
    for (size_t i = 0; i < 5; ++i)
        c.knob("main", layout::busKnobCentres[i] * c.k, 0.72f * std::min(a[i].getWidth(), a[i].getHeight()),
               0.2f + 0.15f * (float) i);
    g.saveState();
    g.addTransform(juce::AffineTransform::scale(c.k));
    c.housing({83, 353.25f, 87, 22.5f}, "64 %", colours::ivory);
    c.housing({885, 353.25f, 87, 22.5f}, "-0.5 dB", colours::ivory);
    // The two comparisons single out the middle housing at 491.25.
    for (float x : {340.25f, 491.25f, 642.25f})
        c.housing({x, 301, 73.5f, 18}, x > 400 && x < 600 ? "35 %" : "50 %",
                  x > 400 && x < 600 ? colours::amber : colours::ivory);
    const std::array<std::pair<const char*, juce::Rectangle<float>>, 7> legends{
        {{"BUS DRIVE", {52, 159, 149, 24}},
         {"OUTPUT", {854, 159, 149, 24}},
         {"CONSOLE LOAD", {317, 170, 120, 24}},
         {"IRON", {478, 160, 100, 24}},
         {"GLUE", {629, 170, 100, 24}},
         {"IN PK / RMS", {187, 151, 107, 24}},
         {"OUT PK / RMS", {762, 151, 107, 24}}}};
    for (const auto& [t, r] : legends)
        c.text(t, r, r.getWidth() == 149 ? 18 : 16, colours::ivory);
    c.serviceButton({354.75f, 96, 99, 51}, "CONNECT", false);
    c.serviceButton({478.5f, 96, 99, 51}, "A/B", true);
    c.text("PROCESSED", {602.25f, 104.25f, 99, 34.5f}, 14, colours::cyan, fonts().bold);
    g.restoreState();
    for (size_t m : {(size_t) layout::inputMeter, (size_t) layout::outputMeter})
    {
        const auto r = a[m];
        const float ix = 0.22f * r.getWidth(), iy = 0.075f * r.getHeight();
        const float innerW = r.getWidth() - 2 * ix, innerH = r.getHeight() - 2 * iy, bottom = r.getY() + iy + innerH;
        const float colGap = std::max(0.16f * innerW, 2.0f), colW = (innerW - colGap) / 2;
        // Twenty segments and the nineteen gaps between them fill the inner height exactly. A
        // height of 200 gives gaps of 1.8 and segments of 8.29; the gap never drops below one
        // pixel.
        const float gap = std::max(0.009f * innerH, 1.0f), segH = (innerH - 19 * gap) / 20;
        for (int col = 0; col < 2; ++col)
            for (int i = 0; i < 20; ++i)
            {
                // The first column lights 15 segments, the second 14. The lowest ten are lit in
                // both and drawn dim, lit ones above them are nearly opaque, and unlit ones lie
                // between.
                const bool lit = i < 15 - col;
                g.setOpacity(i < 10 ? 0.48f : (lit ? 0.98f : 0.72f));
                c.stretch(c.load(lit ? "meterledgreen" : "meterledoff"),
                          {r.getX() + ix + (float) col * (colW + colGap),
                           bottom - (float) (i + 1) * segH - (float) i * gap, colW, segH});
                g.setOpacity(1.0f);
            }
    }
    const auto sweet = a[layout::sweet];
    g.setColour(colours::cyan.withAlpha((juce::uint8) 0xe0));
    // Marks both buttons as on with a centred bar near the top edge, at least 3 pixels high, and
    // an outline.
    for (auto b : {a[layout::ironButton], sweet})
    {
        g.fillRoundedRectangle(b.getX() + 0.34f * b.getWidth(), b.getY() + 2, 0.32f * b.getWidth(),
                               std::max(0.055f * b.getHeight(), 3.0f), 2);
        g.drawRoundedRectangle(b.reduced(6).translated(0, 0), 5, 1.6f);
    }
    const auto mv = a[layout::meterView];
    g.setColour(colours::cyan.withAlpha((juce::uint8) 0xe6));
    g.fillRoundedRectangle(mv.getX() + 0.105f * mv.getWidth(), mv.getY() + 0.415f * mv.getHeight(),
                           0.055f * mv.getWidth(), 0.17f * mv.getHeight(), 1.5f);
    const auto lm = a[layout::levelMatch];
    // Stretched to the area's own proportions, unlike serviceButton, and shown without a lamp.
    c.stretch(c.load("serviceSwitch"), lm);
    c.headerLegend(lm, "LEVEL MATCH");
    const auto board = a[layout::scoreboard];
    const std::array<std::pair<const char*, const char*>, 4> cells{
        {{"MAX PEAK", "-3.2 dBFS"}, {"RMS", "-14.8 dB"}, {"CREST", "11.6 dB"}, {"CORR", "+0.86"}}};
    for (int i = 0; i < 4; ++i)
    {
        // Rounding each start from the full width keeps cells on whole pixels without adding up
        // the error. A width of 401 gives starts at 0, 100, 201 and 301, each cell 100 wide.
        const float x = board.getX() + std::round((float) i * board.getWidth() / 4),
                    w = std::round(board.getWidth() / 4);
        // No transform is active here, so the text height is multiplied by k.
        c.text(cells[(size_t) i].first,
               {x, board.getY() + std::round(0.08f * board.getHeight()), w, std::round(0.43f * board.getHeight())},
               16 * c.k, colours::ivory);
        c.text(cells[(size_t) i].second,
               {x, board.getY() + std::round(0.48f * board.getHeight()), w, std::round(0.40f * board.getHeight())},
               21 * c.k, i == 0 ? colours::amber : colours::cyan, fonts().medium);
    }
    c.header("BUS", true);
}
} // namespace

// Renders all four pages at size indices 0 and 2, with a fresh canvas and Composer for each, and
// adds two enlarged crops at the larger index.
int writePreviews(const juce::File& images, const juce::File& out)
{
    out.createDirectory();
    for (int size : {0, 2})
        for (int page = 0; page < 4; ++page)
        {
            const auto& sz = layout::sizes[(size_t) size];
            juce::Image canvas(juce::Image::RGB, sz.width, sz.height, true);
            juce::Graphics g(canvas);
            g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            Composer c{images, g, size, (float) sz.width, (float) sz.height, (float) sz.width / 1056.0f};
            if (page < 2)
                prePreview(c, page == 1);
            else
                busPreview(c, page == 3);
            const char* names[] = {"pre-main", "pre-details", "bus-main", "bus-options"};
            const auto file = out.getChildFile(juce::String(names[page]) + "-" + sz.name + ".png");
            // A JUCE file stream opens an existing file at its end, so without the delete a new
            // PNG would be written after the old one.
            file.deleteFile();
            juce::FileOutputStream stream(file);
            juce::PNGImageFormat().writeImageToStream(canvas, stream);
            // The crop rectangles are pixel positions on this one canvas size, so they do not
            // carry over to the other. Each 300 by 240 crop becomes 900 by 720.
            if (size == 2 && page >= 2)
            {
                // A close look at a switch with its lamp, and at a knob.
                const auto zoomRect =
                    page == 2 ? juce::Rectangle<int>(720, 20, 300, 240) : juce::Rectangle<int>(1080, 320, 300, 240);
                juce::Image zoom(juce::Image::RGB, zoomRect.getWidth() * 3, zoomRect.getHeight() * 3, true);
                juce::Graphics zg(zoom);
                zg.drawImage(canvas.getClippedImage(zoomRect), zoom.getBounds().toFloat());
                const auto zoomFile = out.getChildFile(juce::String(names[page]) + "-zoom.png");
                zoomFile.deleteFile();
                juce::FileOutputStream zs(zoomFile);
                juce::PNGImageFormat().writeImageToStream(zoom, zs);
            }
        }
    std::printf("wrote previews to %s\n", out.getFullPathName().toRawUTF8());
    return 0;
}
} // namespace artgen
