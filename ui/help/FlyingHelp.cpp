/*
 * Shows a hint bubble beside a control of the editor, and reuses the same bubble for the tour.
 * Mouse callbacks go through track(), which notes the hovered control and the time it was reached;
 * the timer turns a long enough hover, or a change of keyboard focus, into a call to show().
 * show() gathers title and text, sizes and places the bubble, and repaints only on a change. A
 * tourStep of 0 or more means the tour is running, which takes over the timer and switches hover
 * tracking off. Controls are held by weak references, since they may be deleted between ticks.
 */
#include "FlyingHelp.h"

#include "../Fonts.h"
#include "../HelpLanguage.h"
#include "../Palette.h"
#include "../TextInput.h"

#include <algorithm>

namespace rezazu
{
namespace
{
const juce::Colour bubbleFill{0xff081923u};
constexpr float bodyFontHeight = 14.0f;
constexpr float cornerRadius = 6.0f;

// Decides where controlFor() stops climbing; labels, panels and other components are passed over.
bool isControl(const juce::Component* c)
{
    return dynamic_cast<const juce::Slider*>(c) != nullptr || dynamic_cast<const juce::Button*>(c) != nullptr ||
           dynamic_cast<const juce::ComboBox*>(c) != nullptr;
}
} // namespace

const std::array<const char*, 8> FlyingHelp::tourStops{
    "INPUT", "CIRCUIT", "HEADER MIX LINK", "GAIN MATCH", "BUS DRIVE", "Connect PREs", "GLUE", "Console A/B",
};

const std::array<help::Topic, help::topicCount>& FlyingHelp::helpTopics = help::topics;

const juce::Identifier FlyingHelp::serviceOverlayProperty{"rezazuServiceOverlay"};
const juce::Identifier FlyingHelp::helpKeyProperty{"rezazuHelpKey"};

FlyingHelp::FlyingHelp(juce::Component& editorToServe, bool isPreWording)
    : editor(editorToServe)
    , isPre(isPreWording)
    , environment(systemEnvironment(editorToServe))
{
    setName("Flying Help");
    getProperties().set(serviceOverlayProperty, true);
    // The overlay must not catch the pointer, or it would block clicks on what it covers and be
    // found by the timer's own hit test.
    setInterceptsMouseClicks(false, false);
    // Passing true also delivers the events of nested children, so the event component may be a
    // part deep inside a control.
    editor.addMouseListener(this, true);
    editor.addKeyListener(&escapeWatcher);

    ui::useKitTypefaces(buttonLook);
    for (auto* button : {&backButton, &nextButton, &closeButton})
    {
        button->setLookAndFeel(&buttonLook);
        addChildComponent(*button);
    }
    backButton.onClick = [this] { advanceTour(-1); };
    nextButton.onClick = [this] { advanceTour(+1); };
    closeButton.onClick = [this] { endTour(); };

    // Gives the tour buttons their first texts without calling the language callback.
    setLanguage(0, false);
}

// The editor holds plain pointers to both listeners, so they must be removed before this object
// goes. A tour still running gives up the keyboard first.
FlyingHelp::~FlyingHelp()
{
    stopTimer();
    if (tourStep >= 0)
        releaseKeyboardAfterTour();
    editor.removeKeyListener(&escapeWatcher);
    editor.removeMouseListener(this);
    for (auto* button : {&backButton, &nextButton, &closeButton})
        button->setLookAndFeel(nullptr);
}

// The pointer function captures the editor by reference, so this environment must not outlive it.
FlyingHelp::Environment FlyingHelp::systemEnvironment(juce::Component& editor)
{
    return {
        [] { return juce::Time::getMillisecondCounterHiRes(); },
        [&editor] { return editor.getMouseXYRelative(); },
        [] { return juce::Component::getCurrentlyFocusedComponent(); },
        [](juce::Component& c) { return c.isShowing(); },
        [](juce::Component& c) { returnVizeziKeyboardToHost(c); },
    };
}

void FlyingHelp::setEnvironment(Environment newEnvironment)
{
    environment = std::move(newEnvironment);
}

void FlyingHelp::setLanguage(int newLanguage, bool notify)
{
    language = ui::clampHelpLanguage(newLanguage);
    // setButtonText repaints only when the text changes.
    backButton.setButtonText(help::inLanguage(help::backText, language));
    nextButton.setButtonText(help::inLanguage(help::nextText, language));
    closeButton.setButtonText(help::inLanguage(help::closeText, language));

    if (notify && onLanguageChanged)
        onLanguageChanged(language);
    // Showing the control again measures the new text, as another language may need a taller
    // bubble.
    if (auto* control = shown.get())
        show(control);
    repaint();
}

void FlyingHelp::setActive(bool on, bool notify)
{
    active = on;
    // Help and tour share one timer, so switching help off during a tour leaves both the timer and
    // the bubble running.
    if (active || tourStep >= 0)
        startTimer(timerPeriodMs);
    else
    {
        stopTimer();
        setVisible(false);
        shown = nullptr;
    }
    if (notify && onActiveChanged)
        onActiveChanged(active);
}

juce::Component* FlyingHelp::controlFor(juce::Component* component) const
{
    if (component == nullptr || component == this || isParentOf(component))
        return nullptr;
    // A part resolves to its owner, such as the text label inside a combo box. For a component
    // outside the editor the climb goes on to the top of its window, so the result may lie outside
    // the editor too.
    for (auto* c = component; c != nullptr && c != &editor; c = c->getParentComponent())
        if (isControl(c))
            return c;
    return nullptr;
}

juce::String FlyingHelp::controlName(juce::Component& component)
{
    if (component.getTitle().isNotEmpty())
        return component.getTitle();
    if (component.getName().isNotEmpty())
        return component.getName();
    if (auto* button = dynamic_cast<juce::Button*>(&component))
        return button->getButtonText();
    return {};
}

// Lines are broken at a fixed width in reference units and scaled only when painted, so they break
// alike at every editor size.
juce::TextLayout FlyingHelp::layout(const juce::String& text)
{
    juce::AttributedString string;
    string.append(text, ui::font(ui::TextRole::body, bodyFontHeight, false), hardware::ivory);
    juce::TextLayout result;
    result.createLayout(string, bodyWidth);
    return result;
}

// A width of 1584 gives 1.5; 1056 and anything narrower give 1.
float FlyingHelp::bubbleScale(int editorWidth) noexcept
{
    return std::max((float) editorWidth / referenceWidth, 1.0f);
}

// Centres the bubble on the control, above it if there is room, else below. In a 1056 by 600
// editor, a 384 by 120 bubble for a 60 by 60 control at (10, 100) would start at x -152 and is
// moved to 6; only -20 is left above, so it goes below at y 168.
juce::Rectangle<int> FlyingHelp::placeBubble(juce::Rectangle<int> control, juce::Point<int> size,
                                             juce::Rectangle<int> editorBounds) noexcept
{
    const int w = size.x, h = size.y;
    const int editorWidth = editorBounds.getWidth(), editorHeight = editorBounds.getHeight();

    int x = control.getX() + control.getWidth() / 2 - w / 2;
    // The inner maximum keeps the upper limit at 6 or more even if the bubble is wider than the
    // editor; std::clamp needs a lower limit that does not exceed the upper one.
    x = std::clamp(x, edgeMargin, std::max(editorWidth - w, 12) - edgeMargin);

    // Needing 14 above and then using 8 as the gap leaves at least 6, the edge margin, at the top.
    int y = control.getY() - h >= roomAbove ? control.getY() - h - controlGap : control.getBottom() + controlGap;
    // A bubble that would run off the bottom is pulled up and may then cover part of its control.
    if (y + h > editorHeight - edgeMargin)
        y = std::max(editorHeight - h, 12) - edgeMargin;
    return {x, y, w, h};
}

juce::String FlyingHelp::topicKey(juce::Component& control)
{
    const auto& own = control.getProperties()[helpKeyProperty];
    if (!own.isVoid())
        return own.toString().toUpperCase();
    return (control.getName() + " " + control.getTitle()).toUpperCase();
}

// The tooltip is used only when no topic matches; a matching topic with no text falls through to
// the control's name. The meter and drag notes are added last, whichever source supplied the text.
juce::String FlyingHelp::bodyFor(juce::Component& control) const
{
    juce::String text;
    if (const int index = help::findTopic(topicKey(control)); index >= 0)
    {
        const auto& topic = helpTopics[(size_t) index];
        text = help::topicText(topic, language, isPre);
        if (topic.prefixButtonText && text.isNotEmpty())
        {
            const auto* button = dynamic_cast<juce::Button*>(&control);
            text = (button != nullptr ? button->getButtonText() : juce::String()) + ": " + text;
        }
    }
    else if (auto* client = dynamic_cast<juce::TooltipClient*>(&control))
        text = client->getTooltip();

    if (text.isEmpty())
        text = controlName(control);
    if (isPre && (control.getName() == "INPUT" || control.getName() == "OUTPUT"))
        text << "\n" << help::inLanguage(help::meterNote, language);
    if (dynamic_cast<juce::Slider*>(&control) != nullptr)
        text << "\n" << help::inLanguage(help::dragNote, language);
    return text;
}

void FlyingHelp::show(juce::Component* control)
{
    if (control == nullptr || control == this || !(active || tourStep >= 0))
        return;

    const auto previousTitle = title, previousBody = body;
    shown = control;
    title = controlName(*control);
    body = bodyFor(*control);
    // Steps count from 0, so step 1 reads "2 / 4".
    if (tourStep >= 0)
        title = juce::String(tourStep + 1) + " / 4  " + title;

    const float s = bubbleScale(editor.getWidth());
    const float textHeight = layout(body).getHeight();
    // With text 34 high the bubble is 384 by 78, or 120 high with the tour buttons; at scale 1.5
    // the latter becomes 576 by 180.
    const juce::Point<int> size{
        juce::roundToInt(bubbleWidth * s),
        juce::roundToInt(s * (textHeight + textMargin + (tourStep >= 0 ? tourButtonRoom : 0.0f)))};
    // The control may be nested deeply, so its bounds are converted to the editor's coordinates,
    // which are also those of this direct child.
    const auto bounds =
        placeBubble(editor.getLocalArea(control, control->getLocalBounds()), size, editor.getLocalBounds());

    // The timer calls this every 60 ms: a steady bubble causes no repaint.
    if (isVisible() && getBounds() == bounds && title == previousTitle && body == previousBody)
        return;
    setBounds(bounds);
    setVisible(true);
    // False keeps the keyboard focus where it is.
    toFront(false);
    repaint();
}

void FlyingHelp::paint(juce::Graphics& g)
{
    const float s = bubbleScale(editor.getWidth());
    const float w = (float) getWidth(), h = (float) getHeight();

    g.setColour(bubbleFill);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, cornerRadius * s);
    g.setColour(hardware::copper);
    g.drawRoundedRectangle(0.5f, 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f), cornerRadius * s, 1.0f);

    // Only the text is drawn under the transform. The frame comes before it in real size, so its
    // outline stays 1 unit thick at any scale.
    g.addTransform(juce::AffineTransform::scale(s));
    g.setColour(hardware::cyan);
    g.setFont(ui::font(ui::TextRole::body, bodyFontHeight, true));
    g.drawFittedText(title, {12, 8, 360, 22}, juce::Justification::centredLeft, 1);
    // The body starts at 34, which leaves 10 of the 44 units of text margin below it.
    layout(body).draw(g, {12.0f, 34.0f, bodyWidth, 160.0f});
}

void FlyingHelp::resized()
{
    // The transform in paint() does not reach child components, so the buttons are scaled by hand.
    // In reference units they span 12 to 128, 134 to 250 and 256 to 372, leaving 12 free at the
    // right of the 384 wide bubble.
    const float s = bubbleScale(editor.getWidth());
    const int y = getHeight() - juce::roundToInt(37.0f * s);
    const int w = juce::roundToInt(116.0f * s), h = juce::roundToInt(28.0f * s);
    backButton.setBounds(juce::roundToInt(12.0f * s), y, w, h);
    nextButton.setBounds(juce::roundToInt(134.0f * s), y, w, h);
    closeButton.setBounds(juce::roundToInt(256.0f * s), y, w, h);
}

void FlyingHelp::track(const juce::MouseEvent& event, bool press)
{
    if (!active || tourStep >= 0)
        return;
    auto* control = controlFor(event.eventComponent);
    // The hover clock restarts only when the control changes, so moving within one control does
    // not delay its bubble.
    if (control != hoverCandidate.get())
    {
        hoverCandidate = control;
        hoverStartMs = environment.now();
    }
    if (press && control != nullptr)
        show(control);
}

void FlyingHelp::mouseMove(const juce::MouseEvent& event)
{
    track(event, false);
}

void FlyingHelp::mouseEnter(const juce::MouseEvent& event)
{
    track(event, false);
}

void FlyingHelp::mouseDown(const juce::MouseEvent& event)
{
    // Set even while help is off; it stops the timer from hiding or moving the bubble during a
    // drag that leaves the control.
    mouseIsDown = true;
    track(event, true);
}

void FlyingHelp::mouseDrag(const juce::MouseEvent& event)
{
    // JUCE sends drag events to the component that was pressed, so the bubble stays with that
    // control and its text is refreshed as it moves.
    track(event, true);
}

void FlyingHelp::mouseUp(const juce::MouseEvent&)
{
    mouseIsDown = false;
}

void FlyingHelp::timerCallback()
{
    if (tourStep >= 0)
    {
        showTour();
        return;
    }

    auto* focused = environment.focusedComponent();
    // Focus is compared with the previous tick, so a control opens its bubble once on gaining
    // focus, not on every tick.
    if (focused != lastFocus.get())
    {
        lastFocus = focused;
        // controlFor() can return a control outside the editor, hence the parent check before
        // showing it.
        if (focused != nullptr && focused != this && !isParentOf(focused))
            if (auto* control = controlFor(focused); control != nullptr && editor.isParentOf(control))
                show(control);
    }

    if (mouseIsDown)
        return;

    auto* hit = editor.getComponentAt(environment.mousePosition());
    const bool onControl = hit != nullptr && hit != this && !isParentOf(hit) && controlFor(hit) != nullptr;
    // Focus inside the editor keeps the bubble open even when the pointer is not on a control.
    if (!onControl && !(focused != nullptr && editor.isParentOf(focused)))
    {
        // Forgetting the candidate makes a return to the same control wait the full delay again.
        hoverCandidate = nullptr;
        setVisible(false);
        return;
    }

    // The delay is checked once per tick, so the bubble opens at the first tick at or after 400
    // ms. Later ticks call show() again, which follows a control that moves or changes its text. A
    // hover past its delay also replaces a bubble opened by focus in this tick.
    if (auto* candidate = hoverCandidate.get();
        candidate != nullptr && environment.isShowing(*candidate) && environment.now() - hoverStartMs >= hoverDelayMs)
    {
        show(candidate);
        return;
    }

    // Covers a bubble whose control has gone off screen, for example with a hidden panel, while
    // something else keeps the bubble open.
    if (auto* control = shown.get(); control != nullptr && !environment.isShowing(*control))
        setVisible(false);
}
} // namespace rezazu
