// Nothing the console panels do on the message thread can hang it: a worker
// process takes the discovery table's cross-process lock and keeps it, and
// every panel action still returns, each lock attempt giving up at the
// Guard's deadline. The Guard reads a steady clock that this test advances by
// 1 ms per reading, so the bound is counted in attempts, not measured in
// time. When the holder dies its lock is taken over and the panels work again.

#include "ConsoleUiSupport.h"
#include "images/ImageResources.h"
#include "ui/console/CompareStrip.h"
#include "ui/console/ConnectPanel.h"
#include "ui/console/Selector.h"

#include <gtest/gtest.h>

namespace
{
using namespace rezazu::test;
using rezazu::console::Discovery;

std::atomic<std::int64_t> steadyNow{0};

/** Each reading moves 1 ms on. */
std::int64_t ticking()
{
    return steadyNow.fetch_add(1'000'000) + 1'000'000;
}

struct TickingGuardClock
{
    TickingGuardClock()
    {
        steadyNow = 10'000'000'000; // 10 s: a time-out stamp of 0 means none
        Discovery::Guard::setClockForTesting(&ticking);
    }
    ~TickingGuardClock() { Discovery::Guard::setClockForTesting(nullptr); }
};

TEST(HeldLock, EveryPanelActionReturnsAndTheLockIsTakenOverOnceItsHolderIsGone)
{
    TempRegionFolder folder{TempRegionFolder::folderMadeNow};
    GuardReset guards;
    constexpr std::uint64_t console = 0xC1;
    auto bus = makeBus("Mix Bus", console);
    auto pre = startPre(folder, "Kick", 0, 0);

    rezazu::console::Selector selector(*bus, true, [](unsigned long long) {});
    ASSERT_EQ(selector.getItemText(2), "Mix Bus / Console C1");
    rezazu::console::CompareStrip strip(*bus, rezazu::resources::findImage("serviceSwitch_png"), {}, {});
    int connected = 0;
    rezazu::console::ConnectPanel panel(
        *bus, {}, [&] { ++connected; }, [] { return true; }, [] {});
    ASSERT_EQ(panel.getNumRows(), 1);
    panel.getMemberToggle(0).setToggleState(true, juce::dontSendNotification);

    auto holder = std::make_unique<LinkProcess>(std::vector<std::string>{"guard-hold", folder.path()});
    ASSERT_FALSE(holder->waitFor("held", workerTimeout).empty());
    TickingGuardClock clock;

    // Each action returns; every Guard in it gives up after its 5 ms (five
    // readings) or, within a second of a time-out, after one attempt.
    const auto bounded = [](const char* what)
    {
        SCOPED_TRACE(what);
        EXPECT_LE(Discovery::Guard::attemptsOfLastAcquisition(), 6);
    };
    const auto findButton = [&](const char* name) { return findNamed<rezazu::VizeziServiceButton>(panel, name); };

    findButton("Apply PRE connections")->onClick();
    bounded("APPLY");
    EXPECT_EQ(panel.getResultLabel().getText(), "No changes sent. Review the selection, or REFRESH and try again.");
    EXPECT_EQ(connected, 0);

    panel.getModelLinkToggle().setToggleState(true, juce::dontSendNotification);
    findButton("Apply PRE connections")->onClick();
    bounded("APPLY with MODEL LINK");
    EXPECT_EQ(bus->discovery.modelLinkEnabled.load(), 0) << "without the lock nothing is stored";

    panel.timerCallback();
    bounded("the panel's timer");
    findButton("Refresh available PREs")->onClick();
    bounded("REFRESH");
    EXPECT_EQ(panel.getResultLabel().getText(), "No PREs found. Insert PRE, then REFRESH.") << "nothing can be read";

    selector.sync();
    bounded("the selector");
    EXPECT_EQ(selector.getItemText(2), "Console C1") << "the label falls back to the console alone";

    strip.sync();
    findNamed<rezazu::VizeziServiceButton>(strip, "Console A/B")->onClick();
    EXPECT_EQ(findNamed<juce::Label>(strip, "Console comparison state")->getText(), "ORIGINAL")
        << "A/B needs no cross-process lock";

    bus->maintenance();
    bounded("maintenance");
    EXPECT_EQ(bus->friendlyLabel(console), "Console C1");
    bounded("friendlyLabel");

    // The holder dies with the lock in its hands: the next Guard steals it.
    holder->kill();
    Discovery::Guard::resetTimeoutForTesting();
    findButton("Refresh available PREs")->onClick();
    ASSERT_EQ(panel.getNumRows(), 1);
    panel.getMemberToggle(0).setToggleState(true, juce::dontSendNotification);
    findButton("Apply PRE connections")->onClick();
    EXPECT_EQ(panel.getResultLabel().getText(), "1 changes sent. REFRESH to check the PREs.");
    EXPECT_EQ(connected, 1);
    pre.waitState([&](auto& s) { return s["console"] == std::to_string(console); });
}
} // namespace
