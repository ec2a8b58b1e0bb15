// Gallery pages of the kit's controls: service buttons in every state, the
// header lamps, and the product menu in the four help languages.
#include "GalleryStyle.h"
#include "PictureBook.h"
#include "StandInProcessor.h"

#include <ui/Fonts.h>
#include <ui/Palette.h>
#include <ui/ProductMenu.h>
#include <ui/ServiceButton.h>

namespace rezazu::pictures
{
namespace
{
using ui::TextRole;

/** A service button frozen in one state for a picture. */
class FrozenButton : public VizeziServiceButton
{
public:
    // Hover and press are plain constructor values, so the picture doesn't depend on where the
    // mouse is.
    FrozenButton(const juce::String& text, bool on, bool hover, bool down)
        : highlighted(hover)
        , pressed(down)
    {
        setButtonText(text);
        setToggleState(on, juce::dontSendNotification);
        switchImage = artwork("serviceSwitch_png");
    }
    // Bypasses the normal button painting, which would pass the live mouse state to paintButton.
    void paint(juce::Graphics& g) override { paintButton(g, highlighted, pressed); }

private:
    bool highlighted, pressed;
};

// The constructor lays out the buttons as child components, and paint draws the sheet, captions
// and lamps beneath them. The column captions take their positions from the first five entries of
// the button list, so the row at scale 1 has to be created first and hold all five states.
class ServicePage : public juce::Component
{
public:
    ServicePage()
    {
        setSize(1056, 510);
        setOpaque(true);
        struct State
        {
            const char* text;
            bool on, hover, down;
        };
        const State states[] = {
            {"APPLY", false, false, false}, {"LINK", true, false, false}, {"CONNECT", false, true, false},
            {"RESET", false, false, true},  {"A / B", true, true, false},
        };
        // The three interface sizes: 99 x 51 reference units scaled by 1,
        // 4/3 and 5/3 (the largest row without its last state, for room).
        const float scales[] = {1.0f, 4.0f / 3.0f, 5.0f / 3.0f};
        // Rows start at y = 86, 161 and 253: each moves down by the rounded button height plus 24,
        // as in 86 + 51 + 24 = 161.
        float y = 86.0f;
        for (const float scale : scales)
        {
            float x = 40.0f;
            const int w = juce::roundToInt(99.0f * scale), h = juce::roundToInt(51.0f * scale);
            for (const auto& s : states)
            {
                // Keeps the rows clear of the long legends at x = 850. At scale 1 the fifth button
                // ends at 623, so all five fit. At 4/3 it would end near 817 and is left out, and
                // at 5/3 the fourth would end at 810, which leaves three.
                if (x + (float) w > 800.0f)
                    break;
                auto& b = buttons.emplace_back(std::make_unique<FrozenButton>(s.text, s.on, s.hover, s.down));
                b->setBounds((int) x, (int) y, w, h);
                addAndMakeVisible(*b);
                x += (float) w + 22.0f * scale;
            }
            y += (float) h + 24.0f;
        }
        // Legends too long for the switch: squeezed to 85 %, then shortened.
        int longY = 112;
        for (const auto* text : {"MIX LINK", "DISCONNECT ALL"})
        {
            // 165 x 85 is the size of the 5/3 row. The two buttons sit at y = 112 and 232, each 24
            // pixels below the top of its caption in paint, so move both together.
            auto& b = buttons.emplace_back(std::make_unique<FrozenButton>(text, true, false, false));
            b->setBounds(850, longY, 165, 85);
            addAndMakeVisible(*b);
            longY += 120;
        }
    }

    void paint(juce::Graphics& g) override
    {
        paintSheet(g, getLocalBounds(), "SERVICE SWITCHES  \xc2\xb7  rezazu::VizeziServiceButton");
        const char* captions[] = {"OFF", "ON", "HOVER", "HELD DOWN", "ON + HOVER"};
        g.setFont(ui::font(TextRole::legend, 13.0f, true));
        g.setColour(hardware::ivory.withAlpha(0.75f));
        // Reads buttons 0 to 4 without a range check. Dropping a state from the first row would
        // pair captions with the wrong buttons, and fewer than five buttons in total would read
        // past the end.
        for (int i = 0; i < 5; ++i)
            g.drawText(captions[i], buttons[(std::size_t) i]->getBounds().withY(58).withHeight(22),
                       juce::Justification::centred, false);
        g.drawText("LONG LEGEND: SQUEEZED", juce::Rectangle<int>(850, 88, 165, 22), juce::Justification::centred,
                   false);
        g.drawText("LONGER: SHORTENED", juce::Rectangle<int>(850, 208, 165, 22), juce::Justification::centred, false);

        // Header lamps on a rail, as the editors' look-and-feels draw them.
        auto rail = paintWell(g, {40.0f, 430.0f, 760.0f, 62.0f}, {});
        const char* labels[] = {"PRESET", "ALIVE", "MIX LINK", "OPTIONS", "HELP"};
        const bool on[] = {false, true, true, false, false};
        const bool hover[] = {false, false, true, true, false};
        // The rail's inside is 744 wide, so a switch gets 148.8 and is drawn 140.8 wide after 4
        // pixels of gap on both sides.
        const float w = rail.getWidth() / 5.0f;
        for (int i = 0; i < 5; ++i)
        {
            // Four pixels taller than the inside of the well at top and bottom, so the switches
            // cover part of its 8 pixel border.
            const juce::Rectangle<float> sw(rail.getX() + (float) i * w + 4.0f, rail.getY() - 4.0f, w - 8.0f,
                                            rail.getHeight() + 8.0f);
            g.setGradientFill(juce::ColourGradient::vertical(hardware::metalLight.darker(0.2f), sw.getY(),
                                                             hardware::metalDark, sw.getBottom()));
            g.fillRoundedRectangle(sw.reduced(2.0f), 4.0f);
            hardware::drawHeaderSwitchStateLamp(g, sw, on[i], hover[i], {});
            g.setColour(hardware::ivory);
            g.setFont(ui::font(TextRole::legend, 15.0f, true));
            // The left 30 percent, about 42 pixels, is kept free for the lamp.
            g.drawText(labels[i], sw.withTrimmedLeft(sw.getWidth() * 0.3f).toNearestInt(),
                       juce::Justification::centredLeft, false);
        }
        g.setColour(hardware::ivory.withAlpha(0.75f));
        g.setFont(ui::font(TextRole::legend, 13.0f, true));
        g.drawText("HEADER LAMPS  drawHeaderSwitchStateLamp", juce::Rectangle<int>(40, 402, 500, 20),
                   juce::Justification::centredLeft, false);
    }

private:
    std::vector<std::unique_ptr<FrozenButton>> buttons;
};

// Has the signature PaintedPage expects and builds its menus and support text anew on each paint,
// so nothing here is cached.
void paintProductMenus(juce::Graphics& g, juce::Rectangle<int> bounds)
{
    paintSheet(g, bounds, "PRODUCT MENU  \xc2\xb7  rezazu::VizeziProductMenu");
    EditorMenuLook look;
    const juce::AudioProcessor::WrapperType wrappers[] = {
        juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3,
        juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_LV2};
    const char* captions[] = {"ENGLISH", "DEUTSCH",
                              ("FRAN\xc3\x87"
                               "AIS"),
                              "ESPA\xc3\x91OL"};
    const int width = 238;
    for (int language = 0; language < 4; ++language)
    {
        // Even languages show the BUS title and odd ones the PRE title. The titles, wrappers and
        // captions are matched by the language index, so keep the arrays in the same order.
        const auto menu = VizeziProductMenu::buildMenu(language % 2 == 0 ? "BUS - DezezaDodar" : "PRE - DezezaDodar",
                                                       wrappers[language], language);
        // Cells are 258 pixels apart; the fourth starts at 796 and ends at 1034, which leaves the
        // same 22 pixel margin as on the left.
        const auto cell = paintWell(g, {22.0f + (float) language * (width + 20.0f), 60.0f, (float) width, 290.0f},
                                    juce::String::fromUTF8(captions[language]));
        // Restores the origin and clip after each menu. Without it the origins would add up and
        // the clips would shrink to nothing.
        juce::Graphics::ScopedSaveState saved(g);
        g.setOrigin(cell.getTopLeft().toInt());
        g.reduceClipRegion(juce::Rectangle<int>(0, 0, (int) cell.getWidth(), (int) cell.getHeight()));
        // Highlights ids 3, 4, 5 and 3 in turn, so the pictures show the highlight on different
        // items.
        drawMenu(g, look, menu, {0, 0, (int) cell.getWidth(), (int) cell.getHeight()}, 3 + language % 3);
    }

    // The support text the last item copies, with this machine's values.
    StandInProcessor plugin;
    auto info = paintWell(g, {22.0f, 376.0f, 1012.0f, 116.0f}, "COPY SYSTEM INFO");
    const auto text = VizeziProductMenu::supportText(plugin, VizeziProductMenu::currentHost(),
                                                     VizeziProductMenu::SystemInfo::current());
    // Trailing line breaks are trimmed so that no blank line takes up a place in the grid.
    const auto lines = juce::StringArray::fromLines(text.trimEnd());
    g.setFont(ui::font(TextRole::numeric, 11.5f, false));
    g.setColour(hardware::cyan.withAlpha(0.9f));
    for (int i = 0; i < lines.size(); ++i)
    {
        const int column = i / 5;
        g.drawText(lines[i],
                   juce::Rectangle<float>(info.getX() + (float) column * 336.0f, info.getY() + (float) (i % 5) * 17.0f,
                                          330.0f, 17.0f)
                       .toNearestInt(),
                   juce::Justification::centredLeft, true);
    }
}
} // namespace

void addKitControlPages(PictureBook& book)
{
    book.add({"kit-service-switches", "service switches in every state and size, header lamps",
              [] { return std::make_unique<ServicePage>(); }});
    // The size matches that of ServicePage, so both control pages come out equally large.
    book.add({"kit-product-menu", "the product menu in the four help languages, and the support text",
              [] { return std::make_unique<PaintedPage>(1056, 510, paintProductMenus); }});
}
} // namespace rezazu::pictures
