#include "PreTestSupport.h"

#include <gtest/gtest.h>

using namespace rezazu::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480; // 10 ms

std::uint32_t acknowledgement(RozuraZurAudioProcessor& p)
{
    const std::lock_guard<std::mutex> lock(p.connection.mutex);
    return p.connection.current.load()->directory.ownSlot()->abState.load();
}

/** One block of the programme at block index k. */
void runBlock(RozuraZurAudioProcessor& p, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& out, int k)
{
    juce::MidiBuffer midi;
    float* channels[2] = {out.getWritePointer(0, k * block), out.getWritePointer(1, k * block)};
    juce::AudioBuffer<float> view(channels, 2, block);
    for (int ch = 0; ch < 2; ++ch)
        view.copyFrom(ch, 0, input, ch, k * block, block);
    p.processBlock(view, midi);
}
} // namespace

// The console's sole BUS switches to ORIGINAL: the PRE fades to its aligned
// dry signal in 20 ms, acknowledging 0 while it fades and 2 afterwards; back
// to PROCESSED (or a second BUS joins): 0, then 1.
TEST(PreConsole, OriginalFadesToTheAlignedDryAndIsAcknowledged)
{
    const std::uint64_t console = 0xc0ffee01;
    ConsoleBus bus(console);
    auto p = makePre();
    p->connection.select(console);
    p->prepareToPlay(rate, block);
    const int latency = p->getLatencySamples();
    const auto input = testSignal(rate, 60 * block, 2, 0.1f);
    juce::AudioBuffer<float> out(2, input.getNumSamples());

    for (int k = 0; k < 10; ++k)
        runBlock(*p, input, out, k);
    EXPECT_TRUE(p->isConsoleLinkOk());
    EXPECT_EQ(acknowledgement(*p), 1u);

    bus.setOriginal(true);
    runBlock(*p, input, out, 10);
    EXPECT_EQ(acknowledgement(*p), 0u); // fading
    runBlock(*p, input, out, 11);
    runBlock(*p, input, out, 12);
    EXPECT_EQ(acknowledgement(*p), 2u);
    for (int k = 13; k < 25; ++k)
        runBlock(*p, input, out, k);
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 13 * block; i < 25 * block; ++i)
            worst = std::max(worst, std::abs(out.getSample(ch, i) - input.getSample(ch, i - latency)));
    EXPECT_EQ(worst, 0.0f); // exactly the input, delayed by the latency

    {
        // A second BUS on the console: nobody's ORIGINAL counts.
        ConsoleBus second(console);
        runBlock(*p, input, out, 25);
        EXPECT_EQ(acknowledgement(*p), 0u);
        EXPECT_FALSE(p->isConsoleLinkOk());
        for (int k = 26; k < 30; ++k)
            runBlock(*p, input, out, k);
        EXPECT_EQ(acknowledgement(*p), 1u);
    }
    bus.setOriginal(false);
    for (int k = 30; k < 60; ++k)
        runBlock(*p, input, out, k);
    EXPECT_EQ(acknowledgement(*p), 1u);
    EXPECT_TRUE(p->isConsoleLinkOk());
}

// PRE DRIVE from the console's BUS raises the level into the stages and
// takes it back at the output: the output level hardly moves. Without a
// BUS, or with two, the drive is not applied.
TEST(PreConsole, PreDriveKeepsTheOutputLevel)
{
    const auto input = testSignal(rate, 40 * block, 2, 0.01f);
    auto levelWith = [&](float driveDb, int buses)
    {
        const std::uint64_t console = 0xd21e0000u + (std::uint64_t)(driveDb * 10) + (std::uint64_t) buses;
        std::vector<std::unique_ptr<ConsoleBus>> consoleBuses;
        for (int b = 0; b < buses; ++b)
        {
            consoleBuses.push_back(std::make_unique<ConsoleBus>(console));
            consoleBuses.back()->connection.tone.publishPreDrive(driveDb);
        }
        auto p = makePre();
        setParameter(*p, "eco", 1.0f);
        setLinear(*p);
        p->connection.select(console);
        p->prepareToPlay(rate, block);
        juce::AudioBuffer<float> out(2, input.getNumSamples());
        for (int k = 0; k < 40; ++k)
            runBlock(*p, input, out, k);
        return out.getRMSLevel(0, 20 * block, 20 * block);
    };
    const float plain = levelWith(0.0f, 1);
    EXPECT_NEAR(juce::Decibels::gainToDecibels(levelWith(12.0f, 1) / plain), 0.0f, 1.0f);
    EXPECT_NEAR(juce::Decibels::gainToDecibels(levelWith(12.0f, 2) / plain), 0.0f, 0.01f);
    EXPECT_NEAR(juce::Decibels::gainToDecibels(levelWith(0.0f, 0) / plain), 0.0f, 0.01f);
}
