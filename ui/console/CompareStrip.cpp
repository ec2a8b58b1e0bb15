/*
 * Shows and switches the comparison state of a console connection with two buttons and two labels.
 * sync() is the path from connection to screen: it takes one reading and derives the enabling,
 * lamp, texts and colours from it. toggleAB() writes the opposite state to the connection's
 * directory and syncs again rather than changing the button itself. CONNECT opens a panel in a
 * call-out box that can outlast the strip for a moment, so the panel is given a check of whether
 * the strip still exists.
 */
#include "CompareStrip.h"

#include "ConnectPanel.h"
#include "ConsoleTexts.h"
#include "console/ConsoleStatus.h"
#include "console/MillisecondClock.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cmath>

namespace rezazu::console
{
namespace
{
/** What sync() shows, read from the console: the BUS state (one critical
    section, forcing PROCESSED on a BUS that is not alone), then the PREs'
    acknowledgements and the context's availability (a second one). */
texts::StripReading readStrip(Connection& connection)
{
    texts::StripReading reading;
    // Called before connection.mutex is locked, here and in toggleAB(): the state is read in a
    // critical section of its own, and a std::mutex cannot be locked again by the thread that
    // holds it.
    const auto bus = consoleBusState(connection);
    reading.busCount = bus.count;
    reading.original = bus.original;
    {
        std::lock_guard<std::mutex> lock(connection.mutex);
        // Without a context, availability and acknowledgements keep their defaults. The PREs are
        // counted against the same bus.original that the strip is about to show.
        if (auto* context = connection.current.load())
        {
            reading.available = context->available != 0;
            if (context->directory.region() != nullptr && context->consoleId != 0)
                reading.pres = countPreAcknowledgements(context->directory.region(), context->consoleId, bus.original,
                                                        millisecondCounter());
        }
    }
    reading.console = connection.consoleId.load();
    reading.busWithoutTone = connection.isBus && connection.toneSlot() == nullptr;
    reading.folder = region::folderStatus();
    return reading;
}

/** A reference-space value at the strip's width (scale width / 1056),
    halves to even; exact for the three sizes. */
int scaled(double value, int width)
{
    // nearbyint follows the current rounding mode, by default halves to even: at width 1056, 478.5
    // becomes 478 and 34.5 becomes 34, where std::round would give 479 and 35.
    return (int) std::nearbyint(value * (double) width / 1056.0);
}
} // namespace

CompareStrip::CompareStrip(Connection& c, const juce::Image& image, std::function<void()> connected,
                           std::function<void()> modelLinkChanged)
    : connection(&c)
    , buttonImage(image)
    , onConnected(std::move(connected))
    , onModelLinkChanged(std::move(modelLinkChanged))
{
    // Clicks on the strip's empty area go to whatever lies behind it; the buttons still take
    // theirs.
    setInterceptsMouseClicks(false, true);

    for (auto* button : {&connectButton, &abButton})
    {
        button->switchImage = buttonImage;
        addAndMakeVisible(button);
    }
    connectButton.setButtonText("CONNECT");
    connectButton.setName("Connect PREs");
    connectButton.setTooltip(texts::connectTooltip);
    connectButton.onClick = [this] { openConnectPanel(); };

    abButton.setButtonText("A/B");
    abButton.setName("Console A/B");
    abButton.onClick = [this] { toggleAB(); };

    stateLabel.setName("Console comparison state");
    stateLabel.setJustificationType(juce::Justification::centred);
    stateLabel.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(stateLabel);

    statusLabel.setName("Console connection status");
    statusLabel.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(statusLabel);
    statusLabel.setJustificationType(juce::Justification::centred);
    statusLabel.setColour(juce::Label::textColourId, hardware::cyan);

    sync();
}

CompareStrip::~CompareStrip()
{
    // dismiss() only posts a message, and the box is deleted later, so it is hidden first to
    // disappear at once. The pointer is null when the box has already closed.
    if (auto* box = callOut.getComponent())
    {
        box->setVisible(false);
        box->dismiss();
    }
}

void CompareStrip::sync()
{
    const auto reading = readStrip(*connection);
    const bool enabled = texts::stripEnabled(reading);

    abButton.setEnabled(enabled);
    connectButton.setEnabled(enabled);
    // Lit means PROCESSED. A notification here would run onClick, and with it toggleAB(), which
    // calls sync() again.
    abButton.setToggleState(enabled && !reading.original, juce::dontSendNotification);

    stateLabel.setText(texts::stateLabelText(reading), juce::dontSendNotification);
    stateLabel.setColour(juce::Label::textColourId, juce::Colour(texts::stateLabelColour(reading)));

    abButton.setTitle(texts::abTitle(reading));
    abButton.setTooltip(texts::abTooltip);

    statusLabel.setText(texts::statusText(reading), juce::dontSendNotification);
    statusLabel.setTooltip(texts::statusTooltip(reading));
}

void CompareStrip::toggleAB()
{
    // The button may still show an older state, so it is refreshed before its enabled flag is
    // trusted to permit the change.
    sync();
    if (abButton.isEnabled())
    {
        const auto state = consoleBusState(*connection);
        std::lock_guard<std::mutex> lock(connection->mutex);
        if (auto* context = connection->current.load())
            context->directory.setOriginal(!state.original);
    }
    // The lock ended with the block above, which matters because readStrip() takes the same mutex.
    sync();
}

void CompareStrip::openConnectPanel()
{
    juce::Component::SafePointer<CompareStrip> self(this);
    auto panel = std::make_unique<ConnectPanel>(
        *connection, buttonImage, onConnected, [self] { return self != nullptr; }, onModelLinkChanged);

    // The nearest ancestor with the property supplies the help state, and the search ends there
    // even when makePanelHelp is empty. The language is clamped to 0..3: 7 becomes 3, and a
    // missing one is 0. This comes before the launch, which takes the panel away.
    for (auto* ancestor = getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
    {
        const auto& properties = ancestor->getProperties();
        if (!properties.contains("rezazuHelpActive"))
            continue;
        if (makePanelHelp)
        {
            const int language = juce::jlimit(0, 3, (int) properties.getWithDefault("rezazuHelpLanguage", 0));
            const bool active = (bool) properties["rezazuHelpActive"];
            panel->setHelp(makePanelHelp(*panel, language, active));
        }
        break;
    }

    // The box expects its target area in its parent's coordinates, or in screen coordinates when
    // it has no parent and sits on the desktop.
    const auto area = callOutParent != nullptr
                          ? callOutParent->getLocalArea(&connectButton, connectButton.getLocalBounds())
                          : connectButton.getScreenBounds();
    callOut = &juce::CallOutBox::launchAsynchronously(std::move(panel), area, callOutParent);
}

void CompareStrip::resized()
{
    // The width alone sets the scale, for vertical positions too: at 528, a y of 96 becomes 48.
    const int width = getWidth();
    const auto place = [width](juce::Component& child, double x, double y, double w, double h)
    { child.setBounds(scaled(x, width), scaled(y, width), scaled(w, width), scaled(h, width)); };
    place(connectButton, 354.75, 96.0, 99.0, 51.0);
    place(abButton, 478.5, 96.0, 99.0, 51.0);
    place(stateLabel, 602.25, 104.25, 99.0, 34.5);
    place(statusLabel, 305.0, 388.0, 446.0, 19.0);

    // The font height is not rounded as the bounds are: at width 792 it is 10.5.
    const float s = (float) width / 1056.0f;
    const auto font = ui::font(ui::TextRole::body, 14.0f * s, true);
    if (!(stateLabel.getFont() == font))
        stateLabel.setFont(font);
}
} // namespace rezazu::console
