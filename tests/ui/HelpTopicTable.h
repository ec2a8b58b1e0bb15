#pragma once

// A table check of the help every control of an editor or panel shows: each
// control (slider, button, combo box) is listed by what the user sees of it,
// with the topic its bubble should give. A control missing from the table
// fails too, so a new control is looked at when it is added.
#include <ui/help/FlyingHelp.h>
#include <ui/help/HelpTopics.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace rezazu::test
{
/** A control as the table names it: its name, title and (buttons) button
    text, joined by " | ". */
inline juce::String controlLabel(juce::Component& control)
{
    const auto* button = dynamic_cast<juce::Button*>(&control);
    return control.getName() + " | " + control.getTitle() + " | " + (button ? button->getButtonText() : juce::String());
}

/** The English text of the first topic row whose first key word is keyWord,
    in the PRE's or the BUS's wording. */
inline juce::String topicTextOf(const juce::String& keyWord, bool isPre)
{
    for (const auto& topic : help::topics)
        if (keyWord == topic.keys[0])
            return help::topicText(topic, 0, isPre);
    ADD_FAILURE() << "no topic " << keyWord;
    return {};
}

/** Shows the bubble of every control under root (help on, English) and
    checks that it starts with the text of the topic the table gives for the
    control (the CIRCUIT topic after the button text and ": "). */
inline void expectHelpTopics(FlyingHelp& help, bool isPre, juce::Component& root,
                             const std::map<juce::String, juce::String>& expected)
{
    help.setLanguage(0, false);
    help.setActive(true, false);
    std::vector<juce::Component*> controls;
    help.collect(root, controls);
    ASSERT_FALSE(controls.empty());
    std::set<juce::String> seen;
    for (auto* control : controls)
    {
        const auto label = controlLabel(*control);
        seen.insert(label);
        const auto found = expected.find(label);
        if (found == expected.end())
        {
            ADD_FAILURE() << "a control the table does not list: \"" << label << "\"";
            continue;
        }
        auto text = topicTextOf(found->second, isPre);
        if (found->second == "CIRCUIT")
            text = dynamic_cast<juce::Button*>(control)->getButtonText() + ": " + text;
        help.show(control);
        EXPECT_TRUE(help.bubbleBody().startsWith(text))
            << "\"" << label << "\" (looked up by \"" << FlyingHelp::topicKey(*control) << "\") should show "
            << found->second << ", shows: " << help.bubbleBody();
    }
    for (const auto& [label, topic] : expected)
        EXPECT_EQ(seen.count(label), 1u) << "listed but not found: \"" << label << "\"";
    help.setActive(false, false);
}
} // namespace rezazu::test
