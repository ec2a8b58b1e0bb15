#pragma once

#include "console/Connection.h"
#include "ui/ServiceButton.h"

#include <cstdint>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

namespace rezazu::console
{
/** The BUS's tool for its console's PREs, shown in a call-out box opened by
    the compare strip's CONNECT. It lists every live PRE of the user (from the
    discovery table) with a membership tick box, its current model and a
    PROTECT tick box, and carries the console's MODEL LINK switch. Ticking
    changes nothing; APPLY turns the differences into join and disconnect
    requests, the MODEL LINK setting and PROTECT commands, which the PREs
    carry out on their own timers.

    The rows are a snapshot of the table at the last rebuild; only the model
    labels follow the PREs, on the 200 ms timer. When the strip that opened
    the panel is gone (`isOwnerAlive` false), the timer stops itself and
    REFRESH, SELECT ALL and APPLY do nothing.

    Thread contract: message thread only. Each APPLY step takes the discovery
    Guard for itself (four short critical sections, each giving up after
    5 ms); the live BUS count takes the connection's mutex. Nothing here waits
    on another process.
*/
class ConnectPanel : public juce::Component, private juce::Timer
{
public:
    ConnectPanel(Connection& connection, const juce::Image& buttonImage, std::function<void()> onConnected,
                 std::function<bool()> isOwnerAlive, std::function<void()> onModelLinkChanged);
    ~ConnectPanel() override;

    /** Re-reads the PREs and rebuilds every row; with `resetResult` the
        result line returns to its guidance. */
    void rebuild(bool resetResult);

    /** The rows still describe the BUS's console and this BUS may act; says
        why not in the result line (refreshing the rows first when the console
        changed). */
    bool selectionIsCurrent();

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Every 200 ms: the model labels follow the PREs. */
    void timerCallback() override;

    /** Gives the panel its own help layer (owned, added as a hidden child);
        null removes it. */
    void setHelp(std::unique_ptr<juce::Component> helpLayer);
    juce::Component* getHelp() const noexcept { return help.get(); }

    // Read-outs (tests, pictures) --------------------------------------------
    int getNumRows() const noexcept { return (int) candidates.size(); }
    const std::vector<Discovery::Candidate>& getCandidates() const noexcept { return candidates; }
    std::uint64_t getLastConsole() const noexcept { return lastConsole; }
    bool isFollowingModels() const noexcept { return isTimerRunning(); }
    juce::ToggleButton& getMemberToggle(int row) { return *memberToggles[(std::size_t) row]; }
    juce::Label& getModelLabel(int row) { return *modelLabels[(std::size_t) row]; }
    juce::ToggleButton& getProtectToggle(int row) { return *protectToggles[(std::size_t) row]; }
    juce::ToggleButton& getModelLinkToggle() noexcept { return modelLinkToggle; }
    juce::Label& getResultLabel() noexcept { return resultLabel; }
    juce::Viewport& getViewport() noexcept { return viewport; }

private:
    int liveBusCount() const;
    void apply();
    void selectAll();
    void dismissCallOut();

    std::unique_ptr<juce::Component> help;
    Connection& connection;
    std::function<void()> onConnected;
    std::function<bool()> isOwnerAlive;
    std::function<void()> onModelLinkChanged;
    juce::ToggleButton modelLinkToggle;
    juce::Label memberHeading, modelHeading, protectHeading;
    std::vector<std::unique_ptr<juce::ToggleButton>> protectToggles;
    std::vector<std::unique_ptr<juce::Label>> modelLabels;
    juce::Label titleLabel, instructionsLabel, resultLabel;
    juce::Component rows;
    juce::Viewport viewport;
    VizeziServiceButton applyButton, selectAllButton, refreshButton, closeConnectionsButton;
    std::vector<Discovery::Candidate> candidates;
    std::vector<std::unique_ptr<juce::ToggleButton>> memberToggles;
    std::uint64_t lastConsole = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ConnectPanel)
};
} // namespace rezazu::console
