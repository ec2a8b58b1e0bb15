#include "PreTestSupport.h"

#include "bus/common/PluginStateBlob.h"
#include "bus/common/StateParams.h"

#include <gtest/gtest.h>

using namespace rezazu::test;

namespace
{
juce::MemoryBlock blobOf(const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    if (auto xml = tree.createXml())
        rezazu::stateblob::write(*xml, block);
    return block;
}

juce::ValueTree treeOf(const juce::MemoryBlock& block)
{
    auto xml = rezazu::stateblob::read(block.getData(), (int) block.getSize(), nullptr);
    return xml != nullptr ? juce::ValueTree::fromXml(*xml) : juce::ValueTree();
}

float valueIn(const juce::ValueTree& tree, const char* id)
{
    return (float) rezazu::stateparams::find(tree, id).getProperty("value", -999.0);
}
} // namespace

TEST(PreState, RoundTripKeepsEveryValueAndSavesTheMomentarySwitchOff)
{
    auto a = makePre();
    setParameter(*a, "model", 5.0f);
    setParameter(*a, "headroom", 7.5f);
    setParameter(*a, "lowcutfreq", 133.0f);
    setParameter(*a, "levelmatch", 1.0f);
    a->followHelp.store(true);
    a->helpLanguage.store(2);
    juce::MemoryBlock saved;
    a->getStateInformation(saved);
    const auto tree = treeOf(saved);
    EXPECT_EQ(valueIn(tree, "levelmatch"), 0.0f);
    EXPECT_FALSE(tree.hasProperty("consoleGroup")); // unconnected
    EXPECT_TRUE(tree.hasProperty("modelHold"));

    auto b = makePre();
    b->setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_TRUE(b->getLastStateRestoreError().isEmpty());
    EXPECT_EQ(getParameter(*b, "model"), 5.0f);
    EXPECT_NEAR(getParameter(*b, "headroom"), 7.5f, 1e-4f);
    EXPECT_NEAR(getParameter(*b, "lowcutfreq"), 133.0f, 1e-3f);
    EXPECT_EQ(getParameter(*b, "levelmatch"), 0.0f);
    EXPECT_TRUE(b->followHelp.load());
    EXPECT_EQ(b->helpLanguage.load(), 2);
}

TEST(PreState, OlderStatesAreMigrated)
{
    struct Case
    {
        float lowcut, eco;
        float lowcutfreq, realtime, bounce;
    };
    for (const auto& c : std::vector<Case>{{3, 1, 50, 1, 0}, {12, 0, 400, 1, 2}, {40, 0, 400, 1, 2}, {0, 0, 50, 1, 2}})
    {
        juce::ValueTree old("ROZURAZUR");
        for (const auto& [id, value] :
             std::vector<std::pair<const char*, float>>{{"lowcut", c.lowcut}, {"eco", c.eco}, {"model", 2}})
            old.appendChild(juce::ValueTree("PARAM", {{"id", id}, {"value", value}}), nullptr);
        old.setProperty("helpLanguage", 7, nullptr);
        auto p = makePre();
        const auto blob = blobOf(old);
        p->setStateInformation(blob.getData(), (int) blob.getSize());
        SCOPED_TRACE(c.lowcut);
        EXPECT_NEAR(getParameter(*p, "lowcutfreq"), c.lowcutfreq, 1e-3f);
        EXPECT_EQ(getParameter(*p, "lowcutenabled"), 0.0f);
        EXPECT_EQ(getParameter(*p, "realtimeQuality"), c.realtime);
        EXPECT_EQ(getParameter(*p, "bounceQuality"), c.bounce);
        EXPECT_EQ(p->helpLanguage.load(), 3);
    }
}

TEST(PreState, UnreadableOrForeignStatesChangeNothing)
{
    auto p = makePre();
    setParameter(*p, "input", 3.0f);
    juce::ValueTree foreign("DUZAVUREV");
    foreign.appendChild(juce::ValueTree("PARAM", {{"id", "input"}, {"value", -20.0f}}), nullptr);
    const auto foreignBlob = blobOf(foreign);
    juce::MemoryBlock truncated(foreignBlob.getData(), 12);
    const char garbage[] = "VC2!\xff\xff\xff\x7fnot xml at all";
    struct Case
    {
        const void* data;
        int size;
    };
    for (const auto& c : std::vector<Case>{{foreignBlob.getData(), (int) foreignBlob.getSize()},
                                           {truncated.getData(), (int) truncated.getSize()},
                                           {garbage, (int) sizeof(garbage)},
                                           {garbage, 3},
                                           {nullptr, 0}})
    {
        p->setStateInformation(c.data, c.size);
        EXPECT_FALSE(p->getLastStateRestoreError().isEmpty());
        EXPECT_NEAR(getParameter(*p, "input"), 3.0f, 1e-4f);
    }
    // A root tag that differs only in case is accepted.
    juce::ValueTree lower("rozurazur");
    lower.appendChild(juce::ValueTree("PARAM", {{"id", "input"}, {"value", -6.0f}}), nullptr);
    const auto lowerBlob = blobOf(lower);
    p->setStateInformation(lowerBlob.getData(), (int) lowerBlob.getSize());
    EXPECT_NEAR(getParameter(*p, "input"), -6.0f, 1e-4f);
    EXPECT_EQ(p->parameters.state.getType().toString(), "ROZURAZUR");
}
