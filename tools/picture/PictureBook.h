#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace rezazu::pictures
{
/** One picture: a component built fresh and rendered at its own size. */
struct Page
{
    juce::String name; ///< file name without ".png"; areas prefix their pages ("kit-", "bus-", "pre-")
    juce::String description;
    std::function<std::unique_ptr<juce::Component>()> make;
    /** Optional: checks the rendered picture of the component (for instance
        that text was drawn where it belongs); returns what is wrong, or an
        empty text. The image is the component rendered at a scale. */
    std::function<juce::String(juce::Component&, const juce::Image&, float scale)> verify = nullptr;
    /** The page shows a desktop window (an alert window): it can only be made
        where there is a display, and is skipped elsewhere. */
    bool needsDisplay = false;
};

/** Every picture the tool can render. Areas add their pages with one
    function each (addKitPages, and later the editors' own), listed in
    Pages.cpp. */
class PictureBook
{
public:
    void add(Page page);
    const std::vector<Page>& pages() const noexcept { return all; }

    /** The pages whose names start with one of the prefixes (all when the
        list is empty). */
    std::vector<const Page*> matching(const juce::StringArray& prefixes) const;

private:
    std::vector<Page> all;
};

/** The book with every area's pages. */
PictureBook makePictureBook();

/** Renders a page headless (createComponentSnapshot) at a scale. With a
    problem text given, the page's own check runs on the picture and writes
    what is wrong there (empty when all is well or the page has no check).
    A page that needs a display gives no image where there is none. */
juce::Image render(const Page& page, float scale, juce::String* problem = nullptr);

/** Whether at least minimumPixels pixels inside area (in the image's pixels)
    are close to colour: text drawn in that colour. */
bool showsText(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int minimumPixels = 12);

/** Pixels inside area that show a lit meter LED (bright green-cyan). */
int litLedPixels(const juce::Image& image, juce::Rectangle<int> area);

/** Whether an image shows something: not blank, not one flat colour, with
    enough detail. Says why not. */
bool looksDrawn(const juce::Image& image, juce::String& why);

/** The interface kit's pages. */
void addKitPages(PictureBook& book);

/** The console panels' pages, each on a small console of its own. */
void addConsolePages(PictureBook& book);

/** The help layer's and the options page's pages (part of the kit's). */
void addHelpPages(PictureBook& book);

/** The PRE look-and-feel's pages: controls in their states, badges. */
void addPrePages(PictureBook& book);

/** The preset menu's items and the save dialog at the three sizes. */
void addPresetPages(PictureBook& book);

/** The BUS editor's pages: a real processor and editor with a mix playing. */
void addBusPages(PictureBook& book);

/** The PRE editor's pages: a real processor and editor with a voice playing. */
void addPreEditorPages(PictureBook& book);
} // namespace rezazu::pictures
