/*
 * Draws the editor's knobs, value windows and buttons, choosing each look from the component's
 * name. Main knobs are placed from the 1056-wide reference space, scaled by the parent's width, so
 * a knob has to be a direct child of the full-width surface. The height property set by the editor
 * switches a slider to the split of picture above and value window below; getSliderLayout and
 * drawLabel both test it. Resampled knob pictures are cached by device-pixel diameter and shared
 * by the knobs.
 */
#include "BusLookAndFeel.h"

#include <ImageResources.h>
#include <ui/Fonts.h>
#include <ui/Palette.h>
#include <ui/ServiceButton.h>

namespace
{
using namespace rezazu;

constexpr float referenceWidth = 1056.0f;

// Scale from reference units to the parent's pixels: a parent 1584 wide gives 1.5. Without a
// parent it falls back to 1.
float parentScale(const juce::Component& c) noexcept
{
    const auto* parent = c.getParentComponent();
    return parent != nullptr ? (float) parent->getWidth() / referenceWidth : 1.0f;
}

juce::Colour valueColour(const juce::String& name)
{
    return name == "IRON" ? hardware::amber : hardware::ivory;
}
} // namespace

// The editor's resized() writes this on each main knob. Its value is the picture's height, and its
// mere presence selects the housing layout and label drawing.
const juce::Identifier DuzavuRevAudioProcessorEditor::BusLookAndFeel::knobHeightProperty{"rezazuKnobHeight"};
const juce::Identifier DuzavuRevAudioProcessorEditor::BusLookAndFeel::matchLampProperty{"matchLamp"};

DuzavuRevAudioProcessorEditor::BusLookAndFeel::BusLookAndFeel()
{
    knobFixedImage = resources::findImage("mainKnobFixed_png");
    knobPointerImage = resources::findImage("mainKnobPointer_png");
    const auto housing = resources::findImage("valueHousing_png");
    // The crop is limited to the picture's real bounds. With a missing or too small picture the
    // intersection is empty and valueHousingImage stays invalid.
    const auto window = juce::Rectangle<int>(18, 31, 289, 79).getIntersection(housing.getBounds());
    if (housing.isValid() && !window.isEmpty())
        valueHousingImage = housing.getClippedImage(window);
    switchImage = resources::findImage("serviceSwitch_png");
    ui::useKitTypefaces(*this);
}

DuzavuRevAudioProcessorEditor::BusLookAndFeel::~BusLookAndFeel() = default;

// The result indexes rotaryGeometry::bus directly, so it has to stay within 0..4 and in the order
// of that table.
int DuzavuRevAudioProcessorEditor::BusLookAndFeel::knobIndex(const juce::String& name) noexcept
{
    if (name == "BUS DRIVE")
        return 0;
    if (name == "CONSOLE LOAD")
        return 1;
    if (name == "IRON")
        return 2;
    if (name == "GLUE")
        return 3;
    return 4;
}

bool DuzavuRevAudioProcessorEditor::BusLookAndFeel::isSmallKnob(const juce::String& name) noexcept
{
    return name == "CONSOLE LOAD" || name == "IRON" || name == "GLUE";
}

bool DuzavuRevAudioProcessorEditor::BusLookAndFeel::isOptionsKnob(const juce::String& name) noexcept
{
    return name == "PRE DRIVE" || name == "PRE ALIVE" || name == "BUS ALIVE" || name == "SWEET AMOUNT";
}

juce::String DuzavuRevAudioProcessorEditor::BusLookAndFeel::headerLegend(const juce::String& name)
{
    return name.contains("HEADER ") ? name.fromFirstOccurrenceOf("HEADER ", false, false) : juce::String();
}

// Leaves the left 30 % of the switch to the lamp and trims 18 % of the height at top and bottom. A
// 99 x 51 switch gives x 30, y 9, width 55, height 33.
juce::Rectangle<int> DuzavuRevAudioProcessorEditor::BusLookAndFeel::legendBox(float w, float h) noexcept
{
    return {juce::roundToInt(0.3f * w), juce::roundToInt(0.18f * h), juce::roundToInt(0.56f * w),
            juce::roundToInt(std::max(h - 0.36f * h, 0.0f))};
}

void DuzavuRevAudioProcessorEditor::BusLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                                         const juce::Colour&, bool highlighted,
                                                                         bool down)
{
    drawState(g, button, button.getToggleState(), highlighted, down);
}

void DuzavuRevAudioProcessorEditor::BusLookAndFeel::drawButtonText(juce::Graphics&, juce::TextButton&, bool, bool)
{
    // Legends are drawn by drawState.
}

void DuzavuRevAudioProcessorEditor::BusLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                                                     bool highlighted, bool down)
{
    drawState(g, button, button.getToggleState(), highlighted, down);
}

// The one place where button looks are decided; both button overrides end up here. Names are
// compared exactly, apart from the HEADER prefix, and a button with an unlisted name gets nothing
// drawn, so renaming a component changes its look.
void DuzavuRevAudioProcessorEditor::BusLookAndFeel::drawState(juce::Graphics& g, juce::Button& button, bool on,
                                                              bool highlighted, bool down)
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto name = button.getName();

    const auto lampAndLegend = [&](bool lampOn, const juce::String& legend)
    {
        hardware::drawHeaderSwitchStateLamp(g, {0.0f, 0.0f, w, h}, lampOn, highlighted, {0.0163f * w, 0.0035f * h});
        g.setColour(hardware::ivory);
        // The legend scales with the switch height: 17 at a height of 51, about 22.7 at 68.
        g.setFont(ui::font(ui::TextRole::legend, h / 51.0f * 17.0f, true));
        g.drawFittedText(legend, legendBox(w, h), juce::Justification::centred, 1, 0.85f);
    };

    if (name.startsWith("HEADER"))
    {
        // Pressing lights the lamp at once, before the toggle state has changed.
        lampAndLegend(on || down, headerLegend(name));
    }
    else if (name == "CHARACTER" || name == "SWEET")
    {
        // The resting cap belongs to the surface artwork, so an unlit button adds nothing over it.
        if (!on)
            return;
        g.setColour(hardware::cyan.withAlpha((juce::uint8) 0xe0));
        g.fillRoundedRectangle(0.34f * w, 2.0f, 0.32f * w, std::max(0.055f * h, 3.0f), 2.0f);
        g.drawRoundedRectangle(6.0f, 6.0f, std::max(w - 12.0f, 0.0f), std::max(h - 12.0f, 0.0f), 5.0f, 1.6f);
    }
    else if (name == "LEVEL MATCH")
    {
        scaled.draw(g, switchImage, {0.0f, 0.0f, w, h});
        // The lamp follows this property and not the toggle state passed in as "on". Whoever
        // changes the property has to repaint the button.
        const bool lamp = (bool) button.getProperties().getWithDefault(matchLampProperty, false);
        lampAndLegend(lamp || down, button.getButtonText());
    }
    else if (name == "METER VIEW")
    {
        g.setColour(hardware::cyan.withAlpha((juce::uint8) 0xe6));
        g.fillRoundedRectangle(0.105f * w, 0.415f * h, 0.055f * w, 0.17f * h, 1.5f);
    }
}

// Draws the fixed body, then the pointer turned to the slider's position. The box passed in sets
// the size; for main knobs the centre comes from the reference table instead, so that the knob
// sits on the artwork despite each size's rounded bounds.
void DuzavuRevAudioProcessorEditor::BusLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width,
                                                                     int height, float sliderPos, float startAngle,
                                                                     float endAngle, juce::Slider& slider)
{
    if (!knobFixedImage.isValid())
        return;

    const auto name = slider.getName();
    juce::Point<float> centre{(float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f};
    if (!isOptionsKnob(name) && slider.getParentComponent() != nullptr)
    {
        const float s = parentScale(slider);
        const auto reference = rotaryGeometry::bus[(size_t) knobIndex(name)];
        // The reference centre is in the parent's space, so the slider's own position is taken
        // off. At scale 1, BUS DRIVE at x = 46 gets 126.82 - 46 = 80.82.
        centre = {reference.x * s - (float) slider.getX(), reference.y * s - (float) slider.getY()};
    }

    // The knob square (0.72 of the box) on whole device pixels, so that the
    // body is a plain copy; the pointer turns about the same centre.
    const float physical = std::max(0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // A 161 x 160 box at a physical scale of 1 gives 0.72 x 160 = 115.2, so 115 pixels; at 2 it
    // gives 230.
    const int d = std::max(1, juce::roundToInt(0.72f * (float) std::min(width, height) * physical));
    const int left = juce::roundToInt(centre.x * physical - (float) d / 2.0f);
    const int top = juce::roundToInt(centre.y * physical - (float) d / 2.0f);
    // This refers to an element of the cache vector and holds until the next knobArt() call, which
    // may clear or grow it.
    const auto& art = knobArt(d);
    // With the angles from configureKnob, 1.25 pi to 2.75 pi, a position of 0.5 gives 2 pi, a full
    // turn that leaves the pointer as it is in the picture.
    const float angle = startAngle + sliderPos * (endAngle - startAngle);
    const float cx = (float) left + (float) d / 2.0f, cy = (float) top + (float) d / 2.0f;

    juce::Graphics::ScopedSaveState state(g);
    // Undoes the physical scale, so that from here on one unit is one device pixel and left, top
    // and d apply as they are.
    g.addTransform(juce::AffineTransform::scale(1.0f / physical));
    g.drawImageAt(art.body, left, top);
    if (art.pointer.isValid())
        g.drawImageTransformed(art.pointer, juce::AffineTransform::translation((float) (left + art.pointerOffset.x),
                                                                               (float) (top + art.pointerOffset.y))
                                                .rotated(angle, cx, cy));
}

// Looks up the pictures for a diameter by linear search and makes them on a miss. Resampling and
// scanning pixels is slow, so it should happen once per size and not at each repaint.
const DuzavuRevAudioProcessorEditor::BusLookAndFeel::KnobArt&
DuzavuRevAudioProcessorEditor::BusLookAndFeel::knobArt(int diameter)
{
    for (const auto& art : knobs)
        if (art.diameter == diameter)
            return art;
    // Keeps the cache from growing without end while the scale changes. Dropping everything is
    // enough, as sizes still in use are rebuilt at their next paint.
    if (knobs.size() >= 16)
        knobs.clear();

    KnobArt art;
    art.diameter = diameter;
    art.body = knobFixedImage.rescaled(diameter, diameter, juce::Graphics::highResamplingQuality);
    if (knobPointerImage.isValid())
    {
        const auto pointer = knobPointerImage.rescaled(diameter, diameter, juce::Graphics::highResamplingQuality);
        const juce::Image::BitmapData pixels(pointer, juce::Image::BitmapData::readOnly);
        // The bounds start inside out, so a fully transparent pointer leaves x1 < x0; art.pointer
        // then stays invalid and drawRotarySlider skips it.
        int x0 = diameter, y0 = diameter, x1 = -1, y1 = -1;
        for (int y = 0; y < diameter; ++y)
            for (int x = 0; x < diameter; ++x)
                if (pixels.getPixelColour(x, y).getAlpha() != 0)
                {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    // Rows are visited from top to bottom, so the latest row with ink is the
                    // lowest.
                    y1 = y;
                }
        if (x1 >= x0 && y1 >= y0)
        {
            art.pointerOffset = {x0, y0};
            // Both ends are inclusive, hence the + 1: ink from column 10 to 14 is 5 wide. The
            // offset kept above puts the cut piece back in its place within the square.
            art.pointer = pointer.getClippedImage({x0, y0, x1 - x0 + 1, y1 - y0 + 1});
        }
    }
    knobs.push_back(std::move(art));
    return knobs.back();
}

juce::Slider::SliderLayout DuzavuRevAudioProcessorEditor::BusLookAndFeel::getSliderLayout(juce::Slider& slider)
{
    if (!slider.getProperties().contains(knobHeightProperty))
        return LookAndFeel_V4::getSliderLayout(slider);

    juce::Slider::SliderLayout layout;
    layout.sliderBounds = {0, 0, slider.getWidth(), (int) slider.getProperties()[knobHeightProperty]};

    const float s = parentScale(slider);
    const bool small = isSmallKnob(slider.getName());
    const float boxW = (small ? 73.5f : 87.0f) * s;
    const float boxH = (small ? 18.0f : 22.5f) * s;
    const float centreY = (small ? 310.0f : 364.5f) * s;
    const float left = (float) slider.getWidth() / 2.0f - boxW / 2.0f;
    const float top = centreY - (float) slider.getY() - boxH / 2.0f;
    layout.textBoxBounds = juce::Rectangle<float>(left, top, boxW, boxH).toNearestIntEdges();
    return layout;
}

// Main knobs pick their own font in drawLabel, so the font set here is the one that shows on
// sliders without the height property.
juce::Label* DuzavuRevAudioProcessorEditor::BusLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox(slider);
    label->setFont(ui::font(ui::TextRole::numeric, 14.0f, true));
    label->setJustificationType(juce::Justification::centred);
    label->setColour(juce::Label::textColourId, valueColour(slider.getName()));
    for (auto id : {juce::Label::backgroundColourId, juce::Label::outlineColourId,
                    juce::Label::backgroundWhenEditingColourId, juce::Label::outlineWhenEditingColourId})
        label->setColour(id, juce::Colours::transparentBlack);
    return label;
}

// Draws the value of a main knob in its housing window; labels that don't belong to such a slider
// go to the stock drawing.
void DuzavuRevAudioProcessorEditor::BusLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    auto* slider = dynamic_cast<juce::Slider*>(label.getParentComponent());
    if (slider == nullptr || !slider->getProperties().contains(knobHeightProperty))
    {
        LookAndFeel_V2::drawLabel(g, label);
        return;
    }

    const float s = parentScale(*slider);
    const bool small = isSmallKnob(slider->getName());
    const float w = (float) label.getWidth(), h = (float) label.getHeight();

    scaled.draw(g, valueHousingImage, {0.5f, 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f)});

    const auto text = label.getText();
    const float f = (small ? 13.5f : 16.0f) * s;
    auto font = ui::font(ui::TextRole::numeric, f, false);
    const float available = std::max(w - 8.0f * s, 0.0f);
    // The text has to fit with 8 pixels to spare. At scale 1 an 87 wide box leaves 79, so the
    // limit is 71.
    const float limit = std::max(available - 8.0f, 1.0f);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    const float measured = glyphs.getBoundingBox(0, -1, true).getWidth();
    // Shrinks in proportion, but not below 11 scaled units: text measuring 80 against a limit of
    // 71 goes from 16 to 14.2.
    if (measured > limit)
        font = font.withHeight(std::max(11.0f * s, limit / std::max(measured, 1.0f) * f));

    g.setColour(valueColour(slider->getName()));
    g.setFont(font);
    g.drawText(text, juce::Rectangle<float>(4.0f * s, s, available, std::max(h - 2.0f * s, 0.0f)),
               juce::Justification::centred, false);
}
