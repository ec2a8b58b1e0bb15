#pragma once

#include "console/Connection.h"

#include <cstdint>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace rezazu::console
{
/** The console group selector of the options page: lists the consoles that a
    live BUS announces in the console directory (ascending by id, each with
    the friendly label of its BUS and " !" when two BUSes announce it), the
    instance's own console even when nobody announces it, "Not connected" and,
    on the BUS, "New separate console". It never changes the connection
    itself: the user's choice goes out as a console id through `onSelect`
    (0 = leave), and the editor's handler selects it.

    Item ids: 1 "Not connected - select console", 2 "New separate console"
    (BUS only), 10 + k for the k-th console ever listed; a console keeps its
    item id for the selector's life.

    Thread contract: message thread only. sync() holds the connection's mutex
    only while it reads the directory; the labels take the discovery Guard,
    which gives up after 5 ms, so sync() never waits on another process.
*/
class Selector : public juce::ComboBox
{
public:
    /** The selector's own look: a dark rounded box with a copper outline and
        an amber arrow, text in the kit's body face. */
    class Look : public juce::LookAndFeel_V4
    {
    public:
        Look();
        void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                          int buttonW, int buttonH, juce::ComboBox& box) override;
        juce::Font getComboBoxFont(juce::ComboBox& box) override;
    };

    Selector(Connection& connection, bool allowNewConsole, std::function<void(unsigned long long)> onSelect);
    ~Selector() override;

    /** Follows the directory: rebuilds the items when the current console,
        the listed consoles, their labels or duplicate marks changed, and
        selects the current console. Leaves a pick that the change handler
        has not seen yet alone. */
    void sync();

    /** A drawn 64-bit value as a new console id: 0 becomes 1. */
    static std::uint64_t newConsoleId(std::uint64_t drawn) noexcept { return drawn != 0 ? drawn : 1; }

    /** Every console id ever listed, in order of first appearance. */
    const std::vector<std::uint64_t>& getKnownConsoles() const noexcept { return knownConsoles; }

    /** How often sync() cleared and refilled the items (tests). */
    int getRebuildCount() const noexcept { return rebuilds; }

private:
    void pickChanged();

    Look look;
    Connection& connection;
    bool allowNewConsole;
    std::function<void(unsigned long long)> onSelect;
    std::vector<std::uint64_t> knownConsoles;
    juce::String signature;
    int lastSyncedId = 0;
    int rebuilds = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Selector)
};
} // namespace rezazu::console
