/*
 * Checks the streaming convolutions, and two buffers that keep past samples, against hand-worked
 * numbers and a plain reference loop. Matrices hold channels in rows and frames in columns. For
 * the comparisons, one flat weight stream feeds both the layer and ReferenceConv, and the layer's
 * iterator must stop exactly at the end of the stream. Streaming layers are given their largest
 * block size first and then blocks within that size. The buffer tests feed counting samples, so a
 * read from the wrong place shows up as a wrong number.
 */
#include "nam/buffer.h"
#include "nam/conv1d.h"
#include "nam/conv1x1.h"
#include "nam/ring_buffer.h"

#include "support/RealtimeCheck.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

namespace
{
using Matrix = Eigen::MatrixXf;

// The fixed seed gives the same weights on each run, so a failure can be repeated.
std::vector<float> randomWeights(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> w(n);
    for (auto& v : w)
        v = d(rng);
    return w;
}

// Straightforward grouped dilated convolution read from the stream in file order.
struct ReferenceConv
{
    int in, out, taps, dilation, groups;
    bool bias;
    std::vector<float> w; // [k][j][m], full matrix (zero outside groups)
    std::vector<float> b;

    ReferenceConv(int in_, int out_, int taps_, int dil, int grp, bool bias_, const std::vector<float>& stream)
        : in(in_)
        , out(out_)
        , taps(taps_)
        , dilation(dil)
        , groups(grp)
        , bias(bias_)
        , w((std::size_t)(taps_ * out_ * in_), 0.0f)
        , b((std::size_t) out_, 0.0f)
    {
        // The tap index runs fastest in the stream, then the input, the output and the group. With
        // 4 inputs, 4 outputs, 2 taps and 2 groups, the entry g=1, j=0, m=1, k=1 is stream
        // position 8 + 0 + 2 + 1 = 11 and lands at w[(4 + 2 + 0) * 4 + 2 + 1] = w[27].
        std::size_t pos = 0;
        const int op = out / groups, ip = in / groups;
        for (int g = 0; g < groups; ++g)
            for (int j = 0; j < op; ++j)
                for (int m = 0; m < ip; ++m)
                    for (int k = 0; k < taps; ++k)
                        w[(std::size_t)((k * out + g * op + j) * in + g * ip + m)] = stream[pos++];
        // The biases follow all the weights, one per output channel. Without them b stays zero,
        // and run() can add it in either case.
        if (bias)
            for (int j = 0; j < out; ++j)
                b[(std::size_t) j] = stream[pos++];
    }

    // Works on the whole signal at once and keeps no state between calls, which makes it
    // independent of how the tested layer is fed.
    Matrix run(const Matrix& x) const
    {
        Matrix y = Matrix::Zero(out, x.cols());
        for (long t = 0; t < x.cols(); ++t)
            for (int j = 0; j < out; ++j)
            {
                float acc = b[(std::size_t) j];
                for (int k = 0; k < taps; ++k)
                {
                    // The last tap reads the current frame and tap 0 the oldest. With 3 taps and
                    // dilation 2, k=0 reads t-4, k=1 reads t-2 and k=2 reads t.
                    const long src = t - (long) (taps - 1 - k) * dilation;
                    // Frames before the start count as silence, which matches the history of a
                    // layer that has processed nothing yet.
                    if (src < 0)
                        continue;
                    for (int m = 0; m < in; ++m)
                        acc += w[(std::size_t)((k * out + j) * in + m)] * x(m, src);
                }
                y(j, t) = acc;
            }
        return y;
    }
};

using rezazu::test::messageOf;
} // namespace

TEST(Conv1DTest, ImpulseThroughDilatedTaps)
{
    nam::Conv1D conv(1, 1, 3, 0, 2);
    std::vector<float> w{2.0f, 3.0f, 5.0f}; // a, b, c
    nam::weights_it it = w.begin();
    conv.set_weights_(it);
    // set_weights_ advances the caller's iterator, so reaching the end proves that it took neither
    // too few weights nor too many.
    EXPECT_EQ(it, w.end());
    conv.SetMaxBufferSize(8);

    Matrix x = Matrix::Zero(1, 8);
    x(0, 0) = 1.0f;
    conv.Process(x, 8);
    // The impulse meets the last weight first: 5 at frame 0, then 3 at frame 2 and 2 at frame 4,
    // two frames apart because of the dilation.
    const std::vector<float> expected{5, 0, 3, 0, 2, 0, 0, 0};
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(conv.GetOutput()(0, t), expected[(std::size_t) t]) << t;
}

TEST(Conv1DTest, MatchesReferenceForAnyBlockSplit)
{
    struct Shape
    {
        int in, out, taps, dilation, groups;
        bool bias;
    };
    // The shapes cover single-channel, rectangular, grouped and depthwise layers. The one with 6
    // taps and dilation 17 looks back 5 * 17 = 85 frames, more than the largest block of 64, so
    // its history has to span several blocks.
    const Shape shapes[] = {
        {1, 1, 3, 2, 1, false}, {3, 5, 4, 3, 1, true},   {4, 4, 2, 7, 2, true},
        {6, 6, 3, 1, 6, true},  {8, 16, 6, 17, 1, true}, {40, 40, 2, 5, 1, true}, // large: blocked product path
    };
    std::mt19937 rng(7);
    for (const auto& s : shapes)
    {
        nam::Conv1D conv(s.in, s.out, s.taps, s.bias ? 1 : 0, s.dilation, s.groups);
        auto w = randomWeights((std::size_t) conv.get_num_weights(), 11);
        nam::weights_it it = w.begin();
        conv.set_weights_(it);
        ASSERT_EQ(it, w.end());
        ReferenceConv ref(s.in, s.out, s.taps, s.dilation, s.groups, s.bias, w);

        // 700 frames in blocks of at most 64 need at least 11 blocks, so the history is carried
        // over at least 10 block edges.
        const int total = 700;
        const int maxBlock = 64;
        Matrix x = Matrix::Random(s.in, total);
        const Matrix expected = ref.run(x);

        conv.SetMaxBufferSize(maxBlock);
        Matrix got(s.out, total);
        Matrix block(s.in, maxBlock);
        std::uniform_int_distribution<int> blockSize(1, maxBlock);
        for (int t = 0; t < total;)
        {
            const int n = std::min(blockSize(rng), total - t);
            // Only the first n columns belong to this block; the others hold older or
            // uninitialised values. Process must go by n and not by the width of the matrix.
            block.leftCols(n) = x.middleCols(t, n);
            conv.Process(block, n);
            got.middleCols(t, n) = conv.GetOutput().leftCols(n);
            t += n;
        }
        // A tolerance is needed because the layer may add the products in another order than the
        // reference, which rounds differently.
        EXPECT_LT((got - expected).cwiseAbs().maxCoeff(), 1e-4f) << s.in << "x" << s.out << " k" << s.taps;
    }
}

TEST(Conv1DTest, HistoryMatrixFormMatchesProcess)
{
    nam::Conv1D conv(2, 3, 3, 1, 2);
    auto w = randomWeights((std::size_t) conv.get_num_weights(), 3);
    nam::weights_it it = w.begin();
    conv.set_weights_(it);
    ReferenceConv ref(2, 3, 3, 2, 1, true, w);

    Matrix history = Matrix::Random(2, 30);
    Matrix out = Matrix::Zero(3, 30);
    // The lookback is (3 - 1) * 2 = 4 frames, so column 4 is the first whose oldest tap stays
    // inside the matrix. 4 + 26 fills all 30 columns, and the first 4 outputs are not written, so
    // they are left out of the comparison.
    conv.process_(history, out, 4, 26, 4); // every tap reads inside the history
    const Matrix expected = ref.run(history);
    EXPECT_LT((out.rightCols(26) - expected.rightCols(26)).cwiseAbs().maxCoeff(), 1e-5f);
}

TEST(Conv1DTest, WeightCountsAndGroupedLayout)
{
    nam::Conv1D depthwise(4, 4, 3, 1, 1, 4);
    EXPECT_TRUE(depthwise.is_depthwise_form());
    EXPECT_EQ(depthwise.get_num_weights(), 4 * 3 + 4);

    nam::Conv1D grouped(4, 4, 2, 0, 1, 2);
    EXPECT_FALSE(grouped.is_depthwise_form());
    // 2 groups of 2 outputs, 2 inputs and 2 taps give 16 weights, where an ungrouped layer would
    // need 32.
    EXPECT_EQ(grouped.get_num_weights(), 2 * 2 * 2 * 2);
    std::vector<float> w(16);
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] = (float) (i + 1);
    nam::weights_it it = w.begin();
    grouped.set_weights_(it);
    EXPECT_EQ(it, w.end());
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 4; ++j)
            for (int m = 0; m < 4; ++m)
            {
                // Output and input lie in different groups here. The stream holds no weight for
                // such a pair, so it has to read as zero.
                if ((j < 2) != (m < 2))
                {
                    EXPECT_EQ(grouped.get_weight(k, j, m), 0.0f);
                }
            }
    // group 1, output 0 (row 2), input 1 (column 3), tap 1: index 8 + 0*4 + 1*2 + 1 = 11 -> value 12
    EXPECT_EQ(grouped.get_weight(1, 2, 3), 12.0f);
}

TEST(Conv1DTest, BadSizesAreRefused)
{
    EXPECT_EQ(messageOf([] { nam::Conv1D(4, 6, 3, 1, 1, 4); }), "out_channels (6) must be divisible by numGroups (4)");
    EXPECT_EQ(messageOf([] { nam::Conv1D(4, 6, 3, 1, 1, 3); }), "in_channels (4) must be divisible by numGroups (3)");
    // Zero groups must be refused before the divisibility checks, since an integer remainder by
    // zero is undefined behaviour.
    EXPECT_THROW(nam::Conv1D(4, 4, 3, 1, 1, 0), std::invalid_argument);
    EXPECT_THROW(nam::Conv1D(4, 4, 3, 1, 1, -2), std::invalid_argument);
    EXPECT_THROW(nam::Conv1D(4, 4, 0, 1, 1, 1), std::invalid_argument);
    EXPECT_THROW(nam::Conv1D(4, 4, 3, 1, 0, 1), std::invalid_argument);
    EXPECT_THROW(nam::Conv1D(4, 4, 3, 1, -1, 1), std::invalid_argument);
    EXPECT_THROW(nam::Conv1D(0, 4, 3, 1, 1, 1), std::invalid_argument);
    EXPECT_THROW(nam::Conv1x1(4, -1, true, 1), std::invalid_argument);
    EXPECT_EQ(messageOf([] { nam::Conv1x1(6, 4, true, 4); }), "in_channels (6) must be divisible by numGroups (4)");
}

TEST(Conv1x1Test, WeightOrderGroupsDepthwiseAndBias)
{
    nam::Conv1x1 general(2, 3, true, 1);
    // The weights run output by output, (1,2), (3,4), (5,6), followed by the biases 10, 20, 30.
    // The identity input picks out single weights: output 0 is 1 + 10 = 11 in the first frame and
    // 2 + 10 = 12 in the second.
    std::vector<float> w{1, 2, 3, 4, 5, 6, 10, 20, 30};
    nam::weights_it it = w.begin();
    general.set_weights_(it);
    EXPECT_EQ(it, w.end());
    EXPECT_EQ(general.get_num_weights(), 9);
    general.SetMaxBufferSize(4);
    Matrix x(2, 2);
    x << 1, 0, 0, 1;
    general.process_(x, 2);
    Matrix expected(3, 2);
    expected << 11, 12, 23, 24, 35, 36;
    // The layer was sized for 4 frames, so only the first 2 columns of its output belong to this
    // block.
    EXPECT_EQ(Matrix(general.GetOutput().leftCols(2)), expected);
    EXPECT_EQ(general.process(x, 2), expected);

    nam::Conv1x1 depthwise(3, 3, false, 3);
    // In the depthwise form each channel is scaled by one weight of its own, giving 3 weights
    // instead of 9.
    EXPECT_EQ(depthwise.get_num_weights(), 3);
    std::vector<float> dw{2, 3, 4};
    it = dw.begin();
    depthwise.set_weights_(it);
    Matrix ones = Matrix::Ones(3, 1);
    EXPECT_EQ(depthwise.process(ones, 1), (Matrix(3, 1) << 2, 3, 4).finished());

    nam::Conv1x1 grouped(4, 2, false, 2);
    EXPECT_EQ(grouped.get_num_weights(), 4);
    std::vector<float> gw{1, 2, 3, 4};
    it = gw.begin();
    grouped.set_weights_(it);
    Matrix v(4, 1);
    v << 1, 10, 100, 1000;
    // Group 0 gives 1 * 1 + 2 * 10 = 21 and group 1 gives 3 * 100 + 4 * 1000 = 4300, with nothing
    // crossing between them.
    EXPECT_EQ(grouped.process(v, 1), (Matrix(2, 1) << 21, 4300).finished());
}

TEST(RingBufferTest, RewindKeepsTheLookback)
{
    nam::RingBuffer ring;
    ring.SetMaxLookback(3);
    ring.Reset(1, 4);
    // The write position starts behind 3 zero frames, so the first read already finds a full
    // lookback.
    EXPECT_EQ(ring.GetCapacity(), 2 * 3 + 4);
    EXPECT_EQ(ring.GetWritePos(), 3);
    float next = 1.0f;
    // Block sizes cycle through 1, 2, 3 and 4, so 20 steps write 50 frames into a capacity of 10
    // and the ring has to rewind on the way.
    for (int step = 0; step < 20; ++step)
    {
        const int n = 1 + step % 4;
        Matrix block(1, n);
        for (int t = 0; t < n; ++t)
            block(0, t) = next++;
        ring.Write(block, n);
        // Read must sit between Write and Advance. It counts back from the start of the current
        // block, and for n = 4 its last frame is already the first frame of that block.
        const auto back = ring.Read(n, 3); // the n samples starting 3 before this block
        for (int t = 0; t < n; ++t)
        {
            const float expectedValue = block(0, t) - 3.0f;
            EXPECT_EQ(back(0, t), expectedValue > 0.0f ? expectedValue : 0.0f);
        }
        ring.Advance(n);
    }
}

TEST(ConvolutionRealtimeTest, ProcessingNeitherAllocatesNorLocks)
{
    nam::Conv1D small(8, 8, 6, 1, 41);
    nam::Conv1D large(48, 48, 3, 1, 2);
    nam::Conv1x1 mix(48, 40, true);
    nam::Conv1x1 wide(256, 256, true); // the widest weights documented as allocation-free
    wide.SetMaxBufferSize(512);
    Matrix wideInput = Matrix::Random(256, 512);
    for (auto* c : {&small, &large})
    {
        auto w = randomWeights((std::size_t) c->get_num_weights(), 1);
        nam::weights_it it = w.begin();
        c->set_weights_(it);
        c->SetMaxBufferSize(512);
    }
    mix.SetMaxBufferSize(512);
    Matrix a = Matrix::Random(8, 512);
    Matrix b = Matrix::Random(48, 512);
    // Everything that allocates has to be done above this line, because the check counts from here
    // on.
    rezazu::test::ScopedRealtimeCheck check;
    for (int i = 0; i < 10; ++i)
    {
        small.Process(a, 512);
        large.Process(b, 300);
        mix.process_(b, 512);
        wide.process_(wideInput, 512);
    }
    EXPECT_TRUE(check.counts().clean());
}

namespace
{
// Delays its input by 3 frames and does nothing else, so the output shows directly what the
// history holds.
class HistoryModel : public nam::Buffer
{
public:
    HistoryModel()
        : nam::Buffer(1, 1, 3, 48000.0)
    {
    }

    void process(float** input, float** output, int n) override
    {
        // Has to run before the history is fetched, since it stores the new block and may enlarge
        // the buffer. The advance comes last, because the loop counts from the offset at which
        // this block starts.
        _update_buffers_(input, n);
        // output(t) = input(t - 3), read from the history
        const auto& h = GetInputBuffer(0);
        for (int t = 0; t < n; ++t)
            output[0][t] = h[(std::size_t)(input_buffer_offset + t - 3)];
        _advance_input_buffer_(n);
    }
};
} // namespace

TEST(BufferTest, HistorySurvivesGrowthAndRewinds)
{
    HistoryModel model;
    EXPECT_EQ(model.GetInputBuffer(0).size(), 96u);
    EXPECT_EQ(model.GetInputBufferOffset(), 3);
    std::vector<float> in(40), out(40);
    float next = 1.0f;
    float expectedNext = -2.0f; // the first three outputs read the zero history
    // The first block is the largest, so the history grows once, before it holds anything.
    for (int step = 0; step < 400; ++step)
    {
        // 7 and 40 share no factor, so the sizes run through all values from 1 to 40. The 400
        // steps add up to roughly 8200 frames, several times the history size, which forces
        // rewinds.
        const int n = step == 0 ? 40 : 1 + (step * 7) % 40;
        for (int t = 0; t < n; ++t)
            in[(std::size_t) t] = next++;
        float* ip = in.data();
        float* op = out.data();
        model.process(&ip, &op, n);
        for (int t = 0; t < n; ++t, ++expectedNext)
            ASSERT_EQ(out[(std::size_t) t], expectedNext > 0.0f ? expectedNext : 0.0f) << step;
    }
    EXPECT_EQ(model.GetInputBuffer(0).size(), 2048u); // 32 x 40 + 3 rounded up to a power of two
    EXPECT_THROW(nam::Buffer(0, 1, 3, 48000.0), std::runtime_error);
}

TEST(BufferTest, RestoreLeavesTheSilentHistoryAPrewarmLeaves)
{
    HistoryModel model;
    std::vector<float> in(40, 0.5f), out(40);
    float* ip = in.data();
    float* op = out.data();
    // These 57 frames of 0.5 leave a history that is not silent; if any of it survived the
    // restore, the first three outputs would be 0.5.
    model.process(&ip, &op, 40);
    model.process(&ip, &op, 17);
    model.RestorePrewarmedState();
    EXPECT_EQ(model.GetInputBufferOffset(), 3);
    // The three samples the next block reads of the past are silence again.
    for (int t = 0; t < 5; ++t)
        in[(std::size_t) t] = (float) (t + 1);
    model.process(&ip, &op, 5);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 1.0f);
    EXPECT_EQ(out[4], 2.0f);
}
