// Reclaim between processes: many survivors racing to free the slots of
// killed processes, and churn of processes that come, go and die.

#include "RegionTestSupport.h"

#include "console/Directory.h"
#include "console/OwnerToken.h"
#include "console/SharedTelemetry.h"
#include "console/ToneControl.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using namespace rezazu;
using namespace rezazu::console;
using rezazu::mixlink::SharedTelemetry;
using rezazu::test::TempRegionFolder;
using rezazu::test::WorkerProcess;

// Both tests run worker processes on the region files of a temporary folder, then read the slot
// tables through this process's own Directory, ToneControl and SharedTelemetry. A slot counts as
// taken while its ownerToken is nonzero, so a killed worker's slots stay counted until someone
// reclaims them. The first test leaves reclaiming to competing workers and adds up what they
// report; the second sweeps from this process. Workers and views use the one console id below.
constexpr std::uint64_t console = 0x600d;

// Sums the taken slots of four tables: BUS, PRE, tone and telemetry. It does not ask whether an
// owner still lives, so a missed dead slot shows up in the total.
int countOwned(const ToneControl& tone, const SharedTelemetry& telemetry, const Directory& directory)
{
    int owned = 0;
    for (const auto& s : directory.region()->busSlots)
        owned += s.ownerToken.load() != 0 ? 1 : 0;
    for (const auto& s : directory.region()->preSlots)
        owned += s.ownerToken.load() != 0 ? 1 : 0;
    for (const auto& s : tone.region()->slots)
        owned += s.ownerToken.load() != 0 ? 1 : 0;
    for (const auto& s : telemetry.region()->slots)
        owned += s.ownerToken.load() != 0 ? 1 : 0;
    return owned;
}

TEST(ReclaimRace, EachDeadSlotIsFreedByExactlyOneOfManySurvivors)
{
    TempRegionFolder temp;
    std::vector<std::unique_ptr<WorkerProcess>> members;
    for (int i = 0; i < 3; ++i)
    {
        members.push_back(
            std::make_unique<WorkerProcess>(test::workerCommand(temp, {"member", std::to_string(console)})));
        ASSERT_EQ(members.back()->readLine(), "ready 1");
    }

    std::vector<std::unique_ptr<WorkerProcess>> reapers;
    for (int i = 0; i < 8; ++i)
        reapers.push_back(
            std::make_unique<WorkerProcess>(test::workerCommand(temp, {"reap", std::to_string(console)})));
    // All reapers must be waiting before the members die, so that the later go() releases them
    // together and they compete for the same slots.
    for (auto& r : reapers)
        ASSERT_EQ(r->readLine(), "waiting");

    for (auto& m : members)
    {
        m->killHard();
        // Waiting here ensures every member has ended before the reapers are released.
        EXPECT_EQ(m->wait(), -SIGKILL);
    }
    temp.go();

    // Each reaper reports only what it freed itself. With three members the directory sum must be
    // 6: a slot freed twice would give 7, a missed one 5.
    int directory = 0, tone = 0, telemetry = 0;
    for (auto& r : reapers)
    {
        std::istringstream line(r->readLine());
        std::string word;
        int d = 0, t = 0, m = 0;
        line >> word >> d >> t >> m;
        EXPECT_EQ(word, "freed");
        directory += d;
        tone += t;
        telemetry += m;
        EXPECT_EQ(r->wait(), 0);
    }
    EXPECT_EQ(directory, 6) << "each member held a BUS and a PRE slot";
    EXPECT_EQ(tone, 3);
    EXPECT_EQ(telemetry, 3);

    // An empty table also rules out a missed slot whose absence a double count hid in the sums.
    Directory d(false, 0);
    ToneControl t("", false);
    SharedTelemetry m(false, console);
    EXPECT_EQ(countOwned(t, m, d), 0);
}

TEST(ReclaimRace, ChurnOfLivingAndKilledProcessesLeavesNoSlotBehind)
{
    TempRegionFolder temp;
    Directory directory(false, 0);
    ToneControl tone("", false);
    SharedTelemetry telemetry(false, console);

    std::vector<std::unique_ptr<WorkerProcess>> alive;
    for (int round = 0; round < 6; ++round)
    {
        for (int i = 0; i < 4; ++i)
        {
            alive.push_back(
                std::make_unique<WorkerProcess>(test::workerCommand(temp, {"member", std::to_string(console)})));
            ASSERT_EQ(alive.back()->readLine(), "ready 1") << "round " << round;
        }

        // Of the oldest four: two are killed, two end normally.
        for (int i = 0; i < 4 && alive.size() > 4; ++i)
        {
            // Round 0 has only four workers and ends none; each later round shrinks eight to four,
            // so four remain after the last.
            auto& w = alive.front();
            if (i % 2 == 0)
                w->killHard();
            else
                w->closeInput();
            w->wait();
            alive.erase(alive.begin());
        }
    }

    // After one sweep, exactly the running workers hold slots: one BUS slot,
    // one PRE slot, one tone slot and one telemetry slot each.
    directory.reapDeadProcesses();
    tone.reclaimDeadSlots();
    telemetry.reclaimDeadSlots();
    int busSlots = 0;
    for (const auto& s : directory.region()->busSlots)
    {
        if (const auto owner = s.ownerToken.load(); owner != 0)
        {
            // The count alone could match by chance; this ties each remaining BUS slot to a living
            // process.
            EXPECT_TRUE(token::isOwnerAlive(owner));
            ++busSlots;
        }
    }
    EXPECT_EQ(busSlots, static_cast<int>(alive.size()));
    EXPECT_EQ(countOwned(tone, telemetry, directory), 4 * static_cast<int>(alive.size()));

    for (auto& w : alive)
    {
        w->killHard();
        w->wait();
    }
    directory.reapDeadProcesses();
    tone.reclaimDeadSlots();
    telemetry.reclaimDeadSlots();
    EXPECT_EQ(countOwned(tone, telemetry, directory), 0);
}
} // namespace
