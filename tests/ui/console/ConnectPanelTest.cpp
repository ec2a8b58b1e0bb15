// The connect panel on a real console: a BUS of this process (a connection,
// or the BUS processor itself) and PRE worker processes whose timers carry
// out what APPLY writes, as the PRE processor's timer does. The panel's
// 200 ms timer is driven by calling it.

#include "ui/console/ConnectPanel.h"
#include "ConsoleUiSupport.h"
#include "HelpTopicTable.h"
#include "bus/processor/PluginProcessor.h"
#include "images/ImageResources.h"
#include "ui/console/ConsoleTexts.h"

#include <gtest/gtest.h>

namespace
{
using namespace rezazu::test;
using rezazu::console::ConnectPanel;
using rezazu::console::Discovery;
namespace texts = rezazu::console::texts;

// The bytes go through CharPointer_UTF8 because a juce::String made from a plain char pointer
// expects ASCII. The tests expect this text wherever no model can be shown.
const juce::String emDash = juce::String(juce::CharPointer_UTF8("\xe2\x80\x94"));

TEST(PanelTexts, RowsSayWhatTheBusMayDoWithEachPre)
{
    // Only the console and the disconnect ability vary between the cases, so a difference in the
    // row comes from one of these two or from the tag flag.
    const auto pre = [](std::uint64_t console, bool canDisconnect)
    {
        Discovery::Candidate c;
        // The tag in the texts is the low 16 bits of this id in hex, here CDEF. The digits above
        // it must not show up in the row or its tooltip.
        c.instanceId = 0x0000123400ABCDEFull;
        c.consoleId = console;
        c.name = "Vox";
        c.canDisconnect = canDisconnect;
        return c;
    };
    const auto label = [](std::uint64_t console) { return "Other Bus / Console " + juce::String(console); };
    struct Case
    {
        const char* what;
        Discovery::Candidate candidate;
        bool tagged;
        const char* text;
        const char* tooltip;
        bool ticked, enabled;
    };
    // The cases are read against a BUS on console 7: 0 is free to join, 7 is its own member and 9
    // belongs to another BUS. The tag flag changes only the row text, as the tooltip carries the
    // tag in both forms.
    const Case cases[] = {
        {"unconnected", pre(0, true), false, "Vox", "Vox / PRE CDEF / Tick and APPLY to connect.", false, true},
        {"unconnected, same name twice", pre(0, true), true, "Vox [CDEF]",
         "Vox / PRE CDEF / Tick and APPLY to connect.", false, true},
        {"connected", pre(7, true), false, "Vox  (connected)", "Vox / PRE CDEF / Untick and APPLY to disconnect.", true,
         true},
        {"connected without a disconnect row", pre(7, false), true, "Vox [CDEF]  (connected; use PRE Options)",
         "Vox / PRE CDEF / Other Bus / Console 7. To change this assignment, choose a console in that PRE's Options.",
         true, false},
        {"another console", pre(9, true), false, "Vox  (another console)",
         "Vox / PRE CDEF / Other Bus / Console 9. To change this assignment, choose a console in that PRE's Options.",
         false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The 7 is the BUS's own console. A candidate with the same number gives a ticked row, and
        // canDisconnect then decides whether the user may untick it.
        const auto row = texts::memberRow(c.candidate, 7, c.tagged, label);
        EXPECT_EQ(row.text, c.text);
        EXPECT_EQ(row.tooltip, c.tooltip);
        EXPECT_EQ(row.ticked, c.ticked);
        EXPECT_EQ(row.enabled, c.enabled);
    }

    // With the BUS on no console, nobody is "on its console".
    const auto unconnectedBus = texts::memberRow(pre(0, true), 0, false, label);
    // Both consoles are 0 here, so a bare comparison of the two numbers would tick the row. Zero
    // means no console and must not count as a match.
    EXPECT_FALSE(unconnectedBus.ticked);
    EXPECT_EQ(unconnectedBus.text, "Vox");

    const char* models[] = {"12", "TR", "GR", "P1", "73", "25", "RED", "4K"};
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ(texts::modelLabel(m), models[m]);
    // Model numbers outside 0 to 7 must give the dash instead of reading past the eight labels, at
    // both the negative and the large end.
    for (int m : {-1, 8, 1000, INT_MIN})
        EXPECT_EQ(texts::modelLabel(m), emDash);
    // The tag is not padded: 0xA gives one digit, and a full 64-bit value is cut to its last four.
    EXPECT_EQ(texts::hexTag(0xA), "A");
    EXPECT_EQ(texts::hexTag(0xFFFFFFFFFFFFFFFFull), "FFFF");

    struct Result
    {
        int total;
        const char* text;
    };
    // A total of 0 is not a count but a refusal with advice, so it selects a different sentence.
    for (const auto& r : {Result{0, "No changes sent. Review the selection, or REFRESH and try again."},
                          Result{1, "1 changes sent. REFRESH to check the PREs."},
                          Result{4, "4 changes sent. REFRESH to check the PREs."}})
        EXPECT_EQ(texts::applyResult(r.total), r.text);
}

// Holds what the panel tests share. The panel's callbacks capture this fixture, so a panel must be
// destroyed before it, which holds for panels local to a test body. The counters tell how often a
// callback ran, and clearing ownerAlive makes the panel believe that its owner is gone.
struct PanelFixture : ::testing::Test
{
    TempRegionFolder folder{TempRegionFolder::folderMadeNow};
    GuardReset guards;
    juce::Image switchArt = rezazu::resources::findImage("serviceSwitch_png");
    int connected = 0, modelLinkChanged = 0;
    bool ownerAlive = true;

    std::unique_ptr<ConnectPanel> makePanel(rezazu::console::Connection& bus)
    {
        return std::make_unique<ConnectPanel>(
            bus, switchArt, [this] { ++connected; }, [this] { return ownerAlive; }, [this] { ++modelLinkChanged; });
    }

    /** The row of a PRE, or -1. */
    static int rowOf(ConnectPanel& panel, std::uint64_t instance)
    {
        // The row number is also the index into the candidates. It is valid only until the next
        // rebuild, so tests look it up again after APPLY or REFRESH.
        for (int i = 0; i < panel.getNumRows(); ++i)
            if (panel.getCandidates()[(std::size_t) i].instanceId == instance)
                return i;
        return -1;
    }

    // Calls the click handler directly, so the handler has run when this returns and a disabled
    // button is pressed as well. The handlers must therefore check the state themselves. A failed
    // ASSERT leaves only this helper, not the calling test.
    static void press(ConnectPanel& panel, const char* name)
    {
        auto* button = findNamed<rezazu::VizeziServiceButton>(panel, name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->onClick != nullptr);
        button->onClick();
    }

    static juce::String result(ConnectPanel& panel) { return panel.getResultLabel().getText(); }

    /** A model or protect command waits in the PRE's row. */
    static bool commandPending(Discovery& any, std::uint64_t pre)
    {
        // The row is read under the lock because worker processes write to it too. A negative
        // command means none is waiting. The result is also false when the lock is not acquired or
        // no row belongs to the PRE.
        auto guard = any.lock();
        for (int i = 0; guard.acquired() && i < Discovery::numEntries; ++i)
            if (any.modelRegion()->rows[i].ownerId == pre)
                return any.modelRegion()->rows[i].modelCommand >= 0 || any.modelRegion()->rows[i].protectCommand >= 0;
        return false;
    }

    /** Writes a model command into a PRE's row the way the PRE character
        keys do for the console's BUS with MODEL LINK on. */
    static void stampModelCommand(Discovery& any, std::uint64_t pre, std::uint64_t bus, std::uint64_t console,
                                  int model)
    {
        auto guard = any.lock();
        ASSERT_TRUE(guard.acquired());
        // An entry and its model row share the index i. Both ids must match, so a row whose owner
        // field does not name this PRE is left alone. When nothing matches, nothing is written and
        // no failure is reported.
        for (int i = 0; i < Discovery::numEntries; ++i)
            if (any.tableRegion()->entries[i].instanceId == pre && any.modelRegion()->rows[i].ownerId == pre)
            {
                auto& row = any.modelRegion()->rows[i];
                // The command carries its sender: the BUS that issued it and the console it was
                // issued for, besides the model itself.
                row.issuingBus = bus;
                row.commandConsole = console;
                row.modelCommand = model;
            }
    }
};

// Covers each membership a PRE can have as seen from one BUS: free, member, on another console,
// and member without the newer rows. The two PREs named Vox make the panel add tags.
TEST_F(PanelFixture, RowsListEveryLivePreOfTheUser)
{
    constexpr std::uint64_t console = 0xC0FFEE0001ull;
    auto bus = makeBus("Mix Bus", console);
    auto other = startBus(folder, "Other Bus", 0xD00D0002ull);
    auto kick = startPre(folder, "Kick", 0, 0);
    auto voxIn = startPre(folder, "Vox", console, 6);
    auto voxOut = startPre(folder, "Vox", 0, 7);
    auto bass = startPre(folder, "Bass", other.console, 3);

    // A PRE of an older version: no disconnect row, no model row.
    auto legacy = makePre("Legacy", console, 2);
    {
        auto guard = legacy->discovery.lock();
        // The index is looked up and used under the same guard, since it names a slot in tables
        // shared with the worker processes.
        const int own = legacy->discovery.ownIndex(guard);
        ASSERT_GE(own, 0);
        // Zero in the id fields makes the two rows belong to nobody, while the main entry still
        // lists the PRE. This must happen before the panel is made, because the panel reads the
        // tables when it is built.
        legacy->discovery.disconnectRegion()->rows[own].preId = 0;
        legacy->discovery.modelRegion()->rows[own].ownerId = 0;
    }

    auto panel = makePanel(*bus);
    // Five PREs are listed. The two BUSes are on the same tables but get no row.
    ASSERT_EQ(panel->getNumRows(), 5);
    EXPECT_EQ(panel->getLastConsole(), console);
    EXPECT_EQ(result(*panel), "Changes take effect with APPLY. CLOSE cancels this selection.");
    EXPECT_TRUE(panel->getModelLinkToggle().isEnabled());
    EXPECT_TRUE(findNamed<rezazu::VizeziServiceButton>(*panel, "Select all PREs")->isEnabled());

    struct Row
    {
        std::uint64_t instance;
        juce::String text, model;
        bool ticked, enabled, protectEnabled;
    };
    const auto tag = [](const Worker& w) { return texts::hexTag(w.instance); };
    // Only a PRE on this console with a model row of its own can be protected, which leaves voxIn
    // alone. Model 6 reads RED and 7 reads 4K, while the legacy PRE was made with model 2 but
    // shows the dash because its model row has no owner.
    const Row rows[] = {
        {kick.instance, "Kick", "12", false, true, false},
        {voxIn.instance, "Vox [" + tag(voxIn) + "]  (connected)", "RED", true, true, true},
        {voxOut.instance, "Vox [" + tag(voxOut) + "]", "4K", false, true, false},
        {bass.instance, "Bass  (another console)", "P1", false, false, false},
        {legacy->discovery.instanceId(), "Legacy  (connected; use PRE Options)", emDash, true, false, false},
    };
    for (const auto& expected : rows)
    {
        // Rows are found by instance id, so the test does not depend on the order in which the
        // panel lists them.
        const int i = rowOf(*panel, expected.instance);
        ASSERT_GE(i, 0) << expected.text;
        SCOPED_TRACE(expected.text);
        auto& member = panel->getMemberToggle(i);
        EXPECT_EQ(member.getName(), "PRE membership");
        EXPECT_EQ(member.getButtonText(), expected.text);
        EXPECT_EQ(member.getToggleState(), expected.ticked);
        EXPECT_EQ(member.isEnabled(), expected.enabled);
        EXPECT_EQ(panel->getModelLabel(i).getText(), expected.model);
        EXPECT_EQ(panel->getProtectToggle(i).isEnabled(), expected.protectEnabled);
        EXPECT_EQ(panel->getProtectToggle(i).getButtonText(), "PROTECT");
    }
    const int bassRow = rowOf(*panel, bass.instance);
    EXPECT_EQ(panel->getMemberToggle(bassRow).getTooltip(),
              "Bass / PRE " + texts::hexTag(bass.instance) + " / Other Bus / " +
                  rezazu::console::Connection::label(other.console) +
                  ". To change this assignment, choose a console in that PRE's Options.");
    const int legacyRow = rowOf(*panel, legacy->discovery.instanceId());
    EXPECT_EQ(panel->getProtectToggle(legacyRow).getTooltip(),
              "Update this PRE to show its model and enable model protection.");
    EXPECT_EQ(panel->getModelLabel(legacyRow).getName(), "Legacy current model");
    EXPECT_EQ(panel->getProtectToggle(legacyRow).getName(), "Legacy model protection");
}

// The help layer finds a control's topic by words in its name and title.
// "Close connections" holds CONNECT, whose topic comes before CLOSE, and a
// row's PROTECT tick box is named after a track name the user chose, which
// may hold the words of other topics (ALIVE, MATCH, CONSOLE A/B, MODEL LINK).
TEST_F(PanelFixture, EveryControlShowsTheHelpOfItsOwnTopic)
{
    constexpr std::uint64_t console = 0xC0FFEE0003ull;
    auto bus = makeBus("Mix Bus", console);
    // The connections have to stay alive while the panel is tested, as each one stands for a live
    // PRE.
    std::vector<std::unique_ptr<rezazu::console::Connection>> pres;
    int model = 0;
    for (const char* name : {"Kick", "Alive Pad", "Match Vox", "Close Mic", "Connect", "Console A/B Bus",
                             "Model Link Test", "PRE DRIVE Amp"})
        pres.push_back(makePre(name, console, model++ % 8));

    auto panel = makePanel(*bus);
    ASSERT_EQ(panel->getNumRows(), (int) pres.size());
    // Declared after the panel it is added to, so it is destroyed first and the panel is not left
    // with a dead child.
    rezazu::FlyingHelp help(*panel, false);
    panel->addChildComponent(help);

    std::map<juce::String, juce::String> topics{
        {"Close connections |  | CLOSE", "CLOSE"},
        {"Apply PRE connections |  | APPLY", "APPLY"},
        {"Select all PREs |  | SELECT ALL", "SELECT ALL PRES"},
        {"Refresh available PREs |  | REFRESH", "REFRESH"},
        {"Console MODEL LINK |  | MODEL LINK", "MODEL LINK"},
    };
    // Row labels are computed, not written out, because they contain the PRE's name. Whatever that
    // name holds, the tick box must lead to MEMBERSHIP and the protect box to PROTECTION.
    for (int i = 0; i < panel->getNumRows(); ++i)
    {
        topics[rezazu::test::controlLabel(panel->getMemberToggle(i))] = "MEMBERSHIP";
        topics[rezazu::test::controlLabel(panel->getProtectToggle(i))] = "PROTECTION";
    }
    rezazu::test::expectHelpTopics(help, false, *panel, topics);

    // What the user reads over CLOSE.
    help.setActive(true, false);
    help.show(findNamed<rezazu::VizeziServiceButton>(*panel, "Close connections"));
    EXPECT_EQ(help.bubbleBody(), "Return to the plugin.");
    help.setActive(false, false);
}

// Runs against the real BUS processor, so the connected callback can switch its MIX LINK
// parameter. One APPLY carries a disconnect and a join together.
TEST_F(PanelFixture, ApplyMakesOnePreLeaveAndAnotherJoin)
{
    DuzavuRevAudioProcessor processor;
    auto& bus = processor.connection;
    const auto console = bus.consoleId.load();
    auto member = startPre(folder, "Kick", console, 0);
    auto newcomer = startPre(folder, "Snare", 0, 1, true); // its registry had no free slot
    // Waits until the member has really joined, with MIX LINK on and a registry slot. Otherwise
    // the zeros expected after it leaves could be values it had from the start.
    member.waitState([](auto& s) { return s["mixlink"] == "1" && s["registry"] != "0"; });

    juce::Component editor;
    editor.setSize(1200, 900);
    auto panel = std::make_unique<ConnectPanel>(
        bus, switchArt,
        [&]
        {
            ++connected; // as the BUS editor does: MIX LINK on
            processor.parameters.getParameter("mixlink")->setValueNotifyingHost(1.0f);
        },
        [] { return true; }, [] {});
    // The box keeps only a reference to the panel, so it is declared after it and goes first. The
    // editor is its parent component and must outlive it as well.
    juce::CallOutBox box(*panel, {600, 40, 10, 10}, &editor);
    ASSERT_EQ(panel->getNumRows(), 2);

    // Setting the ticks sends nothing by itself. APPLY reads the final state of the boxes and
    // compares it with the memberships.
    panel->getMemberToggle(rowOf(*panel, member.instance)).setToggleState(false, juce::dontSendNotification);
    panel->getMemberToggle(rowOf(*panel, newcomer.instance)).setToggleState(true, juce::dontSendNotification);
    press(*panel, "Apply PRE connections");
    // One leaving plus one joining gives 2 changes, but the connected callback runs once.
    EXPECT_EQ(result(*panel), "2 changes sent. REFRESH to check the PREs.");
    EXPECT_EQ(connected, 1);
    EXPECT_GT(processor.parameters.getRawParameterValue("mixlink")->load(), 0.5f);
    // The box is dismissed by a posted message, so it is still visible until the queue has been
    // run.
    drainMessages();
    EXPECT_FALSE(box.isVisible()) << "the box closes after a change";

    // The panel only writes requests. The worker's own timer carries them out, so the result has
    // to be waited for.
    const auto left = member.waitState([](auto& s) { return s["console"] == "0"; });
    EXPECT_EQ(left.at("mixlink"), "0");
    EXPECT_EQ(left.at("registry"), "0");
    const auto joined = newcomer.waitState([&](auto& s) { return s["console"] == std::to_string(console); });
    EXPECT_EQ(joined.at("mixlink"), "1");
    EXPECT_EQ(joined.at("registry"), "0") << "no registry slot: nothing stored, nothing indexed";

    // The panel shows the new memberships after a refresh.
    press(*panel, "Refresh available PREs");
    // REFRESH has rebuilt the rows, so both row numbers are looked up again.
    EXPECT_FALSE(panel->getMemberToggle(rowOf(*panel, member.instance)).getToggleState());
    EXPECT_TRUE(panel->getMemberToggle(rowOf(*panel, newcomer.instance)).getToggleState());
}

TEST_F(PanelFixture, ApplyWithoutADifferenceSendsNothingAndStaysOpen)
{
    auto bus = makeBus("Mix Bus", 0xAB);
    auto pre = startPre(folder, "Kick", 0xAB, 0);
    juce::Component editor;
    editor.setSize(1200, 900);
    auto panel = makePanel(*bus);
    juce::CallOutBox box(*panel, {600, 40, 10, 10}, &editor);

    // MODEL LINK ticked and unticked again is no difference either.
    panel->getModelLinkToggle().setToggleState(true, juce::dontSendNotification);
    // What counts is the state at APPLY, not how often a box was clicked: off, on, off leaves
    // nothing to send.
    panel->getModelLinkToggle().setToggleState(false, juce::dontSendNotification);
    press(*panel, "Apply PRE connections");
    EXPECT_EQ(result(*panel), "No changes sent. Review the selection, or REFRESH and try again.");
    drainMessages();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(connected + modelLinkChanged, 0);

    press(*panel, "Close connections");
    drainMessages();
    EXPECT_FALSE(box.isVisible()) << "CLOSE dismisses the box";
}

// Follows one console through five APPLYs, each from a new panel. Later steps build on the earlier
// ones, for instance the second PRE keeps model 5 from the first step to the end, so the order
// matters.
TEST_F(PanelFixture, ModelLinkAndProtectReachThePres)
{
    constexpr std::uint64_t console = 0xFEED0003ull;
    auto bus = makeBus("Mix Bus", console);
    const auto busId = bus->discovery.instanceId();
    auto first = startPre(folder, "Kick", console, 0);
    auto second = startPre(folder, "Snare", console, 1);

    const auto apply = [&](const std::function<void(ConnectPanel&)>& tick)
    {
        // A new panel for each step takes its ticks from the shared state, so only what the step
        // itself ticks can be a difference.
        auto panel = makePanel(*bus);
        tick(*panel);
        press(*panel, "Apply PRE connections");
        return result(*panel);
    };
    // Offers the same model to both PREs and waits until each reports the expected one. The
    // numbers differ when a PRE is protected: followModel(2, 2, 5) offers 2 to both, and only the
    // first takes it.
    const auto followModel = [&](int model, int expectFirst, int expectSecond)
    {
        for (auto* w : {&first, &second})
            stampModelCommand(bus->discovery, w->instance, busId, console, model);
        first.waitState([&](auto& s) { return s["model"] == std::to_string(expectFirst); });
        second.waitState([&](auto& s) { return s["model"] == std::to_string(expectSecond); });
    };

    // MODEL LINK on: the console's model choices reach both PREs.
    EXPECT_EQ(apply([](ConnectPanel& p) { p.getModelLinkToggle().setToggleState(true, juce::dontSendNotification); }),
              "1 changes sent. REFRESH to check the PREs.");
    EXPECT_EQ(modelLinkChanged, 1);
    EXPECT_EQ(bus->discovery.modelLinkEnabled.load(), 1);
    followModel(5, 5, 5);

    // PROTECT the second PRE: it keeps its model while the first follows.
    EXPECT_EQ(
        apply([&](ConnectPanel& p)
              { p.getProtectToggle(rowOf(p, second.instance)).setToggleState(true, juce::dontSendNotification); }),
        "1 changes sent. REFRESH to check the PREs.");
    second.waitState([](auto& s) { return s["protect"] == "1"; });
    followModel(2, 2, 5);
    {
        auto panel = makePanel(*bus);
        EXPECT_TRUE(panel->getProtectToggle(rowOf(*panel, second.instance)).getToggleState());
        EXPECT_FALSE(panel->getProtectToggle(rowOf(*panel, first.instance)).getToggleState());
        EXPECT_TRUE(panel->getModelLinkToggle().getToggleState());
    }

    // A PROTECT change goes out only for PREs that stay ticked: unticking the
    // first PRE sends its disconnect, not its protection.
    EXPECT_EQ(apply(
                  [&](ConnectPanel& p)
                  {
                      const int row = rowOf(p, first.instance);
                      p.getMemberToggle(row).setToggleState(false, juce::dontSendNotification);
                      // This tick would be a second change if it were sent. The expected total of
                      // 1 shows that only the disconnect went out.
                      p.getProtectToggle(row).setToggleState(true, juce::dontSendNotification);
                  }),
              "1 changes sent. REFRESH to check the PREs.");
    const auto left = first.waitState([](auto& s) { return s["console"] == "0"; });
    EXPECT_EQ(left.at("protect"), "0");

    // Unprotected again, and MODEL LINK off: model choices no longer travel.
    EXPECT_EQ(
        apply([&](ConnectPanel& p)
              { p.getProtectToggle(rowOf(p, second.instance)).setToggleState(false, juce::dontSendNotification); }),
        "1 changes sent. REFRESH to check the PREs.");
    second.waitState([](auto& s) { return s["protect"] == "0"; });
    EXPECT_EQ(apply([](ConnectPanel& p) { p.getModelLinkToggle().setToggleState(false, juce::dontSendNotification); }),
              "1 changes sent. REFRESH to check the PREs.");
    // Five APPLYs have run, but only the two that changed MODEL LINK called back. Membership and
    // protection changes do not count here.
    EXPECT_EQ(modelLinkChanged, 2);
    EXPECT_EQ(bus->discovery.modelLinkEnabled.load(), 0);
    stampModelCommand(bus->discovery, second.instance, busId, console, 4);
    // Waits until the PRE has dealt with the command. Without this, the model could still read 5
    // merely because its timer had not run yet.
    ASSERT_TRUE(within([&] { return !commandPending(bus->discovery, second.instance); }));
    const auto kept = second.waitState([](auto&) { return true; });
    // The 5 dates from the first step: 2 was refused under PROTECT, and 4 arrived with MODEL LINK
    // off.
    EXPECT_EQ(kept.at("model"), "5");
}

// The panel is built while all is in order, and the situation changes behind it. Every button
// press must therefore check the BUS anew and not trust what was true when the rows were made.
TEST_F(PanelFixture, ASecondBusOrAConsoleChangeMakesThePanelRefuse)
{
    constexpr std::uint64_t console = 0xBADA55ull;
    auto bus = makeBus("Mix Bus", console);
    auto pre = startPre(folder, "Kick", 0, 0);
    auto panel = makePanel(*bus);
    auto& member = panel->getMemberToggle(0);
    ASSERT_TRUE(member.isEnabled());

    // A second BUS on the same console makes it unclear who owns the console, so the panel refuses
    // both selecting and applying.
    auto second = startBus(folder, "Second Bus", console);
    press(*panel, "Select all PREs");
    EXPECT_EQ(result(*panel), "Resolve the duplicate or missing BUS first.");
    EXPECT_FALSE(member.getToggleState());
    // SELECT ALL was refused and left the box empty, so it is ticked by hand. APPLY then has a
    // real join to refuse, and the check of the table below means something.
    member.setToggleState(true, juce::dontSendNotification);
    press(*panel, "Apply PRE connections");
    EXPECT_EQ(result(*panel), "Resolve the duplicate or missing BUS first.");
    EXPECT_EQ(connected, 0);
    {
        auto guard = bus->discovery.lock();
        ASSERT_TRUE(guard.acquired());
        for (const auto& entry : bus->discovery.tableRegion()->entries)
            EXPECT_EQ(entry.joinRequest, 0u) << "nothing written";
    }

    second.process->kill();
    // A killed process cannot remove its own entry. Until the dead are reaped, the second BUS
    // could still count as a duplicate.
    rezazu::console::Directory(false, 0).reapDeadProcesses();
    // The duplicate is gone, but the BUS now sits on another console than the one the panel was
    // built for. A join sent now would go to a console the user had not seen in the panel.
    bus->select(0x5EC0DD);
    press(*panel, "Apply PRE connections");
    EXPECT_EQ(result(*panel), "BUS console changed. Review the refreshed selection.");
    // The refusal also takes over the new console and rebuilds the rows, which drops the tick. The
    // next APPLY can therefore work without a separate REFRESH.
    EXPECT_EQ(panel->getLastConsole(), 0x5EC0DDull);
    EXPECT_FALSE(panel->getMemberToggle(0).getToggleState()) << "rows rebuilt from the table";

    press(*panel, "Select all PREs");
    EXPECT_TRUE(panel->getMemberToggle(0).getToggleState());
    press(*panel, "Apply PRE connections");
    EXPECT_EQ(result(*panel), "1 changes sent. REFRESH to check the PREs.");
    pre.waitState([](auto& s) { return s["console"] == std::to_string(0x5EC0DDull); });
}

// Covers two reasons for a disabled SELECT ALL: no PRE in the list, and a BUS without a console
// although a PRE is listed.
TEST_F(PanelFixture, WithoutPresThereIsNothingToSelect)
{
    auto bus = makeBus("Mix Bus", 0x42);
    auto panel = makePanel(*bus);
    EXPECT_EQ(panel->getNumRows(), 0);
    EXPECT_EQ(result(*panel), "No PREs found. Insert PRE, then REFRESH.");
    EXPECT_FALSE(findNamed<rezazu::VizeziServiceButton>(*panel, "Select all PREs")->isEnabled());

    // A BUS on no console may do nothing at all.
    bus->select(0);
    auto pre = makePre("Kick", 0, 0);
    panel->rebuild(true);
    EXPECT_EQ(panel->getNumRows(), 1);
    EXPECT_FALSE(panel->getModelLinkToggle().isEnabled());
    EXPECT_FALSE(findNamed<rezazu::VizeziServiceButton>(*panel, "Select all PREs")->isEnabled());
    // The BUS is on console 0, which gets the same answer as a duplicate BUS.
    press(*panel, "Apply PRE connections");
    EXPECT_EQ(result(*panel), "Resolve the duplicate or missing BUS first.");
}

// Separates the two ways the panel updates: a timer tick changes label texts only, while a rebuild
// adds and removes rows.
TEST_F(PanelFixture, ModelLabelsFollowThePresOnTheTimerOnly)
{
    constexpr std::uint64_t console = 0x70;
    auto bus = makeBus("Mix Bus", console);
    auto mine = makePre("Vocal", console, 0);
    auto worker = startPre(folder, "Kick", console, 3);
    auto panel = makePanel(*bus);
    const int mineRow = rowOf(*panel, mine->discovery.instanceId());
    const int workerRow = rowOf(*panel, worker.instance);
    ASSERT_GE(mineRow, 0);
    ASSERT_GE(workerRow, 0);
    EXPECT_EQ(panel->getModelLabel(workerRow).getText(), "P1");

    // Publishing model 4 changes the shared state but not the label, which still shows 12 for
    // model 0. The next tick turns it into 73.
    rezazu::console::publishOwnCharacter(*mine, 4);
    EXPECT_EQ(panel->getModelLabel(mineRow).getText(), "12") << "nothing moves between ticks";
    panel->timerCallback();
    EXPECT_EQ(panel->getModelLabel(mineRow).getText(), "73");

    worker.process->kill();
    // The tick finds the process gone and shows the dash, but keeps the row so that the list does
    // not shift under the user.
    panel->timerCallback();
    EXPECT_EQ(panel->getNumRows(), 2) << "the row stays until the next rebuild";
    EXPECT_EQ(panel->getModelLabel(workerRow).getText(), emDash);
    EXPECT_EQ(panel->getModelLabel(mineRow).getText(), "73");

    // A PRE gone between the rebuild and APPLY is skipped.
    panel->getMemberToggle(workerRow).setToggleState(false, juce::dontSendNotification);
    // Unticking a member normally counts as a disconnect. This PRE no longer lives, so it is
    // skipped and the total is 0.
    press(*panel, "Apply PRE connections");
    EXPECT_EQ(result(*panel), "No changes sent. Review the selection, or REFRESH and try again.");
    // APPLY rebuilds the rows even when it sent nothing. The row numbers taken at the start are no
    // longer valid from here on.
    EXPECT_EQ(panel->getNumRows(), 1) << "the rebuild after APPLY drops it";
    panel->rebuild(true);
    EXPECT_EQ(panel->getNumRows(), 1);

    ownerAlive = false;
    // With the owner gone, the tick stops the following of models. The two presses after it must
    // get through without the owner and leave the list as it is.
    panel->timerCallback();
    EXPECT_FALSE(panel->isFollowingModels());
    press(*panel, "Select all PREs");
    press(*panel, "Apply PRE connections");
    EXPECT_EQ(panel->getNumRows(), 1);
}

TEST_F(PanelFixture, LayoutPutsTheHeadingsOverTheirColumns)
{
    auto bus = makeBus("Mix Bus", 0x71);
    std::vector<std::unique_ptr<rezazu::console::Connection>> pres;
    // Twelve rows are more than the viewport can show, so the scrolled content is laid out too.
    // The models wrap after 7 to stay in the range 0 to 7.
    for (int i = 0; i < 12; ++i)
        pres.push_back(makePre("PRE " + juce::String(i), 0x71, i % 8));
    auto panel = makePanel(*bus);
    EXPECT_EQ(panel->getName(), "Connect PREs");
    EXPECT_EQ(panel->getWidth(), 780);
    EXPECT_EQ(panel->getHeight(), 470);
    ASSERT_EQ(panel->getNumRows(), 12);

    const auto named = [&](const char* name) { return findNamed<juce::Component>(*panel, name)->getBounds(); };
    EXPECT_EQ(named("Close connections"), juce::Rectangle<int>(654, 4, 108, 48));
    EXPECT_EQ(named("Console MODEL LINK"), juce::Rectangle<int>(18, 104, 180, 30));
    EXPECT_EQ(named("Refresh available PREs"), juce::Rectangle<int>(18, 382, 108, 48));
    EXPECT_EQ(named("Select all PREs"), juce::Rectangle<int>(142, 382, 126, 48));
    EXPECT_EQ(named("Apply PRE connections"), juce::Rectangle<int>(646, 382, 116, 48));
    EXPECT_EQ(panel->getResultLabel().getBounds(), juce::Rectangle<int>(18, 434, 744, 28));
    EXPECT_EQ(panel->getViewport().getBounds(), juce::Rectangle<int>(18, 168, 744, 206));

    // The rows are 18 narrower than the viewport: 744 - 18 = 726. The columns are measured from
    // this right edge, so they move with the width.
    const int cw = 744 - 18;
    auto* rows = panel->getViewport().getViewedComponent();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->getWidth(), cw);
    // Twelve rows of 32 make 384, against a viewport height of 206.
    EXPECT_EQ(rows->getHeight(), 32 * 12) << "taller than the viewport: it scrolls";
    // Row 11 starts at 11 * 32 = 352, and its tick box is 726 - 240 = 486 wide, which ends 10
    // before the model column.
    EXPECT_EQ(panel->getMemberToggle(11).getBounds(), juce::Rectangle<int>(0, 352, cw - 240, 32));
    EXPECT_EQ(panel->getModelLabel(3).getBounds(), juce::Rectangle<int>(cw - 230, 96, 70, 32));
    // The model label of row 3 spans 496 to 566 and the protect box 576 to 726, so the two do not
    // overlap and the box ends at the row's edge.
    EXPECT_EQ(panel->getProtectToggle(3).getBounds(), juce::Rectangle<int>(cw - 150, 96, 150, 32));
    // Headings stand over their columns: the viewport starts at x = 18.
    EXPECT_EQ(panel->getModelLabel(0).getX() + 18, cw - 212);
    // Row positions are relative to the viewport's content, so 18 is added to get panel
    // coordinates: 576 + 18 = 594, which is 726 - 132.
    EXPECT_EQ(panel->getProtectToggle(0).getX() + 18, cw - 132);
}
} // namespace
