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

/** Renders a page headless (createComponentSnapshot) at a scale. */
juce::Image render(const Page& page, float scale);

/** Whether an image shows something: not blank, not one flat colour, with
    enough detail. Says why not. */
bool looksDrawn(const juce::Image& image, juce::String& why);

/** The interface kit's pages. */
void addKitPages(PictureBook& book);

/** The PRE look-and-feel's pages: controls in their states, badges. */
void addPrePages(PictureBook& book);
} // namespace rezazu::pictures
