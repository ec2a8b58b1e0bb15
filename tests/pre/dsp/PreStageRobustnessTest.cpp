// Every PRE stage against hostile input, with one fixture: NaN, infinities,
// huge values, DC, denormals and full-scale noise give finite output within
// a bound of the input's own size; ordinary programme afterwards comes out as
// from a twin that never saw the hostile input; silence after a reset stays
// silent; nothing allocates or locks while processing.
#include "pre/dsp/AnalogueStage.h"
#include "pre/dsp/DryWetMix.h"
#include "pre/dsp/MusicalLowCut.h"
#include "pre/dsp/PreMeters.h"
#include "pre/dsp/PreOversampler.h"
#include "pre/dsp/PreOversampling.h"
#include "pre/dsp/StereoAlive.h"
#include "pre/dsp/SupplySag.h"
#include "support/RealtimeCheck.h"
#include "support/StageRobustness.h"
#include "tests/bus/dsp/BusDspSignals.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

namespace
{
using namespace rezazu;
using namespace rezazu::test;

/** A stage behind one interface; `step` lets parameters move from block to
    block the way automation would. */
struct StageUnderTest
{
    virtual ~StageUnderTest() = default;
    virtual void prepare(double rate, int block) = 0;
    virtual void reset() = 0;
    virtual void process(juce::dsp::AudioBlock<float> block, int step) = 0;
    /** Seconds a hostile burst may take to leave the stage's memories (its
        slowest envelope), before the twin comparison starts. */
    virtual double recoverySeconds() const { return 0.5; }
    /** The largest input the stage lets in (its output is bounded by four
        times that). */
    virtual float inputLimit() const { return std::numeric_limits<float>::infinity(); }
    /** How far from 0 the output of silence after a reset may be. */
    virtual float silenceTolerance() const { return 0.0f; }
};

float* const* pointers(juce::dsp::AudioBlock<float>& block, float* (&storage)[2])
{
    for (size_t ch = 0; ch < 2; ++ch)
        storage[ch] = ch < block.getNumChannels() ? block.getChannelPointer(ch) : nullptr;
    return storage;
}

/** The analogue stage at an oversampled rate of its own (the oversampler is
    the framework's; it has its own case below). */
struct Analogue : StageUnderTest
{
    int internal;
    pre::AnalogueStage stage;
    std::vector<float> side[2];
    explicit Analogue(int character)
        : internal(character)
    {
    }
    void prepare(double rate, int block) override
    {
        stage.prepare(rate, rate);
        for (auto& s : side)
            s.assign((size_t) block, 0.0f);
    }
    void reset() override { stage.reset(); }
    void process(juce::dsp::AudioBlock<float> block, int step) override
    {
        float* sides[2] = {side[0].data(), side[1].data()};
        const pre::AnalogueBlockInputs inputs{step % 7 == 0 ? 1.0f : 0.4f, 0.1f, step % 3 == 0 ? 150.0f : 60.0f};
        stage.process(block, internal, inputs, pre::AnalogueStage::hasSideValue(internal) ? sides : nullptr);
        for (const auto& s : side)
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                if (!std::isfinite(s[i]))
                    ADD_FAILURE() << "side value not finite";
    }
    // The smoothed envelope lets a burst at the input limit go last, after
    // about 2.5 s (two 180 ms one-poles in a row from +80 dBFS).
    double recoverySeconds() const override { return 3.5; }
    float inputLimit() const override { return pre::analogueInputLimit; }
    // The curves' even harmonics leave a constant of about -180 dBFS at
    // silence (the peak hold's floor times the curve at 0); the DC blocker
    // takes it away, so after a reset the output starts with a tiny decaying
    // offset instead of exact zeros.
    float silenceTolerance() const override { return 1.0e-7f; }
};

/** The whole oversampled path of the stage, as the processor runs it, with
    the framework's oversampler or the PRE's own. */
template <typename Oversampler>
struct OversampledAnalogue : Analogue
{
    std::unique_ptr<Oversampler> os;
    OversampledAnalogue()
        : Analogue(4)
    {
    }
    void prepare(double rate, int block) override
    {
        if constexpr (std::is_same_v<Oversampler, pre::PreOversampler>)
            os = std::make_unique<pre::PreOversampler>(2, rate, block);
        else
            os = pre::makePreOversampler(2, rate, block);
        stage.prepare(rate, rate * (double) os->getOversamplingFactor());
    }
    void reset() override
    {
        os->reset();
        stage.reset();
    }
    void process(juce::dsp::AudioBlock<float> block, int) override
    {
        pre::AnalogueStage::limitInput(block);
        auto up = os->processSamplesUp(juce::dsp::AudioBlock<const float>(block));
        stage.process(up, internal, {1.0f, 0.2f, 150.0f}, nullptr);
        os->processSamplesDown(block);
    }
};

struct LowCut : StageUnderTest
{
    int slope;
    dsp::MusicalLowCut cut;
    explicit LowCut(int s)
        : slope(s)
    {
    }
    void prepare(double rate, int) override { cut.prepare(rate, 2); }
    void reset() override { cut.prepare(48000.0, 2); }
    void process(juce::dsp::AudioBlock<float> block, int step) override
    {
        float* p[2];
        // On, off, glides and slope changes along the way.
        cut.process(pointers(block, p), (int) block.getNumChannels(), (int) block.getNumSamples(),
                    step % 40 < 30 ? 1.0f : 0.0f, step % 20 < 10 ? 40.0f : 300.0f, 0, step % 50 < 25 ? slope : 2);
    }
};

struct Supply : StageUnderTest
{
    bool alive;
    pre::SupplySag sag;
    explicit Supply(bool on)
        : alive(on)
    {
    }
    void prepare(double rate, int block) override
    {
        sag.prepare(rate, block, 2, 211.0);
        reset();
    }
    void reset() override
    {
        sag.reset();
        sag.consoleSupply.supplyTarget = 4.0;
        sag.consoleSupply.othersEnergy = 16.0;
        sag.consoleSupply.setCharacter(3);
    }
    void process(juce::dsp::AudioBlock<float> block, int step) override
    {
        float* p[2];
        const int c = (int) block.getNumChannels(), n = (int) block.getNumSamples();
        if (sag.process(pointers(block, p), c, n, alive && step % 30 < 20, 1.0f, 0.2f))
            sag.compensate(p, c, n);
    }
    double recoverySeconds() const override { return 1.5; }
};

struct Alive : StageUnderTest
{
    pre::StereoAlive alive;
    void prepare(double rate, int) override { alive.prepare(rate); }
    void reset() override { alive.reset(); }
    void process(juce::dsp::AudioBlock<float> block, int step) override
    {
        float* p[2];
        alive.process(pointers(block, p), (int) block.getNumChannels(), (int) block.getNumSamples(), step % 25 < 20,
                      step % 10 < 5 ? 4.0f : 2.5f, step % 2);
    }
};

struct Mix : StageUnderTest
{
    pre::DryWetMix mix;
    juce::AudioBuffer<float> dry;
    void prepare(double rate, int block) override
    {
        mix.prepare(rate, block, 2, 300.0);
        dry.setSize(2, block);
    }
    void reset() override { mix.reset(); }
    void process(juce::dsp::AudioBlock<float> block, int step) override
    {
        const int c = (int) block.getNumChannels(), n = (int) block.getNumSamples();
        for (int ch = 0; ch < c; ++ch)
            dry.copyFrom(ch, 0, block.getChannelPointer((size_t) ch), n);
        mix.pushDry(dry.getArrayOfReadPointers(), c, n);
        float* p[2];
        mix.mix(pointers(block, p), c, n, step % 9 < 5 ? 0.3f : 1.0f);
    }
};

/** Level match and meters: they only read the block (the output pass
    cleans it) and publish readouts that must stay finite and in range. */
struct Meters : StageUnderTest
{
    GainMatchMeasurement gm;
    pre::MeterLevels meters;
    pre::ChannelState states[2];
    int step = 0;
    void prepare(double rate, int) override
    {
        gm.prepare(rate, -24.0f, 12.0f);
        reset();
    }
    void reset() override
    {
        gm.resetWithSwitch();
        for (auto& m : meters)
            m = 0.0f;
    }
    void process(juce::dsp::AudioBlock<float> block, int s) override
    {
        float* p[2];
        const int c = (int) block.getNumChannels(), n = (int) block.getNumSamples();
        const float* in[2] = {block.getChannelPointer(0), c > 1 ? block.getChannelPointer(1) : nullptr};
        const float inputPeak = pre::peakOf(in, c, n);
        const auto out = pre::measureOutput(pointers(block, p), c, n);
        gm.setSwitch(s % 97 != 0);
        const float* dry[2] = {p[0], p[1]};
        const auto outcome = gm.measure(dry, c, n, out.energy, 0.0f);
        if (outcome != GainMatchMeasurement::Outcome::none && !(gm.resultDb() >= -24.0f && gm.resultDb() <= 12.0f))
            ADD_FAILURE() << "result " << gm.resultDb();
        states[0].levelEnvelope = out.peak;
        pre::publishMeters(meters, inputPeak, out.peak, out.peak, pre::driveIndicator(s % 8, states, c, 1.0f, 0.2f));
        for (auto& m : meters)
            if (!std::isfinite(m.load()) || m.load() < 0.0f)
                ADD_FAILURE() << "meter " << m.load();
        if (meters[pre::driveMeter].load() > 1.0f)
            ADD_FAILURE() << "drive above 1";
    }
};

struct StageCase
{
    const char* name;
    std::function<std::unique_ptr<StageUnderTest>()> make;
};

const std::vector<StageCase>& stages()
{
    static const std::vector<StageCase> all = {
        {"analogue API 512c", [] { return std::make_unique<Analogue>(0); }},
        {"analogue 1073", [] { return std::make_unique<Analogue>(1); }},
        {"analogue A-Designs P1", [] { return std::make_unique<Analogue>(2); }},
        {"analogue Electrodyne 2501", [] { return std::make_unique<Analogue>(3); }},
        {"analogue Great River", [] { return std::make_unique<Analogue>(4); }},
        {"analogue Transformer pair", [] { return std::make_unique<Analogue>(5); }},
        {"analogue Focusrite Red 1", [] { return std::make_unique<Analogue>(6); }},
        {"analogue SSL 4000", [] { return std::make_unique<Analogue>(7); }},
        {"oversampled analogue",
         [] { return std::make_unique<OversampledAnalogue<juce::dsp::Oversampling<float>>>(); }},
        {"oversampled analogue, own oversampler",
         [] { return std::make_unique<OversampledAnalogue<pre::PreOversampler>>(); }},
        {"low cut 6 dB", [] { return std::make_unique<LowCut>(0); }},
        {"low cut 12 dB", [] { return std::make_unique<LowCut>(1); }},
        {"low cut Bessel", [] { return std::make_unique<LowCut>(2); }},
        {"supply alive", [] { return std::make_unique<Supply>(true); }},
        {"supply quiet", [] { return std::make_unique<Supply>(false); }},
        {"stereo alive", [] { return std::make_unique<Alive>(); }},
        {"dry wet mix", [] { return std::make_unique<Mix>(); }},
        {"level match and meters", [] { return std::make_unique<Meters>(); }},
    };
    return all;
}

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

void run(StageUnderTest& stage, juce::AudioBuffer<float>& b, int& step)
{
    runInBlocks(stage, b, step, blockSize);
}

/** The largest finite magnitude of a signal (what "bounded" is measured by). */
float largestFinite(const SignalCase& s, int n)
{
    float m = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            if (std::isfinite(s.sample(ch, i)))
                m = std::max(m, std::abs(s.sample(ch, i)));
    return m;
}

class PreStageRobustness : public ::testing::TestWithParam<size_t>
{
};

TEST_P(PreStageRobustness, HostileInputNeverLeaksOrPoisons)
{
    const auto& stageCase = stages()[GetParam()];
    constexpr int hostile = 4800;
    const int recovery = (int) (stageCase.make()->recoverySeconds() * rate);
    const int compare = 12000;

    // The twin never sees the hostile input: quiet, then the programme.
    auto reference = programme(recovery + compare, rate, 0.5f);
    {
        auto twin = stageCase.make();
        twin->prepare(rate, blockSize);
        int twinStep = 0;
        juce::AudioBuffer<float> quiet(2, hostile);
        quiet.clear();
        run(*twin, quiet, twinStep);
        run(*twin, reference, twinStep);
    }

    for (const auto& signal : hostileSignalsWithLargestFloats())
    {
        SCOPED_TRACE(std::string(stageCase.name) + " / " + signal.name);
        auto stage = stageCase.make();
        stage->prepare(rate, blockSize);
        int step = 0;

        auto b = makeSignal(signal, hostile);
        const float bound = 4.0f * std::min(largestFinite(signal, hostile), stage->inputLimit()) + 1.0f;
        run(*stage, b, step);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < hostile; ++i)
            {
                const float v = b.getSample(ch, i);
                ASSERT_TRUE(std::isfinite(v)) << ch << " " << i;
                ASSERT_LE(std::abs(v), bound) << ch << " " << i;
            }

        // Ordinary programme afterwards: once the slowest memory has let the
        // burst go, the output is the twin's.
        auto after = programme(recovery + compare, rate, 0.5f);
        run(*stage, after, step);
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < after.getNumSamples(); ++i)
            {
                const float v = after.getSample(ch, i);
                ASSERT_TRUE(std::isfinite(v));
                if (i >= recovery)
                    worst = std::max(worst, (double) std::abs(v - reference.getSample(ch, i)));
            }
        EXPECT_LT(worst, 5e-3);

        // Reset, then silence gives silence.
        stage->reset();
        juce::AudioBuffer<float> quiet(2, 4800);
        quiet.clear();
        run(*stage, quiet, step);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4800; ++i)
                ASSERT_LE(std::abs(quiet.getSample(ch, i)), stage->silenceTolerance()) << ch << " " << i;
    }
}

TEST_P(PreStageRobustness, ExtremeRatesStayFinite)
{
    const auto& stageCase = stages()[GetParam()];
    for (double r : {1.0, 8000.0, 22050.0, 768000.0, 5.0e6, std::numeric_limits<double>::quiet_NaN()})
    {
        SCOPED_TRACE(std::string(stageCase.name) + " at " + std::to_string(r));
        auto stage = stageCase.make();
        stage->prepare(r, blockSize);
        int step = 0;
        auto b = programme(4800, std::isfinite(r) && r > 1000.0 ? r : 48000.0, 2.0f);
        run(*stage, b, step);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                ASSERT_TRUE(std::isfinite(b.getSample(ch, i)));
                ASSERT_LE(std::abs(b.getSample(ch, i)), 4.0f * 2.0f + 1.0f);
            }
    }
}

TEST_P(PreStageRobustness, OneChannelBlocksWork)
{
    const auto& stageCase = stages()[GetParam()];
    SCOPED_TRACE(stageCase.name);
    auto stage = stageCase.make();
    stage->prepare(rate, blockSize);
    auto b = programme(9600, rate, 0.8f);
    runFirstChannel(*stage, b, blockSize);
    double energy = 0.0;
    for (int i = 0; i < 9600; ++i)
    {
        ASSERT_TRUE(std::isfinite(b.getSample(0, i)));
        energy += (double) b.getSample(0, i) * b.getSample(0, i);
    }
    EXPECT_GT(energy, 10.0);
}

TEST_P(PreStageRobustness, ProcessingNeitherAllocatesNorLocks)
{
    const auto& stageCase = stages()[GetParam()];
    SCOPED_TRACE(stageCase.name);
    auto stage = stageCase.make();
    stage->prepare(rate, blockSize);
    auto b = programme(blockSize * 120, rate, 1.5f);
    int step = 0;
    ScopedRealtimeCheck check;
    runInOddBlocks(*stage, b, step, blockSize);
    stage->reset();
    const auto counts = check.counts();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(counts.locks, 0);
}

std::string stageName(const ::testing::TestParamInfo<size_t>& param)
{
    return testName(stages()[param.param].name);
}

INSTANTIATE_TEST_SUITE_P(AllStages, PreStageRobustness, ::testing::Range<size_t>(0, stages().size()), stageName);
} // namespace
