// The PRE editor's console status line against a real console: this test
// program is the PRE (a real processor with its editor), the console link's
// test worker plays BUS and PRE processes, all on the region files of the
// program's private folder. Every status text is driven: "CONNECT IN BUS",
// "CONNECTED: " with the BUS name, "CONSOLE: DUPLICATE BUS",
// "CONSOLE: ORIGINAL", "CONSOLE: BUS MISSING", "CONSOLE: UNAVAILABLE".
#include "EditorTestSupport.h"
#include "LinkProcess.h"
#include "RegionFiles.h"

#include <console/SharedRegion.h>
#include <console/SharedTelemetry.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace
{
using namespace rezazu::test;
using E = RozuraZurAudioProcessorEditor;

/** A BUS process on `console`, named, in ORIGINAL when asked; returns once
    it has claimed its directory slot. */
std::unique_ptr<LinkProcess> startBus(const std::string& name, std::uint64_t console, bool original = false)
{
    auto bus = std::make_unique<LinkProcess>(std::vector<std::string>{
        "bus", rezazu::region::folder(), "0", "100", original ? "1" : "0", name, std::to_string(console)});
    const auto hello = bus->waitFor("console", std::chrono::seconds(10));
    EXPECT_NE(hello.find("available 1"), std::string::npos) << "BUS " << name << ": " << hello;
    return bus;
}

/** A PRE process joined to `console`. */
std::unique_ptr<LinkProcess> startPre(const std::string& name, std::uint64_t console)
{
    auto pre = std::make_unique<LinkProcess>(
        std::vector<std::string>{"pre", rezazu::region::folder(), std::to_string(console), "0.1", name});
    EXPECT_NE(pre->waitFor("joined", std::chrono::seconds(10)).find("joined 1"), std::string::npos);
    return pre;
}

/** Ticks the editor (which also runs the connection's upkeep, reaping the
    slots of dead processes) until the status line reads `text`. */
bool waitForStatus(EditorRig& rig, const juce::String& text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        rig.tick();
        if (rig.editor->getConsoleStatus().getText() == text)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "status stayed \"" << rig.editor->getConsoleStatus().getText() << "\", expected \"" << text
                  << "\"";
    return false;
}

/** Makes the telemetry region file of a console unusable (a foreign header),
    so that joining that console fails. */
void damageTelemetry(std::uint64_t console)
{
    using Region = rezazu::mixlink::SharedTelemetry::Region;
    const auto path = rezazu::region::folder() + "/" +
                      rezazu::SharedRegion<Region>::fileName(rezazu::region::telemetrySuffix(console));
    writeFile(path, headerBytes(sizeof(Region), 0x0badf00du, 99));
}

TEST(PreEditorConsole, StatusLineFollowsARealConsole)
{
    EditorRig rig;
    const std::uint64_t console = 0x7e57c0de0001ull;
    EXPECT_TRUE(waitForStatus(rig, "CONNECT IN BUS"));

    // A BUS process whose name is longer than 20 characters, and a PRE process beside us.
    auto bus = startBus("Kitchen Sink Mix Bus Seven", console);
    auto otherPre = startPre("Vocal", console);
    rig.editor->consoleChosen(console);
    EXPECT_TRUE(waitForStatus(rig, "CONNECTED: Kitchen Sink Mix Bus"));

    // A second BUS joins the same console.
    auto second = startBus("Second Bus", console);
    EXPECT_TRUE(waitForStatus(rig, "CONSOLE: DUPLICATE BUS"));

    // It dies: its slot is reaped and the console is whole again.
    second->kill();
    EXPECT_TRUE(waitForStatus(rig, "CONNECTED: Kitchen Sink Mix Bus"));

    // The BUS process dies; a BUS in ORIGINAL takes its place.
    bus->kill();
    EXPECT_TRUE(waitForStatus(rig, "CONSOLE: BUS MISSING"));
    auto original = startBus("Dry Check", console, true);
    EXPECT_TRUE(waitForStatus(rig, "CONSOLE: ORIGINAL"));
    original->kill();
    EXPECT_TRUE(waitForStatus(rig, "CONSOLE: BUS MISSING"));

    // A console whose regions cannot be opened.
    const std::uint64_t broken = 0x7e57c0de0002ull;
    damageTelemetry(broken);
    auto brokenBus = std::make_unique<LinkProcess>(
        std::vector<std::string>{"bus", rezazu::region::folder(), "0", "100", "0", "Broken", std::to_string(broken)});
    rig.editor->consoleChosen(broken);
    EXPECT_TRUE(waitForStatus(rig, "CONSOLE: UNAVAILABLE"));

    rig.editor->consoleChosen(0);
    EXPECT_TRUE(waitForStatus(rig, "CONNECT IN BUS"));
    otherPre->kill();
    brokenBus->kill();
}

// The same texts from in-process instances, with the name cut to 20 code
// points.
TEST(PreEditorConsole, StatusTexts)
{
    EditorRig rig;
    auto& pre = rig.processor->connection;
    const auto makeBus = [](const juce::String& name, std::uint64_t id)
    {
        auto bus = std::make_unique<rezazu::console::Connection>(true);
        bus->setName(name);
        bus->select(id);
        return bus;
    };
    const auto setOriginal = [](rezazu::console::Connection& bus, bool original)
    {
        const std::lock_guard<std::mutex> lock(bus.mutex);
        bus.current.load()->directory.setOriginal(original);
    };

    EXPECT_EQ(E::consoleStatusText(pre), "CONNECT IN BUS");

    const std::uint64_t id = 0x51a7u;
    pre.select(id);
    EXPECT_EQ(E::consoleStatusText(pre), "CONSOLE: BUS MISSING");

    struct Case
    {
        juce::String name, shown;
    };
    const Case names[] = {
        {"Mix Bus", "Mix Bus"},
        {"Exactly twenty chars", "Exactly twenty chars"},
        {"Twenty-five characters!!", "Twenty-five characte"},
        {juce::String::fromUTF8("\xc3\x9c"
                                "berm\xc3\xa4\xc3\x9f"
                                "ig gro\xc3\x9f"
                                "e Summe \xc3\xa9t\xc3\xa9"),
         juce::String::fromUTF8("\xc3\x9c"
                                "berm\xc3\xa4\xc3\x9f"
                                "ig gro\xc3\x9f"
                                "e Summ")},
    };
    for (const auto& c : names)
    {
        SCOPED_TRACE(c.name);
        auto bus = makeBus(c.name, id);
        EXPECT_EQ(E::consoleStatusText(pre), "CONNECTED: " + c.shown);
        EXPECT_LE(E::consoleStatusText(pre).length(), 31);
    }

    auto bus = makeBus("Main", id);
    setOriginal(*bus, true);
    EXPECT_EQ(E::consoleStatusText(pre), "CONSOLE: ORIGINAL");
    {
        // A second BUS: the console is no longer one BUS in ORIGINAL.
        auto second = makeBus("Other", id);
        EXPECT_EQ(E::consoleStatusText(pre), "CONSOLE: DUPLICATE BUS");
    }
    setOriginal(*bus, false);
    EXPECT_EQ(E::consoleStatusText(pre), "CONNECTED: Main");

    const std::uint64_t broken = 0x51a8u;
    damageTelemetry(broken);
    pre.select(broken);
    EXPECT_EQ(E::consoleStatusText(pre), "CONSOLE: UNAVAILABLE");
    pre.select(0);
    EXPECT_EQ(E::consoleStatusText(pre), "CONNECT IN BUS");

    // The editor shows the text on its next tick.
    pre.select(id);
    rig.tick();
    EXPECT_EQ(rig.editor->getConsoleStatus().getText(), "CONNECTED: Main");
    pre.select(0);
}

// A shared console folder another user took first: the reason takes the
// place of the invitation to connect, or of everything when there is no
// console at all; a working console shows as before.
TEST(PreEditorConsole, ARefusedConsoleFolderIsShown)
{
    EditorRig rig;
    auto& pre = rig.processor->connection;
    rezazu::region::FolderStatus fine;
    fine.known = fine.found = true;
    auto privateFolder = fine;
    privateFolder.fallback = true;
    privateFolder.refusal = rezazu::region::FolderRefusal::otherOwner;
    auto none = privateFolder;
    none.found = false;

    EXPECT_EQ(E::consoleStatusText(pre, fine), "CONNECT IN BUS");
    EXPECT_EQ(E::consoleStatusText(pre, privateFolder), "FOLDER REFUSED: CONNECT IN BUS");
    EXPECT_EQ(E::consoleStatusText(pre, none), "CONSOLE: FOLDER REFUSED");
    EXPECT_LE(E::consoleStatusText(pre, privateFolder).length(), 31) << "as long as a connected BUS's line at most";

    const std::uint64_t id = 0x51b0u;
    auto bus = std::make_unique<rezazu::console::Connection>(true);
    bus->setName("Main");
    bus->select(id);
    pre.select(id);
    EXPECT_EQ(E::consoleStatusText(pre, privateFolder), "CONNECTED: Main");
    EXPECT_EQ(E::consoleStatusText(pre, none), "CONSOLE: FOLDER REFUSED");
    pre.select(0);
    bus = nullptr;

    // The real choice of this process: a shared folder open to everyone and
    // a private folder beside it. A PRE made now opens its regions there and
    // its editor says so.
    const auto shared = rezazu::region::folder();
    const auto root = juce::File(shared).getParentDirectory();
    const auto planted = root.getChildFile("planted-shared");
    ASSERT_TRUE(planted.createDirectory());
    ASSERT_EQ(::chmod(planted.getFullPathName().toRawUTF8(), 0777), 0);
    const auto runtime = root.getChildFile("runtime");
    ASSERT_TRUE(runtime.createDirectory());
    ASSERT_EQ(::chmod(runtime.getFullPathName().toRawUTF8(), 0700), 0);
    rezazu::region::setPlacesForTesting(
        {planted.getFullPathName().toStdString(), {{runtime.getFullPathName().toStdString(), "regions", false}}});
    {
        EditorRig refused;
        refused.tick();
        EXPECT_EQ(refused.editor->getConsoleStatus().getText(), "FOLDER REFUSED: CONNECT IN BUS");
        EXPECT_NE(refused.processor->connection.discovery.tableRegion(), nullptr) << "the console works";
    }
    rezazu::region::setFolderForTesting(shared);
    EXPECT_TRUE(runtime.getChildFile("regions").isDirectory());
    planted.deleteRecursively();
    runtime.deleteRecursively();
    rig.tick();
    EXPECT_EQ(rig.editor->getConsoleStatus().getText(), "CONNECT IN BUS");
}
} // namespace
