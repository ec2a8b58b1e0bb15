#pragma once

// A straightforward implementation of the A2 WaveNet, written from the
// network's formulas with plain loops and no shared code with the engine's
// fast model. It serves as the reference the fast model is tested and
// measured against, and computes the golden outputs of the stand-in model
// files. Header-only; Scalar is float or double.

#include <array>
#include <stdexcept>
#include <vector>

namespace rezazu::reference
{
inline constexpr int kA2Layers = 23;
inline constexpr std::array<int, kA2Layers> kA2KernelSizes {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15,
                                                             6, 6, 6, 6, 6, 6, 6};

/** The weights of one A2 network, unpacked from its weight stream in file
    order. Indices follow the stream: conv[o][j][k], layer1x1[o][j],
    head[j][k]. */
template <typename Scalar>
struct A2Weights
{
    struct Layer
    {
        int kernelSize = 0;
        int dilation = 0;
        std::vector<Scalar> conv; // o * C * K + j * K + k
        std::vector<Scalar> convBias;
        std::vector<Scalar> mixin;
        std::vector<Scalar> layer1x1; // o * C + j
        std::vector<Scalar> layer1x1Bias;
    };

    int channels = 0;
    std::vector<Scalar> rechannel;
    std::array<Layer, kA2Layers> layers;
    std::vector<Scalar> head; // j * 16 + k
    Scalar headBias = 0;
    Scalar headScale = 1;

    static A2Weights fromStream(int channels, const std::array<int, kA2Layers>& dilations,
                                const std::vector<float>& stream)
    {
        A2Weights w;
        w.channels = channels;
        size_t at = 0;
        auto take = [&](std::vector<Scalar>& into, size_t count) {
            if (at + count > stream.size())
                throw std::runtime_error("reference: weight stream too short");
            into.assign(stream.begin() + (long) at, stream.begin() + (long) (at + count));
            at += count;
        };
        const size_t C = (size_t) channels;
        take(w.rechannel, C);
        for (int l = 0; l < kA2Layers; ++l)
        {
            Layer& layer = w.layers[(size_t) l];
            layer.kernelSize = kA2KernelSizes[(size_t) l];
            layer.dilation = dilations[(size_t) l];
            take(layer.conv, C * C * (size_t) layer.kernelSize);
            take(layer.convBias, C);
            take(layer.mixin, C);
            take(layer.layer1x1, C * C);
            take(layer.layer1x1Bias, C);
        }
        take(w.head, 16 * C);
        std::vector<Scalar> last;
        take(last, 2);
        w.headBias = last[0];
        w.headScale = last[1];
        if (at != stream.size())
            throw std::runtime_error("reference: weight stream too long");
        return w;
    }
};

/** Streaming reference model: every layer keeps the inputs it still needs
    (its reach) as plain per-frame history. Its working buffers are kept
    between blocks, so it allocates only when a block is longer than any
    before (and timing it measures the arithmetic, not the allocator). */
template <typename Scalar>
class A2Reference
{
public:
    explicit A2Reference(A2Weights<Scalar> weights)
        : w(std::move(weights))
    {
        reset();
    }

    /** Zero history, as before the first sample. */
    void reset()
    {
        const size_t C = (size_t) w.channels;
        for (int l = 0; l < kA2Layers; ++l)
        {
            const auto& layer = w.layers[(size_t) l];
            history[(size_t) l].assign((size_t) (layer.dilation * (layer.kernelSize - 1)) * C, Scalar(0));
        }
        headHistory.assign(15 * C, Scalar(0));
    }

    int prewarmSamples() const
    {
        int total = 15;
        for (const auto& layer : w.layers)
            total += layer.dilation * (layer.kernelSize - 1);
        return total;
    }

    void process(const float* input, float* output, int n)
    {
        const int C = w.channels;
        x.assign((size_t) (n * C), Scalar(0));
        h.assign((size_t) (n * C), Scalar(0));
        for (int t = 0; t < n; ++t)
            for (int c = 0; c < C; ++c)
                x[(size_t) (t * C + c)] = w.rechannel[(size_t) c] * (Scalar) input[t];

        a.assign((size_t) C, Scalar(0));
        for (int l = 0; l < kA2Layers; ++l)
        {
            const auto& layer = w.layers[(size_t) l];
            const int K = layer.kernelSize;
            const int d = layer.dilation;
            const int reach = d * (K - 1);

            // Past inputs followed by this block's inputs.
            std::vector<Scalar>& past = history[(size_t) l];
            all.assign(past.begin(), past.end());
            all.insert(all.end(), x.begin(), x.end());

            next.assign(x.begin(), x.end());
            for (int t = 0; t < n; ++t)
            {
                for (int o = 0; o < C; ++o)
                {
                    Scalar z = layer.convBias[(size_t) o];
                    for (int j = 0; j < C; ++j)
                        for (int k = 0; k < K; ++k)
                        {
                            const int frame = reach + t - d * (K - 1 - k);
                            z += layer.conv[(size_t) ((o * C + j) * K + k)] * all[(size_t) (frame * C + j)];
                        }
                    z += layer.mixin[(size_t) o] * (Scalar) input[t];
                    a[(size_t) o] = z >= Scalar(0) ? z : Scalar(0.01f) * z;
                    h[(size_t) (t * C + o)] += a[(size_t) o];
                }
                for (int o = 0; o < C; ++o)
                {
                    Scalar update = layer.layer1x1Bias[(size_t) o];
                    for (int j = 0; j < C; ++j)
                        update += layer.layer1x1[(size_t) (o * C + j)] * a[(size_t) j];
                    next[(size_t) (t * C + o)] += update;
                }
            }

            past.assign(all.end() - (long) past.size(), all.end());
            x.swap(next);
        }

        hAll.assign(headHistory.begin(), headHistory.end());
        hAll.insert(hAll.end(), h.begin(), h.end());
        for (int t = 0; t < n; ++t)
        {
            Scalar sum = w.headBias;
            for (int j = 0; j < C; ++j)
                for (int k = 0; k < 16; ++k)
                    sum += w.head[(size_t) (j * 16 + k)] * hAll[(size_t) ((15 + t - (15 - k)) * C + j)];
            output[t] = (float) (w.headScale * sum);
        }
        headHistory.assign(hAll.end() - (long) headHistory.size(), hAll.end());
        headInputs.swap(h);
    }

    const A2Weights<Scalar>& weights() const { return w; }

    /** What the head saw in the last block: the summed activations, frame
        by frame (t * channels + c). */
    const std::vector<Scalar>& lastHeadInputs() const { return headInputs; }

private:
    A2Weights<Scalar> w;
    std::array<std::vector<Scalar>, kA2Layers> history;
    std::vector<Scalar> headHistory;
    std::vector<Scalar> headInputs;

    // Working buffers of process(), kept between blocks.
    std::vector<Scalar> x, next, h, all, hAll, a;
};
} // namespace rezazu::reference
