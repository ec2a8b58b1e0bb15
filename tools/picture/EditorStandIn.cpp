/*
 * Draws a still likeness of the plugin's BUS or PRE editor from artwork, without the real editor.
 * EditorStandIn takes its size and images in the constructor, addKnob() places sliders on it, and
 * paint() layers surface, page content, header and legends. GalleryLook draws those sliders and
 * depends on the names and proportions addKnob() gives them. SelectorStandIn and BusParameterTree
 * supply a fixed console box and a parameter state for controls that need one.
 */
#include "EditorStandIn.h"

#include "GalleryStyle.h"

#include <bus/processor/BusParameters.h>
#include <ui/EditorGeometry.h>
#include <ui/ServiceButton.h>

namespace rezazu::pictures
{
namespace
{
const char* sizeSuffixes[] = {"compact", "studio", "large"};
// In the order of the header rail's switches: entry i is drawn in rail area 2 + i.
const char* headerLegends[] = {"ALIVE", "PRESET", "MIX LINK", "OPTIONS", "HELP"};

// The slider's name picks the artwork pair; a name not listed here gets the main knob.
const char* knobArtwork(const juce::String& name, bool pointer)
{
    if (name == "OUTPUT")
        return pointer ? "outputKnobPointer_png" : "outputKnobFixed_png";
    if (name == "HEADROOM")
        return pointer ? "headroomKnobPointer_png" : "headroomKnobFixed_png";
    if (name == "TEXTURE")
        return pointer ? "textureKnobPointer_png" : "textureKnobFixed_png";
    return pointer ? "mainKnobPointer_png" : "mainKnobFixed_png";
}
} // namespace

GalleryLook::GalleryLook()
{
    ui::useKitTypefaces(*this);
}

// Draws the fixed part upright, then the pointer turned about the same centre. With addKnob()'s
// angles of 1.25 pi to 2.75 pi, position 0.5 gives 2 pi, a full turn, so the pointer appears just
// as its image has it. If either image is missing, the framework's knob is drawn instead of half a
// knob.
void GalleryLook::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position,
                                   float startAngle, float endAngle, juce::Slider& slider)
{
    const auto fixed = artwork(knobArtwork(slider.getName(), false));
    const auto pointer = artwork(knobArtwork(slider.getName(), true));
    if (!fixed.isValid() || !pointer.isValid())
    {
        LookAndFeel_V4::drawRotarySlider(g, x, y, width, height, position, startAngle, endAngle, slider);
        return;
    }
    const auto centre = juce::Rectangle<int>(x, y, width, height).toFloat().getCentre();
    // addKnob() divides by this same 0.72 to size the slider, so the two must change together.
    const float d = 0.72f * (float) std::min(width, height);
    const auto square = juce::Rectangle<float>(d, d).withCentre(centre);
    g.drawImage(fixed, square);
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(
        juce::AffineTransform::rotation(startAngle + position * (endAngle - startAngle), centre.x, centre.y));
    g.drawImage(pointer, square);
}

juce::Font GalleryLook::getLabelFont(juce::Label& label)
{
    // A label inside a slider is its value box; its text is sized from the box height, so a 20
    // pixel box gets 12.4.
    if (dynamic_cast<juce::Slider*>(label.getParentComponent()) != nullptr)
        return ui::font(ui::TextRole::numeric, (float) label.getHeight() * 0.62f, false);
    return LookAndFeel_V4::getLabelFont(label);
}

SelectorStandIn::SelectorStandIn()
{
    setName("Console group");
    setTitle("Console group");
    setLookAndFeel(&look);
    setColour(juce::ComboBox::textColourId, hardware::amber);
    addItem("Not connected - select console", 1);
    addItem("New separate console", 2);
    setSelectedId(1, juce::dontSendNotification);
}

SelectorStandIn::~SelectorStandIn()
{
    // JUCE requires a look to be detached from its components before it is destroyed.
    setLookAndFeel(nullptr);
}

// The null pointer means no undo manager; the parameters come from the BUS's own layout function.
BusParameterTree::BusParameterTree()
    : state(processor, nullptr, "DUZAVUREV", bus::createParameterLayout())
{
}

EditorStandIn::EditorStandIn(bool isPre, int sizeIndex, const char* surface)
    : isPrePage(isPre)
{
    const int size = clampSizeIndex(sizeIndex);
    setSize(vizeziEditorSizes[(size_t) size].width, vizeziEditorSizes[(size_t) size].height);
    setOpaque(true);
    setLookAndFeel(&look);

    // The name is prefix, size and "_png": prefix "surface" at index 1 gives "surfacestudio_png".
    surfaceImage = artwork((juce::String(surface) + sizeSuffixes[size] + "_png").toRawUTF8());
    if (!surfaceImage.isValid()) // the options bay comes in one size
        surfaceImage = artwork((juce::String(surface) + "large_png").toRawUTF8());
    // The header follows the page width rather than the size index: 1056 picks compact, 1408
    // studio and 1760 large.
    const int header = getWidth() > 1499 ? 2 : (getWidth() > 1099 ? 1 : 0);
    headerImage = artwork((juce::String("optionsHeader") + sizeSuffixes[header] + "_png").toRawUTF8());

    auto logo = artwork("Vurazedazez_LogoEPSRender_png");
    emblem.setLogo(logo.isValid() ? logo : fallbackLogo());
}

EditorStandIn::~EditorStandIn()
{
    setLookAndFeel(nullptr);
}

// Position and size are rounded separately, so edges can differ by a pixel: at 4/3, x 1 with width
// 1 ends at 2, though 2 itself scales to 3.
juce::Rectangle<int> EditorStandIn::scaled(juce::Rectangle<int> r) const
{
    const float s = scale();
    return {juce::roundToInt((float) r.getX() * s), juce::roundToInt((float) r.getY() * s),
            juce::roundToInt((float) r.getWidth() * s), juce::roundToInt((float) r.getHeight() * s)};
}

// Rail areas 0 and 1 hold the emblem and title, so switches start at 2. The index is clamped: 7
// gives the last switch, area 6.
juce::Rectangle<int> EditorStandIn::headerSwitch(int index) const
{
    return hardware::mixHeaderRailLayout(getWidth()).areas[(size_t) (2 + juce::jlimit(0, 4, index))];
}

void EditorStandIn::addKnob(juce::Slider& knob, const char* name, juce::Point<float> centre, float diameter,
                            double position)
{
    knob.setName(name);
    knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    knob.setRotaryParameters(juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    // On a 0 to 1 range the value is the dial position itself.
    knob.setRange(0.0, 1.0);
    knob.setValue(position, juce::dontSendNotification);
    // Centre and diameter are in unscaled units, the diameter being that of the drawn knob: 72 at
    // scale 1 needs a slider 100 wide, of which the look fills 72.
    const float side = diameter / 0.72f * scale();
    knob.setBounds(juce::Rectangle<float>(side, side).withCentre(centre * scale()).toNearestInt());
    addAndMakeVisible(knob);
}

void EditorStandIn::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.fillAll(juce::Colour(0xff050809u));
    if (surfaceImage.isValid())
        g.drawImage(surfaceImage, bounds);
    // Drawn between surface and header, so the header covers whatever reaches up under it.
    paintOverSurface(g);

    if (headerImage.isValid())
        g.drawImageTransformed(headerImage,
                               juce::AffineTransform::scale(bounds.getWidth() / (float) headerImage.getWidth()));

    const auto& record = hardware::mixHeaderRailLayout(getWidth());
    const auto& rail = record.areas;
    const float t = (float) record.width / 1056.0f;
    emblem.draw(g, rail[0].toFloat(), 0.0f);

    const auto title = rail[1];
    const int titleHeight = std::min(title.getHeight(), juce::roundToInt(29.0f * t));
    // The cast selects the 0 to 255 overload of withAlpha; 0xf0 is about 94 percent.
    g.setColour(hardware::ivory.withAlpha((juce::uint8) 0xf0));
    g.setFont(ui::font(ui::TextRole::legend, 28.0f * t, true));
    g.drawFittedText(isPrePage ? "PRE" : "BUS", title.withHeight(titleHeight), juce::Justification::centredLeft, 1,
                     0.92f);
    g.setColour(hardware::ivory.withAlpha((juce::uint8) 0xc7));
    g.setFont(ui::font(ui::TextRole::body, 11.5f * t, false));
    g.drawFittedText(isPrePage ? "DADIRO ZIR" : "RARUVE VED", title.withTrimmedTop(titleHeight),
                     juce::Justification::centredLeft, 1, 0.95f);

    // At most one lamp is lit; a litHeaderSwitch outside 0 to 4 leaves them all dark. Legends
    // scale with the switch height, from 17 at 51 pixels to about 22.7 at 68.
    for (int i = 0; i < 5; ++i)
    {
        const auto box = rail[2 + i].toFloat();
        hardware::drawHeaderSwitchStateLamp(g, box, i == litHeaderSwitch, false,
                                            {box.getWidth() * 0.0163f, box.getHeight() * 0.0035f});
        g.setColour(hardware::ivory);
        g.setFont(ui::font(ui::TextRole::legend, 17.0f * box.getHeight() / 51.0f, true));
        g.drawFittedText(headerLegends[i], VizeziServiceButton::legendArea(box), juce::Justification::centred, 1,
                         VizeziServiceButton::legendMinimumHorizontalScale);
    }
}
} // namespace rezazu::pictures
