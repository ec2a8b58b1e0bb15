// Gallery pages of the help layer and the options page: the options page of
// both plug-ins at the three interface sizes, laid over the editor artwork as
// the editors show it, and the help bubble in the four help languages.
#include "EditorStandIn.h"
#include "GalleryStyle.h"
#include "PictureBook.h"

#include <ui/help/FlyingHelp.h>
#include <ui/options/Options.h>

namespace rezazu::pictures
{
namespace
{
const char* languageCodes[] = {"en", "de", "fr", "es"};

/** Text of a colour in an area of a picture rendered at a scale: the pixel
    count asked for shrinks with the picture. */
bool textIn(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, float scale, int pixels = 12)
{
    return showsText(image, area, colour, std::max(2, juce::roundToInt((float) pixels * scale * scale)));
}

/** A rectangle of the page in the picture's pixels. */
juce::Rectangle<int> inPicture(juce::Rectangle<int> area, float scale)
{
    return (area.toFloat() * scale).toNearestInt();
}

/** That the bubble's title (cyan) and body (ivory) were drawn, and, during
    the tour, the texts of its three buttons. */
juce::String checkBubble(FlyingHelp& help, const juce::Image& image, float scale)
{
    if (!help.isVisible())
        return "no bubble";
    const float s = FlyingHelp::bubbleScale(help.getParentWidth());
    const auto origin = help.getPosition();
    auto area = [&](float x, float y, float w, float h)
    {
        return inPicture(
            juce::Rectangle<float>(x, y, w, h).transformedBy(juce::AffineTransform::scale(s)).toNearestInt() + origin,
            scale);
    };
    if (!textIn(image, area(12.0f, 8.0f, 360.0f, 22.0f), hardware::cyan, scale))
        return "no bubble title";
    const float bodyHeight = (float) help.getHeight() / s - FlyingHelp::textMargin -
                             (help.isTourRunning() ? FlyingHelp::tourButtonRoom : 0.0f);
    if (!textIn(image, area(12.0f, 34.0f, FlyingHelp::bodyWidth, bodyHeight), hardware::ivory, scale, 200))
        return "no bubble text";
    if (help.isTourRunning())
        for (auto* button : {&help.getBackButton(), &help.getNextButton(), &help.getCloseButton()})
            if (!textIn(image, inPicture(button->getBounds() + origin, scale), juce::Colours::white, scale))
                return "no text on " + button->getButtonText();
    return {};
}
const char* languageNames[] = {"English", "German", "French", "Spanish"};

/** The options page open in an editor of one size: the BUS over its options
    bay, the PRE over its details surface. */
class OptionsPicture : public EditorStandIn
{
public:
    OptionsPicture(bool isPre, int sizeIndex)
        : EditorStandIn(isPre, sizeIndex, isPre ? "surfacedetails" : "optionsBay")
        , options(isPre, artwork("serviceSwitch_png"))
    {
        litHeaderSwitch = 3; // OPTIONS
        addAndMakeVisible(options);
        options.setBounds(getLocalBounds());
        if (!isPre)
            options.setToneControls(tree.state);
        options.installSelector(std::make_unique<SelectorStandIn>(), [] {});
        options.sync(sizeIndex, 1, 2, isPre ? 0 : 1);
        if (isPre)
        {
            addKnob(headroom, "HEADROOM", {251.8837f, 229.2139f}, 138.0f, 0.62);
            addKnob(texture, "TEXTURE", {804.1163f, 229.2139f}, 138.0f, 0.35);
        }
    }

    /** That the page's labels, knob values and switch legends were drawn. */
    juce::String verify(const juce::Image& image, float pictureScale) const
    {
        auto at = [&](int x, int y, int w, int h) { return inPicture(scaled({x, y, w, h}), pictureScale); };
        if (!textIn(image, at(426, 476, 80, 24), hardware::ivory, pictureScale))
            return "no LANGUAGE label";
        if (isPrePage ? !textIn(image, at(356, 153, 344, 24), hardware::ivory, pictureScale)
                      : !textIn(image, at(642, 149, 344, 24), hardware::cyan, pictureScale))
            return "no AUDIO QUALITY heading";
        if (!textIn(image, inPicture(options.realtimeButtons[1].getBounds(), pictureScale), hardware::ivory,
                    pictureScale))
            return "no legend on NORMAL";
        const auto& knob = options.preAliveSlider;
        const auto valueBox = knob.getBounds().withTrimmedTop(knob.getHeight() - knob.getTextBoxHeight());
        if (!isPrePage && !textIn(image, inPicture(valueBox, pictureScale), hardware::ivory, pictureScale))
            return "no PRE ALIVE value";
        return {};
    }

    void paintOverSurface(juce::Graphics& g) override
    {
        if (isPrePage)
            return;
        // The options title the BUS editor engraves over its bay.
        g.setColour(hardware::ivory);
        g.setFont(ui::font(ui::TextRole::legend, 16.0f * scale(), true));
        g.drawText("OPTIONS", scaled({430, 99, 196, 30}), juce::Justification::centred, true);
    }

private:
    BusParameterTree tree; // outlives the page's attachments
    VizeziOptions options;
    juce::Slider headroom, texture;
};

/** The PRE main page with the introduction tour at its first stop (the
    INPUT knob: its help, the meter note and the drag note) in a language. */
class TourPicture : public EditorStandIn
{
public:
    explicit TourPicture(int language)
        : EditorStandIn(true, 0, "surfacemain")
        , help(*this, true)
    {
        addKnob(input, "INPUT", {126.5f, 267.4988f}, 124.0f, 0.45);
        addKnob(output, "OUTPUT", {928.4999f, 267.4988f}, 124.0f, 0.5);
        addChildComponent(help);
        help.setLanguage(language, false);
        help.startTour();
    }

    juce::String verify(const juce::Image& image, float scale) { return checkBubble(help, image, scale); }

private:
    juce::Slider input, output;
    FlyingHelp help;
};

/** The largest BUS editor with help on and the bubble of the HELP header
    switch, which has no room above it and opens below. */
class HeaderHelpPicture : public EditorStandIn
{
public:
    HeaderHelpPicture()
        : EditorStandIn(false, 2, "surface")
        , help(*this, false)
    {
        litHeaderSwitch = 4; // HELP
        const char* names[] = {"BUS DRIVE", "CONSOLE LOAD", "IRON", "GLUE", "OUTPUT"};
        const juce::Rectangle<int> boxes[] = {{77, 312, 269, 267},
                                              {540, 316, 177, 176},
                                              {777, 302, 206, 204},
                                              {1043, 316, 177, 176},
                                              {1414, 312, 269, 267}};
        const double positions[] = {0.42, 0.5, 0.3, 0.55, 0.5};
        for (size_t i = 0; i < knobs.size(); ++i)
        {
            addKnob(knobs[i], names[i], {}, 0.0f, positions[i]);
            knobs[i].setBounds(boxes[i]);
        }
        helpSwitch.setName("HEADER HELP");
        helpSwitch.setButtonText("HELP");
        helpSwitch.setTooltip("Enable Flying Help at the control you use.");
        helpSwitch.setAlpha(0.0f); // the switch is drawn with the header
        addAndMakeVisible(helpSwitch);
        helpSwitch.setBounds(headerSwitch(4));
        addChildComponent(help);
        help.setLanguage(2, false);
        help.setActive(true, false);
        help.show(&helpSwitch);
    }

    juce::String verify(const juce::Image& image, float scale) { return checkBubble(help, image, scale); }

private:
    std::array<juce::Slider, 5> knobs;
    juce::TextButton helpSwitch;
    FlyingHelp help;
};
/** A page check that hands the picture to the page's own verify. */
template <typename Picture>
auto verifyAs()
{
    return [](juce::Component& page, const juce::Image& image, float scale)
    { return static_cast<Picture&>(page).verify(image, scale); };
}
} // namespace

void addHelpPages(PictureBook& book)
{
    const char* sizeNames[] = {"1056", "1408", "1760"};
    for (int size = 0; size < 3; ++size)
    {
        book.add({juce::String("kit-options-bus-") + sizeNames[size],
                  juce::String("the BUS options page at ") + sizeNames[size] + " wide",
                  [size] { return std::make_unique<OptionsPicture>(false, size); }, verifyAs<OptionsPicture>()});
        book.add({juce::String("kit-options-pre-") + sizeNames[size],
                  juce::String("the PRE options page at ") + sizeNames[size] + " wide",
                  [size] { return std::make_unique<OptionsPicture>(true, size); }, verifyAs<OptionsPicture>()});
    }
    for (int language = 0; language < 4; ++language)
        book.add({juce::String("kit-help-tour-") + languageCodes[language],
                  juce::String("the first stop of the PRE introduction tour in ") + languageNames[language],
                  [language] { return std::make_unique<TourPicture>(language); }, verifyAs<TourPicture>()});
    book.add({"kit-help-below-1760", "a help bubble placed below a header switch, largest size (French)",
              [] { return std::make_unique<HeaderHelpPicture>(); }, verifyAs<HeaderHelpPicture>()});
}
} // namespace rezazu::pictures
