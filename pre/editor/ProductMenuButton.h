#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rezazu::pre
{
/** An invisible, clickable area that the PRE editor places over its logo
    and product name; its click opens the product menu. Draws nothing. The
    editor declares it as its nested type `ProductMenuButton`. Message thread
    only. */
class ProductMenuButton : public juce::Button
{
public:
    explicit ProductMenuButton(const juce::String& name)
        : juce::Button(name)
    {
    }
    ~ProductMenuButton() override = default;

    void paintButton(juce::Graphics&, bool, bool) override {}
};
} // namespace rezazu::pre
