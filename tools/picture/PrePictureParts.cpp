/*
 * Builds the parts that the PRE pictures are put together from. A surface paints the editor
 * background and owns the controls placed on it, a cut shows one window of such a surface, and a
 * gallery page lets items flow in titled rows. Places are given in reference units and become
 * pixels through one scale per interface size. Each page or wrapper owns its look and must detach
 * it before the look is destroyed. A gallery page is filled by calls to row and item, then closed
 * with finish, which sets its height.
 */
#include "PrePictureParts.h"

#include "GalleryStyle.h"

#include <ImageResources.h>
#include <pre/editor/PreLayout.h>
#include <ui/Fonts.h>
#include <ui/Palette.h>

#include <cmath>

namespace rezazu::pictures::prepages
{
namespace
{
// Spacing in plain pixels; it does not grow with the interface size as the items do.
constexpr int margin = 22;
constexpr int gap = 18;
constexpr int captionHeight = 18;
constexpr int rowTitleHeight = 24;
} // namespace

juce::Rectangle<int> editorBounds(int sizeIndex)
{
    const std::array<juce::Rectangle<int>, 3> sizes{{{0, 0, 1056, 510}, {0, 0, 1408, 680}, {0, 0, 1760, 850}}};
    // An index out of range is clamped, so -1 gives the compact size and 5 the large one.
    return sizes[(size_t) juce::jlimit(0, 2, sizeIndex)];
}

float editorScale(int sizeIndex)
{
    const auto b = editorBounds(sizeIndex);
    return std::min((float) b.getWidth() / pre::layout::referenceWidth,
                    (float) b.getHeight() / pre::layout::referenceHeight);
}

// `none` hands over a working function that returns invalid images, while `embedded` hands over an
// empty source. The two must stay distinct, since only the empty one supplies no answer of its
// own.
pre::RezazuLookAndFeel::ArtworkSource artworkSource(Artwork artwork)
{
    switch (artwork)
    {
        case Artwork::none:
            return [](const juce::String&) { return juce::Image(); };
        case Artwork::ringOnly:
            return [](const juce::String& name) {
                return name == "RozuraZurKnobRingDesign4Chromav1_png" ? resources::findImage(name.toStdString())
                                                                      : juce::Image();
            };
        case Artwork::embedded:
            break;
    }
    return {};
}

PreSurface::PreSurface(int size, bool details)
    : sizeIndex(size)
{
    setBounds(editorBounds(size));
    // Indexed without the clamp of editorBounds, so the size must be 0..2. With size 1 and details
    // on, the images are "surfacedetailsstudio_png" and "optionsHeaderstudio_png".
    const juce::String name = sizeNames[(size_t) size];
    surface = resources::findImage(((details ? "surfacedetails" : "surfacemain") + name + "_png").toStdString());
    header = resources::findImage(("optionsHeader" + name + "_png").toStdString());
    setOpaque(true);
}

juce::Rectangle<int> PreSurface::place(juce::Rectangle<float> reference) const
{
    const float s = editorScale(sizeIndex);
    const auto r = [s](float v) { return (int) std::rint(v * s); }; // halves to even
    // Position and size are rounded separately, so the right edge may differ by a pixel from a
    // rounded right edge. At scale 4/3, x 10 and width 10 both become 13 and end at 26, where 20 *
    // 4/3 would round to 27.
    return {r(reference.getX()), r(reference.getY()), r(reference.getWidth()), r(reference.getHeight())};
}

void PreSurface::paint(juce::Graphics& g)
{
    // The component is declared opaque, so each pixel must be painted even when an image is
    // missing.
    g.fillAll(juce::Colours::black);
    const float W = (float) getWidth(), H = (float) getHeight();
    if (surface.isValid())
        g.drawImageTransformed(
            surface, juce::AffineTransform::scale(W / (float) surface.getWidth(), H / (float) surface.getHeight()));
    // Scaled by width alone, so the header keeps its proportions, and drawn over the top of the
    // surface.
    if (header.isValid())
        g.drawImageTransformed(header, juce::AffineTransform::scale(W / (float) header.getWidth()));
}

SurfaceCut::SurfaceCut(std::unique_ptr<PreSurface> s, juce::Rectangle<float> referenceArea)
    : surface(std::move(s))
{
    const auto window = surface->place(referenceArea);
    setSize(window.getWidth(), window.getHeight());
    addAndMakeVisible(*surface);
    // Shifts the whole surface so the window's corner falls on 0, 0; the bounds of this component
    // clip the rest.
    surface->setTopLeftPosition(-window.getX(), -window.getY());
}

std::unique_ptr<juce::Slider> makeKnob(const juce::String& name, double value)
{
    struct Range
    {
        double low, high;
        const char* suffix;
    };
    const Range range = name == "INPUT"      ? Range{-24.0, 24.0, " dB"}
                        : name == "OUTPUT"   ? Range{-24.0, 12.0, " dB"}
                        : name == "HEADROOM" ? Range{0.0, 24.0, " dB"}
                        : name == "TEXTURE"  ? Range{0.0, 150.0, " %"}
                                             : Range{0.0, 100.0, " %"};
    auto knob = std::make_unique<juce::Slider>(name);
    knob->setSliderStyle(juce::Slider::RotaryVerticalDrag);
    knob->setRotaryParameters(1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    knob->setTextBoxStyle(juce::Slider::TextBoxBelow, true, 92, 26);
    knob->setRange(range.low, range.high, 0.1);
    knob->setTextValueSuffix(range.suffix);
    // Set after the range, because a slider limits its value to the range it has at that moment.
    knob->setValue(value, juce::dontSendNotification);
    return knob;
}

std::unique_ptr<juce::Slider> makeUtilitySlider(const juce::String& name, double value)
{
    auto slider = std::make_unique<juce::Slider>(name);
    slider->setSliderStyle(juce::Slider::LinearHorizontal);
    slider->setTextBoxStyle(juce::Slider::TextBoxBelow, true, 82, 24);
    if (name == "MIX")
    {
        slider->setRange(0.0, 100.0, 0.1);
        slider->textFromValueFunction = [](double v) { return juce::String(juce::roundToInt(v)); };
        slider->setTextValueSuffix(" %");
    }
    else
    {
        slider->setNormalisableRange({20.0, 400.0, 0.0, 0.4097399115562439});
        slider->textFromValueFunction = [](double v) { return juce::String(v, 1) + " Hz"; };
    }
    slider->setValue(value, juce::dontSendNotification);
    // Assigning the text function does not refresh the text, and setValue does nothing for an
    // unchanged value. A low cut slider set to 20 is already there once its range is set, so it
    // needs this call.
    slider->updateText();
    return slider;
}

std::unique_ptr<juce::ToggleButton> makeToggle(const juce::String& name, const juce::String& text, bool on)
{
    auto button = std::make_unique<juce::ToggleButton>(text);
    button->setName(name);
    button->setToggleState(on, juce::dontSendNotification);
    return button;
}

void freeze(juce::Button& button, juce::Button::ButtonState state)
{
    button.setState(state);
}

PreLookPage::PreLookPage(Artwork artwork)
    : look(artworkSource(artwork))
{
    setLookAndFeel(&look);
    setOpaque(true);
}

PreLookPage::~PreLookPage()
{
    // A look must not be destroyed while a component still uses it, and the member goes right
    // after this body.
    setLookAndFeel(nullptr);
}

WithLook::WithLook(Artwork artwork, std::unique_ptr<juce::Component> content)
    : look(artworkSource(artwork))
    , child(std::move(content))
{
    setLookAndFeel(&look);
    setSize(child->getWidth(), child->getHeight());
    addAndMakeVisible(*child);
    child->setTopLeftPosition(0, 0);
}

WithLook::~WithLook()
{
    setLookAndFeel(nullptr);
}

GalleryPage::GalleryPage(const char* titleUtf8, int width, Artwork artwork)
    : PreLookPage(artwork)
    , title(juce::String::fromUTF8(titleUtf8))
{
    setSize(width, 100);
    x = margin;
    y = 56;
}

void GalleryPage::row(const juce::String& rowTitle)
{
    // x beyond the margin means the last line holds items and must be closed first.
    if (x > margin)
        y += rowHeight + captionHeight + gap;
    captions.push_back({{margin, y, getWidth() - 2 * margin, rowTitleHeight - 4}, rowTitle, true});
    y += rowTitleHeight;
    x = margin;
    rowHeight = 0;
}

void GalleryPage::item(std::unique_ptr<juce::Component> component, const juce::String& caption)
{
    const int w = component->getWidth(), h = component->getHeight();
    // The first item of a line stays even if it is too wide. On a page 1056 wide the limit is
    // 1034, so 150 pixels at x = 900 move to the next line.
    if (x > margin && x + w > getWidth() - margin)
    {
        y += rowHeight + captionHeight + gap;
        x = margin;
        rowHeight = 0;
    }
    component->setTopLeftPosition(x, y);
    addAndMakeVisible(*component);
    // Built before it joined the page: lay its sliders out again with the page's look.
    component->sendLookAndFeelChange();
    captions.push_back({{x, y + h + 2, std::max(w, 60), captionHeight - 2}, caption, false});
    items.push_back(std::move(component));
    x += w + gap;
    rowHeight = std::max(rowHeight, h);
}

void GalleryPage::finish()
{
    // The last line was never closed by a new row, so its height and captions are added here.
    setSize(getWidth(), y + rowHeight + captionHeight + margin);
}

void GalleryPage::paint(juce::Graphics& g)
{
    paintSheet(g, getLocalBounds(), title.toRawUTF8());
    for (const auto& c : captions)
    {
        g.setColour(c.rowTitle ? hardware::copper.brighter(0.3f) : hardware::ivory.withAlpha(0.78f));
        g.setFont(ui::font(ui::TextRole::legend, c.rowTitle ? 15.0f : 12.5f, true));
        g.drawText(c.text, c.area, juce::Justification::centredLeft, true);
    }
}
} // namespace rezazu::pictures::prepages
