// Pictures of the PRE editor itself: a real processor with a test signal
// played through it and its real editor, at each size, with each colour set,
// on the main and details pages, with help on, and in each character. Each
// page checks that the surface, the meters and the text were drawn.
#include "PictureBook.h"
#include "PreEditorScene.h"

#include <pre/editor/PreColours.h>
#include <ui/ColourSets.h>
#include <ui/Palette.h>

namespace rezazu::pictures
{
namespace
{
// Indexed by the size option. The names become part of page names, and so of the PNG files and of
// the prefixes that select them.
const std::array<const char*, 3> sizeNames{"compact", "studio", "large"};
const std::array<const char*, 8> codes{"12", "tr", "gr", "p1", "73", "25", "red", "4k"};

/** A reference rectangle (1056 x 510 units) in the picture's pixels. */
juce::Rectangle<int> inPicture(juce::Rectangle<float> r, const juce::Component& editor, float scale)
{
    // The smaller ratio fits the reference inside the editor without stretching it. An editor of
    // 1584 x 765 rendered at scale 2 gives 1.5 * 2 = 3, so the INPUT legend's area {52, 159, 149,
    // 24} becomes {156, 477, 447, 72}.
    const float s = std::min((float) editor.getWidth() / 1056.0f, (float) editor.getHeight() / 510.0f) * scale;
    return (r * s).toNearestInt();
}

// Returns the first problem found. The surface comes first, so a blank picture is reported as such
// and not as a missing legend.
juce::String checkMainPage(RozuraZurAudioProcessorEditor& editor, const juce::Image& image, float scale,
                           const PreSceneOptions& o)
{
    juce::String why;
    if (!looksDrawn(image, why))
        return "surface: " + why;
    // Meters are tested only when a signal was played, as the silent page would fail here. Each
    // one needs 30 lit pixels of its own, so one bright meter cannot make up for a dark one.
    if (o.playAudio)
        for (const auto& meter : {juce::Rectangle<float>(213, 176, 55, 168), juce::Rectangle<float>(788, 176, 55, 168)})
            if (const int lit = litLedPixels(image, inPicture(meter, editor, scale)); lit < 30)
                return "a meter shows no signal (" + juce::String(lit) + " lit pixels)";
    if (!showsText(image, inPicture({52, 159, 149, 24}, editor, scale), hardware::ivory, 20))
        return "legend INPUT not drawn";
    if (!showsText(image, inPicture({309, 367, 438, 21}, editor, scale), pre::colours::cyan.brighter(0.28f), 30))
        return "character display not drawn";
    if (!showsText(image, inPicture({812, 385, 187, 24}, editor, scale), pre::colours::cyan, 12))
        return "console status not drawn";
    const auto status = editor.getConsoleStatus().getText();
    // The wording is compared exactly, so a change to these status texts in the editor must be
    // repeated here. For other folder states only the presence of cyan text is checked.
    if (o.folder == ConsoleScene::Folder::refused && status != "FOLDER REFUSED: CONNECT IN BUS")
        return "console status reads \"" + status + "\"";
    if (o.folder == ConsoleScene::Folder::refusedWithoutPrivate && status != "CONSOLE: FOLDER REFUSED")
        return "console status reads \"" + status + "\"";
    return {};
}

juce::String checkDetailsPage(RozuraZurAudioProcessorEditor& editor, const juce::Image& image, float scale)
{
    juce::String why;
    if (!looksDrawn(image, why))
        return "surface: " + why;
    // These flags show that the details page was really opened; a main page left in place could
    // still pass looksDrawn. The legend below then shows that it was painted as well.
    if (!editor.getOptions().isVisible() || !editor.getKnobs()[2].isVisible())
        return "details page not shown";
    if (!showsText(image, inPicture({356, 153, 344, 24}, editor, scale), hardware::ivory, 20))
        return "AUDIO QUALITY not drawn";
    return {};
}

// Both lambdas hold their own copy of the options, so the scene and its check agree on what to
// expect and callers may pass a loop's local variable.
void addPage(PictureBook& book, const juce::String& name, const juce::String& description, PreSceneOptions options)
{
    book.add({name, description, [options] { return std::make_unique<PreEditorScene>(options); },
              [options](juce::Component& c, const juce::Image& image, float scale) -> juce::String
              {
                  // The cast throws if the component is of another type. It holds because the
                  // page's make function, just above, builds a PreEditorScene.
                  auto& scene = dynamic_cast<PreEditorScene&>(c);
                  auto problem = options.details ? checkDetailsPage(scene.editor(), image, scale)
                                                 : checkMainPage(scene.editor(), image, scale, options);
                  // Help is looked at only once the page itself has passed, so an earlier problem
                  // is not overwritten.
                  if (problem.isEmpty() && options.helpOn && !scene.editor().getFlyingHelp().isVisible())
                      problem = "help bubble not shown";
                  return problem;
              }});
}
} // namespace

void addPreEditorPages(PictureBook& book)
{
    for (int size = 0; size < 3; ++size)
    {
        PreSceneOptions o;
        o.size = size;
        addPage(book, juce::String("pre-editor-") + sizeNames[(size_t) size],
                juce::String("the PRE editor with a voice playing, ") + sizeNames[(size_t) size], o);
    }
    for (int size = 0; size < 3; ++size)
    {
        PreSceneOptions o;
        o.size = size;
        o.details = true;
        // The details check does not read the meters, so no sound is needed here.
        o.playAudio = false;
        addPage(book, juce::String("pre-editor-details-") + sizeNames[(size_t) size],
                juce::String("the PRE editor's details page, ") + sizeNames[(size_t) size], o);
    }
    // Starts at 1, so set 0 gets no page of its own in this loop.
    for (int set = 1; set < ColourSets::numSets; ++set)
    {
        PreSceneOptions o;
        o.colourSet = set;
        // Pairs each colour set with a different character: set 1 shows model 3, set 2 model 4.
        // The eight models run from 0 to 7, which leaves room for sets up to 5.
        o.model = set + 2;
        const juce::String label = ColourSets::labels[(size_t) set];
        addPage(book, "pre-editor-colour-" + label.toLowerCase(), "the PRE editor in the colour set " + label, o);
    }
    for (int model = 0; model < 8; ++model)
    {
        PreSceneOptions o;
        o.size = 1;
        o.model = model;
        // The two switches follow different cycles, so models 0 to 3 already cover every
        // combination: alive alone, low cut alone, both, neither.
        o.alive = model % 2 == 0;
        o.lowCut = model % 3 != 0;
        addPage(book, juce::String("pre-editor-character-") + codes[(size_t) model],
                juce::String("the PRE editor in character ") +
                    RozuraZurAudioProcessorEditor::characterNames[(size_t) model] + " with a voice playing",
                o);
    }
    for (int language = 0; language < 2; ++language)
    {
        PreSceneOptions o;
        o.helpOn = true;
        // The two pages use the language values 0 and 2; the value 1 is not pictured.
        o.helpLanguage = 2 * language;
        addPage(book, juce::String("pre-editor-help-") + (language == 0 ? "en" : "fr"),
                juce::String("the PRE editor with help on at INPUT, ") + (language == 0 ? "English" : "French"), o);
    }
    PreSceneOptions details;
    details.details = true;
    details.helpOn = true;
    details.playAudio = false;
    addPage(book, "pre-editor-details-help", "the PRE editor's details page with help on at HEADROOM", details);
    // With no sound played, the editor opens on a processor that has not handled a block, and no
    // bus is created or selected.
    PreSceneOptions silent;
    silent.playAudio = false;
    silent.connected = false;
    addPage(book, "pre-editor-silent", "the PRE editor before any audio, not connected", silent);
    for (int size = 0; size < 3; ++size)
    {
        PreSceneOptions o;
        o.size = size;
        o.connected = false;
        o.folder = ConsoleScene::Folder::refused;
        addPage(book, juce::String("pre-editor-folder-refused-") + sizeNames[(size_t) size],
                juce::String("the PRE editor whose shared console folder was refused, on a private one, ") +
                    sizeNames[(size_t) size],
                o);
    }
    PreSceneOptions none;
    // Unlike the three pages above, this case is pictured at one size only.
    none.size = 1;
    none.connected = false;
    none.folder = ConsoleScene::Folder::refusedWithoutPrivate;
    addPage(book, "pre-editor-folder-none", "the PRE editor whose shared console folder was refused, no console", none);
}
} // namespace rezazu::pictures
