// Tone-control and supply telemetry regions: claims across processes,
// publishing, reading, withdrawal and reclaim.

#include "RegionTestSupport.h"

#include "console/MillisecondClock.h"
#include "console/OwnerToken.h"
#include "console/SharedTelemetry.h"
#include "console/ToneControl.h"

#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sys/stat.h>

namespace
{
using namespace rezazu;
using namespace rezazu::console;
using rezazu::mixlink::SharedTelemetry;
using rezazu::test::FakeClock;
using rezazu::test::TempRegionFolder;
using rezazu::test::WorkerProcess;

// Used as inputs only. The expected values are finite, because NaN compares unequal even to itself
// and could not be checked with EXPECT_EQ.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

/** Starts `count` claiming workers, lets them race, returns the claimed counts by pid. */
std::map<pid_t, int> claimRace(const TempRegionFolder& temp, std::vector<std::unique_ptr<WorkerProcess>>& workers,
                               int count, const std::vector<std::string>& command, int& total)
{
    for (int i = 0; i < count; ++i)
        workers.push_back(std::make_unique<WorkerProcess>(test::workerCommand(temp, command)));
    // Every worker must report "waiting" before the start signal. Otherwise an early one could
    // claim its slots before the others run, and there would be no race.
    for (auto& w : workers)
        EXPECT_EQ(w->readLine(), "waiting");
    temp.go();

    std::map<pid_t, int> claimed;
    total = 0;
    for (auto& w : workers)
    {
        const auto line = w->readLine();
        EXPECT_EQ(line.rfind("claimed ", 0), 0u) << line;
        // "claimed " is 8 characters long, so "claimed 10" gives 10. The size check keeps
        // std::stoi from throwing on a line with no number after the prefix; such a line counts as
        // 0.
        const int n = line.size() > 8 ? std::stoi(line.substr(8)) : 0;
        // A worker that got nothing stays out of the map. The callers compare it with a map built
        // from the slots, where such a process cannot appear either.
        if (n > 0)
            claimed[w->pid()] = n;
        total += n;
    }
    // The workers are still running here and hold their slots. The caller's vector owns them, so
    // it decides when the slots are released.
    return claimed;
}

//==============================================================================
TEST(ToneClaims, ThirtyTwoSlotsAcrossProcessesOneOwnerEach)
{
    TempRegionFolder temp;
    std::vector<std::unique_ptr<WorkerProcess>> workers;
    int total = 0;
    // Four workers at 10 each make 40 attempts on 32 slots, so the region fills up and some
    // attempts must fail.
    const auto claimed = claimRace(temp, workers, 4, {"claim", "tone", "0", "10"}, total);
    EXPECT_EQ(total, 32);

    // Opened with false, this object maps the region without taking a slot, so looking at the
    // slots does not disturb the count.
    ToneControl view("", false);
    ASSERT_NE(view.region(), nullptr);
    EXPECT_EQ(view.ownSlot(), nullptr);
    std::set<std::uint64_t> tokens;
    std::map<pid_t, int> found;
    for (const auto& s : view.region()->slots)
    {
        tokens.insert(s.ownerToken.load());
        ++found[token::processOf(s.ownerToken.load())];
        EXPECT_EQ(s.consoleId.load(), 0u);
        EXPECT_EQ(s.preDrive.load(), 0.0f);
        EXPECT_EQ(s.preAlive.load(), 1.0f);
    }
    // 32 different tokens in 32 slots mean that no two claims share one. The map comparison adds
    // that each process holds exactly as many slots as it reported, which also rules out a slot
    // left at 0.
    EXPECT_EQ(tokens.size(), 32u);
    EXPECT_EQ(found, claimed);

    ToneControl late("", true);
    EXPECT_EQ(late.ownSlot(), nullptr) << "all 32 slots are in use";
    late.publishPreDrive(12.0f); // without a slot: nothing happens

    // The view stays mapped while the workers exit, so the loop below sees the tokens they leave
    // behind in the same memory.
    EXPECT_TRUE(releaseAll(workers)) << "a worker exited with an error";
    for (const auto& s : view.region()->slots)
        EXPECT_EQ(s.ownerToken.load(), 0u);
}

TEST(ToneClaims, ClaimResetsValuesAndKeepsConsoleZeroUntilPublished)
{
    TempRegionFolder temp;
    ToneControl pre("", false);
    auto& slot0 = pre.region()->slots[0];

    // A previous owner died leaving its console and values behind.
    slot0.ownerToken.store(token::make(test::deadProcess(temp), 99));
    slot0.consoleId.store(0xC0);
    slot0.preDrive.store(20.0f);
    slot0.preAlive.store(3.0f);
    // Reading does not ask whether the owner is alive. The dead owner's console still matches
    // until someone claims or reclaims the slot.
    EXPECT_TRUE(pre.read(0xC0).fromBus);

    ToneControl bus("", true);
    // The claim takes over the dead owner's slot 0 although the slots after it were never used.
    ASSERT_EQ(bus.ownSlot(), &bus.region()->slots[0]);
    EXPECT_EQ(slot0.ownerToken.load(), bus.ownToken());
    EXPECT_EQ(slot0.consoleId.load(), 0u);
    EXPECT_EQ(slot0.preDrive.load(), 0.0f);
    EXPECT_EQ(slot0.preAlive.load(), 1.0f);
    // With the console back at 0 the slot no longer answers for 0xC0, so a reader cannot take the
    // previous owner's 20 dB for the new owner's value.
    EXPECT_FALSE(pre.read(0xC0).fromBus);

    bus.publishConsole(0xC0);
    const auto v = pre.read(0xC0);
    EXPECT_TRUE(v.fromBus);
    EXPECT_EQ(v.preDriveDb, 0.0f);
    EXPECT_EQ(v.preAlive, 1.0f) << "the default ALIVE is 1.0 until the parameter first changes";
}

TEST(TonePublishing, ValuesAreClampedAndNonFiniteValuesAreNeutral)
{
    TempRegionFolder temp;
    ToneControl bus("", true);
    ASSERT_NE(bus.ownSlot(), nullptr);
    const auto& s = *bus.ownSlot();

    struct Case
    {
        float in, drive;
    };
    // Finite values are limited to 0..24, so 30 becomes 24 and -2 becomes 0. Infinity is not
    // treated as a very large value: it gives the neutral 0, not the upper limit.
    for (const auto c : {Case{6.5f, 6.5f}, Case{30.0f, 24.0f}, Case{-2.0f, 0.0f}, Case{nan, 0.0f}, Case{inf, 0.0f},
                         Case{-inf, 0.0f}, Case{24.0f, 24.0f}})
    {
        bus.publishPreDrive(c.in);
        EXPECT_EQ(s.preDrive.load(), c.drive) << c.in;
    }

    struct AliveCase
    {
        float percent, factor;
    };
    // The percentage is divided by 100 and limited to 0..4: 150 gives 1.5 and 900 gives 4. Neutral
    // is 1 here, so NaN and infinity give 1, while -10 is a finite value and goes to the lower
    // limit 0.
    for (const auto c : {AliveCase{150.0f, 1.5f}, AliveCase{400.0f, 4.0f}, AliveCase{900.0f, 4.0f},
                         AliveCase{-10.0f, 0.0f}, AliveCase{nan, 1.0f}, AliveCase{inf, 1.0f}})
    {
        bus.publishAliveAmount(c.percent);
        EXPECT_FLOAT_EQ(s.preAlive.load(), c.factor) << c.percent;
    }
}

TEST(ToneReading, OneSlotPerConsoleGivesItsValuesSafely)
{
    TempRegionFolder temp;
    ToneControl a("", true);
    ToneControl pre("", false);
    a.publishConsole(0xA);
    a.publishPreDrive(9.0f);
    a.publishAliveAmount(250.0f);

    auto v = ToneControl::read(pre.region(), 0xA);
    EXPECT_TRUE(v.fromBus);
    EXPECT_EQ(v.preDriveDb, 9.0f);
    EXPECT_FLOAT_EQ(v.preAlive, 2.5f);

    // Console 0 means "none". A claimed slot holds 0 until its console is published, so 0 must not
    // count as a match. 0xB is a real id that nobody published.
    for (const auto console : {std::uint64_t{0}, std::uint64_t{0xB}})
    {
        v = pre.read(console);
        EXPECT_FALSE(v.fromBus);
        EXPECT_EQ(v.preDriveDb, 0.0f);
        EXPECT_EQ(v.preAlive, 1.0f);
    }

    // A slot written by a peer that does not sanitise is made safe on read.
    auto& raw = *a.ownSlot();
    struct Case
    {
        float drive, alive, expectedDrive, expectedAlive;
    };
    // These stores bypass the publishing calls and their limits, so only the read can correct
    // them: 40 and 9 come back as 24 and 4.
    for (const auto c : {Case{nan, nan, 0.0f, 1.0f}, Case{inf, inf, 0.0f, 1.0f}, Case{40.0f, 9.0f, 24.0f, 4.0f},
                         Case{-3.0f, -1.0f, 0.0f, 0.0f}})
    {
        raw.preDrive.store(c.drive);
        raw.preAlive.store(c.alive);
        v = pre.read(0xA);
        EXPECT_EQ(v.preDriveDb, c.expectedDrive);
        EXPECT_EQ(v.preAlive, c.expectedAlive);
    }
    // The last case left -3 here, which reads as 0. With 9 restored, the 0 expected below can only
    // come from the two-BUS rule.
    raw.preDrive.store(9.0f);

    {
        // Two BUSes on one console: neither is followed.
        ToneControl b("", true);
        b.publishConsole(0xA);
        v = pre.read(0xA);
        EXPECT_FALSE(v.fromBus);
        EXPECT_EQ(v.preDriveDb, 0.0f);
    }
    EXPECT_TRUE(pre.read(0xA).fromBus) << "the second BUS released its slot";

    // A slot being reclaimed is not read.
    const auto owner = raw.ownerToken.exchange(token::reclaimMarker(1));
    EXPECT_FALSE(pre.read(0xA).fromBus);
    raw.ownerToken.store(owner);
}

TEST(ToneReading, ReleaseClearsConsoleThenToken)
{
    TempRegionFolder temp;
    ToneControl pre("", false);
    {
        ToneControl bus("", true);
        bus.publishConsole(0xD);
        EXPECT_TRUE(pre.read(0xD).fromBus);
    }
    // The BUS has been destroyed at the end of the block above. `pre` keeps the region mapped, so
    // the released slot can still be examined.
    EXPECT_FALSE(pre.read(0xD).fromBus);
    EXPECT_EQ(pre.region()->slots[0].ownerToken.load(), 0u);
    EXPECT_EQ(pre.region()->slots[0].consoleId.load(), 0u);
}

TEST(ToneReading, AbsentRegionGivesNeutralValues)
{
    TempRegionFolder temp;
    // mkdir must succeed, so the folder may not exist yet. The umask can remove bits from the mode
    // given here, which is why chmod sets 0777 again. In a folder with this mode the region is not
    // opened.
    ASSERT_EQ(::mkdir(temp.folder.c_str(), 0777), 0);
    ::chmod(temp.folder.c_str(), 0777);
    ToneControl bus("", true);
    EXPECT_EQ(bus.region(), nullptr);
    EXPECT_EQ(bus.ownSlot(), nullptr);
    // Without a region each call has to return without touching memory, and the read falls back to
    // the neutral values.
    bus.publishPreDrive(10.0f);
    bus.publishConsole(5);
    bus.reclaimDeadSlots();
    const auto v = bus.read(5);
    EXPECT_FALSE(v.fromBus);
    EXPECT_EQ(v.preAlive, 1.0f);
}

//==============================================================================
TEST(TelemetryClaims, HundredTwentyEightSlotsAcrossProcessesOneOwnerEach)
{
    TempRegionFolder temp;
    constexpr std::uint64_t console = 0xfeed;
    std::vector<std::unique_ptr<WorkerProcess>> workers;
    int total = 0;
    // Five workers at 30 each make 150 attempts on 128 slots, again more than fit.
    const auto claimed = claimRace(temp, workers, 5, {"claim", "telemetry", std::to_string(console), "30"}, total);
    EXPECT_EQ(total, 128);

    SharedTelemetry bus(false, console);
    ASSERT_NE(bus.region(), nullptr);
    EXPECT_EQ(bus.ownSlotIndex(), -1) << "a BUS never claims a telemetry slot";
    std::set<std::uint64_t> tokens;
    std::map<pid_t, int> found;
    for (const auto& s : bus.region()->slots)
    {
        tokens.insert(s.ownerToken.load());
        ++found[token::processOf(s.ownerToken.load())];
        // Claiming alone does not make a slot count: it stays inactive until its owner writes.
        EXPECT_EQ(s.active.load(), 0u);
    }
    EXPECT_EQ(tokens.size(), 128u);
    EXPECT_EQ(found, claimed);

    SharedTelemetry late(true, console);
    EXPECT_NE(late.region(), nullptr);
    EXPECT_EQ(late.ownSlotIndex(), -1);
    // Without a slot the write has nowhere to go and must do nothing. The checks after the release
    // still find all slots empty.
    late.write(1.0f, true);

    EXPECT_TRUE(releaseAll(workers)) << "a worker exited with an error";
    for (const auto& s : bus.region()->slots)
        EXPECT_EQ(s.ownerToken.load(), 0u);
}

TEST(TelemetryClaims, OneFilePerConsoleAndNoneForConsoleZero)
{
    TempRegionFolder temp;
    SharedTelemetry none(true, 0);
    EXPECT_EQ(none.region(), nullptr);
    EXPECT_EQ(none.ownSlotIndex(), -1);

    SharedTelemetry a(true, 0xabc01);
    SharedTelemetry b(true, 0xabc02);
    // Both get index 0 because each is the first in its own region. In a shared one the second
    // would have index 1.
    EXPECT_EQ(a.ownSlotIndex(), 0);
    EXPECT_EQ(b.ownSlotIndex(), 0);
    struct stat st
    {
    };
    // The file name carries the console id in lower-case hexadecimal, here 0xabc01 as "-gabc01".
    EXPECT_EQ(::stat(temp.file(SharedRegion<mixlink::TelemetryRegion>::fileName("-gabc01")).c_str(), &st), 0);
    EXPECT_EQ(::stat(temp.file(SharedRegion<mixlink::TelemetryRegion>::fileName("-gabc02")).c_str(), &st), 0);
}

TEST(TelemetryReading, SumsFreshActiveSlotsAndLeavesOutTheReadersOwnEnergy)
{
    TempRegionFolder temp;
    FakeClock clock(50000);
    SharedTelemetry preA(true, 9);
    SharedTelemetry preB(true, 9);
    SharedTelemetry bus(false, 9);

    preA.write(0.4f, true);
    preB.write(0.25f, true);
    auto sum = bus.read(millisecondCounter());
    EXPECT_EQ(sum.liveSlots, 2);
    // The energies are stored as float and added as double. 0.4f widened to double is not 0.4, so
    // the expected sum is built from the same widened floats.
    EXPECT_DOUBLE_EQ(sum.energy, double{0.4f} + double{0.25f});
    sum = preA.read(millisecondCounter());
    EXPECT_EQ(sum.liveSlots, 2) << "a PRE counts its own slot";
    EXPECT_DOUBLE_EQ(sum.energy, 0.25f) << "but never adds its own energy";

    // Age of B's heartbeat: 750 counts, 751 does not; A writes every block.
    FakeClock::now = 50750;
    // A's heartbeat is now 50750 and B's is still 50000. Read at 50751, B is 751 old and drops
    // out, while A is 1 old and stays.
    preA.write(0.4f, true);
    EXPECT_EQ(bus.read(50750).liveSlots, 2);
    EXPECT_EQ(bus.read(50751).liveSlots, 1);
    EXPECT_EQ(bus.read(50000 + 800).liveSlots, 1);
    // A's heartbeat is one millisecond ahead of this reader. A plain unsigned difference would
    // wrap to a huge age and wrongly drop the slot.
    EXPECT_EQ(bus.read(50749).liveSlots, 2) << "a heartbeat written after the reader's clock is fresh";

    preA.write(0.4f, false); // mix link off: written but not active
    // The one left is B, exactly 750 old and so still counted.
    EXPECT_EQ(bus.read(50750).liveSlots, 1);
    preA.write(0.4f, true);
    preA.withdraw();
    EXPECT_EQ(bus.read(50750).liveSlots, 1);
}

TEST(TelemetryReading, EnergiesAreClampedOnWriteAndGuardedOnRead)
{
    TempRegionFolder temp;
    FakeClock clock(7);
    SharedTelemetry pre(true, 4);
    SharedTelemetry bus(false, 4);
    auto& slot = pre.region()->slots[pre.ownSlotIndex()];

    for (const auto& [in, stored] : {std::pair{2.0f, 1.5f}, std::pair{-1.0f, 0.0f}, std::pair{nan, 0.0f},
                                     std::pair{inf, 0.0f}, std::pair{0.7f, 0.7f}})
    {
        pre.write(in, true);
        EXPECT_EQ(slot.energy.load(), stored) << in;
    }

    // A peer that stores garbage: the slot counts but adds nothing.
    for (const float garbage : {nan, -inf, -0.5f})
    {
        // The write before this loop left the slot active with a heartbeat of 7, so it still
        // counts as live and only the energy is bad.
        slot.energy.store(garbage);
        const auto sum = bus.read(7);
        EXPECT_EQ(sum.liveSlots, 1);
        EXPECT_EQ(sum.energy, 0.0);
    }
}

TEST(TelemetryReading, ForeignHeaderOrMarkersGiveNothing)
{
    TempRegionFolder temp;
    FakeClock clock(100);
    SharedTelemetry pre(true, 4);
    SharedTelemetry bus(false, 4);
    pre.write(1.0f, true);
    ASSERT_EQ(bus.read(100).liveSlots, 1);

    auto& header = bus.region()->header.magicAndVersion;
    const auto good = header.load();
    // Both objects map the same region, so the changed version number is visible at once. The read
    // must check the header every time, not just when the region is opened.
    header.store(SharedRegionHeader::pack(mixlink::TelemetryRegion::magic, 4));
    EXPECT_EQ(bus.read(100).liveSlots, 0);
    header.store(good);

    auto& slot = bus.region()->slots[pre.ownSlotIndex()];
    const auto owner = slot.ownerToken.exchange(token::reclaimMarker(1));
    EXPECT_EQ(bus.read(100).liveSlots, 0);
    // A PRE has to compare the slot's token with its own before it writes, or it would overwrite a
    // slot that is being given to someone else.
    pre.write(1.0f, true);
    EXPECT_EQ(slot.ownerToken.load(), token::reclaimMarker(1)) << "a PRE whose slot was taken writes nothing";
    slot.ownerToken.store(owner);

    EXPECT_EQ(SharedTelemetry::read(nullptr, 100, -1).liveSlots, 0);
}

//==============================================================================
TEST(ToneTelemetryReclaim, SlotsOfAKilledProcessAreFreedByTheReclaimCalls)
{
    TempRegionFolder temp;
    ToneControl tone("", false);
    SharedTelemetry bus(false, 77);

    WorkerProcess worker(test::workerCommand(temp, {"member", "77"}));
    ASSERT_EQ(worker.readLine(), "ready 1");
    auto& toneSlot = tone.region()->slots[0];
    auto& telemetrySlot = bus.region()->slots[0];
    ASSERT_EQ(token::processOf(toneSlot.ownerToken.load()), worker.pid());
    ASSERT_EQ(token::processOf(telemetrySlot.ownerToken.load()), worker.pid());
    EXPECT_EQ(tone.read(77).preDriveDb, 6.0f);
    EXPECT_EQ(bus.read(millisecondCounter()).liveSlots, 1);

    tone.reclaimDeadSlots();
    bus.reclaimDeadSlots();
    // Reclaiming goes by whether the owner process exists, so calling it at any time must not cost
    // a running process its slots.
    EXPECT_NE(toneSlot.ownerToken.load(), 0u) << "a live process keeps its slots";

    // SIGKILL lets no destructor run, so the slots stay claimed. Waiting then collects the child;
    // until that is done its process id still exists.
    worker.killHard();
    EXPECT_EQ(worker.wait(), -SIGKILL);
    EXPECT_EQ(tone.read(77).preDriveDb, 6.0f) << "until the reclaim, the dead BUS's values stay";

    tone.reclaimDeadSlots();
    bus.reclaimDeadSlots();
    EXPECT_EQ(toneSlot.ownerToken.load(), 0u);
    EXPECT_EQ(toneSlot.consoleId.load(), 0u);
    EXPECT_EQ(telemetrySlot.ownerToken.load(), 0u);
    EXPECT_EQ(telemetrySlot.active.load(), 0u);
    EXPECT_FALSE(tone.read(77).fromBus);
    EXPECT_EQ(bus.read(millisecondCounter()).liveSlots, 0);

    // A half-finished reclaim by a process that died is finished by the next one.
    toneSlot.ownerToken.store(token::reclaimMarker(test::deadProcess(temp)));
    toneSlot.consoleId.store(77);
    telemetrySlot.ownerToken.store(token::reclaiming);
    telemetrySlot.active.store(1);
    tone.reclaimDeadSlots();
    bus.reclaimDeadSlots();
    EXPECT_EQ(toneSlot.ownerToken.load(), 0u);
    EXPECT_EQ(toneSlot.consoleId.load(), 0u);
    EXPECT_EQ(telemetrySlot.ownerToken.load(), 0u);
    EXPECT_EQ(telemetrySlot.active.load(), 0u);
}

TEST(ToneTelemetryAudioPath, ReadsAndWritesNeitherAllocateNorLock)
{
    TempRegionFolder temp;
    ToneControl busTone("", true);
    busTone.publishConsole(3);
    SharedTelemetry pre(true, 3);
    SharedTelemetry bus(false, 3);

    // Opening the regions and claiming slots happens before the check starts, so only the calls
    // made per block are counted.
    test::ScopedRealtimeCheck check;
    double total = 0.0;
    for (int block = 0; block < 100; ++block)
    {
        const auto tone = ToneControl::read(busTone.region(), 3);
        pre.write(0.5f, tone.fromBus);
        total += bus.read(millisecondCounter()).energy + pre.read(millisecondCounter()).liveSlots;
        pre.withdraw();
    }
    EXPECT_TRUE(check.counts().clean());
    // Each block adds 0.5 of energy from the bus read and 1 live slot from the PRE's own read: 1.5
    // times 100 is 150. It also needs tone.fromBus to be true in every block, since that value
    // makes the slot active.
    EXPECT_DOUBLE_EQ(total, 150.0);
}
} // namespace
