/*
 * Checks a converter pair that takes host samples to a model's rate, runs the model and brings the
 * result back. Most tests use a model that copies its input, so what remains is the effect of the
 * two converters: latency, gain, drift and leftover state. The model rate is given to the
 * constructor, and prepare must follow with the host rate and largest block before process is
 * called. The container carries its stream from one process call to the next, which is why signals
 * are fed through it in consecutive blocks.
 */
#include "host/ResamplingContainer.h"

#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Container = dsp::ResamplingContainer<float, 1, 12>;
constexpr double pi = 3.14159265358979323846;

// Copies channel 0 alone, which is enough because Container is instantiated with one channel.
auto identityModel()
{
    return [](float** in, float** out, int n) { std::copy(in[0], in[0] + n, out[0]); };
}

// Runs a signal through a prepared container with an identity model, in
// host blocks of the given size.
std::vector<float> runIdentity(Container& c, const std::vector<float>& input, int block)
{
    std::vector<float> output(input.size());
    for (std::size_t pos = 0; pos < input.size(); pos += (std::size_t) block)
    {
        // The last block may be shorter than the rest, so the output has the same length as the
        // input for any block size.
        const int n = (int) std::min<std::size_t>((std::size_t) block, input.size() - pos);
        EXPECT_TRUE(c.process(input.data() + pos, output.data() + pos, n, identityModel()));
    }
    return output;
}
} // namespace

TEST(ResamplingContainer, LatencyFollowsFromBothConverters)
{
    struct Case
    {
        double host;
        int latency48, latency96;
    };
    // Host samples the up-converter needs before it can hand the
    // down-converter the model samples it needs for its first output.
    const Case cases[] = {
        {8000, 79, 79},  {22050, 80, 79},  {44100, 80, 80},    {47999, 79, 79},    {48000, 25, 53},
        {88200, 97, 53}, {96000, 105, 25}, {192000, 209, 105}, {768000, 833, 417},
    };
    for (const auto& c : cases)
    {
        for (const double modelRate : {48000.0, 96000.0})
        {
            SCOPED_TRACE(std::to_string(c.host) + " -> " + std::to_string(modelRate));
            Container container(modelRate);
            container.prepare(c.host, 512);
            const int expected = modelRate == 48000.0 ? c.latency48 : c.latency96;
            EXPECT_EQ(container.getLatency(), expected);
            // The model block is rounded up so that the longest host block always fits: 512
            // samples from 44100 to 48000 make 557.3, hence 558.
            EXPECT_EQ(container.getModelBlock(), (int) std::ceil(modelRate / c.host * 512));
        }
    }
}

TEST(ResamplingContainer, ImpulseThroughAnIdentityModelArrivesAtTheReportedLatency)
{
    const double hosts[] = {8000, 22050, 44100, 47999, 88200, 96000, 192000, 768000};
    for (const double host : hosts)
    {
        for (const double modelRate : {48000.0, 96000.0})
        {
            // Of the listed hosts only 96000 equals a model rate, so this leaves out a single
            // pair.
            if (host == modelRate)
                continue;
            SCOPED_TRACE(std::to_string(host) + " -> " + std::to_string(modelRate));
            // A block of 1 makes the converters work with the least input per call, and 333 does
            // not divide evenly into the stream, so the arrival time must not depend on how the
            // signal is cut.
            for (const int block : {1, 64, 333})
            {
                Container container(modelRate);
                container.prepare(host, block);
                const int latency = container.getLatency();
                std::vector<float> input((std::size_t) latency + 2000, 0.0f);
                input[100] = 1.0f;
                const auto output = runIdentity(container, input, block);
                const auto peak = std::max_element(output.begin(), output.end(),
                                                   [](float a, float b) { return std::abs(a) < std::abs(b); });
                EXPECT_EQ(peak - output.begin(), 100 + latency) << "block " << block;
                // A full-band impulse keeps what fits below the lower Nyquist frequency.
                EXPECT_GT(*peak, 0.8f * (float) std::min(1.0, modelRate / host));
                // Before the impulse's converted neighbourhood, the output is exactly silent.
                const int reach = container.getUp()->getHalfWidth() +
                                  (int) std::ceil(container.getDown()->getHalfWidth() * host / modelRate) + 2;
                for (int i = 0; i < 100 + latency - reach; ++i)
                    ASSERT_EQ(output[(std::size_t) i], 0.0f) << i;
            }
        }
    }
}

TEST(ResamplingContainer, ConstantAndSinePassWithUnitGainAndNoDrift)
{
    struct Case
    {
        double host, model;
        int block;
    };
    for (const Case c : {Case{44100, 48000, 512}, Case{48000, 96000, 256}, Case{96000, 48000, 128},
                         Case{44100, 96000, 500}, Case{47999, 48000, 64}})
    {
        SCOPED_TRACE(std::to_string(c.host) + " -> " + std::to_string(c.model));
        Container container(c.model);
        container.prepare(c.host, c.block);
        const int latency = container.getLatency();

        // 40 s of signal: the converters are rebased thousands of times.
        const std::size_t total = (std::size_t)(40.0 * c.host);
        std::vector<float> input(total);
        const double f = 1000.0;
        for (std::size_t i = 0; i < total; ++i)
            input[i] = i < total / 4 ? 1.0f : (float) (0.5 * std::sin(2.0 * pi * f * (double) i / c.host));
        const auto output = runIdentity(container, input, c.block);

        // Constant: exactly 1 once the filters have filled.
        for (std::size_t i = (std::size_t) latency + 300; i < total / 4; ++i)
            ASSERT_NEAR(output[i], 1.0f, 1e-5f) << i;

        // Sine: the delayed input, sample by sample, at the start and at the
        // end of the run (a drift of a fraction of a sample would show).
        auto worstError = [&](std::size_t from, std::size_t to)
        {
            // Comparing against the input shifted by the reported latency tests gain and timing at
            // once. At 44100 the sine changes by up to 0.071 per sample, so a shift of about 0.003
            // samples already exceeds the 2e-4 limit.
            double worst = 0.0;
            for (std::size_t i = from; i < to; ++i)
                worst = std::max(worst, std::abs((double) output[i] - (double) input[i - (std::size_t) latency]));
            return worst;
        };
        // Skips the latency and then 1000 samples more, so that the jump from the constant to the
        // sine has left the filters before errors are measured.
        const std::size_t sineStart = total / 4 + (std::size_t) latency + 1000;
        EXPECT_LT(worstError(sineStart, sineStart + 20000), 2e-4);
        EXPECT_LT(worstError(total - 20000, total), 2e-4);
        // The counter must stay within a few buffer capacities, however long the stream runs,
        // which shows that it is brought back regularly instead of growing with the input.
        EXPECT_LT(container.getUp()->getInputCount(), 4 * (long) container.getUp()->getCapacity() + 1);
        EXPECT_FALSE(container.hasFailed());
    }
}

TEST(ResamplingContainer, ReportsBadRatesAndBlockSizes)
{
    // Returns the exception text, or an empty string when nothing is thrown. The constructor is
    // inside the try as well, so a bad model rate is caught whether it is rejected there or in
    // prepare.
    auto message = [](double host, double model, int block) -> std::string
    {
        try
        {
            Container c(model);
            c.prepare(host, block);
            return "";
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Fractional rates are refused, not rounded, and NaN must be refused although it compares
    // false with any limit.
    for (const double host : {0.0, 0.5, -48000.0, 44100.5, 1000001.0, nan})
        EXPECT_EQ(message(host, 48000, 512), "Invalid SRC sample rate") << host;
    EXPECT_EQ(message(44100, 0.0, 512), "Invalid SRC sample rate");
    EXPECT_EQ(message(44100, 48000.25, 512), "Invalid SRC sample rate");
    // 1048577 is one more than 2^20, the block size that the last check accepts.
    for (const int block : {0, -1, 1048577})
        EXPECT_EQ(message(44100, 48000, block), "Invalid SRC maximum block size") << block;
    EXPECT_EQ(message(44100, 48000, 1048576), "");
}

TEST(ResamplingContainer, ReprepareClearsTheSameConvertersAndStartsAfresh)
{
    Container c(48000);
    c.prepare(44100, 256);
    const auto* up = c.getUp();
    std::vector<float> noise(5000);
    // A fixed formula gives a rough, noise-like signal that is the same on every run, and it fills
    // the converters with nonzero history.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = (float) std::sin((double) (i * i % 1013));
    runIdentity(c, noise, 256);

    // Since the converters are kept, prepare has to clear their history itself. A single leftover
    // sample would make the exact zero check on silence fail.
    c.prepare(44100, 256);
    EXPECT_EQ(c.getUp(), up) << "same rates and block: converters are kept";
    const std::vector<float> silence(3000, 0.0f);
    for (float y : runIdentity(c, silence, 256))
        ASSERT_EQ(y, 0.0f);

    c.prepare(44100, 300);
    // The old pointer is not compared here, so the test leaves open whether a new block size keeps
    // or replaces the converters.
    EXPECT_NE(c.getUp(), nullptr);
    EXPECT_EQ(c.getMaxHostBlock(), 300);
}

TEST(ResamplingContainer, OversizedBlockFailsAndZeroesTheOutput)
{
    Container c(96000);
    c.prepare(48000, 64);
    // The block is one sample over the prepared 64. Filling the output with 7 beforehand exposes
    // any sample that the failing call leaves unwritten.
    std::vector<float> in(65, 0.5f), out(65, 7.0f);
    EXPECT_FALSE(c.process(in.data(), out.data(), 65, identityModel()));
    EXPECT_TRUE(c.hasFailed());
    for (float y : out)
        EXPECT_EQ(y, 0.0f);
}

TEST(ResamplingContainer, ModelSeesChunksOfAtMostTheLimitAndOutputIsUnchanged)
{
    // In blocks of 4096 this makes eleven full blocks and a last one of 2944, so chunking is also
    // tried on a partial block.
    std::vector<float> input(48000);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = (float) std::sin(2.0 * pi * 440.0 * (double) i / 48000.0);

    Container whole(96000), chunked(96000);
    whole.prepare(48000, 4096);
    chunked.prepare(48000, 4096, 256);
    EXPECT_EQ(chunked.getModelChunk(), 256);
    // With no limit given, the chunk is the whole model block: 4096 host samples at twice the rate
    // are 8192.
    EXPECT_EQ(whole.getModelChunk(), 8192);

    int largest = 0;
    // A model with memory: a one-pole low-pass, so a wrongly split stream shows.
    auto makeModel = [&largest](float& state)
    {
        // The state is captured by reference because a new lambda is made for each process call,
        // and the filter must carry on from the previous block. Each container gets its own state
        // variable.
        return [&largest, &state](float** in, float** out, int n)
        {
            largest = std::max(largest, n);
            for (int i = 0; i < n; ++i)
                out[0][i] = state = state + 0.1f * (in[0][i] - state);
        };
    };
    float s1 = 0.0f, s2 = 0.0f;
    std::vector<float> a(input.size()), b(input.size());
    for (std::size_t pos = 0; pos < input.size(); pos += 4096)
    {
        const int n = (int) std::min<std::size_t>(4096, input.size() - pos);
        ASSERT_TRUE(whole.process(input.data() + pos, a.data() + pos, n, makeModel(s1)));
    }
    // Proves that the unlimited container really hands over more than 256 samples at once, without
    // which the later limit check would mean little.
    EXPECT_GT(largest, 256);
    largest = 0;
    for (std::size_t pos = 0; pos < input.size(); pos += 4096)
    {
        const int n = (int) std::min<std::size_t>(4096, input.size() - pos);
        ASSERT_TRUE(chunked.process(input.data() + pos, b.data() + pos, n, makeModel(s2)));
    }
    EXPECT_LE(largest, 256);
    // Exact equality is required: splitting may change the call sizes but not the order or values
    // of the samples the model sees.
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << i;
}

TEST(ResamplingContainer, ProcessingNeitherAllocatesNorLocks)
{
    Container c(48000);
    c.prepare(44100, 512);
    std::vector<float> in(512, 0.25f), out(512);
    // Created after the container and both vectors, so that their allocations are not counted.
    rezazu::test::ScopedRealtimeCheck check;
    // The lengths run from 512 down to 506 and repeat, staying within the prepared maximum while
    // changing how many model samples each call needs.
    for (int i = 0; i < 200; ++i)
        c.process(in.data(), out.data(), 512 - (i % 7), identityModel());
    EXPECT_TRUE(check.counts().clean());
}
