#pragma once

#include "UiTestSupport.h"

#include <ui/help/FlyingHelp.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace rezazu::test
{
/** The outside world of a help layer under test: a clock the test moves, a
    pointer position, a focused component and a count of keyboard hand-backs.
    A component counts as showing when it and its parents up to the editor
    are visible (there is no window headless). */
struct HelpWorld
{
    double nowMs = 1000.0;
    juce::Point<int> mouse{-100, -100};
    juce::Component* focused = nullptr;
    int handBacks = 0;

    FlyingHelp::Environment environment(juce::Component& editor)
    {
        return {
            [this] { return nowMs; },
            [this] { return mouse; },
            [this] { return focused; },
            [&editor](juce::Component& c)
            {
                for (auto* p = &c; p != nullptr; p = p->getParentComponent())
                {
                    if (!p->isVisible())
                        return false;
                    if (p == &editor)
                        return true;
                }
                return false;
            },
            [this](juce::Component&) { ++handBacks; },
        };
    }
};

/** A mouse event on a component at a position in its own coordinates. */
inline juce::MouseEvent mouseOn(juce::Component& component, juce::Point<float> position = {2.0f, 2.0f},
                                juce::ModifierKeys modifiers = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers, 1.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &component, &component, now, position, now, 1, false);
}

/** Clicks a button the way the framework does (the click is posted). */
inline void click(juce::Button& button)
{
    button.triggerClick();
    drainMessages();
}

/** A stand-in editor: named controls where the PRE and BUS editors put them,
    at a size of 1056 x 510 unless resized. */
struct HelpEditor : juce::Component
{
    juce::Slider input, output, glue;
    juce::TextButton circuit{"CIRCUIT"}, mixLink{"HEADER MIX LINK"}, gainMatch{"GAIN MATCH"};
    juce::TextButton plain;     ///< no topic, no tooltip
    juce::TextButton tipButton; ///< no topic, with a tooltip
    juce::Component panel;      ///< a non-control holding a nested knob
    juce::Slider nested;

    HelpEditor()
    {
        input.setName("INPUT");
        output.setName("OUTPUT");
        glue.setName("GLUE");
        circuit.setButtonText("P1");
        plain.setName("WIDGET");
        tipButton.setName("GADGET");
        tipButton.setTooltip("Does a gadget thing.");
        nested.setName("HEADROOM");
        for (auto* s : {&input, &output, &glue, &nested})
        {
            s->setSliderStyle(juce::Slider::RotaryVerticalDrag);
            s->setTextBoxStyle(juce::Slider::TextBoxBelow, true, 60, 20);
        }
        for (auto* c : std::initializer_list<juce::Component*>{&input, &output, &glue, &circuit, &mixLink, &gainMatch,
                                                               &plain, &tipButton, &panel})
            addAndMakeVisible(*c);
        panel.addAndMakeVisible(nested);
        setSize(1056, 510);
    }

    void resized() override
    {
        const float s = (float) getWidth() / 1056.0f;
        auto place = [s](juce::Component& c, int x, int y, int w, int h)
        {
            c.setBounds(juce::roundToInt((float) x * s), juce::roundToInt((float) y * s),
                        juce::roundToInt((float) w * s), juce::roundToInt((float) h * s));
        };
        place(input, 60, 200, 130, 150);
        place(output, 866, 200, 130, 150);
        place(glue, 460, 300, 120, 120);
        place(circuit, 400, 140, 80, 40);
        place(mixLink, 560, 22, 99, 51);
        place(gainMatch, 700, 440, 99, 51);
        place(plain, 250, 440, 80, 40);
        place(tipButton, 340, 440, 80, 40);
        place(panel, 600, 150, 200, 200);
        nested.setBounds(20, 20, 120, 120);
    }
};

/** An editor with its help layer, as the editors own it. */
struct HelpRig
{
    explicit HelpRig(bool isPre, int width = 1056, int height = 510)
        : help(editor, isPre)
    {
        editor.addChildComponent(help);
        help.setEnvironment(world.environment(editor));
        editor.setSize(width, height);
        editor.setVisible(true); // as in its window
    }

    /** The pointer moves onto a component (and the editor sees it). */
    void hover(juce::Component& c)
    {
        world.mouse = editor.getLocalPoint(&c, juce::Point<int>(2, 2));
        help.mouseMove(mouseOn(c));
    }

    /** The pointer moves to an empty spot of the editor. */
    void hoverNothing()
    {
        world.mouse = {1000, 500};
        help.mouseMove(mouseOn(editor, {1000.0f, 500.0f}));
    }

    /** Lets time pass in timer ticks. */
    void tick(double ms = FlyingHelp::timerPeriodMs)
    {
        world.nowMs += ms;
        help.timerCallback();
    }

    HelpWorld world;
    HelpEditor editor;
    FlyingHelp help;
};
} // namespace rezazu::test
