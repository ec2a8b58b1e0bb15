// The discovery table: publishing, row resets on a change of console, the
// candidates a BUS sees, BUS names, dead entries, the destructor's fallback
// and the checks on what other processes left in the shared rows.

#include "console/Discovery.h"
#include "LinkProcess.h"
#include "RegionTestSupport.h"
#include "console/OwnerToken.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
using namespace rezazu::console;
using Guard = Discovery::Guard;

// Gives each test a region folder of its own. The Guard's timeout state is static and outlives a
// test, so it is reset on both sides: a lock that timed out in one test must not change how long
// the next one waits.
struct DiscoveryFixture : ::testing::Test
{
    rezazu::test::TempRegionFolder folder{rezazu::test::TempRegionFolder::folderMadeNow};

    void SetUp() override { Guard::resetTimeoutForTesting(); }
    void TearDown() override { Guard::resetTimeoutForTesting(); }

    // Takes the Guard itself, since ownIndex() wants one as proof that the lock is held. It must
    // not be called while the caller holds a Guard, as the lock cannot be taken twice. The result
    // is -1 for an instance that has no entry.
    static int indexOf(const Discovery& d)
    {
        Guard guard(d.tableRegion(), d.retirementRegion());
        return d.ownIndex(guard);
    }
};

TEST_F(DiscoveryFixture, PublishListsTheInstanceWithItsNameOrTheDefault)
{
    Discovery pre(false, "");
    Discovery bus(true, "");
    ASSERT_NE(pre.tableRegion(), nullptr);
    EXPECT_FALSE(pre.isPublished());

    // Console 0 is a PRE that belongs to no console. It is listed all the same, so that a BUS can
    // find it.
    pre.publish(0, {});
    bus.publish(42, {});
    EXPECT_TRUE(pre.isPublished());

    const auto preIndex = indexOf(pre);
    const auto busIndex = indexOf(bus);
    ASSERT_GE(preIndex, 0);
    ASSERT_GE(busIndex, 0);
    EXPECT_NE(preIndex, busIndex);

    const auto& entries = pre.tableRegion()->entries;
    EXPECT_STREQ(entries[preIndex].name, "Unnamed PRE");
    EXPECT_STREQ(entries[busIndex].name, "BUS");
    EXPECT_EQ(entries[busIndex].isBus, 1);
    EXPECT_EQ(entries[busIndex].consoleId, 42u);
    // The disconnect and model tables run parallel to the entries: one index serves all three, and
    // each row repeats the instance id so that a reader can tell whether the row really belongs to
    // the entry.
    EXPECT_EQ(pre.disconnectRegion()->rows[preIndex].preId, pre.instanceId());
    EXPECT_EQ(pre.modelRegion()->rows[preIndex].ownerId, pre.instanceId());

    // Refreshing keeps the same entry.
    pre.publish(0, "Lead Vocal");
    EXPECT_EQ(indexOf(pre), preIndex);
    EXPECT_STREQ(entries[preIndex].name, "Lead Vocal");

    // A 200-byte name is cut to at most 159 bytes on a character boundary.
    juce::String longName;
    for (int i = 0; i < 100; ++i)
        longName += juce::String::fromUTF8("\xc3\xa9"); // 2 bytes each
    pre.publish(0, longName);
    // The 100 characters take 200 bytes. 159 bytes would end in the middle of the 80th character,
    // so the cut falls after 79 characters, at 158 bytes.
    EXPECT_EQ(std::strlen(entries[preIndex].name), 158u);
    EXPECT_EQ(Discovery::entryName(entries[preIndex]), longName.substring(0, 79));
}

TEST_F(DiscoveryFixture, AChangeOfConsoleDropsEveryPendingRequestAndCommand)
{
    Discovery pre(false, "");
    pre.publish(7, "Gtr");
    const auto i = indexOf(pre);
    ASSERT_GE(i, 0);

    // References into the shared rows, so they show what each later publish() writes. They stay
    // right as long as the instance keeps its index.
    auto& entry = pre.tableRegion()->entries[i];
    auto& disconnect = pre.disconnectRegion()->rows[i];
    auto& model = pre.modelRegion()->rows[i];

    // Fills the rows with requests and commands as another process would leave them, under the
    // Guard. The Guard ends with the lambda, so the publish() that follows can take the lock.
    const auto plant = [&]
    {
        Guard guard(pre.tableRegion(), pre.retirementRegion());
        entry.joinRequest = 99;
        disconnect.requestingBus = 0xb05;
        disconnect.leaveConsole = 7;
        model.issuingBus = 0xb05;
        model.commandConsole = 7;
        model.modelCommand = 3;
        model.protectCommand = 1;
    };

    plant();
    pre.publish(7, "Gtr"); // same console: requests stay for the timer
    EXPECT_EQ(entry.joinRequest, 99u);
    EXPECT_EQ(disconnect.leaveConsole, 7u);
    EXPECT_EQ(model.modelCommand, 3);

    // The instance's own state, set just before the change of console. The new row must take its
    // values from here, which is why 5 and 1 are expected below.
    pre.modelLinkIndex = 5;
    pre.modelHold = 1;
    pre.publish(8, "Gtr");
    EXPECT_EQ(entry.consoleId, 8u);
    EXPECT_EQ(entry.joinRequest, 0u);
    EXPECT_EQ(disconnect.requestingBus, 0u);
    EXPECT_EQ(disconnect.leaveConsole, 0u);
    // The reset clears the request but keeps the row tied to its instance. With a 0 here the row
    // would no longer count as this PRE's.
    EXPECT_EQ(disconnect.preId, pre.instanceId());
    EXPECT_EQ(model.issuingBus, 0u);
    EXPECT_EQ(model.commandConsole, 0u);
    // No command is -1 and not 0, because 0 is a valid value for both: a character index, and the
    // command to unprotect.
    EXPECT_EQ(model.modelCommand, -1);
    EXPECT_EQ(model.protectCommand, -1);
    EXPECT_EQ(model.currentModel, 5);
    EXPECT_EQ(model.protect, 1);
}

TEST_F(DiscoveryFixture, ABusThatChangesConsoleSwitchesModelLinkOff)
{
    Discovery bus(true, "");
    bus.modelLinkEnabled = 1;
    bus.publish(5, "Mix");
    const auto i = indexOf(bus);
    ASSERT_GE(i, 0);
    // First publish: a new row, so the switch is reset with it.
    EXPECT_EQ(bus.modelLinkEnabled.load(), 0);

    bus.modelLinkEnabled = 1;
    bus.publish(5, "Mix");
    // A refresh on the same console copies the switch into the row instead of resetting it, so it
    // is the change to console 6 that turns it off.
    EXPECT_EQ(bus.modelRegion()->rows[i].modelLink, 1);

    bus.publish(6, "Mix");
    EXPECT_EQ(bus.modelLinkEnabled.load(), 0);
    EXPECT_EQ(bus.modelRegion()->rows[i].modelLink, 0);
}

// One set of raw row values and what a BUS should make of them. The row fields are plain integers
// that another process may have filled with anything, so the cases include values outside their
// ranges.
struct CandidateRowCase
{
    const char* label;
    std::int32_t currentModel;
    std::int32_t protectCommand;
    std::uint8_t protectByte;
    std::int32_t expectedModel;
    bool expectedProtect;
};

TEST_F(DiscoveryFixture, CandidatesReportRowsWithPendingCommandsAndRangeChecks)
{
    Discovery viewer(true, "");
    Discovery pre(false, "");
    pre.publish(3, "Keys");
    viewer.publish(3, "Mix");
    const auto i = indexOf(pre);
    ASSERT_GE(i, 0);
    auto& row = pre.modelRegion()->rows[i];

    // A pending command of 0 or 1 wins over the PROTECT byte, so the BUS shows the state that was
    // asked for before the PRE has carried it out. Any other value counts as no command and the
    // byte decides: 77 with byte 1 gives true, -9 with byte 0 gives false. A character outside 0
    // to 7 is reported as -1.
    const CandidateRowCase cases[] = {
        {"no command: the PROTECT byte", 4, -1, 1, 4, true},
        {"pending protect", 4, 1, 0, 4, true},
        {"pending unprotect", 4, 0, 1, 4, false},
        {"garbage command is no command", 2, 77, 1, 2, true},
        {"negative garbage command", 2, -9, 0, 2, false},
        {"character out of range", 42, -1, 0, -1, false},
        {"negative character", -5, -1, 0, -1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        {
            // The Guard lives in its own block, so the lock is free again before candidates() goes
            // through the table.
            Guard guard(pre.tableRegion(), pre.retirementRegion());
            row.currentModel = c.currentModel;
            row.protectCommand = c.protectCommand;
            row.protect = c.protectByte;
        }
        const auto list = viewer.candidates();
        ASSERT_EQ(list.size(), 1u) << "only PREs are candidates";
        const auto& candidate = list[0];
        EXPECT_EQ(candidate.instanceId, pre.instanceId());
        EXPECT_EQ(candidate.consoleId, 3u);
        EXPECT_EQ(candidate.name, "Keys");
        EXPECT_TRUE(candidate.canDisconnect);
        EXPECT_TRUE(candidate.hasModelRow);
        EXPECT_EQ(candidate.model, c.expectedModel);
        EXPECT_EQ(candidate.protect, c.expectedProtect);
    }

    // A row owned by someone else is not this PRE's.
    {
        Guard guard(pre.tableRegion(), pre.retirementRegion());
        // The entry itself still carries the PRE's id, so the PRE stays in the list. Just the
        // values from the two foreign rows are dropped in favour of their defaults.
        row.ownerId = 12345;
        pre.disconnectRegion()->rows[i].preId = 12345;
    }
    const auto list = viewer.candidates();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].hasModelRow);
    EXPECT_FALSE(list[0].canDisconnect);
    EXPECT_EQ(list[0].model, -1);
    EXPECT_FALSE(list[0].protect);
}

TEST_F(DiscoveryFixture, DeadEntriesAreWipedByCandidatesAndSkippedByBusName)
{
    const auto dead = rezazu::test::deadProcess(folder);
    Discovery viewer(false, "");
    viewer.publish(0, "Viewer");
    auto& entries = viewer.tableRegion()->entries;

    {
        Guard guard(viewer.tableRegion(), viewer.retirementRegion());
        // Matches console 77 as a named BUS in everything but its process, so busName(77) can only
        // come back empty if the owner is checked for life.
        entries[150].instanceId = rezazu::token::make(dead, 5);
        entries[150].isBus = 1;
        entries[150].consoleId = 77;
        std::strcpy(entries[150].name, "Crashed BUS");
        entries[151].instanceId = rezazu::token::make(dead, 6);
        std::strcpy(entries[151].name, "Crashed PRE");
        entries[152].instanceId = 0x00000000'00000009ull; // process id 0: garbage
    }
    EXPECT_EQ(viewer.busName(77), "");

    Discovery bus(true, "");
    bus.publish(77, "Mix Bus");
    // The live BUS is found although the dead entry for the same console is still in the table. It
    // is wiped later, by candidates().
    EXPECT_EQ(viewer.busName(77), "Mix Bus");
    EXPECT_EQ(viewer.busName(0), "");
    EXPECT_EQ(viewer.busName(78), "");

    const auto list = viewer.candidates();
    // The viewer finds itself, since it is a PRE with an entry. The live BUS is not a candidate
    // and the three dead entries are gone.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Viewer");
    EXPECT_EQ(entries[150].instanceId, 0u);
    EXPECT_EQ(entries[150].name[0], 0);
    EXPECT_EQ(entries[151].instanceId, 0u);
    EXPECT_EQ(entries[152].instanceId, 0u);

    // Declared last, so it is released first at the end of the test. The destructors of bus and
    // viewer then find the lock free and can wipe their entries.
    Guard guard(viewer.tableRegion(), viewer.retirementRegion());
    const auto count = viewer.liveBuses(guard, 77, bus.instanceId());
    EXPECT_EQ(count.count, 1);
    EXPECT_TRUE(count.sole());
    // The count is still 1, but the id passed in is not that BUS. sole() asks whether the given
    // instance is the one live BUS, not just whether there is one.
    EXPECT_FALSE(viewer.liveBuses(guard, 77, viewer.instanceId()).sole());
}

TEST_F(DiscoveryFixture, ATableFullOfCrashedInstancesStillTakesANewOne)
{
    const auto dead = rezazu::test::deadProcess(folder);
    Discovery probe(false, "");
    auto& entries = probe.tableRegion()->entries;
    {
        Guard guard(probe.tableRegion(), probe.retirementRegion());
        for (int i = 0; i < Discovery::numEntries; ++i)
        {
            // The index goes into the token so that each ghost has an id of its own. The pid they
            // share is what marks them as dead.
            entries[i].instanceId = rezazu::token::make(dead, static_cast<std::uint32_t>(i + 2));
            std::strcpy(entries[i].name, "ghost");
        }
    }
    Discovery fresh(false, "");
    fresh.publish(0, "New");
    const auto i = indexOf(fresh);
    // Taking over a dead entry must replace all of it, so the checks below look at the name, the
    // console and the owner of the parallel row.
    ASSERT_GE(i, 0) << "entries of dead owners count as free";
    EXPECT_STREQ(entries[i].name, "New");
    EXPECT_EQ(entries[i].consoleId, 0u);
    EXPECT_EQ(fresh.modelRegion()->rows[i].ownerId, fresh.instanceId());
}

TEST_F(DiscoveryFixture, ATableFullOfLiveInstancesLeavesTheNewOneUnlisted)
{
    Discovery probe(false, "");
    auto& entries = probe.tableRegion()->entries;
    {
        Guard guard(probe.tableRegion(), probe.retirementRegion());
        // The same full table, but with this process as owner, so each entry counts as live and
        // none may be taken over.
        for (int i = 0; i < Discovery::numEntries; ++i)
            entries[i].instanceId = rezazu::token::make(::getpid(), static_cast<std::uint32_t>(i + 2));
    }
    Discovery late(false, "");
    late.publish(0, "Late");
    // publish() finds no room and returns without an entry. The instance goes on unlisted, and
    // isPublished() tells its owner so.
    EXPECT_EQ(indexOf(late), -1);
    EXPECT_FALSE(late.isPublished());
}

TEST_F(DiscoveryFixture, TheDestructorWipesItsEntryOrLeavesItForTheNextLockHolder)
{
    auto first = std::make_unique<Discovery>(false, "");
    first->publish(0, "First");
    const auto i = indexOf(*first);
    ASSERT_GE(i, 0);
    auto* table = first->tableRegion();
    // Mappings of their own, because those reached through first and second end with their owners,
    // and the entries are looked at after that.
    rezazu::SharedRegion<Discovery::Region> keepTable;
    rezazu::SharedRegion<Discovery::RetirementRegion> keepRetirement;
    ASSERT_TRUE(keepTable.open(""));
    ASSERT_TRUE(keepRetirement.open(""));

    first.reset();
    EXPECT_EQ(keepTable.map->entries[i].instanceId, 0u);

    // With the lock held elsewhere the id goes to the retirement list.
    auto second = std::make_unique<Discovery>(false, "");
    second->publish(0, "Second");
    const auto j = indexOf(*second);
    // Read before the reset, as it is needed to recognise the entry once the instance is gone.
    const auto id = second->instanceId();
    ASSERT_GE(j, 0);
    (void) table;
    {
        Guard held(keepTable.map, keepRetirement.map);
        ASSERT_TRUE(held.acquired());
        // The destructor cannot get the lock that held owns. It gives up waiting, leaves the entry
        // as it is and records the id in the retirement list, which takes atomic writes and needs
        // no lock.
        second.reset();
        EXPECT_EQ(keepTable.map->entries[j].instanceId, id) << "no lock, no wipe";
        EXPECT_EQ(keepRetirement.map->retired[0].load(), id);
        EXPECT_EQ(keepRetirement.map->pending.load(), 1);
    }
    // The destructor's attempt has just timed out, so the state it left is cleared before the next
    // Guard tries.
    Guard::resetTimeoutForTesting();
    {
        // Nothing but taking the lock happens here: the Guard itself works through the retirement
        // list and wipes the entries whose ids it finds.
        Guard next(keepTable.map, keepRetirement.map);
        ASSERT_TRUE(next.acquired());
        EXPECT_EQ(keepTable.map->entries[j].instanceId, 0u);
    }
    // The place in the list is free again, so later retirements can use it.
    EXPECT_EQ(keepRetirement.map->retired[0].load(), 0u);
}

TEST(DiscoveryRanges, CharacterAndProtectValuesFromRowsAreChecked)
{
    // 8 is the first value past the end and -1 the last one before the start. Both give -1, as do
    // values far outside.
    for (int v : {-100, -1, 8, 1000})
        EXPECT_EQ(Discovery::validCharacter(v), -1) << v;
    for (int v = 0; v <= 7; ++v)
        EXPECT_EQ(Discovery::validCharacter(v), v);
    EXPECT_EQ(Discovery::validProtectCommand(0), 0);
    EXPECT_EQ(Discovery::validProtectCommand(1), 1);
    // A command of -1 comes back unchanged as no command, and values that are neither 0 nor 1 are
    // turned into the same -1.
    for (int v : {-2, -1, 2, 255})
        EXPECT_EQ(Discovery::validProtectCommand(v), -1) << v;
}
} // namespace
