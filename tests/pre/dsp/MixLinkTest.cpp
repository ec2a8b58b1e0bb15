// The mix-link registry (128 slots, the 129th instance, racing threads,
// range-checked slot indices) and the supply telemetry steps of a block over
// a real telemetry region in a private folder.
#include "pre/dsp/PreMixLinkRegistry.h"
#include "pre/dsp/SupplyTelemetry.h"
#include "support/RealtimeCheck.h"
#include "tests/console/RegionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace
{
using rezazu::mixlink::SharedTelemetry;
using rezazu::pre::PreMixLinkRegistry;
using Membership = PreMixLinkRegistry::Membership;

/** Stand-ins for processors: only their address and current console matter. */
struct FakePre
{
    std::uint64_t console = 0;
};

std::uint64_t consoleOf(const void* p)
{
    return static_cast<const FakePre*>(p)->console;
}
} // namespace

TEST(PreMixLinkRegistry, HundredTwentyEightSlotsThenNone)
{
    PreMixLinkRegistry registry;
    std::vector<FakePre> pres(130);
    std::vector<Membership> members;
    for (auto& p : pres)
        members.push_back(registry.enter(&p));
    for (int i = 0; i < 128; ++i)
    {
        EXPECT_EQ(members[(size_t) i].index, i);
        EXPECT_EQ(members[(size_t) i].token, i + 1);
    }
    EXPECT_EQ(members[128].index, -1);
    EXPECT_EQ(members[129].index, -1);
    EXPECT_EQ(members[128].token, 129);
    EXPECT_EQ(registry.participantCount(), 130u);

    // The 129th never marks a slot, is linked only through others, and
    // leaving touches no slot.
    EXPECT_FALSE(registry.blockStep(members[128], 5, true));
    EXPECT_EQ(registry.linkedCount(), 0);
    registry.blockStep(members[3], 5, true);
    EXPECT_TRUE(registry.blockStep(members[128], 5, false));
    EXPECT_EQ(registry.linkedCount(), 1);
    registry.exit(&pres[128], members[128]);
    EXPECT_EQ(registry.linkedCount(), 1);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(registry.slot(i)->token.load(), i + 1);

    // A freed slot goes to the next newcomer.
    registry.exit(&pres[7], members[7]);
    FakePre late;
    const auto m = registry.enter(&late);
    EXPECT_EQ(m.index, 7);
    EXPECT_EQ(m.token, 131);
}

TEST(PreMixLinkRegistry, SlotIndicesAreRangeCheckedEverywhere)
{
    PreMixLinkRegistry registry;
    FakePre a;
    const auto own = registry.enter(&a);
    registry.blockStep(own, 9, true);
    ASSERT_EQ(registry.linkedCount(), 1);

    // Invalid or stale memberships: -1 (full), past the end, another's
    // token. None of them may touch a slot.
    for (const Membership bad : {Membership{-1, 1}, Membership{128, 1}, Membership{1000, 1}, Membership{-7, 1},
                                 Membership{0, 99}, Membership{0, 0}})
    {
        SCOPED_TRACE(std::to_string(bad.index) + " " + std::to_string(bad.token));
        EXPECT_TRUE(registry.blockStep(bad, 9, false)); // still linked through the own slot
        registry.updateConsole(bad, 4);
        registry.exit(nullptr, bad);
        EXPECT_EQ(registry.slot(0)->token.load(), own.token);
        EXPECT_EQ(registry.slot(0)->consoleId.load(), 9u);
        EXPECT_EQ(registry.slot(0)->enabled.load(), 1);
        EXPECT_EQ(registry.linkedCount(), 1);
    }
    EXPECT_FALSE(PreMixLinkRegistry::isValidIndex(-1));
    EXPECT_FALSE(PreMixLinkRegistry::isValidIndex(128));
    EXPECT_TRUE(PreMixLinkRegistry::isValidIndex(127));
    // Reading a slot by index: no slot outside the table.
    for (int index : {-1, -2, 128, 129, 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
        EXPECT_EQ(registry.slot(index), nullptr) << index;
    EXPECT_NE(registry.slot(127), nullptr);
}

TEST(PreMixLinkRegistry, LinkedOnlyWithinTheConsole)
{
    PreMixLinkRegistry registry;
    FakePre a, b, c;
    const auto ma = registry.enter(&a), mb = registry.enter(&b), mc = registry.enter(&c);
    EXPECT_FALSE(registry.blockStep(ma, 0, true)); // no console: never linked
    EXPECT_EQ(registry.linkedCount(), 1);
    EXPECT_FALSE(registry.blockStep(mb, 11, false));
    EXPECT_TRUE(registry.blockStep(ma, 11, true));
    EXPECT_TRUE(registry.blockStep(mb, 11, false)); // linked through a
    EXPECT_FALSE(registry.blockStep(mc, 12, false));
    EXPECT_EQ(registry.linkedCount(), 1);

    // A PRE destroyed while enabled takes itself off the count.
    registry.exit(&a, ma);
    EXPECT_EQ(registry.linkedCount(), 0);
    EXPECT_FALSE(registry.isLinked(11));
    EXPECT_EQ(registry.slot(ma.index)->token.load(), 0);
    EXPECT_EQ(registry.slot(ma.index)->enabled.load(), 0);
}

TEST(PreMixLinkRegistry, SwitchingFromTheInterfaceReachesThePresOfThatConsoleOnly)
{
    PreMixLinkRegistry registry;
    std::vector<FakePre> pres(5);
    std::vector<Membership> members;
    for (auto& p : pres)
        members.push_back(registry.enter(&p));
    const std::uint64_t consoles[] = {21, 21, 21, 22, 0};
    for (size_t i = 0; i < pres.size(); ++i)
    {
        pres[i].console = consoles[i];
        registry.updateConsole(members[i], consoles[i]);
    }

    registry.setMixLinkEnabled(21, true, consoleOf);
    EXPECT_EQ(registry.linkedCount(), 3);
    for (size_t i = 0; i < pres.size(); ++i)
    {
        EXPECT_EQ(registry.slot(members[i].index)->enabled.load(), i < 3 ? 1 : 0) << i;
        EXPECT_EQ(registry.takePendingMixLink(&pres[i], pres[i].console), i < 3 ? 1 : -1) << i;
        EXPECT_EQ(registry.takePendingMixLink(&pres[i], pres[i].console), -1) << i; // taken once
    }

    registry.setMixLinkEnabled(21, false, consoleOf);
    EXPECT_EQ(registry.linkedCount(), 0);
    // A PRE that moved to another console before its tick ignores the value.
    pres[1].console = 22;
    EXPECT_EQ(registry.takePendingMixLink(&pres[0], 21), 0);
    EXPECT_EQ(registry.takePendingMixLink(&pres[1], 22), -1); // left for console 21
    // Console 0 switches nothing.
    registry.setMixLinkEnabled(0, true, consoleOf);
    EXPECT_EQ(registry.linkedCount(), 0);
    EXPECT_EQ(registry.takePendingMixLink(&pres[4], 0), -1);
}

TEST(PreMixLinkRegistry, ThreadsRacingForSlotsEachGetTheirOwn)
{
    PreMixLinkRegistry registry;
    constexpr int threads = 8, perThread = 40, rounds = 25;
    std::vector<std::vector<FakePre>> pres(threads, std::vector<FakePre>(perThread));
    std::vector<std::vector<Membership>> held(threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [&, t]
            {
                ready.fetch_add(1);
                while (ready.load() < threads)
                    std::this_thread::yield();
                for (int r = 0; r < rounds; ++r)
                {
                    for (auto& p : pres[(size_t) t])
                        held[(size_t) t].push_back(registry.enter(&p));
                    // Audio-thread style traffic while others claim.
                    for (const auto& m : held[(size_t) t])
                        registry.blockStep(m, (std::uint64_t) t + 1, r % 2 == 0);
                    if (r + 1 < rounds)
                    {
                        for (size_t i = 0; i < held[(size_t) t].size(); ++i)
                            registry.exit(&pres[(size_t) t][i], held[(size_t) t][i]);
                        held[(size_t) t].clear();
                    }
                }
            });
    for (auto& w : workers)
        w.join();

    // 320 instances for 128 slots: every slot taken exactly once, by a
    // distinct token, and everyone else without a slot.
    std::set<int> indices;
    std::set<std::int32_t> tokens;
    int withoutSlot = 0;
    for (const auto& list : held)
        for (const auto& m : list)
        {
            tokens.insert(m.token);
            if (m.index < 0)
                ++withoutSlot;
            else
            {
                EXPECT_TRUE(indices.insert(m.index).second) << m.index;
                EXPECT_EQ(registry.slot(m.index)->token.load(), m.token);
            }
        }
    EXPECT_EQ(indices.size(), 128u);
    EXPECT_EQ(withoutSlot, threads * perThread - 128);
    EXPECT_EQ(tokens.size(), (size_t) (threads * perThread));
    // The linked count matches the enabled flags (the last round enabled all).
    int enabled = 0;
    for (int i = 0; i < 128; ++i)
        enabled += registry.slot(i)->enabled.load();
    EXPECT_EQ(registry.linkedCount(), enabled);
    EXPECT_EQ(enabled, 128);

    for (int t = 0; t < threads; ++t)
        for (size_t i = 0; i < held[(size_t) t].size(); ++i)
            registry.exit(&pres[(size_t) t][i], held[(size_t) t][i]);
    EXPECT_EQ(registry.linkedCount(), 0);
    EXPECT_EQ(registry.participantCount(), 0u);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(registry.slot(i)->token.load(), 0);
}

TEST(PreMixLinkRegistry, BlockStepNeitherAllocatesNorLocks)
{
    auto& registry = PreMixLinkRegistry::instance();
    EXPECT_EQ(&registry, &PreMixLinkRegistry::instance());
    FakePre p;
    const auto m = registry.enter(&p);
    {
        rezazu::test::ScopedRealtimeCheck check;
        for (int i = 0; i < 1000; ++i)
            registry.blockStep(m, 77, i % 3 == 0);
        EXPECT_TRUE(check.counts().clean());
    }
    registry.exit(&p, m);
}

//==============================================================================
TEST(SupplyTelemetry, TwoLinkedPresEachSumTheOther)
{
    rezazu::test::TempRegionFolder temp;
    rezazu::test::FakeClock clock(100000);
    constexpr std::uint64_t console = 0xC0FFEE;
    SharedTelemetry a(true, console), b(true, console), c(true, console);
    ASSERT_TRUE(a.holdsSlot() && b.holdsSlot() && c.holdsSlot());

    rezazu::pre::writeSupplyTelemetry(true, &a, 0.4, true);
    rezazu::pre::writeSupplyTelemetry(true, &b, 2.0, true);  // published as 1.5
    rezazu::pre::writeSupplyTelemetry(true, &c, 0.9, false); // mix link off: not active
    EXPECT_EQ(b.region()->slots[b.ownSlotIndex()].energy.load(), 1.5f);

    const auto readA = rezazu::pre::readSupplyTelemetry(true, true, &a, clock.now);
    EXPECT_EQ(readA.preLinkCount, 2);
    EXPECT_NEAR(readA.othersEnergy, 1.5, 1e-9);
    const auto readB = rezazu::pre::readSupplyTelemetry(true, true, &b, clock.now);
    EXPECT_EQ(readB.preLinkCount, 2);
    EXPECT_NEAR(readB.othersEnergy, 0.4, 1e-6);
    // The PRE with mix link off reads nothing.
    const auto readC = rezazu::pre::readSupplyTelemetry(false, true, &c, clock.now);
    EXPECT_EQ(readC.preLinkCount, 0);
    EXPECT_EQ(readC.othersEnergy, 0.0);
    // Without a usable console link, nothing is read either.
    EXPECT_EQ(rezazu::pre::readSupplyTelemetry(true, false, &a, clock.now).preLinkCount, 0);
    EXPECT_EQ(rezazu::pre::readSupplyTelemetry(true, true, nullptr, clock.now).preLinkCount, 0);

    // A heartbeat 750 ms old counts, 751 ms old does not.
    clock.now = 100000 + 750;
    EXPECT_EQ(rezazu::pre::readSupplyTelemetry(true, true, &a, clock.now).preLinkCount, 2);
    EXPECT_EQ(rezazu::pre::readSupplyTelemetry(true, true, &a, 100000 + 751).preLinkCount, 0);

    // Without the flag the write does nothing.
    clock.now = 200000;
    rezazu::pre::writeSupplyTelemetry(false, &a, 0.3, true);
    EXPECT_EQ(a.region()->slots[a.ownSlotIndex()].heartbeat.load(), 100000u);
}

TEST(SupplyTelemetry, ForeignEnergiesAreUsedSafely)
{
    rezazu::test::TempRegionFolder temp;
    rezazu::test::FakeClock clock(5000);
    constexpr std::uint64_t console = 0xBEEF;
    SharedTelemetry reader(true, console), writer(true, console);
    auto& slot = writer.region()->slots[writer.ownSlotIndex()];
    // Another process could write anything: negative, non-finite, too large.
    const std::pair<float, double> cases[] = {{-3.0f, 0.0}, {NAN, 0.0}, {INFINITY, 0.0}, {1.2f, 1.2}};
    for (const auto& [energy, counted] : cases)
    {
        slot.energy.store(energy);
        slot.heartbeat.store(clock.now);
        slot.active.store(1);
        const auto r = rezazu::pre::readSupplyTelemetry(true, true, &reader, clock.now);
        EXPECT_EQ(r.preLinkCount, 1) << energy;
        EXPECT_NEAR(r.othersEnergy, counted, 1e-6) << energy;
    }
    // Non-finite and overflowing own draws publish within 0..1.5.
    for (const auto& [draw, published] : {std::pair{(double) NAN, 0.0f}, std::pair{1e300, 1.5f}, std::pair{-2.0, 0.0f}})
    {
        rezazu::pre::writeSupplyTelemetry(true, &writer, draw, true);
        EXPECT_EQ(slot.energy.load(), published) << draw;
    }
}
