// No help text overflows its bubble: every topic in every language, as a
// button and as a slider (with the drag note; INPUT and OUTPUT in the PRE
// with the meter note too), shown by the real help layer in the smallest
// editor, measured line by line against the bubble it laid out. Titles and
// tour buttons fit without being squeezed.
#include "HelpTestSupport.h"

#include <ui/Fonts.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::FlyingHelp;
namespace help = rezazu::help;

const char* languages[] = {"EN", "DE", "FR", "ES"};

/** What the bubble drew, in the bubble's reference units. */
struct Measured
{
    juce::Rectangle<float> bubble; // (0, 0, width / S, height / S)
    juce::Rectangle<float> text;   // union of the body's line bounds, placed at (12, 34)
    float titleWidth = 0.0f;
};

Measured measure(FlyingHelp& help, juce::Component& editor)
{
    const float s = FlyingHelp::bubbleScale(editor.getWidth());
    Measured m;
    m.bubble = {0.0f, 0.0f, (float) help.getWidth() / s, (float) help.getHeight() / s};
    const auto layout = FlyingHelp::layout(help.bubbleBody());
    for (int i = 0; i < layout.getNumLines(); ++i)
    {
        const auto line = layout.getLine(i).getLineBounds().translated(12.0f, 34.0f);
        m.text = i == 0 ? line : m.text.getUnion(line);
    }
    m.titleWidth = rezazu::ui::font(rezazu::ui::TextRole::body, 14.0f, true).getStringWidthFloat(help.bubbleTitle());
    return m;
}

void expectInside(const Measured& m, const juce::Component& editor, const FlyingHelp& help, const std::string& what)
{
    constexpr float slack = 0.5f;
    EXPECT_GE(m.text.getX(), 12.0f - slack) << what;
    EXPECT_LE(m.text.getRight(), 12.0f + FlyingHelp::bodyWidth + slack) << what;
    EXPECT_LE(m.text.getRight(), m.bubble.getWidth() - 12.0f + slack) << what;
    EXPECT_LE(m.text.getBottom(), 34.0f + 160.0f) << what << ": taller than the body box";
    EXPECT_LE(m.text.getBottom(), m.bubble.getHeight() - 8.0f) << what << ": runs into the bubble's edge";
    EXPECT_LE(m.titleWidth, 360.0f) << what << ": title squeezed";
    EXPECT_TRUE(editor.getLocalBounds().contains(help.getBounds())) << what << ": bubble leaves the editor";
}

TEST(HelpBubbleFit, EveryTopicInEveryLanguageFitsItsBubbleAtTheSmallestSize)
{
    for (const bool isPre : {true, false})
        for (size_t row = 0; row < help::topics.size(); ++row)
            for (int language = 0; language < 4; ++language)
                for (const bool asSlider : {false, true})
                {
                    rezazu::test::HelpRig rig(isPre);
                    rig.help.setActive(true, false);
                    rig.help.setLanguage(language, false);

                    const juce::String name(help::topics[row].keys[0]);
                    juce::Slider slider;
                    juce::TextButton button;
                    juce::Component& control = asSlider ? static_cast<juce::Component&>(slider) : button;
                    control.setName(name);
                    button.setButtonText("12"); // the CIRCUIT row puts it in front
                    rig.editor.addAndMakeVisible(control);
                    control.setBounds(470, 230, 116, 105);

                    rig.help.show(&control);
                    const auto what = std::string(isPre ? "PRE" : "BUS") + " row " + std::to_string(row + 1) + " " +
                                      languages[language] + (asSlider ? " slider" : " button");
                    ASSERT_EQ(rig.help.getShown(), &control) << what;
                    expectInside(measure(rig.help, rig.editor), rig.editor, rig.help, what);
                }
}

TEST(HelpBubbleFit, InputAndOutputWithBothNotesFitInEveryLanguage)
{
    for (int language = 0; language < 4; ++language)
        for (const bool input : {true, false})
        {
            rezazu::test::HelpRig rig(true);
            rig.help.setLanguage(language, false);
            rig.help.startTour(); // the tour's bubble is taller still: it also holds the buttons
            auto& control = input ? rig.editor.input : rig.editor.output;
            rig.help.show(&control);
            const auto what = std::string(input ? "INPUT " : "OUTPUT ") + languages[language];
            ASSERT_EQ(juce::StringArray::fromLines(rig.help.bubbleBody()).size(), 3) << what;
            auto m = measure(rig.help, rig.editor);
            m.bubble.removeFromBottom(FlyingHelp::tourButtonRoom);
            expectInside(m, rig.editor, rig.help, what);
        }
}

TEST(HelpBubbleFit, TourTitlesAndButtonsFitInEveryLanguage)
{
    // The tour buttons draw with the framework's default look: font height
    // min(15, 0.6 x 28) and indents of 9 pixels at each side of 116.
    const auto buttonFont = rezazu::ui::font(rezazu::ui::TextRole::body, 15.0f, false);
    for (int language = 0; language < 4; ++language)
        for (const auto* texts : {&help::backText, &help::nextText, &help::closeText})
            EXPECT_LE(buttonFont.getStringWidthFloat(help::inLanguage(*texts, language)), 116.0f - 18.0f)
                << help::inLanguage(*texts, language);

    const auto titleFont = rezazu::ui::font(rezazu::ui::TextRole::body, 14.0f, true);
    for (const char* stop : FlyingHelp::tourStops)
        EXPECT_LE(titleFont.getStringWidthFloat("4 / 4  " + juce::String(stop)), 360.0f) << stop;
}
} // namespace
