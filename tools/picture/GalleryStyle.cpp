/*
 * Draws the shared parts of the gallery pages and looks up the embedded artwork. paintSheet fills
 * its whole bounds, so a page calls it first and then lays wells over it, drawing its content
 * inside the rectangle that paintWell returns. drawMenu and menuHeight ask the same look for the
 * size of each item, so a menu's height and its rows agree. The functions keep no state between
 * calls, but they leave their last colour and font set on the graphics context.
 */
#include "GalleryStyle.h"

#include <ui/Fonts.h>
#include <ui/Palette.h>

#if REZAZU_HAVE_IMAGES
#include <RezazuImages.h>
#endif

namespace rezazu::pictures
{
juce::Image artwork(const char* resourceName)
{
#if REZAZU_HAVE_IMAGES
    int size = 0;
    // ImageCache hands out shared pixel data for the same memory block, so draw into a copy rather
    // than into the returned image. A null pointer or a size of zero falls through to the empty
    // image below.
    if (const char* data = rezazu_images::getNamedResource(resourceName, size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory(data, size);
#else
    juce::ignoreUnused(resourceName);
#endif
    return {};
}

juce::Image fallbackLogo()
{
    // Cleared to transparent. The shield is symmetrical about x = 284.5, and its 34 pixel stroke
    // reaches 17 pixels past the path, so the point at y = 606 ends at 623 of 626.
    juce::Image logo(juce::Image::ARGB, 569, 626, true);
    juce::Graphics g(logo);
    juce::Path shield;
    shield.startNewSubPath(284.5f, 20.0f);
    shield.lineTo(540.0f, 120.0f);
    shield.quadraticTo(530.0f, 470.0f, 284.5f, 606.0f);
    shield.quadraticTo(39.0f, 470.0f, 29.0f, 120.0f);
    shield.closeSubPath();
    g.setColour(juce::Colours::black);
    g.strokePath(shield, juce::PathStrokeType(34.0f, juce::PathStrokeType::curved));
    g.setFont(ui::font(ui::TextRole::legend, 260.0f, true));
    g.drawText("DD", juce::Rectangle<int>(60, 150, 449, 300), juce::Justification::centred, false);
    return logo;
}

void paintSheet(juce::Graphics& g, juce::Rectangle<int> bounds, const char* titleUtf8)
{
    const auto area = bounds.toFloat();
    g.setGradientFill(
        juce::ColourGradient::vertical(hardware::powderTop, area.getY(), hardware::powderBottom, area.getBottom()));
    g.fillRect(area);

    // Fine powder grain: a deterministic speckle.
    juce::Random grain(1056);
    // One speck per 40 pixels of area: a 1056 x 510 page gets 13464. The seed and the order of the
    // random draws fix the pattern, so an extra draw inside the loop changes every later speck.
    for (int i = 0; i < bounds.getWidth() * bounds.getHeight() / 40; ++i)
    {
        const float x = area.getX() + grain.nextFloat() * area.getWidth();
        const float y = area.getY() + grain.nextFloat() * area.getHeight();
        g.setColour(grain.nextBool() ? juce::Colours::white.withAlpha(0.035f) : juce::Colours::black.withAlpha(0.12f));
        g.fillRect(x, y, 1.0f, 1.0f);
    }

    // Bevelled edge.
    g.setColour(hardware::metalLight.withAlpha(0.35f));
    g.drawRect(area.reduced(0.5f), 1.0f);
    g.setColour(hardware::recess);
    g.drawRect(area.reduced(1.5f), 1.0f);

    g.setColour(hardware::ivory);
    g.setFont(ui::font(ui::TextRole::legend, 19.0f, true));
    g.drawText(juce::String::fromUTF8(titleUtf8), bounds.reduced(22, 0).withHeight(44),
               juce::Justification::centredLeft, true);
    g.setColour(hardware::copper.withAlpha(0.7f));
    g.fillRect(area.getX() + 22.0f, area.getY() + 40.0f, 56.0f, 2.0f);
}

juce::Rectangle<float> paintWell(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& caption)
{
    // With a caption, 22 pixels go to the label and its gap. An area of 1012 x 150 at (22, 58)
    // gives a well from y = 80, 128 high, and returns 996 x 112 at (30, 88).
    auto well = area;
    if (caption.isNotEmpty())
    {
        const auto label = well.removeFromTop(20.0f);
        g.setColour(hardware::ivory.withAlpha(0.78f));
        g.setFont(ui::font(ui::TextRole::legend, 13.0f, true));
        g.drawText(caption, label.toNearestInt(), juce::Justification::centredLeft, true);
        well.removeFromTop(2.0f);
    }
    g.setColour(hardware::recess);
    g.fillRoundedRectangle(well, 5.0f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawRoundedRectangle(well.reduced(0.5f), 5.0f, 1.0f);
    g.setColour(hardware::metalLight.withAlpha(0.25f));
    // This highlight lies one pixel below the well, outside the given area. It stops 5 pixels
    // short at both ends to clear the rounded corners.
    g.drawLine(well.getX() + 5.0f, well.getBottom() + 0.5f, well.getRight() - 5.0f, well.getBottom() + 0.5f, 1.0f);
    return well.reduced(8.0f);
}

EditorMenuLook::EditorMenuLook()
{
    ui::useKitTypefaces(*this);
    hardware::setMenuColours(*this);
}

juce::Font EditorMenuLook::getPopupMenuFont()
{
    return ui::font(ui::TextRole::body, 16.0f, false);
}

std::vector<juce::Rectangle<int>> drawMenu(juce::Graphics& g, juce::LookAndFeel& look, const juce::PopupMenu& menu,
                                           juce::Rectangle<int> area, int highlightedId)
{
    // Only the size of the area is used: rows start at the context's origin, so the caller moves
    // the origin first.
    std::vector<juce::Rectangle<int>> rows;
    look.drawPopupMenuBackground(g, area.getWidth(), area.getHeight());
    int y = 4;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        // The look may change the width, but the row keeps the area's full width and takes only
        // the height.
        int width = area.getWidth(), height = 0;
        look.getIdealPopupMenuItemSize(item.text, item.isSeparator, -1, width, height);
        const juce::Rectangle<int> row(0, y, area.getWidth(), height);
        if (item.isSectionHeader)
            look.drawPopupMenuSectionHeader(g, row, item.text);
        else
            look.drawPopupMenuItem(g, row, item.isSeparator, item.isEnabled,
                                   highlightedId != 0 && item.itemID == highlightedId, item.isTicked,
                                   item.subMenu != nullptr, item.text, {}, nullptr, nullptr);
        rows.push_back(row);
        y += height;
    }
    return rows;
}

int menuHeight(juce::LookAndFeel& look, const juce::PopupMenu& menu, int width)
{
    // The 4 pixels drawMenu leaves above the first row plus 4 below the last.
    int y = 8;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        int w = width, h = 0;
        look.getIdealPopupMenuItemSize(it.getItem().text, it.getItem().isSeparator, -1, w, h);
        y += h;
    }
    return y;
}

PaintedPage::PaintedPage(int width, int height, std::function<void(juce::Graphics&, juce::Rectangle<int>)> p)
    : painter(std::move(p))
{
    // The page is declared opaque, so the painter has to cover all of the bounds; paintSheet does
    // that. An empty painter would throw on the first paint.
    setSize(width, height);
    setOpaque(true);
}

void PaintedPage::paint(juce::Graphics& g)
{
    painter(g, getLocalBounds());
}
} // namespace rezazu::pictures
