// Every stage of this group against hostile input, with one fixture: no NaN or
// infinity out, every written sample within +-8, silence after reset, and no
// allocation or lock on the audio path.
#include "bus/dsp/BusOversampling.h"
#include "bus/dsp/GlueCompressor.h"
#include "bus/dsp/SaturationStage.h"
#include "bus/dsp/SweetEq.h"
#include "support/StageRobustness.h"
#include "support/RealtimeCheck.h"
#include "tests/bus/dsp/BusDspSignals.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <random>

namespace
{
using namespace rezazu;
using namespace rezazu::test;

/** A stage behind one interface; `step` lets the stage move its parameters
    from block to block the way a host automation would. */
struct StageUnderTest
{
    // The stages are owned and destroyed through pointers to this base, which needs a virtual
    // destructor.
    virtual ~StageUnderTest() = default;
    virtual void prepare(double rate, int block) = 0;
    virtual void reset() = 0;
    virtual void process(juce::dsp::AudioBlock<float> block, int step) = 0;
    // True means that the tests hold the output to within +-8 even for hostile input or extreme
    // rates. A stage that returns false is checked there for finite output alone.
    virtual bool guarded() const { return true; }
};

// The oversampler by itself. Its filters are defined in samples, so the rate is ignored, and it
// has no parameters for step to move.
struct RoundTrip : StageUnderTest
{
    dsp::BusOversampling os;
    void prepare(double, int block) override { os.prepare(2, block); }
    void reset() override { os.reset(); }
    void process(juce::dsp::AudioBlock<float> block, int) override
    {
        os.processSamplesUp(juce::dsp::AudioBlock<const float>(block));
        os.processSamplesDown(block);
    }
    bool guarded() const override { return false; }
};

// The saturation stage borrows its oversampler, dry delay and work buffer from the caller, so this
// wrapper owns all three and prepares and resets them together.
struct Saturation : StageUnderTest
{
    bus::SaturationInputs inputs;
    float breathe = 2.0f;
    bus::SaturationStage stage;
    dsp::BusOversampling os;
    bus::SaturationStage::AlignDelay dryDelay{1024};
    juce::AudioBuffer<float> work;

    Saturation(bus::SaturationInputs in, float breatheChoice)
        : inputs(in)
        , breathe(breatheChoice)
    {
    }

    void prepare(double rate, int block) override
    {
        os.prepare(2, block);
        dryDelay.prepare({rate, (juce::uint32) block, 2});
        // The dry signal has to wait as long as the oversampled one, 61 samples, or the two would
        // be out of line when combined.
        dryDelay.setDelay(os.getLatencyInSamples());
        work.setSize(2, block);
        stage.prepare(rate);
        reset();
    }
    void reset() override
    {
        os.reset();
        dryDelay.reset();
        stage.reset();
    }
    void process(juce::dsp::AudioBlock<float> block, int step) override
    {
        // Twenty blocks with breathe on, then twenty with it off.
        stage.setBreathe(step % 40 < 20 ? breathe : 0.0f);
        auto in = inputs;
        // The drive climbs from half to full over seven blocks and drops back: step 0 gives 0.5
        // times the input, step 3 gives 0.75 and step 6 gives 1.
        in.drive = inputs.drive * (0.5f + 0.5f * (float) (step % 7) / 6.0f);
        // The last block of a run can be shorter than the prepared size, so the work buffer is cut
        // to the block's length.
        stage.process(block, juce::dsp::AudioBlock<float>(work).getSubBlock(0, block.getNumSamples()), os, dryDelay,
                      in);
    }
};

struct Glue : StageUnderTest
{
    float glue;
    bus::GlueInputs inputs;
    bus::GlueCompressor stage;

    Glue(float g, bus::GlueInputs in)
        : glue(g)
        , inputs(in)
    {
    }
    void prepare(double rate, int) override { stage.prepare(rate, glue); }
    void reset() override { stage.reset(); }
    void process(juce::dsp::AudioBlock<float> block, int step) override
    {
        // Jumps between full and half glue every 15 blocks, without resetting the stage.
        stage.setGlue(step % 30 < 15 ? glue : glue * 0.5f);
        stage.process(block, inputs);
    }
};

struct Sweet : StageUnderTest
{
    float amount;
    bus::SweetEq stage;

    explicit Sweet(float percent)
        : amount(percent)
    {
    }
    void prepare(double rate, int) override { stage.prepare(rate, true, amount); }
    void reset() override { stage.reset(); }
    void process(juce::dsp::AudioBlock<float> block, int step) override
    {
        // Switched off for the last 10 of every 50 blocks, while the amount alternates between
        // full and a quarter every 10: 200 becomes 50 at step 10.
        stage.setParameters(step % 50 < 40, step % 20 < 10 ? amount : amount * 0.25f);
        stage.process(block);
    }
};

// Holds a factory rather than a stage, so that every signal, rate and twin can start from a new
// object.
struct StageCase
{
    const char* name;
    std::function<std::unique_ptr<StageUnderTest>()> make;
};

// The list is built on first use, so it is ready whenever the suite below asks for its size. The
// tests refer to stages by their index in it.
const std::vector<StageCase>& stages()
{
    static const std::vector<StageCase> all = {
        {"round trip", [] { return std::make_unique<RoundTrip>(); }},
        {"saturation punch deep",
         [] {
             return std::make_unique<Saturation>(bus::SaturationInputs{1.0f, 1.0f, 1.0f, 2.0f}, 2.0f);
         }},
        {"saturation open soft",
         [] {
             return std::make_unique<Saturation>(bus::SaturationInputs{0.6f, 0.3f, 0.2f, 0.0f}, 1.0f);
         }},
        {"saturation iron plain",
         [] {
             return std::make_unique<Saturation>(bus::SaturationInputs{0.9f, 0.5f, 0.0f, 1.0f}, 0.0f);
         }},
        {"glue punch alive",
         [] {
             return std::make_unique<Glue>(1.0f, bus::GlueInputs{2.0f, true, 400.0f, 1.0f});
         }},
        {"glue open",
         [] {
             return std::make_unique<Glue>(0.55f, bus::GlueInputs{0.0f, false, 100.0f, 0.5f});
         }},
        {"glue iron",
         [] {
             return std::make_unique<Glue>(0.8f, bus::GlueInputs{1.0f, true, 100.0f, 0.3f});
         }},
        {"sweet full", [] { return std::make_unique<Sweet>(200.0f); }},
        {"sweet default", [] { return std::make_unique<Sweet>(100.0f); }},
    };
    return all;
}

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// step belongs to the caller, so parameter movement can go on from one buffer to the next instead
// of starting again.
void run(StageUnderTest& stage, juce::AudioBuffer<float>& b, int& step)
{
    runInBlocks(stage, b, step, blockSize);
}

class BusStageRobustness : public ::testing::TestWithParam<size_t>
{
};

TEST_P(BusStageRobustness, HostileInputNeverLeaksOrPoisons)
{
    const auto& stageCase = stages()[GetParam()];
    for (const auto& signal : hostileSignals())
    {
        SCOPED_TRACE(std::string(stageCase.name) + " / " + signal.name);
        // A new stage per signal, so that a failure belongs to that signal and not to one played
        // earlier.
        auto stage = stageCase.make();
        stage->prepare(rate, blockSize);
        int step = 0;

        auto b = makeSignal(signal, 4800);
        run(*stage, b, step);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const float v = b.getSample(ch, i);
                ASSERT_TRUE(std::isfinite(v)) << ch << " " << i;
                if (stage->guarded())
                {
                    ASSERT_LE(std::abs(v), 8.0f) << ch << " " << i;
                }
            }

        // Ordinary programme afterwards comes out as from a stage that never
        // saw the hostile input: nothing stayed poisoned in its state.
        auto after = programme(120000, rate, 0.5f);
        // Processing is in place, so the copy must be taken before either stage runs.
        auto reference = after;
        {
            auto twin = stageCase.make();
            twin->prepare(rate, blockSize);
            int twinStep = 0;
            // The twin plays silence as long as the hostile signal, 4800 samples. Both then reach
            // the programme at the same step, and their parameters move alike; otherwise the
            // comparison would measure the automation.
            juce::AudioBuffer<float> quiet(2, 4800);
            quiet.clear();
            run(*twin, quiet, twinStep);
            run(*twin, reference, twinStep);
        }
        run(*stage, after, step);
        // The difference counts from sample 108000 on, the last quarter second. The 2.25 seconds
        // before it let slow envelopes and filters settle; there the output only has to be finite.
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < after.getNumSamples(); ++i)
            {
                const float v = after.getSample(ch, i);
                ASSERT_TRUE(std::isfinite(v));
                if (i >= 108000)
                    worst = std::max(worst, (double) std::abs(v - reference.getSample(ch, i)));
            }
        EXPECT_LT(worst, 5e-3);

        // Reset, then silence gives silence.
        stage->reset();
        // The programme has just filled the stage's state, so exact zeros show that reset cleared
        // it without another prepare.
        juce::AudioBuffer<float> quiet(2, 4800);
        quiet.clear();
        run(*stage, quiet, step);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4800; ++i)
                ASSERT_EQ(quiet.getSample(ch, i), 0.0f) << ch << " " << i;
    }
}

TEST_P(BusStageRobustness, ExtremeRatesStayFiniteAndBounded)
{
    const auto& stageCase = stages()[GetParam()];
    for (double r : {1.0, 8000.0, 22050.0, 768000.0, 5.0e6, std::numeric_limits<double>::quiet_NaN()})
    {
        SCOPED_TRACE(std::string(stageCase.name) + " at " + std::to_string(r));
        auto stage = stageCase.make();
        stage->prepare(r, blockSize);
        int step = 0;
        // The signal falls back to 48 kHz where the rate cannot carry it: NaN would make the input
        // itself NaN, and at 1 Hz the sines would be sampled at whole cycles and all but vanish.
        auto b = programme(4800, std::isfinite(r) && r > 1000.0 ? r : 48000.0, 2.0f);
        run(*stage, b, step);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                ASSERT_TRUE(std::isfinite(b.getSample(ch, i)));
                if (stage->guarded())
                {
                    ASSERT_LE(std::abs(b.getSample(ch, i)), 8.0f);
                }
            }
    }
}

TEST_P(BusStageRobustness, OneChannelBlocksWork)
{
    const auto& stageCase = stages()[GetParam()];
    SCOPED_TRACE(stageCase.name);
    auto stage = stageCase.make();
    stage->prepare(rate, blockSize);
    auto b = programme(9600, rate, 0.8f);
    runFirstChannel(*stage, b, blockSize);

    // Silence would pass the finite and range checks too. The energy sum makes sure that a
    // one-channel block comes out with signal in it.
    double energy = 0.0;
    for (int i = 0; i < 9600; ++i)
    {
        const float v = b.getSample(0, i);
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_LE(std::abs(v), 8.0f);
        energy += (double) v * v;
    }
    EXPECT_GT(energy, 10.0);
}

TEST_P(BusStageRobustness, ProcessingNeitherAllocatesNorLocks)
{
    const auto& stageCase = stages()[GetParam()];
    SCOPED_TRACE(stageCase.name);
    auto stage = stageCase.make();
    stage->prepare(rate, blockSize);
    auto b = programme(blockSize * 120, rate, 1.5f);
    int step = 0;

    // Counting starts here, after the stage and the signal have been built, because those steps
    // allocate. The reset lies inside the counted stretch, so it too must neither allocate nor
    // lock.
    ScopedRealtimeCheck check;
    runInOddBlocks(*stage, b, step, blockSize);
    stage->reset();
    // Read before the expectations, so that nothing they do can enter the counts.
    const auto counts = check.counts();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
}

// A runaway sample inside the chain leaves a guarded stage at the rail, even
// when the stage is at rest and otherwise passes the signal untouched.
TEST(BusStageGuard, ASampleOfTwentyLeavesAsEight)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<StageUnderTest>()> make;
        // Samples between input and output: 61 for the oversampled path, so the spike at 100 is
        // looked for at 161, and 0 for the other two.
        int delay;
    };
    const Case cases[] = {
        {"saturation at rest", [] { return std::make_unique<Saturation>(bus::SaturationInputs{}, 0.0f); }, 61},
        {"glue at 0", [] { return std::make_unique<Glue>(0.0f, bus::GlueInputs{}); }, 0},
        {"sweet at 0 %", [] { return std::make_unique<Sweet>(0.0f); }, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stage = c.make();
        stage->prepare(rate, blockSize);
        juce::AudioBuffer<float> b(2, 512);
        b.clear();
        // Opposite signs at different places in the two channels test both rails and keep the
        // channels apart.
        b.setSample(0, 100, 20.0f);
        b.setSample(1, 200, -20.0f);
        int step = 0;
        run(*stage, b, step);
        EXPECT_EQ(b.getSample(0, 100 + c.delay), 8.0f);
        EXPECT_EQ(b.getSample(1, 200 + c.delay), -8.0f);
    }
}

// GoogleTest takes only letters, digits and underscores in these names, while the stage names
// contain spaces.
std::string stageName(const ::testing::TestParamInfo<size_t>& param)
{
    return testName(stages()[param.param].name);
}

// The range excludes its end, so it runs over every index of stages(), and an entry added there is
// tested without a change here.
INSTANTIATE_TEST_SUITE_P(AllStages, BusStageRobustness, ::testing::Range<size_t>(0, stages().size()), stageName);
} // namespace
