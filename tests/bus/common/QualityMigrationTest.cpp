/*
 * Runs the quality migration on small trees built from a table and checks the resulting values and
 * the child count. A quality already stored must survive with its value, and a missing one must be
 * appended, with a default that depends on the kind of tree and, for PRE, on the stored eco
 * switch.
 */
#include "bus/common/QualityMigration.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
juce::ValueTree param(const char* id, double value)
{
    juce::ValueTree p("PARAM");
    p.setProperty("id", id, nullptr);
    p.setProperty("value", value, nullptr);
    return p;
}

// The first child with the id wins. The -1.0 for an absent id equals no value expected in the
// table, so a quality that was not added fails the comparison.
double valueOf(const juce::ValueTree& state, const char* id)
{
    for (int i = 0; i < state.getNumChildren(); ++i)
        if (state.getChild(i)["id"].toString() == id)
            return (double) state.getChild(i)["value"];
    return -1.0;
}
} // namespace

TEST(QualityMigration, AddsBothQualitiesOnlyWhenMissing)
{
    struct Case
    {
        const char* what;
        bool isBus;
        std::vector<std::pair<const char*, double>> before;
        double realtime, bounce;
    };
    const Case cases[] = {
        {"BUS before the qualities", true, {}, 2.0, 2.0},
        {"BUS keeps a present choice", true, {{"realtimeQuality", 0.0}}, 0.0, 2.0},
        {"BUS ignores an eco switch", true, {{"eco", 1.0}}, 2.0, 2.0},
        {"PRE without eco", false, {}, 1.0, 2.0},
        {"PRE with eco off", false, {{"eco", 0.0}}, 1.0, 2.0},
        {"PRE with eco on", false, {{"eco", 1.0}}, 1.0, 0.0},
        {"PRE keeps present choices",
         false,
         {{"eco", 1.0}, {"realtimeQuality", 2.0}, {"bounceQuality", 1.0}},
         2.0,
         1.0},
    };
    for (const auto& c : cases)
    {
        juce::ValueTree state(c.isBus ? "DUZAVUREV" : "ROZURAZUR");
        int present = 0;
        for (const auto& [id, value] : c.before)
        {
            state.appendChild(param(id, value), nullptr);
            present += juce::String(id).endsWith("Quality") ? 1 : 0;
        }
        rezazu::quality::migrate(state, c.isBus);
        EXPECT_EQ(valueOf(state, "realtimeQuality"), c.realtime) << c.what;
        EXPECT_EQ(valueOf(state, "bounceQuality"), c.bounce) << c.what;
        // With eco and both qualities stored, 3 + 2 - 2 = 3 children must remain, so a duplicate
        // would show here.
        EXPECT_EQ(state.getNumChildren(), (int) c.before.size() + 2 - present) << c.what;
    }
}
