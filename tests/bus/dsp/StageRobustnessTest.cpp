// Every stage of this group against hostile input: no NaN or infinity out,
// every written sample within -8..8, readouts finite and in range, nothing
// allocated or locked while processing, and silence after a reset gives
// silence.
#include "bus/dsp/ConsoleLoad.h"
#include "bus/dsp/GainMatch.h"
#include "bus/dsp/OutputStage.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace rezazu::bus;
using namespace rezazu::dsp;

namespace
{
/** One stage behind a common face for the table. */
struct StageAdapter
{
    // The test owns its stages through unique_ptr to this base, so destroying them needs a virtual
    // destructor.
    virtual ~StageAdapter() = default;
    virtual void prepare(double sampleRate) = 0;
    virtual void reset() = 0;
    /** Processes a stereo sub-block (in place where the stage writes). */
    virtual void process(float* left, float* right, int n) noexcept = 0;
    /** Everything the stage reports, for finiteness and range checks. */
    virtual std::vector<std::pair<std::string, std::pair<float, std::pair<float, float>>>> readouts() const = 0;
    // Chooses the check made after the run: stages returning true must leave finite samples within
    // -8..8, the others must leave their input untouched.
    virtual bool writesSamples() const { return false; }
};

using Readouts = std::vector<std::pair<std::string, std::pair<float, std::pair<float, float>>>>;

// Pairs each reading with its name and its inclusive lower and upper limit. The decibel ceiling of
// 18.07 is the sample limit of 8, since 20 log10(8) is about 18.062, with a little room for
// rounding.
Readouts meterReadouts(const MeterReadings& r)
{
    return { { "inputPeak", { r.inputPeak, { 0.0f, 1.0f } } },
             { "outputPeakLeft", { r.outputPeakLeft, { 0.0f, 1.0f } } },
             { "outputPeakRight", { r.outputPeakRight, { 0.0f, 1.0f } } },
             { "inputRms", { r.inputRms, { 0.0f, 1.0f } } },
             { "outputRms", { r.outputRms, { 0.0f, 1.0f } } },
             { "maxPeakHold", { r.maxPeakHold, { 0.0f, 8.0f } } },
             { "maxPeakDb", { r.maxPeakDb, { -100.0f, 18.07f } } },
             { "headroomDb", { r.headroomDb, { 0.0f, 60.0f } } },
             { "rmsDb", { r.rmsDb, { -100.0f, 18.07f } } },
             { "crestDb", { r.crestDb, { 0.0f, 60.0f } } },
             { "correlation", { r.correlation, { -1.0f, 1.0f } } },
             { "stereoWidthDb", { r.stereoWidthDb, { -60.0f, 24.0f } } },
             { "balanceDb", { r.balanceDb, { -24.0f, 24.0f } } },
             { "loudnessMomentary", { r.loudnessMomentary, { -100.0f, 12.0f } } },
             { "loudnessShortTerm", { r.loudnessShortTerm, { -100.0f, 12.0f } } },
             { "loudnessIntegrated", { r.loudnessIntegrated, { -100.0f, 12.0f } } } };
}

struct OutputStageAdapter : StageAdapter
{
    OutputStage stage;
    void prepare(double fs) override { stage.prepare(fs, 12.0f); }
    void reset() override { stage.reset(12.0f); }
    void process(float* l, float* r, int n) noexcept override
    {
        // Taken before the next line, because process overwrites l and r in place and the levels
        // must describe the input.
        const auto input = measureInputLevels(l, r, n);
        stage.process(l, r, n, 12.0f, input, false);
    }
    Readouts readouts() const override { return meterReadouts(stage.readings()); }
    bool writesSamples() const override { return true; }
};

struct BypassMeterAdapter : StageAdapter
{
    OutputStage stage;
    void prepare(double fs) override { stage.prepare(fs, 0.0f); }
    void reset() override { stage.reset(0.0f); }
    // The second pair is the same two buffers with the channels swapped, so the two pairs differ
    // wherever left and right do. Nothing may be written here, and writesSamples stays false so
    // that the test verifies it.
    void process(float* l, float* r, int n) noexcept override { stage.measureBypass(l, r, r, l, n, false); }
    Readouts readouts() const override { return meterReadouts(stage.readings()); }
};

struct ConsoleLoadAdapter : StageAdapter
{
    ConsoleLoad stage;
    // Keeps the last value returned by updateActivity, because readouts is const and runs only
    // after all blocks are done.
    float effective = 0.0f;
    void prepare(double fs) override { stage.prepare(fs, 1.0f); }
    void reset() override { stage.reset(1.0f); }
    void process(float* l, float* r, int n) noexcept override
    {
        // Whole frames and pieces of them, as the block entry cuts them.
        for (int start = 0; start < n;)
        {
            // Ends each piece at the frame boundary or at the end of the block, whichever comes
            // first. The minimum of 1 makes the loop advance even if no samples are reported as
            // left.
            const int piece = std::min(n - start, std::max(1, stage.samplesLeftInFrame()));
            stage.analyseInput(l + start, r + start, piece);
            stage.setLink(1.0f, piece);
            effective = stage.updateActivity(1.0f);
            stage.smoothCharacter(2.0f, piece);
            start += piece;
        }
    }
    Readouts readouts() const override
    {
        return { { "activity", { stage.activity(), { 0.0f, 1.0f } } },
                 { "effectiveLoad", { effective, { 0.0f, 1.0f } } },
                 { "linkAmount", { stage.linkAmount(), { 0.0f, 1.0f } } },
                 { "character", { stage.character(), { 0.0f, 2.0f } } } };
    }
};

// Runs measurements back to back for the whole signal. The switch is raised before every block and
// dropped once an outcome arrives, so the next block raises it anew.
struct GainMatchAdapter : StageAdapter
{
    GainMatch stage;
    int completions = 0;
    void prepare(double fs) override { stage.prepare(fs); }
    void reset() override { stage.reset(); }
    void process(float* l, float* r, int n) noexcept override
    {
        // Claims four times the input energy, twice the amplitude, as if the output were about 6
        // dB louder. Squares are formed in double, and a NaN or infinite sample makes the energy
        // non-finite too, so that argument is hostile as well.
        double outputEnergy = 0.0;
        for (int i = 0; i < n; ++i)
            outputEnergy += 4.0 * ((double) l[i] * l[i] + (double) r[i] * r[i]);
        stage.setSwitch(true);
        if (stage.measure(l, r, n, outputEnergy, 11.0f) != GainMatch::Outcome::none)
        {
            ++completions;
            stage.setSwitch(false);
        }
    }
    Readouts readouts() const override { return { { "resultDb", { stage.resultDb(), { -12.0f, 12.0f } } } }; }
};

using Factory = std::function<std::unique_ptr<StageAdapter>()>;

// The sample function gets the sample index and the shared generator, so a signal can be constant,
// patterned or random.
struct Signal
{
    const char* name;
    std::function<float(int, std::mt19937&)> sample;
};
} // namespace

// Runs 4 stages x 10 signals x 2 rates, 80 combinations, each on a newly made stage so that
// nothing carries over from one signal to the next.
TEST(OutputGroupRobustness, HostileInputGivesBoundedFiniteOutputWithoutAllocation)
{
    // Holds factories rather than stages, because each combination needs an instance with no
    // history.
    const std::vector<std::pair<const char*, Factory>> stages = {
        { "output stage", [] { return std::make_unique<OutputStageAdapter>(); } },
        { "bypass meters", [] { return std::make_unique<BypassMeterAdapter>(); } },
        { "console load", [] { return std::make_unique<ConsoleLoadAdapter>(); } },
        { "gain match", [] { return std::make_unique<GainMatchAdapter>(); } },
    };
    // The values sit on both sides of what the stages must handle: -8.5 lies just outside the
    // limit of 8, 1e6 far outside it, and 1e-40 below the smallest normal float, about 1.2e-38.
    const Signal signals[] = {
        { "NaN", [](int, std::mt19937&) { return NAN; } },
        { "+Inf", [](int, std::mt19937&) { return INFINITY; } },
        { "-Inf", [](int, std::mt19937&) { return -INFINITY; } },
        { "+1e6", [](int, std::mt19937&) { return 1.0e6f; } },
        { "-1e6", [](int, std::mt19937&) { return -1.0e6f; } },
        { "DC", [](int, std::mt19937&) { return 1.0f; } },
        { "DC beyond the guard", [](int, std::mt19937&) { return -8.5f; } },
        { "denormal", [](int, std::mt19937&) { return 1.0e-40f; } },
        { "full-scale noise",
          [](int, std::mt19937& rng) { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng); } },
        { "mixed garbage",
          [](int i, std::mt19937& rng) {
              const float values[] = { NAN, 1.0e6f, -INFINITY, 0.3f, -1.0e6f, INFINITY };
              // Every seventh sample is ordinary noise and the rest step through the table: index
              // 0 is noise, 1 gives 1e6, 2 gives -infinity, 7 is noise again. Good and bad values
              // therefore meet within the same block.
              return i % 7 == 0 ? std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng) : values[i % 6];
          } },
    };

    for (double fs : { 44100.0, 48000.0 })
        for (const auto& [stageName, make] : stages)
            for (const auto& signal : signals)
            {
                SCOPED_TRACE(std::string(stageName) + ", " + signal.name + ", " + std::to_string((int) fs));
                auto stage = make();
                stage->prepare(fs);

                // 4.5 s, which is 198450 samples at 44.1 kHz and 216000 at 48 kHz.
                const int n = (int) (fs * 4.5);
                // A fixed seed gives the same noise on every run, so a failing index can be
                // reproduced.
                std::mt19937 rng(1);
                std::vector<float> left((size_t) n), right((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    left[(size_t) i] = signal.sample(i, rng);
                    // The shift of 3 sets different table entries against each other in the mixed
                    // signal, such as NaN with 0.3 or 1e6 with -1e6. In the noise the channels
                    // differ because each draws its own number.
                    right[(size_t) i] = signal.sample(i + 3, rng);
                }
                // Processing works in place, so the comparison for stages that only measure needs
                // a copy made beforehand.
                const auto inputLeft = left;

                {
                    // The scope holds the processing alone. Preparing the stage and building the
                    // vectors allocate memory and have to stay outside it.
                    rezazu::test::ScopedRealtimeCheck check;
                    // Block lengths vary without a pattern tied to any frame: 1, 8, 57, 400, 739,
                    // 19 and on, never above 1031. The last one is cut to the samples that remain.
                    for (int start = 0, block = 1; start < n; block = block * 7 % 1031 + 1)
                    {
                        const int len = std::min(block, n - start);
                        stage->process(left.data() + start, right.data() + start, len);
                        start += len;
                    }
                    ASSERT_TRUE(check.counts().clean());
                }

                for (int i = 0; i < n; ++i)
                {
                    if (stage->writesSamples())
                    {
                        ASSERT_TRUE(std::isfinite(left[(size_t) i]) && std::abs(left[(size_t) i]) <= 8.0f) << i;
                        ASSERT_TRUE(std::isfinite(right[(size_t) i]) && std::abs(right[(size_t) i]) <= 8.0f) << i;
                    }
                    else
                    {
                        const float a = left[(size_t) i], b = inputLeft[(size_t) i];
                        // NaN never equals itself, so an untouched NaN needs the second condition
                        // to count as unchanged.
                        ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << "a meter wrote its input";
                    }
                }
                for (const auto& [name, value] : stage->readouts())
                {
                    const auto [v, range] = value;
                    // Checked apart from the limits so that a failure tells a non-finite reading
                    // from one merely out of range.
                    EXPECT_TRUE(std::isfinite(v)) << name;
                    EXPECT_GE(v, range.first) << name;
                    EXPECT_LE(v, range.second) << name;
                }
            }
}

// Drives each stage hard first, so that there is something for reset to clear, then expects exact
// values from silence instead of small ones. Any remainder of a filter, meter or smoother would
// show.
TEST(OutputGroupRobustness, SilenceAfterResetGivesSilence)
{
    {
        OutputStage stage;
        stage.prepare(48000.0, 6.0f);
        std::vector<float> l(48000, 0.9f), r(48000, -0.9f);
        // The levels are an argument, so they are measured before process begins to change the
        // buffers.
        stage.process(l.data(), r.data(), 48000, 6.0f, measureInputLevels(l.data(), r.data(), 48000), false);
        stage.reset(6.0f);
        std::vector<float> sl(4 * 48000, 0.0f), sr(4 * 48000, 0.0f);
        for (int start = 0; start < (int) sl.size(); start += 480)
            stage.process(sl.data() + start, sr.data() + start, 480, 6.0f,
                          measureInputLevels(sl.data() + start, sr.data() + start, 480), false);
        // Four seconds of zeros must come back as exact zeros, from the first sample after the
        // reset.
        for (size_t i = 0; i < sl.size(); ++i)
            ASSERT_TRUE(sl[i] == 0.0f && sr[i] == 0.0f) << i;
        const auto& m = stage.readings();
        EXPECT_EQ(m.outputPeak, 0.0f);
        EXPECT_EQ(m.outputRms, 0.0f);
        // -100 is the lowest value the loudness readings may take, as in the limits of
        // meterReadouts, and here it stands for no signal measured.
        EXPECT_EQ(m.loudnessMomentary, -100.0f);
        EXPECT_EQ(m.loudnessShortTerm, -100.0f);
        EXPECT_EQ(m.loudnessIntegrated, -100.0f);
    }
    {
        ConsoleLoad stage;
        stage.prepare(48000.0, 0.0f);
        std::vector<float> loud(480, 1.0f), silent(480, 0.0f);
        // 50 blocks of 480 samples are half a second of full level, with the link fully up, to
        // build up activity before the reset.
        for (int i = 0; i < 50; ++i)
        {
            stage.analyseInput(loud.data(), loud.data(), 480);
            stage.setLink(1.0f, 480);
            stage.updateActivity(1.0f);
        }
        stage.reset(0.0f);
        for (int i = 0; i < 50; ++i)
        {
            stage.analyseInput(silent.data(), silent.data(), 480);
            stage.setLink(0.0f, 480);
            // Expected from the very first block: with activity at 0, a load of 1 yields 0.22.
            // Activity surviving the reset would show as a different value.
            EXPECT_EQ(stage.updateActivity(1.0f), 0.22f);
        }
        EXPECT_EQ(stage.activity(), 0.0f);
    }
}

// Zero, negative, far too low, far too high and non-finite rates must all leave usable constants
// behind, so each stage is run or queried after its prepare.
TEST(OutputGroupRobustness, AbsurdRatesPrepareSafely)
{
    for (double fs : { 0.0, -48000.0, 1.0, 1.0e9, (double) NAN, (double) INFINITY })
    {
        OutputStage out;
        out.prepare(fs, 0.0f);
        ConsoleLoad load;
        load.prepare(fs, 0.0f);
        GainMatch gm;
        gm.prepare(fs);
        std::vector<float> l(2048, 0.5f), r(2048, 0.5f);
        out.process(l.data(), r.data(), 2048, 0.0f, measureInputLevels(l.data(), r.data(), 2048), false);
        load.analyseInput(l.data(), r.data(), 2048);
        EXPECT_TRUE(std::isfinite(load.updateActivity(1.0f))) << fs;
        EXPECT_TRUE(std::isfinite(out.readings().outputRms)) << fs;
        // The lower bound holds for every rate in the list, so even a rate of 0 or NaN cannot lead
        // to an empty frame.
        EXPECT_GE(load.frameLength(), 80) << fs;
        // A requirement of 0 would let a measurement finish without having heard anything.
        EXPECT_GT(gm.requiredSamples(), 0) << fs;
    }
}

// A stage used before prepare() (a host that renders before preparing) passes
// guarded audio and reports silence; its filters never resize on the audio thread.
TEST(OutputGroupRobustness, UnpreparedStagesAreSafe)
{
    OutputStage out;
    ConsoleLoad load;
    GainMatch gm;
    float l[256], r[256];
    for (int i = 0; i < 256; ++i)
    {
        // Odd samples exceed the limit and even ones do not, so the final loop can tell limiting
        // to 8 from passing 0.5 unchanged. The right channel is NaN throughout and must come out
        // as 0.
        l[i] = i % 2 ? 20.0f : 0.5f;
        r[i] = NAN;
    }
    rezazu::test::ScopedRealtimeCheck check;
    // The input analysis is an argument and so finishes before process rewrites l and r. The
    // result is a reference, read only after the remaining calls.
    const auto& m = out.process(l, r, 256, 0.0f, load.analyseInput(l, r, 256), true);
    load.setLink(0.5f, 256);
    load.updateActivity(1.0f);
    gm.setSwitch(true);
    gm.measure(l, l, 256, 1.0, 0.0f);
    // Read before the expectations below, so that only the stage calls and the plain code between
    // them are counted.
    EXPECT_TRUE(check.counts().clean());
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(l[i], i % 2 ? 8.0f : 0.5f);
        EXPECT_EQ(r[i], 0.0f);
    }
    EXPECT_EQ(m.loudnessMomentary, -100.0f);
    EXPECT_EQ(m.loudnessIntegrated, -100.0f);
    // The peak meter works even without prepare: the limited samples of 8 read as 20 log10(8),
    // about 18.06 dB, while the loudness readings stay at -100.
    EXPECT_NEAR(m.maxPeakDb, 18.06f, 0.01f);
}
