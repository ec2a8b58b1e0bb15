#pragma once

#include "host/LanczosResampler.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace dsp
{
/** Runs a model at its native rate inside a host running at another rate:
    an up-converter from the host rate to the model rate, the model, and a
    down-converter back.

    prepare() primes both converters with silence, so that from the first
    block on every host block in yields a full host block out, delayed by
    getLatency() host samples.

    The model is given at most getModelChunk() samples per call: the model
    needs storage only for that many, whatever the host block size.

    Thread contract: prepare() allocates and throws std::invalid_argument
    ("Invalid SRC sample rate", "Invalid SRC maximum block size") or
    std::runtime_error ("SRC priming failed"); it runs on the preparing thread
    while nothing processes. process() and restorePrimedState() are noexcept,
    allocation-free and lock-free, for the audio thread. The container owns
    both converters.
*/
template <typename T, int NumChannels, int Order>
class ResamplingContainer
{
public:
    using Resampler = LanczosResampler<T, NumChannels, Order>;

    explicit ResamplingContainer(double modelSampleRate) noexcept
        : modelRate(modelSampleRate)
    {
    }

    /** Prepares for a host rate and largest host block. modelChunkLimit caps
        the model-rate block handed to the model (0: no cap beyond the
        largest model block). Converters made for the same rate and block
        size are only cleared. */
    void prepare(double hostSampleRate, int maxBlock, int modelChunkLimit = 0);

    /** Runs n host samples of one channel through up-converter, model and
        down-converter. runModel(float** in, float** out, int n) is called
        with model-rate chunks. Returns false (output zeroed, container marked
        failed) when n exceeds the prepared block or the block could not be
        completed. in and out may be the same memory only if the caller does
        not need the input afterwards; the input is consumed first. */
    template <typename ModelFn>
    bool process(const T* in, T* out, int n, ModelFn&& runModel) noexcept
    {
        if (n > maxHostBlock || n < 0 || up == nullptr || down == nullptr)
        {
            failed = true;
            for (int i = 0; i < n; ++i)
                out[i] = T(0);
            return false;
        }

        up->pushBlock(in, (std::size_t) n);
        for (;;)
        {
            T* inPtr = modelIn.data();
            const std::size_t got = up->PopBlock(&inPtr, (std::size_t) modelChunk);
            if (got == 0)
                break;
            T* modelInPtr[1] = {modelIn.data()};
            T* modelOutPtr[1] = {modelOut.data()};
            runModel(modelInPtr, modelOutPtr, (int) got);
            down->pushBlock(modelOut.data(), got);
        }

        T* outPtr = out;
        const std::size_t produced = down->PopBlock(&outPtr, (std::size_t) n);
        if (produced < (std::size_t) n)
        {
            failed = true;
            for (std::size_t i = produced; i < (std::size_t) n; ++i)
                out[i] = T(0);
        }
        up->rebase();
        down->rebase();
        return !failed;
    }

    /** Clears both converters and primes them again, exactly as prepare()
        left them: the next block comes out as from a freshly prepared
        container, with the same latency. Does nothing before prepare(). */
    void restorePrimedState() noexcept
    {
        if (up == nullptr || down == nullptr)
            return;
        up->clear();
        down->clear();
        primeConverters();
    }

    int getLatency() const noexcept { return latency; }
    int getModelBlock() const noexcept { return modelBlock; }
    int getModelChunk() const noexcept { return modelChunk; }
    int getMaxHostBlock() const noexcept { return maxHostBlock; }
    double getModelRate() const noexcept { return modelRate; }
    double getHostRate() const noexcept { return hostRate; }
    double getRatio() const noexcept { return ratio; }
    bool hasFailed() const noexcept { return failed; }
    /** Model-rate samples the down-converter needs before its first output. */
    int getModelPriming() const noexcept { return down != nullptr ? down->getHalfWidth() + 1 : 0; }
    const Resampler* getUp() const noexcept { return up.get(); }
    const Resampler* getDown() const noexcept { return down.get(); }

private:
    /** Silence through the up-converter until the down-converter's first
        output has its input; false when the up-converter falls short. */
    bool primeConverters() noexcept
    {
        const std::size_t p = (std::size_t) getModelPriming();
        up->pushBlock(priming.data(), priming.size());
        T* inPtr = modelIn.data();
        if (up->PopBlock(&inPtr, p) < p)
            return false;
        down->pushZeros(p);
        return true;
    }

    double modelRate;
    double hostRate = 0.0;
    double ratio = 1.0;
    int maxHostBlock = 0;
    int modelBlock = 0;
    int modelChunk = 0;
    int preparedBlock = 0;
    int latency = 0;
    bool failed = false;
    std::unique_ptr<Resampler> up;
    std::unique_ptr<Resampler> down;
    std::vector<T> priming;
    std::vector<T> modelIn;
    std::vector<T> modelOut;
};

extern template class ResamplingContainer<float, 1, 12>;
} // namespace dsp
