// The PRE look-and-feel: construction (colours, artwork, keyed knob ring,
// grain), the value boxes and the slider layouts. Buttons, sliders and the
// badges are drawn in their own files.
#include "RezazuLookAndFeel.h"

#include "CircuitBadgeShapes.h"
#include "LookDrawing.h"
#include "PreColours.h"
#include "PreLayout.h"

#include <ImageResources.h>
#include <ui/Fonts.h>
#include <ui/Palette.h>

#include <cmath>

namespace rezazu::pre
{
namespace
{
using look::frameOf;

// Index order matches knobPointers and knobBodies: INPUT, OUTPUT, HEADROOM, TEXTURE. INPUT's stem
// is "main", so entry 0 loads "mainKnobPointer_png" and "mainKnobFixed_png". Reordering the stems
// alone would put artwork on the wrong knobs.
constexpr const char* knobStems[4] = {"main", "output", "headroom", "texture"};

// The utility tracks in the reference space.
const juce::Rectangle<float> mixTrackBox{703.2837f, 427.5418f, 204.4465f, 24.0f};
const juce::Rectangle<float> lowCutTrackBox{156.5582f, 427.5418f, 136.9116f, 24.0f};

// Brightens one 0..255 channel: the exponent below 1 raises the mid tones most, then gain and
// offset lift the whole range. 0 becomes 6, 128 becomes about 153, and 255 would reach 276, so the
// result is clamped before the narrowing cast.
juce::uint8 toneLift(int channel)
{
    const double lifted = std::pow(channel / 255.0, 0.88) * 270.0 + 6.0;
    return (juce::uint8) juce::roundToInt(juce::jlimit(0.0, 255.0, lifted));
}
} // namespace

// The initialiser may move from the parameter, so the body reads artwork through the member only.
// An empty source is replaced by the embedded-image lookup, which leaves the member callable in
// either case.
RezazuLookAndFeel::RezazuLookAndFeel(ArtworkSource source)
    : artwork(source ? std::move(source)
                     : ArtworkSource([](const juce::String& name) { return resources::findImage(name.toStdString()); }))
{
    setColour(juce::Slider::textBoxTextColourId, colours::ivory);
    setColour(juce::Slider::textBoxBackgroundColourId, colours::obsidian.brighter(0.035f));
    // The cast picks the 0..255 overload of withAlpha; the float overload takes 0..1. 0x70 is 112
    // of 255, about 44 % opaque.
    setColour(juce::Slider::textBoxOutlineColourId, colours::steel.withAlpha((juce::uint8) 0x70));
    setColour(juce::ComboBox::backgroundColourId, colours::obsidian.brighter(0.045f));
    setColour(juce::ComboBox::textColourId, colours::obsidian);
    setColour(juce::ComboBox::outlineColourId, colours::steel.withAlpha((juce::uint8) 0xa3));
    setColour(juce::ComboBox::arrowColourId, colours::cyan);
    // Framework-drawn text (menus, tooltips, plain labels) uses the embedded body face.
    ui::useKitTypefaces(*this);

    // Artwork, in a fixed order.
    knobRing = keyKnobRing(artwork("RozuraZurKnobRingDesign4Chromav1_png"));
    // An image the source cannot supply stays null in its slot; loading does not stop for it.
    for (size_t i = 0; i < knobPointers.size(); ++i)
        knobPointers[i] = artwork(juce::String(knobStems[i]) + "KnobPointer_png");
    grainTexture = makeGrainTexture();
    for (size_t i = 0; i < knobBodies.size(); ++i)
        knobBodies[i] = artwork(juce::String(knobStems[i]) + "KnobFixed_png");
    lowCutSliderCap = artwork("lowCutSliderCap_png");
    mixSliderCap = artwork("mixSliderCap_png");
    lowCutTrack = artwork("lowCutTrack_png");
    mixTrack = artwork("mixTrack_png");
    if (const auto housing = artwork("valueHousing_png"); housing.isValid())
        valueHousing = housing.getClippedImage({18, 31, 289, 79});

    // Builds the two names from one stem, "lowCutPower" giving "lowCutPoweroff_png" and
    // "lowCutPoweron_png". Off goes to index 0 and on to index 1, so a switch state can serve
    // directly as the index.
    const auto pair = [this](const char* stem) -> Pair {
        return {artwork(juce::String(stem) + "off_png"), artwork(juce::String(stem) + "on_png")};
    };
    lowCutPower = pair("lowCutPower");
    quality = pair("detailsQuality");
    sizeCompact = pair("detailsSizeCompact");
    sizeStudio = pair("detailsSizeStudio");
    sizeLarge = pair("detailsSizeLarge");
    slope6 = pair("lowCutSlope6");
    slope12 = pair("lowCutSlope12");
    slopeBessel = pair("lowCutSlopeBessel");

    // Off images fill slots 0 to 7 and on images 8 to 15: badge 3 is at 3 when off and at 11 when
    // on.
    for (int on = 0; on < 2; ++on)
        for (int i = 0; i < 8; ++i)
            badgeArtwork[(size_t) (on * 8 + i)] = artwork(badges::artworkName(i, on == 1));
}

RezazuLookAndFeel::~RezazuLookAndFeel() = default;

// Works pixel by pixel on how far green exceeds the stronger of red and blue. That excess sets the
// alpha, then the remaining green is limited and all three channels go through toneLift.
juce::Image RezazuLookAndFeel::keyKnobRing(const juce::Image& source)
{
    if (!source.isValid())
        return {};
    // A fresh image: the source may be shared through the image cache and
    // must not be keyed in place (a second look would key it again).
    juce::Image keyed(juce::Image::ARGB, source.getWidth(), source.getHeight(), false);
    const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out(keyed, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < source.getHeight(); ++y)
        for (int x = 0; x < source.getWidth(); ++x)
        {
            const auto c = in.getPixelColour(x, y);
            const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
            const int m = std::max(r, b);
            // An excess of 18 or less keeps the pixel opaque and 168 or more makes it fully
            // transparent, with a smoothstep between so the edge stays soft. For r 60, g 200, b
            // 50: m is 60, t is 122 / 150 = 0.81 and alpha comes out at 23.
            const float t = juce::jlimit(0.0f, 1.0f, (float) (g - m - 18) / 150.0f);
            const int alpha = juce::roundToInt(255.0f * (1.0f - t * t * (3.0f - 2.0f * t)));
            // Green may exceed the stronger other channel by at most 12, which takes the green
            // fringe off half-transparent edges. In the example above 200 drops to 72; a pixel
            // with less green than the limit keeps its value.
            const int despilled = std::min(m + 12, g);
            out.setPixelColour(x, y, juce::Colour(toneLift(r), toneLift(despilled), toneLift(b), (juce::uint8) alpha));
        }
    return keyed;
}

juce::Image RezazuLookAndFeel::makeGrainTexture()
{
    juce::Image grain(juce::Image::ARGB, 128, 128, true);
    // The pattern depends on the fixed seed and on the order of the draws: for each pixel one
    // nextBool, then one nextInt, row by row. Swapping or adding a draw changes the whole grain.
    juce::Random random(5319795);
    juce::Image::BitmapData out(grain, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const auto v = (juce::uint8)(random.nextBool() ? 255 : 0);
            // nextInt(13) yields 0 to 12, so alpha runs from 8 to 20 and the black and white
            // specks stay faint over the cap.
            const auto a = (juce::uint8)(8 + random.nextInt(13));
            out.setPixelColour(x, y, juce::Colour(v, v, v, a));
        }
    return grain;
}

juce::String RezazuLookAndFeel::keyOf(const juce::Button& button)
{
    return button.getName().isNotEmpty() ? button.getName() : button.getButtonText();
}

juce::Font RezazuLookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // The font takes 52 % of the button height within limits: 32 pixels give 16.64, buttons under
    // about 30 pixels stay at 15.5 and those above about 36.5 stop at 19.
    return ui::font(ui::TextRole::body, juce::jlimit(15.5f, 19.0f, (float) buttonHeight * 0.52f), true);
}

void RezazuLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const auto key = keyOf(button);
    if (key.startsWith("HEADER ") || key == "SIZE SELECTOR")
        return; // the background already carries the legend or the artwork
    juce::LookAndFeel_V2::drawButtonText(g, button, highlighted, down);
}

float RezazuLookAndFeel::valueHousingFontHeight(const juce::String& text, float labelWidth, float scale)
{
    const float height = 16.0f * scale;
    const float available = std::max(labelWidth - 8.0f * scale, 0.0f);
    // The second margin of 8 is in pixels and does not scale. The floor of 1 keeps the target
    // positive for a very narrow label.
    const float target = std::max(available - 8.0f, 1.0f);
    const float width = ui::font(ui::TextRole::numeric, height, false).getStringWidthFloat(text);
    // Text width grows roughly in proportion to font height, so one division is enough. At scale 1
    // a label 87 wide leaves a target of 71: text measuring 80 gets 14.2, while text measuring 120
    // would get 9.5 and is held at 11.
    if (width > target)
        return std::max(11.0f * scale, target / width * height);
    return height;
}

void RezazuLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // A slider's value box is a label whose parent is the slider. A label elsewhere, or without a
    // parent, gives null here and takes the framework's drawing.
    const auto* slider = dynamic_cast<const juce::Slider*>(label.getParentComponent());
    if (slider == nullptr)
    {
        juce::LookAndFeel_V2::drawLabel(g, label);
        return;
    }
    const auto name = slider->getName();
    const int W = label.getWidth(), H = label.getHeight();
    // While the value is being edited the text editor shows it, so the label draws no text
    // beneath.
    const auto text = label.isBeingEdited() ? juce::String() : label.getText();

    if (name == "INPUT" || name == "OUTPUT")
    {
        const float s = frameOf(*slider).scale;
        look::drawStretched(g, valueHousing,
                            {0.5f, 0.5f, std::max((float) W - 1.0f, 0.0f), std::max((float) H - 1.0f, 0.0f)});
        g.setColour(hardware::ivory);
        g.setFont(ui::font(ui::TextRole::numeric, valueHousingFontHeight(text, (float) W, s), false));
        const float available = std::max((float) W - 8.0f * s, 0.0f);
        g.drawText(text, juce::Rectangle<float>(4.0f * s, s, available, std::max((float) H - 2.0f * s, 0.0f)),
                   juce::Justification::centred, false);
        return;
    }

    const bool utility = look::isUtilitySlider(name);
    // The divisor is the slider height at which the text is 16 high, so the font follows the
    // slider's size. A HEADROOM slider 122 pixels high gets 16 * 122 / 244 = 8.
    const float divisor = utility ? 70.0f : (name == "HEADROOM" || name == "TEXTURE") ? 244.0f : 212.0f;
    g.setColour(colours::ivory);
    g.setFont(ui::font(ui::TextRole::numeric, (float) slider->getHeight() * 16.0f / divisor, false));
    juce::Rectangle<int> area;
    if (utility)
        area = {1, 1, std::max(W - 2, 0), std::max(H - 2, 0)};
    else
    {
        // Insets grow with the label but keep a minimum: 70 x 20 gives 5 and 4, leaving a text
        // area of 60 x 12. The outer max calls stop tiny labels from producing negative sizes.
        const int bx = std::max(W / 14, 3), by = std::max(H / 5, 2);
        area = {bx, by, std::max(W - 2 * bx, 0), std::max(H - 2 * by, 0)};
    }
    g.drawFittedText(text, area, juce::Justification::centred, 1, 0.9f);
}

juce::Rectangle<float> RezazuLookAndFeel::utilityTrack(const juce::Slider& slider) const
{
    // Every other name draws on the low-cut track.
    const bool isMix = slider.getName() == "MIX";
    // The reference boxes are in editor units, so they are scaled first and the slider's origin in
    // the editor is subtracted afterwards. At scale 0.5 the mix track is about 102 wide and 12
    // high.
    const auto& reference = isMix ? mixTrackBox : lowCutTrackBox;
    const auto frame = frameOf(slider, isMix ? layout::mix : layout::lowCutFrequency);
    const float a = frame.scale;
    return {reference.getX() * a - frame.origin.x, reference.getY() * a - frame.origin.y, reference.getWidth() * a,
            reference.getHeight() * a};
}

juce::Slider::SliderLayout RezazuLookAndFeel::getSliderLayout(juce::Slider& slider)
{
    const auto name = slider.getName();
    const int W = slider.getWidth(), H = slider.getHeight();
    juce::Slider::SliderLayout result;

    if (look::isUtilitySlider(name))
    {
        const auto track = utilityTrack(slider);
        const auto frame = frameOf(slider);
        const float a = frame.scale;
        result.sliderBounds = track.toNearestInt();
        const int boxWidth = juce::roundToInt(96.0f * a), boxHeight = juce::roundToInt(18.0f * a);
        // The value box is centred under the track, not under the slider, because the track need
        // not lie in the slider's middle.
        const int x = juce::roundToInt(track.getX() + track.getWidth() / 2.0f) - boxWidth / 2;
        // The top sits at 457 editor units. The tracks end at about 451.5, which leaves some 5.5
        // units between track and box at scale 1.
        const int y = juce::roundToInt(457.0f * a) - juce::roundToInt(frame.origin.y);
        result.textBoxBounds = {x, y, boxWidth, boxHeight};
        return result;
    }
    if (name == "INPUT" || name == "OUTPUT")
    {
        const auto frame = frameOf(slider);
        const float s = frame.scale;
        // The knob takes a square as wide as the slider at its top. The value box is placed by its
        // centre at 364.5 editor units, made relative to the slider by subtracting the origin.
        result.sliderBounds = {0, 0, W, W};
        result.textBoxBounds = juce::Rectangle<float>(87.0f * s, 22.5f * s)
                                   .withCentre({(float) W / 2.0f, 364.5f * s - frame.origin.y})
                                   .toNearestIntEdges();
        return result;
    }
    if (name == "HEADROOM" || name == "TEXTURE")
    {
        result.sliderBounds = {0, juce::roundToInt(0.113f * (float) H), W, W};
        const int tw = std::min(juce::roundToInt(0.5644172f * (float) W), W);
        // The box keeps at least 22 pixels of height when the slider is small, and it hangs from
        // the bottom edge. A slider of 200 x 300 gets a knob square at y 34 and a box of 113 x 35
        // at (43, 265).
        const int th = std::max(juce::roundToInt(0.117f * (float) H), 22);
        result.textBoxBounds = {(W - tw) / 2, H - th, tw, th};
        return result;
    }
    return juce::LookAndFeel_V2::getSliderLayout(slider);
}
} // namespace rezazu::pre
