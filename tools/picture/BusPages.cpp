// Pictures of the BUS editor itself: a real processor with a test mix played
// through it and its real editor, at each size, with each colour set, with
// the options page open, with help on, and on each scoreboard page. Each page
// checks that the surface, both meters and the scoreboard's text were drawn.
#include "BusEditorScene.h"
#include "PictureBook.h"

#include <ui/ColourSets.h>
#include <ui/Palette.h>

namespace rezazu::pictures
{
namespace
{
// Indexed by BusSceneOptions::size; the names become part of the page names, so their order must
// match the size indices.
const std::array<const char*, 3> sizeNames{"compact", "studio", "large"};
const std::array<const char*, 3> pageNames{"level", "loudness", "image"};

// Converts editor coordinates to image pixels, rounding to the nearest pixel: x 52 at scale 2
// becomes 104.
juce::Rectangle<int> scaledArea(const juce::Rectangle<int>& r, float scale)
{
    return (r.toFloat() * scale).toNearestInt();
}

/** What every main-page picture must show. */
juce::String checkMainPage(DuzavuRevAudioProcessorEditor& editor, const juce::Image& image, float scale,
                           bool expectSignal)
{
    // The areas depend on the layout the editor is using now, so they are looked up per picture.
    // The checks run in order and the first failure is returned; an empty string means the page
    // passed.
    const auto& areas = DuzavuRevAudioProcessorEditor::layouts[(size_t) editor.getLayoutIndex()].areas;
    juce::String why;
    if (!looksDrawn(image, why))
        return "surface: " + why;
    for (auto index : {bus::layout::inputMeter, bus::layout::outputMeter})
    {
        const int lit = litLedPixels(image, scaledArea(areas[index], scale));
        // The threshold applies only when audio was played: 39 lit pixels fail then, 40 pass, and
        // a silent page passes with none.
        if (expectSignal && lit < 40)
            return "meter " + juce::String((int) index) + " shows no signal (" + juce::String(lit) + " lit pixels)";
    }
    const auto board = scaledArea(areas[bus::layout::scoreboard], scale);
    if (!showsText(image, board, hardware::ivory, 20))
        return "scoreboard labels not drawn";
    if (!showsText(image, board, hardware::cyan, 20))
        return "scoreboard values not drawn";
    // The legend's rectangle is given for an editor 1056 wide, so it is first stretched to the
    // actual width and then to image pixels.
    const auto legend =
        scaledArea(juce::Rectangle<int>(52, 159, 149, 24) * ((float) editor.getWidth() / 1056.0f), scale);
    if (!showsText(image, legend, hardware::ivory, 20))
        return "legend BUS DRIVE not drawn";
    return {};
}

// Used instead of checkMainPage when the options page is open, so meters and scoreboard are not
// examined there.
juce::String checkOptionsPage(DuzavuRevAudioProcessorEditor& editor, const juce::Image& image, float scale)
{
    juce::String why;
    if (!looksDrawn(image, why))
        return "surface: " + why;
    if (!editor.getOptions().isVisible())
        return "options page not shown";
    // Joins both factors, editor width against 1056 and image scale, so the title area is rounded
    // only once. An editor 1056 wide at scale 2 gives 2, which puts the title at x 860, y 198.
    const float s = (float) editor.getWidth() / 1056.0f * scale;
    const auto title = (juce::Rectangle<float>(430, 99, 196, 30) * s).toNearestInt();
    if (!showsText(image, title, hardware::ivory, 20))
        return "title OPTIONS not drawn";
    return {};
}

/** The text of the compare strip's status line, searched by name. */
juce::String stripStatus(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getName() == "Console connection status")
            if (auto* label = dynamic_cast<juce::Label*>(child))
                return label->getText();
        // Searches depth first. An empty result counts as not found, so the search goes on with
        // the next sibling.
        if (const auto found = stripStatus(*child); found.isNotEmpty())
            return found;
    }
    return {};
}

/** The status line a console folder scene must show ("" for any). */
juce::String expectedFolderStatus(ConsoleScene::Folder folder)
{
    // These strings must match the label's text exactly, so a change of wording in the console
    // strip has to be repeated here.
    switch (folder)
    {
        case ConsoleScene::Folder::refused:
            return "Folder refused: private folder in use";
        case ConsoleScene::Folder::refusedWithoutPrivate:
            return "Console folder refused";
        case ConsoleScene::Folder::shared:
            break;
    }
    return {};
}

// Registers one page as a factory and a check. Both lambdas copy the options, because the caller's
// object is gone by the time they may run. No processor or editor is built until the factory is
// called.
void addPage(PictureBook& book, const juce::String& name, const juce::String& description, BusSceneOptions options)
{
    book.add({name, description, [options] { return std::make_unique<BusEditorScene>(options); },
              [options](juce::Component& c, const juce::Image& image, float scale) -> juce::String
              {
                  // The cast relies on the component being the one this page's factory made; any
                  // other type throws std::bad_cast.
                  auto& scene = dynamic_cast<BusEditorScene&>(c);
                  if (options.optionsOpen)
                      return checkOptionsPage(scene.editor(), image, scale);
                  auto problem = checkMainPage(scene.editor(), image, scale, options.playAudio);
                  // Later checks run only while no problem has been found, so the first message is
                  // the one reported.
                  if (problem.isEmpty() && options.helpOn && !scene.editor().getFlyingHelp().isVisible())
                      problem = "help bubble not shown";
                  const auto expected = expectedFolderStatus(options.folder);
                  // A scene with the shared folder expects an empty string, which skips the
                  // comparison. A missing status label also reads as empty and therefore fails the
                  // refused pages.
                  if (const auto shown = stripStatus(scene.editor());
                      problem.isEmpty() && expected.isNotEmpty() && shown != expected)
                      problem = "console status reads \"" + shown + "\"";
                  return problem;
              }});
}
} // namespace

// Each group varies one aspect and leaves the other options at their defaults, apart from the size
// or audio where set. Page names are built from the varied value, which keeps them distinct.
void addBusPages(PictureBook& book)
{
    for (int size = 0; size < 3; ++size)
    {
        BusSceneOptions o;
        o.size = size;
        addPage(book, juce::String("bus-editor-") + sizeNames[(size_t) size],
                juce::String("the BUS editor with a mix playing, level page, ") + sizeNames[(size_t) size], o);
    }
    // Starts at 1 because set 0 is the default and already appears in the size pages above.
    for (int set = 1; set < ColourSets::numSets; ++set)
    {
        BusSceneOptions o;
        o.colourSet = set;
        const juce::String label = ColourSets::labels[(size_t) set];
        addPage(book, "bus-editor-colour-" + label.toLowerCase(), "the BUS editor in the colour set " + label, o);
    }
    // Page 0, level, is likewise covered by the size pages. These use size 1, studio.
    for (int page = 1; page < 3; ++page)
    {
        BusSceneOptions o;
        o.size = 1;
        o.meterView = page;
        addPage(book, juce::String("bus-editor-scoreboard-") + pageNames[(size_t) page],
                juce::String("the BUS editor with a mix playing, scoreboard page ") + pageNames[(size_t) page], o);
    }
    for (int size = 0; size < 3; ++size)
    {
        BusSceneOptions o;
        o.size = size;
        o.optionsOpen = true;
        // Without audio the scene only ticks twice, which is enough here as the options check does
        // not look at the meters.
        o.playAudio = false;
        addPage(book, juce::String("bus-editor-options-") + sizeNames[(size_t) size],
                juce::String("the BUS editor's options page, ") + sizeNames[(size_t) size], o);
    }
    for (int language = 0; language < 2; ++language)
    {
        BusSceneOptions o;
        o.helpOn = true;
        o.helpLanguage = language;
        addPage(book, juce::String("bus-editor-help-") + (language == 0 ? "en" : "de"),
                juce::String("the BUS editor with help on at BUS DRIVE, ") + (language == 0 ? "English" : "German"), o);
    }
    // With playAudio off the check still wants the scoreboard and legend drawn, but accepts dark
    // meters.
    BusSceneOptions silent;
    silent.playAudio = false;
    addPage(book, "bus-editor-silent", "the BUS editor before any audio", silent);
    // Repeated at each size so that the status line is compared in each layout; audio stays on, so
    // the meters must light as well.
    for (int size = 0; size < 3; ++size)
    {
        BusSceneOptions o;
        o.size = size;
        o.folder = ConsoleScene::Folder::refused;
        addPage(book, juce::String("bus-editor-folder-refused-") + sizeNames[(size_t) size],
                juce::String("the BUS editor whose shared console folder was refused, on a private one, ") +
                    sizeNames[(size_t) size],
                o);
    }
    // Differs from the refused pages in its expected status, "Console folder refused", and is
    // taken at one size only.
    BusSceneOptions none;
    none.size = 1;
    none.folder = ConsoleScene::Folder::refusedWithoutPrivate;
    addPage(book, "bus-editor-folder-none", "the BUS editor whose shared console folder was refused, no console", none);
}
} // namespace rezazu::pictures
