// Pictures of the eight circuit character badges: artwork and vector form,
// each at the three interface sizes in every state (off, selected, hovered,
// pressed and combinations), and the edge cases (codes outside the eight,
// tiny areas).
#include "PictureBook.h"
#include "PrePictureParts.h"

#include <pre/editor/CircuitBadgeShapes.h>
#include <pre/editor/PreLayout.h>

namespace rezazu::pictures
{
namespace
{
using namespace prepages;
using State = juce::Button::ButtonState;

// Selection goes in through makeToggle and the mouse state through freeze, so the two combine
// freely, as in the SELECTED AND HOVERED row.
std::unique_ptr<juce::Component> badge(const juce::String& code, int w, int h, bool selected, State state)
{
    auto button = makeToggle("CIRCUIT", code, selected);
    button->setSize(w, h);
    freeze(*button, state);
    return button;
}

std::unique_ptr<juce::Component> badgePage(int size, bool vector)
{
    // A temporary surface is built just to learn the first badge's box at this size. The box is
    // copied out before the surface goes, and its width and height then serve all eight badges.
    const auto box = std::make_unique<PreSurface>(size, false)->place(pre::layout::badges[0]);
    // Each badge is given 18 more than its own width, plus 44 for the row: a box 78 wide asks for
    // 44 + 8 * 96 = 812. The page never gets narrower than the editor itself.
    const int width = std::max(editorBounds(size).getWidth(), 44 + 8 * (box.getWidth() + 18));
    const char* title = vector ? "CIRCUIT BADGES, VECTOR FORM  \xc2\xb7  drawCircuitCharacterBadge"
                               : "CIRCUIT BADGES, ARTWORK FORM  \xc2\xb7  drawCircuitCharacterBadge";
    auto page = std::make_unique<GalleryPage>(title, width, vector ? Artwork::none : Artwork::embedded);
    struct Row
    {
        const char* title;
        bool selected;
        State state;
    };
    const Row rows[] = {{"OFF", false, State::buttonNormal},
                        {"SELECTED", true, State::buttonNormal},
                        {"HOVERED", false, State::buttonOver},
                        {"PRESSED (ONE UNIT LOWER)", false, State::buttonDown},
                        {"SELECTED AND HOVERED", true, State::buttonOver},
                        {"SELECTED AND PRESSED", true, State::buttonDown}};
    for (const auto& row : rows)
    {
        page->row(row.title);
        for (const auto* code : pre::badges::codes)
            page->item(badge(code, box.getWidth(), box.getHeight(), row.selected, row.state), code);
    }
    page->finish();
    return page;
}

std::unique_ptr<juce::Component> edgePage()
{
    auto page = std::make_unique<GalleryPage>("CIRCUIT BADGES: EDGE CASES", 1056);
    const State normal = State::buttonNormal;
    page->row("CODES OUTSIDE THE EIGHT: VECTOR FORM, ROUNDED, 0xFFC3A45D, LEVEL BARS (ARTWORK PRESENT)");
    // Each code is shown unselected and then selected. The quotes in the caption mark exactly
    // where the code starts and ends.
    for (const auto* code : {"XY", "tr", "4k", "LONGCODE", ""})
    {
        page->item(badge(code, 78, 64, false, normal), juce::String("\"") + code + "\"");
        page->item(badge(code, 78, 64, true, normal), "SELECTED");
    }
    page->row("TINY AREAS, ARTWORK FORM: 40 X 33, 20 X 16, 10 X 8, 6 X 6");
    // The first pair is spelled out because it fixes the list's element type; bare braces alone
    // could not supply one.
    for (const auto& [w, h] : {std::pair{40, 33}, {20, 16}, {10, 8}, {6, 6}})
        for (const auto* code : {"12", "RED"})
            page->item(badge(code, w, h, true, normal), juce::String(w) + "x" + juce::String(h));
    page->row("TINY AREAS, VECTOR FORM (PLATE EMPTY BELOW 6.2 UNITS)");
    for (const auto& [w, h] : {std::pair{40, 33}, {20, 16}, {10, 8}, {6, 6}})
        for (const auto* code : {"GR", "XY"})
            page->item(std::make_unique<WithLook>(Artwork::none, badge(code, w, h, true, normal)),
                       juce::String(w) + "x" + juce::String(h));
    page->finish();
    return page;
}
} // namespace

// Registers seven pages, two forms by three sizes and the edge cases; the prefix "pre-badges"
// selects them all.
void addPreBadgePages(PictureBook& book)
{
    for (const bool vector : {false, true})
        for (int size = 0; size < 3; ++size)
        {
            const juce::String form = vector ? "vector" : "artwork";
            const juce::String name = sizeNames[(size_t) size];
            // The lambda copies size and vector because it runs when the page is rendered, long
            // after the loop has ended. Registering a page therefore builds no component.
            book.add({"pre-badges-" + form + "-" + name,
                      "the eight circuit character badges in " + form + " form in every state, " + name,
                      [size, vector] { return badgePage(size, vector); }});
        }
    book.add({"pre-badges-edge", "badges: codes outside the eight, tiny areas", [] { return edgePage(); }});
}
} // namespace rezazu::pictures
