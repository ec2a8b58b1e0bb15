// The console A/B compare strip on a real console: the BUS processor (or a
// BUS connection) of this process, PRE worker processes that echo the A/B
// state they applied, and a second BUS worker for the duplicate case. Exact
// heartbeat ages use PREs of this process under a fake millisecond clock.

#include "ui/console/CompareStrip.h"
#include "ConsoleUiSupport.h"
#include "bus/processor/PluginProcessor.h"
#include "console/ConsoleStatus.h"
#include "images/ImageResources.h"
#include "ui/console/ConnectPanel.h"
#include "ui/console/ConsoleTexts.h"

#include <gtest/gtest.h>
#include <tuple>

namespace
{
using namespace rezazu::test;
using rezazu::console::CompareStrip;
using rezazu::console::ConsoleMatrixLabel;
namespace texts = rezazu::console::texts;

// The label colours the tests expect, as ARGB: amber goes with ORIGINAL, cyan with PROCESSED and
// grey with UNAVAILABLE.
constexpr juce::uint32 amber = 0xffeeb770, cyan = 0xff4aded8, grey = 0xffa3a7a8;

// Shared ground for the strip tests. The readers below look at the child components by name, so
// they report what the strip last wrote to its labels; a test that changes the console from
// outside calls strip.sync() before it reads. Renaming a child in the strip breaks the lookups
// here.
struct StripFixture : ::testing::Test
{
    // Declared first, so it is destroyed last of the members. The connections, processes and
    // strips are locals of the test bodies and are gone before it.
    TempRegionFolder folder{TempRegionFolder::folderMadeNow};
    GuardReset guards;
    juce::Image switchArt = rezazu::resources::findImage("serviceSwitch_png");

    static rezazu::VizeziServiceButton& button(CompareStrip& strip, const char* name)
    {
        auto* b = findNamed<rezazu::VizeziServiceButton>(strip, name);
        EXPECT_NE(b, nullptr) << name;
        return *b;
    }
    static juce::Label& label(CompareStrip& strip, const char* name)
    {
        auto* l = findNamed<juce::Label>(strip, name);
        EXPECT_NE(l, nullptr) << name;
        return *l;
    }
    static juce::String status(CompareStrip& strip) { return label(strip, "Console connection status").getText(); }
    static juce::String state(CompareStrip& strip) { return label(strip, "Console comparison state").getText(); }
    static juce::Colour stateColour(CompareStrip& strip)
    {
        return label(strip, "Console comparison state").findColour(juce::Label::textColourId);
    }
    // triggerClick() only posts a message; the button's handler runs while drainMessages() empties
    // the queue. Without that call the checks after a click would read the state from before it.
    static void click(juce::Button& b)
    {
        b.triggerClick();
        drainMessages();
    }
    // Reads the A/B word this BUS publishes in its own directory slot: 1 asks for PROCESSED, 2 for
    // ORIGINAL. The PREs echo the same numbers.
    static std::uint32_t ownAbWord(rezazu::console::Connection& bus)
    {
        // Held until the word has been read, as the slot is reached through the connection's
        // current state.
        std::lock_guard<std::mutex> lock(bus.mutex);
        return bus.current.load()->directory.ownSlot()->abState.load();
    }
};

// Tests the text functions alone, with no strip or console. The early rows also meet the
// conditions of later rules, so they fail if the order of the rules changes: the first has no
// console, but also the tone slot flag set and two BUSes.
TEST(StripTexts, TheStatusLineTakesTheFirstRuleThatApplies)
{
    using Acks = rezazu::console::PreAcknowledgements;
    struct Case
    {
        const char* what;
        // Filled by position: the console id (0 is none), whether the console is available,
        // whether the tone slot is lacking, the number of BUSes, whether ORIGINAL is chosen, then
        // the PREs as connected, fresh and acknowledged.
        texts::StripReading reading;
        const char* status;
        const char* state;
        juce::uint32 colour;
    };
    // Pending is fresh minus acknowledged: {3, 3, 2} gives 1 PENDING. When that is zero the line
    // shows the acknowledged count, so {3, 2, 2} gives 2 PROCESSING and the stale PRE is left out
    // of it. With no BUS slot the PREs are still counted, while the state turns UNAVAILABLE.
    const Case cases[] = {
        {"not connected", {0, true, true, 2, false, Acks{3, 3, 3}}, "Choose a console in OPTIONS", "UNAVAILABLE", grey},
        {"unavailable", {7, false, true, 2, false, Acks{3, 3, 3}}, "Console unavailable", "UNAVAILABLE", grey},
        {"no tone slot",
         {7, true, true, 2, false, Acks{3, 3, 3}},
         "PRE DRIVE / ALIVE unavailable",
         "UNAVAILABLE",
         grey},
        {"duplicate BUS",
         {7, true, false, 2, false, Acks{3, 3, 3}},
         "Duplicate BUS: new console in OPTIONS",
         "UNAVAILABLE",
         grey},
        {"all acknowledged",
         {7, true, false, 1, false, Acks{3, 3, 3}},
         "3 PREs CONNECTED - 3 PROCESSING",
         "PROCESSED",
         cyan},
        {"one pending", {7, true, false, 1, true, Acks{3, 3, 2}}, "3 PREs CONNECTED - 1 PENDING", "ORIGINAL", amber},
        {"all stale", {7, true, false, 1, true, Acks{2, 0, 0}}, "2 PREs CONNECTED - 0 PROCESSING", "ORIGINAL", amber},
        {"one stale, rest acknowledged",
         {7, true, false, 1, false, Acks{3, 2, 2}},
         "3 PREs CONNECTED - 2 PROCESSING",
         "PROCESSED",
         cyan},
        {"no PREs", {7, true, false, 1, false, Acks{}}, "Click CONNECT to add your PREs", "PROCESSED", cyan},
        {"no live BUS slot",
         {7, true, false, 0, false, Acks{1, 1, 1}},
         "1 PREs CONNECTED - 1 PROCESSING",
         "UNAVAILABLE",
         grey},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(texts::statusText(c.reading), c.status);
        EXPECT_EQ(texts::stateLabelText(c.reading), c.state);
        EXPECT_EQ(texts::stateLabelColour(c.reading), c.colour);
        // The title follows the state label only while the strip is enabled; otherwise it ends in
        // a lower-case "unavailable", unlike the label's capitals.
        EXPECT_EQ(texts::abTitle(c.reading),
                  juce::String("Console A/B: ") +
                      (texts::stripEnabled(c.reading) ? c.state : juce::String("unavailable")));
    }
}

// Follows a refusal through its two outcomes, a private folder used instead and no folder at all,
// and checks which other status texts it displaces.
TEST(StripTexts, ARefusedConsoleFolderIsNamed)
{
    using Acks = rezazu::console::PreAcknowledgements;
    rezazu::region::FolderStatus privateFolder;
    privateFolder.known = privateFolder.found = privateFolder.fallback = true;
    privateFolder.refusal = rezazu::region::FolderRefusal::otherOwner;
    privateFolder.sharedPath = "/tmp/rezazu-shared-1000";
    privateFolder.chosenPath = "/run/user/1000/rezazu-shared";
    // The second outcome: the refusal stays, but neither the shared folder nor a fallback was
    // found.
    auto none = privateFolder;
    none.found = false;
    none.fallback = false;
    none.chosenPath.clear();

    texts::StripReading alone{7, true, false, 1, false, Acks{}};
    alone.folder = privateFolder;
    EXPECT_EQ(texts::statusText(alone), "Folder refused: private folder in use")
        << "in place of the invitation to connect";
    EXPECT_EQ(texts::statusTooltip(alone),
              "The console folder /tmp/rezazu-shared-1000 belongs to another user, so your instances meet in the "
              "private folder /run/user/1000/rezazu-shared instead.");
    EXPECT_TRUE(texts::stripEnabled(alone)) << "the console works";

    // With PREs connected the count takes the status line back, and the refusal is left to the
    // tooltip.
    auto connected = alone;
    connected.pres = Acks{2, 2, 2};
    EXPECT_EQ(texts::statusText(connected), "2 PREs CONNECTED - 2 PROCESSING");
    EXPECT_EQ(texts::statusTooltip(connected), texts::statusTooltip(alone)) << "the reason stays at hand";

    texts::StripReading without{7, false, true, 0, false, Acks{}};
    without.folder = none;
    EXPECT_EQ(texts::statusText(without), "Console folder refused");
    EXPECT_EQ(texts::statusTooltip(without),
              "The console folder /tmp/rezazu-shared-1000 belongs to another user and no private folder could be "
              "made, so this instance runs without a console.");
    // Console 0 would otherwise read "Choose a console in OPTIONS". The refused folder comes
    // before that rule, since choosing a console cannot help without a folder.
    without.console = 0;
    EXPECT_EQ(texts::statusText(without), "Console folder refused");

    // Each phrase has to read on after "The console folder <path>", as in the tooltips above.
    const std::pair<rezazu::region::FolderRefusal, const char*> reasons[]{
        {rezazu::region::FolderRefusal::otherOwner, "belongs to another user"},
        {rezazu::region::FolderRefusal::link, "is a link"},
        {rezazu::region::FolderRefusal::notPrivate, "is open to other users"},
        {rezazu::region::FolderRefusal::notFolder, "is not a folder"},
        {rezazu::region::FolderRefusal::unusable, "cannot be used"},
    };
    for (const auto& [refusal, reason] : reasons)
        EXPECT_EQ(texts::refusalReason(refusal), reason);

    // A folder found without a refusal yields an empty note, so the usual invitation shows.
    texts::StripReading fine{7, true, false, 1, false, Acks{}};
    fine.folder.known = fine.folder.found = true;
    EXPECT_EQ(texts::statusText(fine), "Click CONNECT to add your PREs");
    EXPECT_TRUE(texts::folderNote(fine.folder).isEmpty());
}

TEST_F(StripFixture, AConsoleInAPrivateFolderSaysWhyAndWorks)
{
    // Another user's shared folder stands for the refused one here: a folder
    // open to everyone. The BUS of this process and a PRE process both
    // fall back to the same private folder and form a console.
    const auto planted = folder.root + "/planted";
    const auto runtime = folder.root + "/runtime";
    // mkdir() masks the mode with the process's umask (0777 under 022 becomes 0755), so chmod()
    // sets the full mode afterwards. Without it the folder might not be open to others and would
    // not be refused for that reason.
    ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(planted.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    // Replaces the fixture's folder: the planted one is the shared place and runtime/regions the
    // fallback. This has to come before makeBus(), so that the BUS meets the refusal.
    rezazu::region::setPlacesForTesting({planted, {{runtime, "regions", false}}});

    auto bus = makeBus("Mix Bus", 0xF1);
    CompareStrip strip(*bus, switchArt, {}, {});
    EXPECT_EQ(status(strip), "Folder refused: private folder in use");
    const auto tooltip = label(strip, "Console connection status").getTooltip();
    EXPECT_TRUE(tooltip.contains(juce::String(planted) + " is open to other users")) << tooltip;
    EXPECT_TRUE(tooltip.contains(juce::String(runtime) + "/regions")) << tooltip;
    EXPECT_TRUE(button(strip, "Console A/B").isEnabled());

    // The worker gets the same two places, joined by a colon, and the same console id in decimal
    // (0xF1 is 241); with either one different the two would not meet.
    LinkProcess pre({"pre", planted + ":" + runtime + "/regions", std::to_string(0xF1), "0.25", "Vocal"});
    // rfind() with position 0 is a "starts with" test: it returns 0 only if the reply begins with
    // "joined 1".
    EXPECT_EQ(pre.waitFor("joined", workerTimeout).rfind("joined 1", 0), 0u);
    // The PRE runs in its own process and time, so the strip is synced again and again until the
    // count appears.
    EXPECT_TRUE(within(
        [&]
        {
            strip.sync();
            return status(strip) == "1 PREs CONNECTED - 1 PROCESSING";
        }))
        << status(strip);
    // The PRE and the BUS go before the places are set back to the fixture's folder, so neither is
    // still using the private one then.
    pre.kill();
    bus = nullptr;
    rezazu::region::setFolderForTesting(folder.path());
}

TEST_F(StripFixture, AClickPutsTheConsoleIntoOriginalAndEveryPreAcknowledgesIt)
{
    // The processor has chosen a console by itself once constructed; the PRE workers are started
    // with that id.
    DuzavuRevAudioProcessor processor;
    auto& bus = processor.connection;
    const auto console = bus.consoleId.load();
    ASSERT_NE(console, 0u);

    std::vector<Worker> pres;
    for (const char* name : {"Kick", "Snare", "Vocal"})
        pres.push_back(startPre(folder, name, console, 0));

    CompareStrip strip(bus, switchArt, {}, {});
    strip.setSize(1056, 510);
    ASSERT_TRUE(within(
        [&]
        {
            strip.sync();
            return status(strip) == "3 PREs CONNECTED - 3 PROCESSING";
        }))
        << status(strip);
    EXPECT_EQ(state(strip), "PROCESSED");
    EXPECT_EQ(stateColour(strip), juce::Colour(cyan));
    auto& ab = button(strip, "Console A/B");
    EXPECT_TRUE(ab.isEnabled());
    EXPECT_TRUE(button(strip, "Connect PREs").isEnabled());
    EXPECT_TRUE(ab.getToggleState()) << "the lamp is lit while the console processes";
    EXPECT_EQ(ab.getTitle(), "Console A/B: PROCESSED");

    // The click alone must update the word, both labels and the lamp: no sync() is called before
    // these checks.
    click(ab);
    EXPECT_EQ(ownAbWord(bus), 2u);
    EXPECT_EQ(state(strip), "ORIGINAL");
    EXPECT_EQ(stateColour(strip), juce::Colour(amber));
    EXPECT_FALSE(ab.getToggleState());
    for (auto& pre : pres)
        pre.waitState([](auto& s) { return s["original"] == "1"; });
    // The workers answer in their own time, so the line may show PENDING until the third echo is
    // seen.
    ASSERT_TRUE(within(
        [&]
        {
            strip.sync();
            return status(strip) == "3 PREs CONNECTED - 3 PROCESSING";
        }))
        << status(strip);
    {
        // Counts the echoes against ORIGINAL explicitly (the true argument), because "3
        // PROCESSING" in the status line reads the same for either state.
        std::lock_guard<std::mutex> lock(bus.mutex);
        const auto acks = rezazu::console::countPreAcknowledgements(bus.current.load()->directory.region(), console,
                                                                    true, rezazu::millisecondCounter());
        EXPECT_EQ(acks.acked, 3) << "every PRE echoes ORIGINAL";
    }

    click(ab);
    EXPECT_EQ(ownAbWord(bus), 1u);
    EXPECT_EQ(state(strip), "PROCESSED");
    for (auto& pre : pres)
        pre.waitState([](auto& s) { return s["original"] == "0"; });
}

// The PREs live in this process, so their heartbeats and the strip's reading of them use the same
// fake clock, and an age can be set to the millisecond.
TEST_F(StripFixture, PendingAndStaleFollowTheHeartbeatsAndEchoes)
{
    FakeClock clock(100000);
    auto bus = makeBus("Mix Bus", 0xC0);
    std::vector<std::unique_ptr<rezazu::console::Connection>> pres;
    for (const char* name : {"Kick", "Snare", "Vocal"})
        pres.push_back(makePre(name, 0xC0, 0));
    // The second argument is the echoed word: 1 for PROCESSED, 2 for ORIGINAL, and 0 for a PRE
    // that is still fading and so matches neither.
    for (auto& pre : pres)
        preBlock(*pre, 1);

    CompareStrip strip(*bus, switchArt, {}, {});
    EXPECT_EQ(status(strip), "3 PREs CONNECTED - 3 PROCESSING");
    // The BUS now asks for 2 while all three PREs still echo 1, so 3 fresh minus 0 acknowledged
    // gives 3 PENDING.
    click(button(strip, "Console A/B"));
    EXPECT_EQ(status(strip), "3 PREs CONNECTED - 3 PENDING");

    struct Step
    {
        const char* what;
        std::function<void()> make;
        const char* expected;
    };
    // The steps build on each other and cannot be reordered. The heartbeats are stamped at 100000:
    // at 100750 their age is 750 and still fresh, at 100751 all are stale. A new block then makes
    // only the first PRE fresh, and as its echo is not 2, 1 is pending. Dropping the third PRE
    // lowers the connected count but leaves that pending one.
    const Step steps[] = {
        {"two echo ORIGINAL",
         [&]
         {
             preBlock(*pres[0], 2);
             preBlock(*pres[1], 2);
         },
         "3 PREs CONNECTED - 1 PENDING"},
        {"the third too", [&] { preBlock(*pres[2], 2); }, "3 PREs CONNECTED - 3 PROCESSING"},
        {"750 ms later: still fresh", [&] { clock.now += 750; }, "3 PREs CONNECTED - 3 PROCESSING"},
        {"751 ms: stale, still connected", [&] { clock.now += 1; }, "3 PREs CONNECTED - 0 PROCESSING"},
        {"one fresh PRE echoing PROCESSED", [&] { preBlock(*pres[0], 1); }, "3 PREs CONNECTED - 1 PENDING"},
        {"one fading", [&] { preBlock(*pres[0], 0); }, "3 PREs CONNECTED - 1 PENDING"},
        {"a PRE gone", [&] { pres[2].reset(); }, "2 PREs CONNECTED - 1 PENDING"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.make();
        strip.sync();
        EXPECT_EQ(status(strip), step.expected);
    }
}

// Starts from ORIGINAL on purpose, so that the return of the word to 1 is something the strip did
// when it met the second BUS.
TEST_F(StripFixture, ASecondBusDisablesTheStripAndHoldsItsOwnWordAtProcessed)
{
    auto bus = makeBus("Mix Bus", 0xD0);
    CompareStrip strip(*bus, switchArt, {}, {});
    auto& ab = button(strip, "Console A/B");
    click(ab);
    ASSERT_EQ(ownAbWord(*bus), 2u);

    // A BUS of another process with the same console id; the strip learns of it at the next
    // sync().
    auto second = startBus(folder, "Second Bus", 0xD0);
    strip.sync();
    EXPECT_EQ(status(strip), "Duplicate BUS: new console in OPTIONS");
    EXPECT_EQ(state(strip), "UNAVAILABLE");
    EXPECT_EQ(stateColour(strip), juce::Colour(grey));
    EXPECT_FALSE(ab.isEnabled());
    EXPECT_FALSE(button(strip, "Connect PREs").isEnabled());
    EXPECT_FALSE(ab.getToggleState());
    EXPECT_EQ(ab.getTitle(), "Console A/B: unavailable");
    EXPECT_EQ(ownAbWord(*bus), 1u) << "a BUS that is not alone never leaves the console in ORIGINAL";

    // A disabled button ignores a posted click, so calling the handler directly shows that it
    // checks for the duplicate itself.
    ab.onClick(); // the handler itself, though the button is disabled
    EXPECT_EQ(ownAbWord(*bus), 1u);

    // A killed process cannot give up its slot, so the dead one is reaped before the strip counts
    // the BUSes again.
    second.process->kill();
    rezazu::console::Directory(false, 0).reapDeadProcesses();
    strip.sync();
    EXPECT_TRUE(ab.isEnabled());
    // The earlier ORIGINAL is not restored: the word was set to 1 while the duplicate was there
    // and stays so.
    EXPECT_EQ(state(strip), "PROCESSED") << "the console comes back processing";
    EXPECT_EQ(status(strip), "Click CONNECT to add your PREs");
}

TEST_F(StripFixture, EveryUnavailableConsoleNamesItsReason)
{
    // Takes all 32 BUS places with the ids 0x1000 to 0x101F, different from each other and from
    // the tested 0xE0, so no duplicate BUS comes into play.
    const auto fillBusSlots = [](std::vector<std::unique_ptr<rezazu::console::Connection>>& others, bool keepConsole)
    {
        for (std::uint64_t i = 0; i < 32; ++i)
        {
            others.push_back(makeBus("Other", 0x1000 + i));
            if (!keepConsole)
                others.back()->select(0); // keeps the tone slot, frees the directory slot
        }
    };
    struct Case
    {
        const char* what;
        // Prepares the slots before the tested BUS exists. Empty for the first case, hence the
        // test before the call: calling an empty std::function throws.
        std::function<void(std::vector<std::unique_ptr<rezazu::console::Connection>>&)> before;
        std::uint64_t console;
        const char* status;
        bool toneTooltip;
    };
    // Both full cases lack a tone slot and so share the tooltip. They differ in the directory
    // slot: if that is taken too, "Console unavailable" comes first in the status line.
    const Case cases[] = {
        {"not connected", {}, 0, "Choose a console in OPTIONS", false},
        {"every BUS slot taken", [&](auto& others) { fillBusSlots(others, true); }, 0xE0, "Console unavailable", true},
        {"every tone slot taken", [&](auto& others) { fillBusSlots(others, false); }, 0xE0,
         "PRE DRIVE / ALIVE unavailable", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Local to the loop body, so the slots of one case are free again before the next begins.
        std::vector<std::unique_ptr<rezazu::console::Connection>> others;
        if (c.before)
            c.before(others);
        // Made after the others, so it is the 33rd BUS and finds the slots taken.
        auto bus = makeBus("Mix Bus", c.console);
        CompareStrip strip(*bus, switchArt, {}, {});
        EXPECT_EQ(status(strip), c.status);
        EXPECT_EQ(state(strip), "UNAVAILABLE");
        EXPECT_FALSE(button(strip, "Console A/B").isEnabled());
        EXPECT_FALSE(button(strip, "Connect PREs").isEnabled());
        EXPECT_EQ(label(strip, "Console connection status").getTooltip().startsWith("All 32 BUS tone-control slots"),
                  c.toneTooltip);
    }
}

TEST_F(StripFixture, ConnectOpensThePanelWithTheEditorsHelpStateAndTheStripTakesItAlong)
{
    auto bus = makeBus("Mix Bus", 0xF0);
    juce::Component editor;
    editor.setSize(1056, 510);

    // What the strip passed to the help factory, and how often it called it.
    struct Made
    {
        int language = -1;
        bool active = false;
        int calls = 0;
    } made;
    // Builds a strip in the editor and clicks CONNECT. The help state is published as properties
    // of the editor, an ancestor of the strip, and has to be there before the click, when the
    // panel is made.
    const auto open = [&](bool publishHelp)
    {
        auto strip = std::make_unique<CompareStrip>(
            *bus, switchArt, [] {}, [] {});
        editor.addAndMakeVisible(*strip);
        strip->setBounds(editor.getLocalBounds());
        // Makes the box a child of the editor, so the test can find it there.
        strip->callOutParent = &editor;
        strip->makePanelHelp = [&made](juce::Component& panel, int language, bool active)
        {
            EXPECT_EQ(panel.getName(), "Connect PREs");
            made = {language, active, made.calls + 1};
            return std::make_unique<juce::Component>("help");
        };
        // The second call reuses the editor, which still carries the properties of the first.
        editor.getProperties().clear();
        if (publishHelp)
        {
            editor.getProperties().set("rezazuHelpActive", true);
            // Out of range on purpose; the factory must receive 3.
            editor.getProperties().set("rezazuHelpLanguage", 7);
        }
        click(button(*strip, "Connect PREs"));
        return strip;
    };

    auto strip = open(true);
    auto* box = strip->getCallOut();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getParentComponent(), &editor);
    // A SafePointer turns null when the panel is deleted, which lets the test tell hidden from
    // gone.
    juce::Component::SafePointer<rezazu::console::ConnectPanel> panel(findFirst<rezazu::console::ConnectPanel>(*box));
    ASSERT_NE(panel.getComponent(), nullptr);
    EXPECT_EQ(made.calls, 1);
    EXPECT_EQ(made.language, 3) << "clamped to 0..3";
    EXPECT_TRUE(made.active);
    ASSERT_NE(panel->getHelp(), nullptr);
    EXPECT_FALSE(panel->getHelp()->isVisible()) << "added as a hidden child";
    EXPECT_EQ(panel->getHelp()->getParentComponent(), panel.getComponent());
    EXPECT_TRUE(panel->isFollowingModels());

    // The strip goes: the box hides at once and is dismissed; the panel
    // stops following and its buttons do nothing.
    strip.reset();
    // The box is hidden but not yet deleted, because its dismissal waits in the message queue.
    // Until drainMessages() runs, box and panel may still be used.
    EXPECT_FALSE(box->isVisible());
    ASSERT_NE(panel.getComponent(), nullptr);
    // Called by hand, so the panel notices the missing strip now and not at its next timer tick.
    panel->timerCallback();
    EXPECT_FALSE(panel->isFollowingModels());
    const auto lastConsole = panel->getLastConsole();
    // Moves the BUS to another console, so a rebuild that still worked would change
    // getLastConsole().
    bus->select(0x0F);
    panel->rebuild(true);
    EXPECT_EQ(panel->getLastConsole(), lastConsole) << "REFRESH does nothing once the strip is gone";
    drainMessages();
    EXPECT_EQ(panel.getComponent(), nullptr) << "the box and its panel are gone";

    // Without an ancestor that publishes the help state, no help layer.
    strip = open(false);
    auto* second = findFirst<rezazu::console::ConnectPanel>(*strip->getCallOut());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getHelp(), nullptr);
    EXPECT_EQ(made.calls, 1);
    // The queue is drained while the editor is alive, as the box is its child and its dismissal is
    // still pending.
    strip.reset();
    drainMessages();
}

TEST_F(StripFixture, ChildrenSitAtTheirPlacesInEachSize)
{
    auto bus = makeBus("Mix Bus", 0xF1);
    CompareStrip strip(*bus, switchArt, {}, {});
    // Both start as the opposite of what is expected, so the checks pass only if the call wrote
    // them. Clicks beside the buttons go through the strip to what lies beneath.
    bool self = true, children = false;
    strip.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_TRUE(children);
    EXPECT_EQ(button(strip, "Connect PREs").getTooltip(), texts::connectTooltip);
    EXPECT_EQ(button(strip, "Console A/B").getTooltip(), texts::abTooltip);

    struct Size
    {
        int width, height;
        juce::Rectangle<int> connect, ab, state, status;
    };
    // The sizes are 1, 4/3 and 5/3 of 1056 x 510, but the lower rows are not the first row
    // multiplied: 478 * 4/3 is 637.3, while the A/B button sits at 638. Places have to be worked
    // out from the exact proportions at each size; scaling already rounded ones moves them by a
    // pixel.
    const Size sizes[] = {
        {1056, 510, {355, 96, 99, 51}, {478, 96, 99, 51}, {602, 104, 99, 34}, {305, 388, 446, 19}},
        {1408, 680, {473, 128, 132, 68}, {638, 128, 132, 68}, {803, 139, 132, 46}, {407, 517, 595, 25}},
        {1760, 850, {591, 160, 165, 85}, {798, 160, 165, 85}, {1004, 174, 165, 58}, {508, 647, 743, 32}},
    };
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(size.width);
        strip.setSize(size.width, size.height);
        EXPECT_EQ(button(strip, "Connect PREs").getBounds(), size.connect);
        EXPECT_EQ(button(strip, "Console A/B").getBounds(), size.ab);
        EXPECT_EQ(label(strip, "Console comparison state").getBounds(), size.state);
        EXPECT_EQ(label(strip, "Console connection status").getBounds(), size.status);
        const float s = (float) size.width / 1056.0f;
        EXPECT_FLOAT_EQ(label(strip, "Console comparison state").getFont().getHeight(), 14.0f * s);
    }
}

//==============================================================================
TEST(MatrixLabel, PitchFitsTheTextToTheLabel)
{
    struct Case
    {
        float w, h;
        int n;
        float pitch;
    };
    // The pitch is the smallest of three: 1.6 * w / 360, h / 8, and w / (6n - 1), as n characters
    // take five columns each and a gap between them. For 446 x 19 the first two give 1.98 and
    // 2.375; 80 characters need 479 columns and bring it down to 0.93. With n = 0 the third would
    // be negative, so it must not apply.
    const Case cases[] = {
        {446, 19, 1, 1.6f * 446 / 360},  // short text: the width rule
        {2000, 19, 1, 19.0f / 8},        // a wide label: the height rule
        {446, 19, 80, 446.0f / 479},     // long text: squeezed to fit
        {446, 19, 26, 1.6f * 446 / 360}, // "3 PREs CONNECTED - 3 PROCESSING" fits as it is
        {100, 19, 0, 1.6f * 100 / 360},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ConsoleMatrixLabel::dotPitch(c.w, c.h, c.n), c.pitch) << c.w << " " << c.n;

    // Each channel moves towards white and is cut to a whole number: 0x4a (74) becomes 255 - 181 *
    // 0.78125 = 113.6, so 113. The alpha is fixed at 0xf0.
    EXPECT_EQ(ConsoleMatrixLabel::litColour(juce::Colour(cyan)),
              juce::Colour((juce::uint8)(255 - (255 - 0x4a) * 0.78125), (juce::uint8)(255 - (255 - 0xde) * 0.78125),
                           (juce::uint8)(255 - (255 - 0xd8) * 0.78125), (juce::uint8) 0xf0));
}

TEST(MatrixLabel, GlyphsLightTheirDotsAndEveryOtherCharacterLeavesItsCellDark)
{
    // Big enough that each dot covers whole pixels: pitch 10 (h / 8).
    ConsoleMatrixLabel label;
    label.setSize(2400, 80);
    // Puts cell 0 at x = 0, which the sampling below relies on.
    label.setJustificationType(juce::Justification::left);
    label.setColour(juce::Label::textColourId, juce::Colour(cyan));
    const float p = ConsoleMatrixLabel::dotPitch(2400, 80, 7);
    ASSERT_FLOAT_EQ(p, 10.0f);
    // Seven rows of 10 leave 10 of the 80 pixels, half of them above the text: y0 is 5.
    const float y0 = (80.0f - 7.0f * p) / 2.0f;

    // "-" lights row 3; "a" is upper-cased; ".", "!", " " and letters beyond
    // "Z" (even one whose low byte reads as "A") are blank cells.
    label.setText(juce::String("-a. !") + juce::String::charToString((juce::juce_wchar) 0x141) + "Z",
                  juce::dontSendNotification);
    juce::Image image(juce::Image::ARGB, 2400, 80, true);
    {
        juce::Graphics g(image);
        // A black ground turns the translucent dots into plain brightness: lit ones stay bright,
        // grid ones nearly black.
        g.fillAll(juce::Colours::black);
        label.paint(g);
    }
    // Samples a point inside a dot, 0.325 of a pitch from its corner. Cells are six columns apart,
    // so the first dot of cell 6 is read at x = 36 * 10 + 3.25, pixel 363, and y = 5 + 3.25, pixel
    // 8.
    const auto brightness = [&](int cell, int column, int row)
    {
        const float cx = (float) (6 * cell + column) * p + 0.325f * p;
        const float cy = y0 + (float) row * p + 0.325f * p;
        return image.getPixelAt((int) cx, (int) cy).getBrightness();
    };
    EXPECT_GT(brightness(0, 0, 3), 0.6f) << "the dash";
    EXPECT_LT(brightness(0, 0, 0), 0.2f);
    EXPECT_GT(brightness(1, 0, 6), 0.6f) << "A's left leg";
    // The cells of ".", " ", "!" and character 0x141, whose low byte 0x41 is "A": cutting it to
    // eight bits would light cell 5.
    for (int cell : {2, 3, 4, 5})
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 5; ++column)
                EXPECT_LT(brightness(cell, column, row), 0.2f) << "cell " << cell;
    EXPECT_GT(brightness(6, 0, 0), 0.6f) << "Z's top row";

    // The unlit grid runs across the whole label, past the text.
    const auto far = image.getPixelAt(2393, (int) (y0 + 0.325f * p));
    EXPECT_GT(far.getGreen(), 0) << "a grid dot at the right edge";
    EXPECT_LT(far.getBrightness(), 0.2f);
}

TEST(MatrixLabel, LongTextIsSqueezedToTheWidthAndCentred)
{
    // The status line's 446 x 19 at four times the size, so dots are whole pixels.
    constexpr int w = 1784, h = 76;
    ConsoleMatrixLabel label;
    label.setSize(w, h);
    label.setJustificationType(juce::Justification::centred);
    label.setColour(juce::Label::textColourId, juce::Colour(cyan));
    // Paints the text and returns the first and last columns with a strongly inked pixel, and the
    // number of pixels with any ink at all. The columns are -1 if there are none.
    const auto inkColumns = [&](const juce::String& text)
    {
        label.setText(text, juce::dontSendNotification);
        // Cleared to transparent and given no background, so the alpha read below comes from the
        // label alone.
        juce::Image image(juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g(image);
            label.paint(g);
        }
        int first = -1, last = -1, any = 0;
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
            {
                const auto alpha = image.getPixelAt(x, y).getAlpha();
                any += alpha > 0 ? 1 : 0;
                // Lit dots pass this threshold and the faint grid does not; the grid spans the
                // label and would otherwise hide where the text sits.
                if (alpha > 0x80)
                {
                    first = first < 0 ? x : first;
                    last = x;
                }
            }
        return std::make_tuple(first, last, any);
    };
    const auto [shortFirst, shortLast, shortAny] = inkColumns("ORIGINAL");
    // The pitch is 1.6 * 1784 / 360 = 7.9 here, so the tolerance of 4 around the middle, 892, is
    // about half a dot.
    EXPECT_NEAR((shortFirst + shortLast) / 2.0, w / 2.0, 4.0) << "centred";
    EXPECT_GT(shortAny, 0);
    // 14 characters eight times are 112, or 671 columns, so the pitch falls from 7.9 to 1784 / 671
    // = 2.7. The text ends in a space, which leaves a few dark columns at the right; hence nine
    // tenths of the width and not all of it.
    const auto [longFirst, longLast, longAny] = inkColumns(juce::String::repeatedString("DUPLICATE BUS ", 8));
    EXPECT_GE(longFirst, 0);
    EXPECT_LT(longLast, w);
    EXPECT_GT(longLast - longFirst, w * 9 / 10) << "spread across the width";
    EXPECT_GT(longAny, 0);
    const auto [noneFirst, noneLast, noneAny] = inkColumns({});
    EXPECT_EQ(noneAny, 0) << "empty text draws nothing, not even the grid";
    (void) noneFirst;
    (void) noneLast;
}
} // namespace
