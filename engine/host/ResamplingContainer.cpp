/*
 * Prepares the converter pair around a model: it checks the rates, sizes the blocks, builds or
 * clears the converters, then derives the latency and primes them with silence. Priming comes last
 * because it uses the buffers sized just before.
 */
#include "host/ResamplingContainer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace dsp
{
namespace
{
bool isWholeRate(double rate) noexcept
{
    return std::isfinite(rate) && std::floor(rate) == rate && rate <= 1000000.0;
}
} // namespace

template <typename T, int NumChannels, int Order>
void ResamplingContainer<T, NumChannels, Order>::prepare(double hostSampleRate, int maxBlock, int modelChunkLimit)
{
    // The negated comparisons also reject NaN.
    if (!(hostSampleRate >= 1.0) || !isWholeRate(hostSampleRate) || !isWholeRate(modelRate) || !(modelRate >= 1.0))
        throw std::invalid_argument("Invalid SRC sample rate");
    if (maxBlock < 1 || maxBlock > 1048576)
        throw std::invalid_argument("Invalid SRC maximum block size");

    ratio = modelRate / hostSampleRate;
    maxHostBlock = maxBlock;
    // Rounded up to cover a fractional block: 512 samples from 44100 to 48000 Hz give 557.28,
    // hence 558.
    modelBlock = std::max(1, (int) std::ceil(ratio * (double) maxBlock));
    modelChunk = modelChunkLimit > 0 ? std::min(modelBlock, modelChunkLimit) : modelBlock;

    // The chunk limit is not compared, since the converters are sized by modelBlock alone.
    if (up != nullptr && down != nullptr && hostSampleRate == hostRate && maxBlock == preparedBlock)
    {
        up->clear();
        down->clear();
    }
    else
    {
        // Built before anything is replaced, so a throw leaves the old pair.
        auto newUp = std::make_unique<Resampler>(hostSampleRate, modelRate, (std::size_t) maxBlock);
        auto newDown = std::make_unique<Resampler>(modelRate, hostSampleRate, (std::size_t) modelBlock);
        up = std::move(newUp);
        down = std::move(newDown);
    }
    hostRate = hostSampleRate;
    preparedBlock = maxBlock;
    failed = false;

    const long p = down->getHalfWidth() + 1;
    long l = 0;
    // Host samples needed for p model samples: with p = 13, a numerator/denominator of 1/2 and a
    // half width of 12, 6 + 12 + 1 = 19.
    if (p >= 1)
        l = ((p - 1) * up->getNumerator()) / up->getDenominator() + up->getHalfWidth() + 1;

    priming.assign((std::size_t) l, T(0));
    // Priming pops p samples into modelIn, which may exceed a small chunk.
    const std::size_t modelSize = (std::size_t) std::max<long>(modelChunk, p);
    modelIn.assign(modelSize, T(0));
    modelOut.assign(modelSize, T(0));
    latency = (int) l;

    if (!primeConverters())
        throw std::runtime_error("SRC priming failed");
}

template class ResamplingContainer<float, 1, 12>;
} // namespace dsp
