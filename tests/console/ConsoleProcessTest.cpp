// A console made of real processes: one BUS worker and PRE workers on the
// region files of a private folder. The PREs find the BUS, take its tone
// values and the ORIGINAL state, the telemetry sums add up, and a BUS killed
// with SIGKILL leaves its PREs on the neutral values once it is reaped.

#include "LinkProcess.h"
#include "LinkStatus.h"
#include "RegionTestSupport.h"
#include "console/Connection.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace
{
using rezazu::test::field;
using rezazu::test::lineTimeout;
using rezazu::test::LinkProcess;
using rezazu::test::number;
using rezazu::test::waitForStatus;
using namespace rezazu::console;

struct ConsoleProcessFixture : ::testing::Test
{
    rezazu::test::TempRegionFolder folder{rezazu::test::TempRegionFolder::folderMadeNow};
};

TEST_F(ConsoleProcessFixture, BusAndPresFormAConsoleAndSurviveTheBusBeingKilled)
{
    LinkProcess bus({"bus", folder.path(), "6", "150", "0", "Mix Bus"});
    const auto hello = bus.waitFor("console", lineTimeout);
    ASSERT_FALSE(hello.empty());
    const auto console = field(hello, "console");
    EXPECT_EQ(field(hello, "available"), "1");
    EXPECT_EQ(field(hello, "tone"), "1");

    LinkProcess vocal({"pre", folder.path(), console, "0.25", "Vocal"});
    LinkProcess guitar({"pre", folder.path(), console, "0.5", "Guitar"});
    EXPECT_EQ(field(vocal.waitFor("joined", lineTimeout), "joined"), "1");
    EXPECT_EQ(field(guitar.waitFor("joined", lineTimeout), "joined"), "1");

    // The PREs see the BUS among the choices, its tone values, and each other.
    const auto seen = waitForStatus(vocal, [](auto& s) { return s["live"] == "2" && s["link"] == "1"; });
    EXPECT_EQ(seen.at("buses"), "1");
    EXPECT_NE(seen.at("choices").find(console), std::string::npos);
    EXPECT_EQ(seen.at("choices").find(console + "d"), std::string::npos) << "one BUS: no duplicate";
    EXPECT_NEAR(number(seen, "drive"), 6.0, 1e-6);
    EXPECT_NEAR(number(seen, "alive"), 1.5, 1e-6);
    EXPECT_NEAR(number(seen, "load"), 0.5, 1e-4) << "a PRE adds the others' energy only";

    const auto seenByGuitar = waitForStatus(guitar, [](auto& s) { return s["live"] == "2"; });
    EXPECT_NEAR(number(seenByGuitar, "load"), 0.25, 1e-4);

    const auto busSees = waitForStatus(bus, [](auto& s) { return s["live"] == "2"; });
    EXPECT_NEAR(number(busSees, "energy"), 0.75, 1e-4) << "the BUS adds every live PRE";

    // The discovery table lists both PREs under the console, named.
    Discovery::Guard::resetTimeoutForTesting();
    Discovery viewer(true, "");
    const auto list = viewer.candidates();
    ASSERT_EQ(list.size(), 2u);
    for (const auto& c : list)
    {
        EXPECT_EQ(std::to_string(c.consoleId), console);
        EXPECT_TRUE(c.name == "Vocal" || c.name == "Guitar") << c.name;
    }
    EXPECT_EQ(viewer.busName(std::stoull(console)), "Mix Bus");

    // Kill the BUS without any destructor: its slots stay until reaped, then
    // the PREs fall back to the neutral tone values.
    bus.kill();
    const auto after = waitForStatus(vocal, [](auto& s) { return s["buses"] == "0"; });
    EXPECT_EQ(after.at("link"), "0");
    EXPECT_NEAR(number(after, "drive"), 0.0, 1e-9);
    EXPECT_NEAR(number(after, "alive"), 1.0, 1e-9);
    EXPECT_EQ(after.at("choices").find(console), std::string::npos);
    EXPECT_EQ(viewer.busName(std::stoull(console)), "");
}

TEST_F(ConsoleProcessFixture, PresFollowTheBusIntoOriginal)
{
    LinkProcess bus({"bus", folder.path(), "0", "100", "1"});
    const auto console = field(bus.waitFor("console", lineTimeout), "console");
    ASSERT_FALSE(console.empty());
    LinkProcess pre({"pre", folder.path(), console, "0.1"});
    ASSERT_FALSE(pre.waitFor("joined", lineTimeout).empty());
    const auto s = waitForStatus(pre, [](auto& m) { return m["original"] == "1"; });
    EXPECT_EQ(s.at("buses"), "1");

    // A second BUS on the same console would end ORIGINAL; a second BUS on
    // its own console leaves it alone.
    LinkProcess other({"bus", folder.path(), "0", "100", "0"});
    ASSERT_FALSE(other.waitFor("console", lineTimeout).empty());
    const auto still = waitForStatus(pre, [](auto&) { return true; });
    EXPECT_EQ(still.at("original"), "1");
}
} // namespace
