// Owners whose process id now names another process: the start stamp each
// owner records beside its token, and how every table judges it (directory,
// tone and telemetry slots, discovery entries, the discovery lock word).
// A former process with this very process's id is judged the same way.

#include "LinkProcess.h"
#include "RegionTestSupport.h"

#include "console/Directory.h"
#include "console/Discovery.h"
#include "console/OwnerToken.h"
#include "console/SharedTelemetry.h"
#include "console/SlotReclaim.h"
#include "console/ToneControl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace
{
using namespace rezazu;
using namespace rezazu::console;
using rezazu::test::LinkProcess;
using rezazu::test::TempRegionFolder;

constexpr auto lineTimeout = std::chrono::seconds(10);

/** A stamp that is not `stamp` (and still a valid stamp). */
std::uint32_t otherStamp(std::uint32_t stamp)
{
    // The sum is formed in 64 bits so that a large stamp cannot wrap, and stampOf() turns it into
    // a stamp again.
    return token::stampOf(static_cast<std::uint64_t>(stamp) + 0x1234567u);
}

/** A running process that touches no region, with its start stamp. */
struct Bystander
{
    // Destroying the Bystander kills and reaps this process, so its id and stamp describe a
    // running process only as long as the object lives.
    LinkProcess process;
    std::uint32_t stamp = 0;

    explicit Bystander(const TempRegionFolder& folder)
        : process({"idle", folder.path()})
    {
        const auto line = process.waitFor("idle", lineTimeout);
        // The worker prints its stamp after the word, so "idle 1234" gives 1234 once the five
        // characters of "idle " are skipped. Without a line the stamp stays 0, which the tests
        // assert against before they rely on it.
        if (!line.empty())
            stamp = static_cast<std::uint32_t>(std::stoul(line.substr(5)));
    }

    pid_t pid() const { return process.processId(); }
};

//==============================================================================
TEST(StartStamps, AProcessReadsTheStampOthersReadForIt)
{
    TempRegionFolder folder;
    const auto own = token::ownStartStamp();
    // Zero stands for no stamp, so the comparisons below would prove nothing with it.
    ASSERT_NE(own, 0u) << "process start times are readable here";
    EXPECT_EQ(token::ownStartStamp(), own) << "a process keeps its stamp";
    // The same stamp is reached in two ways, as the process's own and by looking up its id. They
    // must agree, or other processes would take a live owner for a former one.
    const auto read = token::processStart(::getpid());
    EXPECT_EQ(read.lookup, token::StartLookup::known);
    EXPECT_EQ(read.stamp, own);

    Bystander other(folder);
    ASSERT_TRUE(other.process.started());
    ASSERT_NE(other.stamp, 0u);
    const auto seen = token::processStart(other.pid());
    EXPECT_EQ(seen.lookup, token::StartLookup::known);
    EXPECT_EQ(seen.stamp, other.stamp) << "what the process records is what others read for it";

    // An id without a process must be reported as gone, and so must 0 and negative numbers, which
    // are not ids of single processes.
    const auto dead = test::deadProcess(folder);
    EXPECT_EQ(token::processStart(dead).lookup, token::StartLookup::gone);
    EXPECT_EQ(token::processStart(0).lookup, token::StartLookup::gone);
    EXPECT_EQ(token::processStart(-7).lookup, token::StartLookup::gone);
}

TEST(StartStamps, StampsAndStartWordsAreNeverMistakenForEachOther)
{
    // A stamp must avoid 0, which means none, and 1, which a lock word holds when its owner
    // records none. The largest time is included because t + 1 wraps to 0 there.
    for (std::uint64_t t : {0ull, 1ull, 2ull, 99929ull, ~0ull})
    {
        const auto s = token::stampOf(t);
        EXPECT_GT(s, 1u);
        EXPECT_NE(s, 0xffffffffu);
        EXPECT_NE(token::stampOf(t + 1), s) << "a tick later is another stamp";
    }

    // Both tokens carry process id 4321 and differ only in the low part, by one. The start word is
    // tied to the whole token, so the stamp 0x5eed5eed reads back for the first token and as 0 for
    // the second.
    const auto owner = token::make(4321, 0xabcdef);
    const auto later = token::make(4321, 0xabcdf0);
    const auto word = token::startWord(owner, 0x5eed5eed);
    EXPECT_EQ(token::recordedStart(owner, word), 0x5eed5eedu);
    EXPECT_EQ(token::recordedStart(later, word), 0u) << "a word of an earlier owner of the slot records nothing";
    EXPECT_EQ(token::recordedStart(owner, 0), 0u);
    EXPECT_EQ(token::startWord(owner, 0), 0u) << "an unknown stamp records nothing";

    // The lock value's low half: the stamp, or 1 (the value of owners that
    // record none).
    EXPECT_EQ(token::lockStamp(0), 1u);
    EXPECT_EQ(token::lockStamp(0x5eed), 0x5eedu);
    // The high half is the process id, here 77. A low half of 1 reads back as no stamp, any other
    // value as the stamp itself.
    EXPECT_EQ(token::recordedLockStamp((std::uint64_t{77} << 32) | 1u), 0u);
    EXPECT_EQ(token::recordedLockStamp((std::uint64_t{77} << 32) | 0x5eedu), 0x5eedu);
}

//==============================================================================
/** One owner word of a slot, with the start word recorded beside it. */
struct OwnerCase
{
    const char* what;
    std::uint64_t word;
    // Zero where the owner records no stamp.
    std::uint64_t start;
    bool freed;
};

// Builds the words a reclaim has to judge. An owner is freed only if the stamp beside it belongs
// to that very word and differs from the stamp of the process that has the id now. A missing
// stamp, or one tied to another token, is no evidence, so the slot is kept while the id names a
// running process. Of the ten cases, four are to be freed.
std::vector<OwnerCase> ownerCases(const Bystander& live)
{
    const auto self = ::getpid();
    const auto own = token::ownStartStamp();
    const auto liveToken = token::make(live.pid(), 0x1111);
    const auto ownToken = token::make(self, 0x2222);
    // A reclaim marker takes the token's place in the owner word and has a start word of its own,
    // so an unfinished reclaim is judged like an owner.
    const auto ownMarker = token::reclaimMarker(self);
    const auto liveMarker = token::reclaimMarker(live.pid());
    return {
        {"a running owner with its own stamp", liveToken, token::startWord(liveToken, live.stamp), false},
        {"a running owner that records no stamp", liveToken, 0, false},
        {"an owner whose id now names a later process", liveToken, token::startWord(liveToken, otherStamp(live.stamp)),
         true},
        {"a stamp left by an earlier owner of the slot", liveToken,
         token::startWord(token::make(live.pid(), 0x3333), otherStamp(live.stamp)), false},
        {"this process's token with its stamp", ownToken, token::startWord(ownToken, own), false},
        {"this process's token without a stamp", ownToken, 0, false},
        {"a former process with this process's id", ownToken, token::startWord(ownToken, otherStamp(own)), true},
        {"a reclaim by a former process with this id", ownMarker, token::startWord(ownMarker, otherStamp(own)), true},
        {"a reclaim by a running process", liveMarker, token::startWord(liveMarker, live.stamp), false},
        {"a reclaim by a process whose id was reused", liveMarker, token::startWord(liveMarker, otherStamp(live.stamp)),
         true},
    };
}

/** Fills slots[0..) with the cases, reclaims, and checks which were freed. */
template <typename Slot, typename Reclaim, typename Mark>
void checkReclaim(Slot* slots, const std::vector<OwnerCase>& cases, Mark&& mark, Reclaim&& reclaim)
{
    // The cases overwrite the table from index 0, so it needs at least as many slots as there are
    // cases, and none of these may be in use. mark() sets the fields that differ between the
    // tables.
    for (size_t i = 0; i < cases.size(); ++i)
    {
        slots[i].ownerToken.store(cases[i].word);
        slots[i].ownerStart.store(cases[i].start);
        mark(slots[i]);
    }
    // One pass judges all cases together, so freeing one slot must not disturb its neighbours.
    const int freed = reclaim();
    int expected = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        expected += cases[i].freed ? 1 : 0;
        EXPECT_EQ(slots[i].ownerToken.load(), cases[i].freed ? 0u : cases[i].word);
        if (cases[i].freed)
        {
            EXPECT_EQ(slots[i].ownerStart.load(), 0u) << "a freed slot keeps no start word";
        }
        // The slots that were kept still name made-up owners; they are emptied so that nothing
        // later finds them.
        slots[i].ownerToken.store(0);
        slots[i].ownerStart.store(0);
    }
    // The returned count must match too, which also catches a pass that frees a slot outside the
    // cases or counts one twice.
    EXPECT_EQ(freed, expected);
}

TEST(OwnerStart, EverySlotTableFreesOwnersWhoseIdNowNamesAnotherProcess)
{
    // Declared before the process and the regions that use it, so it is destroyed after them.
    TempRegionFolder folder;
    Bystander live(folder);
    ASSERT_NE(live.stamp, 0u);
    // The words depend only on process ids and stamps, not on a table's layout, so the same list
    // serves all three tables.
    const auto cases = ownerCases(live);

    {
        SCOPED_TRACE("directory");
        Directory view(false, 0);
        ASSERT_NE(view.region(), nullptr);
        checkReclaim(
            view.region()->preSlots, cases,
            [](DirectorySlot& s)
            {
                // Makes the slot look like one in use by a console, so that it is reclaimed as a
                // joined instance's slot would be.
                s.consoleId.store(5);
                s.active.store(1);
            },
            [&] { return view.reapDeadProcesses(); });
    }
    {
        SCOPED_TRACE("tone");
        ToneControl tone("", false);
        ASSERT_NE(tone.region(), nullptr);
        checkReclaim(
            tone.region()->slots, cases, [](ToneSlot& s) { s.consoleId.store(5); },
            [&] { return tone.reclaimDeadSlots(); });
    }
    {
        SCOPED_TRACE("telemetry");
        mixlink::SharedTelemetry telemetry(false, 5);
        ASSERT_NE(telemetry.region(), nullptr);
        checkReclaim(
            telemetry.region()->slots, cases, [](mixlink::TelemetrySlot& s) { s.active.store(1); },
            [&] { return telemetry.reclaimDeadSlots(); });
    }
}

TEST(OwnerStart, ClaimsRecordTheStampAndReleasesClearIt)
{
    TempRegionFolder folder;
    const auto own = token::ownStartStamp();
    ASSERT_NE(own, 0u);

    DirectorySlot* directorySlot = nullptr;
    {
        // The block bounds the lifetime of the three owners: their destructors release the slots
        // before the table is looked at again.
        Directory bus(true, 9);
        ASSERT_NE(bus.ownSlot(), nullptr);
        directorySlot = bus.ownSlot();
        // recordedStart() yields the stamp only if the start word matches the token, so this
        // checks both the stamp and its tie to the owner.
        EXPECT_EQ(token::recordedStart(bus.ownToken(), directorySlot->ownerStart.load()), own);

        ToneControl tone("", true);
        ASSERT_NE(tone.ownSlot(), nullptr);
        EXPECT_EQ(token::recordedStart(tone.ownToken(), tone.ownSlot()->ownerStart.load()), own);

        mixlink::SharedTelemetry telemetry(true, 9);
        ASSERT_TRUE(telemetry.holdsSlot());
        const auto& slot = telemetry.region()->slots[telemetry.ownSlotIndex()];
        EXPECT_EQ(token::recordedStart(slot.ownerToken.load(), slot.ownerStart.load()), own);

        // Its own live slots are never reclaimed by this process.
        EXPECT_EQ(bus.reapDeadProcesses(), 0);
        EXPECT_EQ(tone.reclaimDeadSlots(), 0);
        EXPECT_EQ(telemetry.reclaimDeadSlots(), 0);
    }
    // A new view reads the shared table after the release. Both words must be 0, or the next owner
    // of the slot would start beside an old start word.
    Directory view(false, 0);
    EXPECT_EQ(view.region()->busSlots[0].ownerToken.load(), 0u);
    EXPECT_EQ(view.region()->busSlots[0].ownerStart.load(), 0u);
}

//==============================================================================
TEST(OwnerStart, DiscoveryEntriesOfAnIdNowNamingAnotherProcessAreWiped)
{
    TempRegionFolder folder;
    Bystander live(folder);
    ASSERT_NE(live.stamp, 0u);
    // The timeout state is static, so an earlier test in this process could otherwise influence
    // this one.
    Discovery::Guard::resetTimeoutForTesting();
    Discovery viewer(true, "");
    auto* table = viewer.tableRegion();
    ASSERT_NE(table, nullptr);

    const auto ownStamp = token::ownStartStamp();
    // Writes an entry as its owner would, with the stamp it records; a
    // stamp of 0 records none (an owner that does not know the bytes).
    const auto put = [table](int index, std::uint64_t id, bool bus, std::uint64_t console, std::uint32_t stamp)
    {
        auto& e = table->entries[index];
        e.instanceId = id;
        e.isBus = bus ? 1 : 0;
        e.consoleId = console;
        std::strcpy(e.name, bus ? "Old Bus" : "Track");
        // Ties the stamp to the instance id, as the start word does in the slot tables, but with
        // only three bytes of room for it.
        const auto check = token::tokenCheck(id);
        // Bytes 0 to 3 hold the stamp, lowest byte first: 0x01020304 is stored as 04 03 02 01.
        // Bytes 4 to 6 hold the low 24 bits of the check, and all seven are 0 when no stamp is
        // recorded.
        for (int i = 0; i < 4; ++i)
            e.ownerStart[i] = static_cast<std::uint8_t>(stamp >> (8 * i));
        for (int i = 0; i < 3; ++i)
            e.ownerStart[4 + i] = stamp == 0 ? 0 : static_cast<std::uint8_t>(check >> (8 * i));
    };

    // The ids share the bystander's process id and differ in the low part, so only the recorded
    // stamps decide which entries count as live.
    const auto liveId = [&live](std::uint32_t low) { return token::make(live.pid(), low); };
    const auto ownId = token::make(::getpid(), 0x4444);
    put(0, liveId(0x10), false, 0, live.stamp);               // running, its stamp: listed
    put(1, liveId(0x11), false, 0, 0);                        // running, no stamp: listed
    put(2, liveId(0x12), false, 0, otherStamp(live.stamp));   // id now names a later process: wiped
    put(3, ownId, false, 0, otherStamp(ownStamp));            // a former process with our id: wiped
    put(4, liveId(0x13), true, 0xc0, otherStamp(live.stamp)); // the BUS of console c0, id reused
    put(5, liveId(0x14), false, 0, 0);
    // The seven bytes were made for id 0x12, so their check does not fit id 0x14. The entry counts
    // as one without a stamp and stays listed, although the stamp itself is wrong for the running
    // process.
    std::memcpy(table->entries[5].ownerStart, table->entries[2].ownerStart, 7); // a stale stamp: ignored

    {
        // Entry 4 is the only BUS of console c0, so the count is 0 only if its stamp is judged.
        // The block gives the lock back before the calls below, which are made without a guard.
        Discovery::Guard guard = viewer.lock();
        ASSERT_TRUE(guard.acquired());
        EXPECT_EQ(viewer.liveBuses(guard, 0xc0, liveId(0x13)).count, 0) << "a reused id leads no console";
    }
    EXPECT_EQ(viewer.busName(0xc0), "");

    const auto listed = viewer.candidates();
    std::vector<std::uint64_t> ids;
    for (const auto& c : listed)
        ids.push_back(c.instanceId);
    // Comparing whole vectors also fixes the order, that of the table: entries 0, 1 and 5.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{liveId(0x10), liveId(0x11), liveId(0x14)}));
    // An id of 0 marks a wiped entry, so the stale ones were removed and not merely left out of
    // the list. This is checked before the publish below, which may use a free entry.
    EXPECT_EQ(table->entries[2].instanceId, 0u);
    EXPECT_EQ(table->entries[3].instanceId, 0u);
    EXPECT_EQ(table->entries[4].instanceId, 0u);

    // A publish records this process's stamp for its own entry.
    viewer.publish(0, "Viewer");
    // The temporary guard lives until the end of this statement, so the lock is held just for the
    // lookup.
    const auto index = viewer.ownIndex(viewer.lock());
    ASSERT_GE(index, 0);
    EXPECT_EQ(Discovery::recordedStart(table->entries[index]), ownStamp);
}

//==============================================================================
TEST(OwnerStart, TheLockOfAHolderWhoseIdNowNamesAnotherProcessIsTakenOver)
{
    TempRegionFolder folder;
    Bystander live(folder);
    ASSERT_NE(live.stamp, 0u);
    Discovery viewer(true, "");
    auto* table = viewer.tableRegion();
    ASSERT_NE(table, nullptr);

    // Builds a lock word with the process id in the high half and the stamp in the low half: id 77
    // with stamp 0x5eed gives 0x4d00005eed. The id is first cast to 32 unsigned bits so that no
    // sign extension reaches the upper bits.
    const auto holder = [](pid_t pid, std::uint32_t low)
    { return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pid)) << 32) | low; };
    const auto own = token::ownStartStamp();
    struct Case
    {
        const char* what;
        std::uint64_t word;
        bool taken;
    };
    // Only a stamp that contradicts the process now having the id lets the lock be taken. A low
    // half of 1 says nothing about the start, so that holder is respected as long as its id is
    // running.
    const Case cases[]{
        {"a running holder", holder(live.pid(), live.stamp), false},
        {"a running holder that records no stamp", holder(live.pid(), 1), false},
        {"a holder whose id now names a later process", holder(live.pid(), otherStamp(live.stamp)), true},
        {"a former process with this process's id", holder(::getpid(), otherStamp(own)), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cases that wait in vain come before others, so the timeout state is reset for each to
        // start alike.
        Discovery::Guard::resetTimeoutForTesting();
        table->lockWord.store(c.word);
        {
            Discovery::Guard guard(table, viewer.retirementRegion());
            EXPECT_EQ(guard.acquired(), c.taken);
            if (c.taken)
            {
                // A single attempt shows that the former holder was recognised at once and not
                // after waiting for the lock.
                EXPECT_EQ(Discovery::Guard::attemptsOfLastAcquisition(), 1);
                EXPECT_EQ(table->lockWord.load(), Discovery::Guard::lockValueOfThisProcess());
            }
        }
        // The guard is gone here. One that took the lock has released it to 0; one that did not
        // must leave the holder's word untouched.
        EXPECT_EQ(table->lockWord.load(), c.taken ? 0u : c.word);
        // Removes the word planted for a running holder, which would keep the table locked for
        // whoever uses it next.
        table->lockWord.store(0);
    }
    // The loop resets only before each case, so the state left by the last one is cleared here for
    // later tests.
    Discovery::Guard::resetTimeoutForTesting();
}
} // namespace
