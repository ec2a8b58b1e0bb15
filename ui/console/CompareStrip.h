#pragma once

#include "ConsoleMatrixLabel.h"
#include "console/Connection.h"
#include "ui/ServiceButton.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace rezazu::console
{
/** The BUS editor's console group: CONNECT (opens the connect panel in a
    call-out box), A/B (switches the whole console between PROCESSED and
    ORIGINAL), a state label and a dot-matrix status line with the PREs
    connected and whether they acknowledged the last A/B change.

    Everything shown is read from the directory of the BUS's current console
    on every sync(); the only thing the strip writes there is the A/B word of
    the BUS's own slot (and PROCESSED whenever the console has more than one
    live BUS). The strip covers the whole editor, lays its children out in the
    1056 x 510 reference space and lets clicks on its empty area through.

    Thread contract: message thread only. Each directory scan holds the
    connection's mutex briefly; nothing here takes a cross-process lock except
    through the connect panel it opens (bounded, see ConnectPanel).
*/
class CompareStrip : public juce::Component
{
public:
    /** Builds the connect panel's own help layer: given the panel, the help
        language (0..3) and whether help is on, returns the layer (the panel
        owns it and adds it as a hidden child). BUS wording. */
    using PanelHelpFactory =
        std::function<std::unique_ptr<juce::Component>(juce::Component& panel, int language, bool active)>;

    CompareStrip(Connection& connection, const juce::Image& buttonImage, std::function<void()> onConnected,
                 std::function<void()> onModelLinkChanged);
    ~CompareStrip() override;

    /** Reads the console and updates enablement, the A/B lamp, texts,
        colours and tooltips. */
    void sync();

    void resized() override;

    /** Makes the help layer of every connect panel opened from now on, when
        an ancestor publishes "rezazuHelpActive"; unset: the panels have none. */
    PanelHelpFactory makePanelHelp;

    /** Where CONNECT opens its call-out box: null (the product) puts it on the
        desktop; a component (a test without a display, a picture) makes the
        box its child. */
    juce::Component* callOutParent = nullptr;

    /** The call-out box of the connect panel opened last, while it exists. */
    juce::CallOutBox* getCallOut() const noexcept { return callOut.getComponent(); }

private:
    void toggleAB();
    void openConnectPanel();

    Connection* connection;
    juce::Image buttonImage;
    std::function<void()> onConnected;
    std::function<void()> onModelLinkChanged;
    juce::Component::SafePointer<juce::CallOutBox> callOut;
    VizeziServiceButton connectButton;
    VizeziServiceButton abButton;
    juce::Label stateLabel;
    ConsoleMatrixLabel statusLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CompareStrip)
};
} // namespace rezazu::console
