// Pictures of the PRE look-and-feel: the main and details pages composed as
// the editor places its controls, every control kind in its states cut out
// of the surface, and the vector forms the look draws without artwork.
// Three pages per interface size. The badges are in PreBadgePages.cpp.
#include "PictureBook.h"
#include "PrePictureParts.h"

#include <ImageResources.h>
#include <pre/editor/CircuitBadgeShapes.h>
#include <pre/editor/PreLayout.h>
#include <tools/artgen/Layout.h>
#include <ui/Fonts.h>
#include <ui/Palette.h>
#include <ui/SignatureEmblem.h>

namespace rezazu::pictures
{
// Declared at namespace scope and outside the unnamed namespace below: inside it the name would
// get internal linkage and the call at the end of addPrePages would no longer reach the definition
// in PreBadgePages.cpp.
void addPreBadgePages(PictureBook& book);

namespace
{
using namespace prepages;
namespace layout = pre::layout;

// The position in this array is the switch index used by makeHeaderSwitch, railArea and the tables
// of pages, so reordering it moves legends to other places on the rail.
const std::array<const char*, 5> headerNames{"ALIVE", "PRESET", "MIX LINK", "OPTIONS", "HELP"};

/** The header rail area of a header switch (0 ALIVE ... 4 HELP) in pixels. */
juce::Rectangle<float> railArea(int sizeIndex, int switchIndex)
{
    // The first two rail entries belong to the emblem and the title, so switches start at entry 2:
    // ALIVE (0) reads entry 2 and HELP (4) reads entry 6, the last of the seven.
    return artgen::layout::headerRail(sizeIndex)[(size_t) switchIndex + 2];
}

/** PRESET and HELP are text buttons, the others toggles. */
std::unique_ptr<juce::Button> makeHeaderSwitch(int switchIndex, bool on)
{
    // An index outside 0..4 is not checked here, and railArea relies on the same range.
    const juce::String text = headerNames[(size_t) switchIndex];
    std::unique_ptr<juce::Button> button;
    if (switchIndex == 1 || switchIndex == 4)
        button = std::make_unique<juce::TextButton>(text);
    else
        button = std::make_unique<juce::ToggleButton>(text);
    // The constructor gave the button its legend as component name too. Only the name is replaced
    // here: switch 2 is named "HEADER MIX LINK" and still reads "MIX LINK".
    button->setName("HEADER " + text);
    button->setToggleState(on, juce::dontSendNotification);
    return button;
}

/** The emblem and the product title in the header, as the editor paints them. */
class HeaderTitle : public juce::Component
{
public:
    // The rail is computed once, for the size given here. The component has to cover the whole
    // surface from its top left corner, because paint uses these areas as its own coordinates and
    // takes its scale from its width.
    explicit HeaderTitle(int sizeIndex)
        : rail(artgen::layout::headerRail(sizeIndex))
    {
        emblem.setLogo(resources::findImage("Vurazedazez_LogoEPSRender_png"));
        // It spans the whole page, so it lets clicks through to whatever lies below.
        setInterceptsMouseClicks(false, false);
    }

    void paint(juce::Graphics& g) override
    {
        emblem.draw(g, rail[0], 1.0f);
        // Scale against the compact width: 1 at 1056 pixels, 1.33 at 1408 and 1.67 at 1760.
        const float k = (float) getWidth() / 1056.0f;
        const auto area = rail[1];
        // Height of the title line, rounded to whole pixels and capped so that it never exceeds
        // the rail area. At 1408 pixels 29 * 1.33 gives 39; what is left of the area below it
        // takes the second line.
        const float th = std::min(area.getHeight(), std::round(29.0f * k));
        g.setColour(hardware::ivory.withAlpha((juce::uint8) 240));
        g.setFont(ui::font(ui::TextRole::legend, 28.0f * k, true));
        g.drawFittedText("PRE", area.withHeight(th).toNearestInt(), juce::Justification::centredLeft, 1, 0.92f);
        g.setColour(hardware::ivory.withAlpha((juce::uint8) 199));
        g.setFont(ui::font(ui::TextRole::body, 11.5f * k, false));
        g.drawFittedText("Designed by Dezeza Dodar", area.withTrimmedTop(th).toNearestInt(),
                         juce::Justification::centredLeft, 1, 0.95f);
    }

private:
    hardware::SignatureEmblem emblem;
    std::array<juce::Rectangle<float>, 7> rail;
};

/** A whole editor page composed from the look's controls. */
class EditorMock : public PreLookPage
{
public:
    // The base class has already put the look on the page, so each control added here finds it
    // through its parents. The surface is a member of this class and is destroyed before the base,
    // which keeps the look alive for as long as a control can use it.
    EditorMock(int sizeIndex, bool details)
        : surface(std::make_unique<PreSurface>(sizeIndex, details))
    {
        auto& s = *surface;
        setSize(s.getWidth(), s.getHeight());
        addAndMakeVisible(s);
        // Added first and at full size, so the controls that follow lie in front of it.
        s.add(std::make_unique<HeaderTitle>(sizeIndex), s.getLocalBounds());
        if (details)
        {
            // Entries 2 and 3 of layout::knobs are the details knobs, 0 and 1 the main ones;
            // knobCut depends on the same order.
            s.add(makeKnob("HEADROOM", 20.4), s.place(layout::knobs[2]));
            s.add(makeKnob("TEXTURE", 100.0), s.place(layout::knobs[3]));
        }
        else
            addMainControls(s);
        // ALIVE and MIX LINK are lit on both pages, OPTIONS just on the details page it stands
        // for. Rail areas are already in pixels and are only rounded; sending them through place()
        // would scale them a second time.
        for (int i = 0; i < 5; ++i)
            s.add(makeHeaderSwitch(i, i == 0 || i == 2 || (i == 3 && details)), railArea(sizeIndex, i).toNearestInt());
    }

private:
    static void addMainControls(PreSurface& s)
    {
        s.add(makeKnob("INPUT", 6.5), s.place(layout::knobs[0]));
        s.add(makeKnob("OUTPUT", -1.5), s.place(layout::knobs[1]));
        // One badge of the eight is lit, as one slope of the three is further down, so the picture
        // shows a single choice in each group.
        for (size_t i = 0; i < 8; ++i)
            s.add(makeToggle("CIRCUIT", pre::badges::codes[i], i == 4), s.place(layout::badges[i]));
        s.add(makeToggle("LOW CUT", "ON", true), s.place(layout::lowCutPower));
        s.add(makeUtilitySlider("LOW CUT FREQUENCY", 80.0), s.place(layout::lowCutFrequency));
        const std::array<const char*, 3> slopes{"6", "12", "BES"};
        for (size_t j = 0; j < 3; ++j)
            s.add(makeToggle("SLOPE", slopes[j], j == 1), s.place(layout::slopes[j]));
        s.add(makeToggle("GAIN MATCH", "GAIN MATCH", false), s.place(layout::gainMatch));
        s.add(makeUtilitySlider("MIX", 100.0), s.place(layout::mix));
    }

    std::unique_ptr<PreSurface> surface;
};

/** A window onto a fresh surface around `area`, holding one control placed
    at `place` (reference units). */
template <typename C>
std::unique_ptr<juce::Component> cut(int sizeIndex, bool details, juce::Rectangle<float> area,
                                     std::unique_ptr<C> control, juce::Rectangle<float> place,
                                     std::function<void(C&)> afterPlacing = {})
{
    // A new surface for each cut, because the cut takes it over together with the control. Both
    // `area` and `place` are in reference units; the surface turns them into pixels for its own
    // size.
    auto surface = std::make_unique<PreSurface>(sizeIndex, details);
    auto& placed = surface->add(std::move(control), surface->place(place));
    // The hook has to wait until the control is on the surface: a JUCE button works out its mouse
    // state again when it becomes visible, which would undo a hover or pressed state set earlier.
    if (afterPlacing)
        afterPlacing(placed);
    return std::make_unique<SurfaceCut>(std::move(surface), area);
}

// The name picks the place, the surface and, through makeKnob, the range. A name other than INPUT,
// OUTPUT or HEADROOM lands on the TEXTURE place. `text` replaces the value text, for showing
// readings the knob's own suffix cannot give.
std::unique_ptr<juce::Component> knobCut(int size, const juce::String& name, double value,
                                         std::function<juce::String(double)> text = {})
{
    const int knob = name == "INPUT" ? 0 : name == "OUTPUT" ? 1 : name == "HEADROOM" ? 2 : 3;
    auto slider = makeKnob(name, value);
    if (text)
    {
        // The function supplies the unit itself, so the suffix from makeKnob has to go: -23.9 then
        // reads "-23.9 dBFS" with no " dB" after it.
        slider->textFromValueFunction = std::move(text);
        slider->setTextValueSuffix({});
    }
    const auto box = layout::knobs[(size_t) knob];
    // The details knobs' slider area starts above their faceplate: show from the plate down.
    const auto window = knob >= 2 ? box.withTop(146.0f) : box;
    // Only the window is shortened. withTop keeps the bottom edge, and the slider still gets its
    // full box, so the knob and its value are laid out as on the whole page.
    return cut(size, knob >= 2, window, std::move(slider), box);
}

// A name other than MIX is placed as the low cut slider. The window is the slider's own box with
// no margin around it.
std::unique_ptr<juce::Component> sliderCut(int size, const juce::String& name, double value)
{
    const auto box = name == "MIX" ? layout::mix : layout::lowCutFrequency;
    return cut(size, false, box, makeUtilitySlider(name, value), box);
}

/** A button cut out of the surface with a margin, in a frozen mouse state. */
std::unique_ptr<juce::Component> buttonCut(int size, std::unique_ptr<juce::Button> button, juce::Rectangle<float> place,
                                           juce::Button::ButtonState state, float margin = 4.0f,
                                           std::function<void(juce::Button&)> setUp = {})
{
    // The template argument is spelled out because C cannot be deduced from a lambda passed as a
    // std::function. The margin is in reference units on each side, so it grows with the interface
    // size: 4 units are about 5 pixels at the studio size.
    return cut<juce::Button>(size, false, place.expanded(margin), std::move(button), place,
                             [state, setUp](juce::Button& b)
                             {
                                 // setUp comes first and the mouse state last, so nothing setUp
                                 // changes on the button can replace the state the picture is
                                 // meant to show.
                                 if (setUp)
                                     setUp(b);
                                 freeze(b, state);
                             });
}

std::unique_ptr<juce::Component> controlsPage(int size)
{
    // Needed for the header switches below, whose rail areas come in pixels while buttonCut
    // expects reference units.
    const float s = editorScale(size);
    auto page = std::make_unique<GalleryPage>("PRE CONTROLS  \xc2\xb7  rezazu::pre::RezazuLookAndFeel",
                                              editorBounds(size).getWidth());
    using State = juce::Button::ButtonState;
    const auto normal = State::buttonNormal, over = State::buttonOver, down = State::buttonDown;

    page->row("INPUT AND OUTPUT: PHOTOGRAPHED KNOBS, VALUE ON THE HOUSING");
    // The extremes here and in the next row are the ends of the ranges in makeKnob. If a range
    // changes, these values must follow, or a picture captioned MIN or MAX no longer shows the end
    // of the travel.
    page->item(knobCut(size, "INPUT", -24.0), "INPUT MIN");
    page->item(knobCut(size, "INPUT", 0.0), "INPUT CENTRE");
    page->item(knobCut(size, "INPUT", 24.0), "INPUT MAX");
    page->item(knobCut(size, "OUTPUT", -12.3), "OUTPUT");
    page->item(knobCut(size, "OUTPUT", -23.9, [](double v) { return juce::String(v, 1) + " dBFS"; }),
               "OUTPUT WIDE TEXT, SHRUNK");

    page->row("HEADROOM AND TEXTURE (DETAILS PAGE): PLAIN VALUE BOX");
    page->item(knobCut(size, "HEADROOM", 0.0), "HEADROOM MIN");
    page->item(knobCut(size, "HEADROOM", 20.4), "HEADROOM DEFAULT");
    page->item(knobCut(size, "TEXTURE", 75.0), "TEXTURE");
    page->item(knobCut(size, "TEXTURE", 150.0), "TEXTURE MAX");

    page->row("LOW CUT FREQUENCY AND MIX: LIT TRACK UP TO THE CAP");
    page->item(sliderCut(size, "LOW CUT FREQUENCY", 20.0), "20 HZ (NO FILL)");
    // The skew in makeUtilitySlider puts 90 Hz at half travel: (90 - 20) / (400 - 20) is 0.184,
    // and raised to the power 0.41 that gives 0.5.
    page->item(sliderCut(size, "LOW CUT FREQUENCY", 90.0), "90 HZ (MIDDLE)");
    page->item(sliderCut(size, "LOW CUT FREQUENCY", 400.0), "400 HZ");
    page->item(sliderCut(size, "MIX", 0.0), "MIX 0 (NO FILL)");
    page->item(sliderCut(size, "MIX", 50.0), "MIX 50");
    page->item(sliderCut(size, "MIX", 100.0), "MIX 100");

    page->row("LOW CUT POWER, SLOPE, GAIN MATCH");
    page->item(buttonCut(size, makeToggle("LOW CUT", "OFF", false), layout::lowCutPower, normal), "POWER OFF");
    page->item(buttonCut(size, makeToggle("LOW CUT", "ON", true), layout::lowCutPower, normal), "POWER ON");
    const std::array<const char*, 3> slopes{"6", "12", "BES"};
    for (size_t j = 0; j < 3; ++j)
    {
        page->item(buttonCut(size, makeToggle("SLOPE", slopes[j], false), layout::slopes[j], normal),
                   juce::String(slopes[j]) + " OFF");
        page->item(buttonCut(size, makeToggle("SLOPE", slopes[j], true), layout::slopes[j], normal),
                   juce::String(slopes[j]) + " ON");
    }
    // The lamp is a property on the button, separate from its toggle state. The next items show a
    // toggled button with the property and one without it, so the two can be told apart in the
    // picture.
    const auto lamp = [](juce::Button& b) { b.getProperties().set("matchLamp", true); };
    page->item(buttonCut(size, makeToggle("GAIN MATCH", "GAIN MATCH", false), layout::gainMatch, normal), "GAIN MATCH");
    page->item(buttonCut(size, makeToggle("GAIN MATCH", "LISTENING", true), layout::gainMatch, normal, 4.0f, lamp),
               "MATCH LAMP ON");
    page->item(buttonCut(size, makeToggle("GAIN MATCH", "GAIN MATCH", true), layout::gainMatch, normal),
               "TOGGLED, NO LAMP");
    page->item(buttonCut(size, makeToggle("GAIN MATCH", "GAIN MATCH", false), layout::gainMatch, over), "HOVER");
    page->item(buttonCut(size, makeToggle("GAIN MATCH", "GAIN MATCH", false), layout::gainMatch, down), "PRESSED");

    page->row("HEADER SWITCHES: LAMP AND LEGEND ON THE RAIL ARTWORK");
    struct Header
    {
        int index;
        bool on;
        State state;
        const char* caption;
    };
    const Header headers[] = {{0, false, normal, "ALIVE OFF"},     {0, true, normal, "ALIVE ON"},
                              {2, false, over, "MIX LINK HOVER"},  {1, false, down, "PRESET PRESSED"},
                              {3, true, over, "OPTIONS ON+HOVER"}, {4, false, normal, "HELP"}};
    // Dividing by the scale turns the rail area back into reference units, and the cut multiplies
    // it again. The wider margin of 6 units shows more of the rail around each switch.
    for (const auto& h : headers)
        page->item(buttonCut(size, makeHeaderSwitch(h.index, h.on), railArea(size, h.index) / s, h.state, 6.0f),
                   h.caption);
    page->finish();
    return page;
}

/** Draws one detached control with the page's look, at a fixed size. */
class DrawnControl : public juce::Component
{
public:
    // Holds no look of its own. The look is asked for at paint time, so it is the one of the
    // nearest parent that has one, and the same control can be drawn under different looks.
    DrawnControl(int w, int h, std::function<void(juce::Graphics&, juce::LookAndFeel&)> draw)
        : painter(std::move(draw))
    {
        setSize(w, h);
    }
    void paint(juce::Graphics& g) override { painter(g, getLookAndFeel()); }

private:
    std::function<void(juce::Graphics&, juce::LookAndFeel&)> painter;
};

// Calls the look's rotary drawing directly, with no text box or slider layout around it. The
// proportion is the travel from 0 to 1, so no range is involved.
std::unique_ptr<juce::Component> vectorKnob(int diameter, const juce::String& name, float proportion)
{
    return std::make_unique<DrawnControl>(diameter, diameter,
                                          [=](juce::Graphics& g, juce::LookAndFeel& lf)
                                          {
                                              // A temporary slider that carries the name to the
                                              // look. It is made anew on each paint, and the
                                              // lambda copies name, diameter and proportion
                                              // because it outlives this call.
                                              juce::Slider slider(name);
                                              constexpr float pi = juce::MathConstants<float>::pi;
                                              // The same 270 degree sweep as makeKnob. Angles run
                                              // clockwise from the top, so proportion 0.5 gives 2
                                              // pi, which points straight up.
                                              lf.drawRotarySlider(g, 0, 0, diameter, diameter, proportion, 1.25f * pi,
                                                                  2.75f * pi, slider);
                                          });
}

std::unique_ptr<juce::Component> genericSwitch(int w, int h, const juce::String& name, const juce::String& text,
                                               bool on, juce::Button::ButtonState state)
{
    // The caller gives the size in pixels, since this switch sits on the page itself and has no
    // surface to place it.
    auto button = makeToggle(name, text, on);
    button->setSize(w, h);
    freeze(*button, state);
    return button;
}

std::unique_ptr<juce::Component> vectorPage(int size)
{
    const float s = editorScale(size);
    // Reference units to whole pixels: the 150 of the large knobs becomes 150, 200 and 250 at the
    // three sizes.
    const auto px = [s](float v) { return juce::roundToInt(v * s); };
    auto page = std::make_unique<GalleryPage>("PRE VECTOR FORMS  \xc2\xb7  the look without its artwork",
                                              editorBounds(size).getWidth(), Artwork::ringOnly);
    using State = juce::Button::ButtonState;
    const auto normal = State::buttonNormal, over = State::buttonOver, down = State::buttonDown;

    page->row("VECTOR KNOBS: KEYED KNOB RING, OR A TURNED BODY WITHOUT IT");
    const int d = px(150.0f);
    page->item(vectorKnob(d, "DRIVE", 0.35f), "DRIVE (ANY OTHER NAME)");
    page->item(vectorKnob(d, "INPUT", 0.5f), "INPUT");
    page->item(vectorKnob(d, "HEADROOM", 0.85f), "HEADROOM");
    page->item(vectorKnob(d, "TEXTURE", 0.0f), "TEXTURE AT START");
    // The wrapper's look is closer to the knob than the page's, so this one knob is drawn without
    // the ring image while its neighbours still have it.
    page->item(std::make_unique<WithLook>(Artwork::none, vectorKnob(d, "OUTPUT", 0.6f)), "NO RING");
    page->item(vectorKnob(px(90.0f), "MIX", 0.7f), "MIX (UTILITY)");
    page->item(vectorKnob(px(90.0f), "LOW CUT FREQUENCY", 0.25f), "LOW CUT FREQ.");

    page->row("GENERIC SWITCHES: IVORY CAP LIT AMBER, DARK CAP, MIX LINK LIT CYAN");
    const int sw = px(36.0f), sh = px(35.0f), ww = px(96.0f), wh = px(45.0f);
    page->item(genericSwitch(sw, sh, "LOW CUT", "OFF", false, normal), "LOW CUT");
    page->item(genericSwitch(sw, sh, "LOW CUT", "ON", true, normal), "ON");
    page->item(genericSwitch(sw, sh, "SLOPE", "6", false, normal), "SLOPE 6");
    page->item(genericSwitch(sw, sh, "SLOPE", "12", true, normal), "12 ON");
    page->item(genericSwitch(sw, sh, "SLOPE", "BES", true, down), "BES DOWN");
    page->item(genericSwitch(ww, wh, "ECO QUALITY", "ECO", false, normal), "ECO QUALITY");
    page->item(genericSwitch(ww, wh, "ECO QUALITY", "ECO", true, over), "ON + HOVER");
    page->item(genericSwitch(ww, wh, "MIX LINK", "LINK", false, normal), "MIX LINK");
    page->item(genericSwitch(ww, wh, "MIX LINK", "LINK", true, normal), "MIX LINK ON");
    page->item(genericSwitch(ww, wh, "MIX LINK", "LINK", true, down), "ON, PRESSED");
    page->item(genericSwitch(ww, wh, "LOW CUT OFF", "OFF", true, normal), "LOW CUT OFF ON");
    page->item(genericSwitch(ww, wh, "BYPASS", "BYPASS", false, over), "OTHER NAME, HOVER");
    page->item(genericSwitch(ww, wh, "BYPASS", "BYPASS", true, normal), "OTHER NAME ON");
    // With an empty component name, only the button text is left to tell the look which switch
    // this is.
    page->item(genericSwitch(ww, wh, "", "NO NAME", true, normal), "KEYED BY TEXT");
    page->item(genericSwitch(ww, wh, "BYPASS", "A VERY LONG LEGEND", false, normal), "LONG TEXT");

    page->row("WITHOUT ARTWORK: SIZE SELECTOR, GAIN MATCH; A PLAIN TEXT BUTTON");
    page->item(genericSwitch(ww, wh, "SIZE SELECTOR", "STUDIO", true, normal), "SIZE SELECTOR");
    page->item(genericSwitch(px(130.0f), px(45.0f), "GAIN MATCH", "GAIN MATCH", true, over), "GAIN MATCH");
    // Built by hand because genericSwitch makes toggle buttons only.
    auto text = std::make_unique<juce::TextButton>("RESET");
    text->setName("RESET");
    text->setSize(ww, wh);
    page->item(std::move(text), "TEXT BUTTON");
    page->finish();
    return page;
}
} // namespace

// Registers names, descriptions and factories; no page is built in this function.
void addPrePages(PictureBook& book)
{
    for (int size = 0; size < 3; ++size)
    {
        const juce::String name = sizeNames[(size_t) size];
        // The size is captured by value, so a factory can run after the loop has ended and still
        // build its own size. The main and details pages are one class told apart by the flag.
        book.add({"pre-main-" + name, "the PRE main page composed from the look's controls, " + name,
                  [size] { return std::make_unique<EditorMock>(size, false); }});
        book.add({"pre-details-" + name, "the PRE details page knobs, " + name,
                  [size] { return std::make_unique<EditorMock>(size, true); }});
        book.add({"pre-controls-" + name, "every PRE control kind in its states, " + name,
                  [size] { return controlsPage(size); }});
        book.add({"pre-vector-" + name, "vector knobs and generic switches (no artwork), " + name,
                  [size] { return vectorPage(size); }});
    }
    addPreBadgePages(book);
}
} // namespace rezazu::pictures
