#pragma once

#include <array>

namespace rezazu::pre
{
/** The PRE's per-character tone filters: for each of two channels four
    second-order sections in double precision, run in stage order on the
    analogue path. Each section computes exactly what
    juce::dsp::IIR::Filter<double>::processSample computes for second-order
    coefficients {b0, b1, b2, a1, a2} (normalised by a0):

        out = b0 x + s1;  s1 = b1 x - a1 out + s2;  s2 = b2 x - a2 out

    but in one tight loop over the block, both channels side by side.

    Thread contract: setCoefficients() and reset() wherever the owner may
    change its filters (the processor calls them on the audio thread when the
    character changes); process() on the audio thread. Nothing allocates or
    locks. */
class ToneFilterBank
{
public:
    static constexpr int stageCount = 4;

    /** Stage `stage` of both channels takes the five normalised
        coefficients {b0, b1, b2, a1, a2}. The memories are kept. */
    void setCoefficients(int stage, const double* b0b1b2a1a2) noexcept;

    /** Clears every memory. */
    void reset() noexcept;

    /** The first `stages` sections (0..4) on the first numChannels (0..2)
        channels, in place; each result stored as float, non-finite as 0.
        With no stage the samples are only cleaned (non-finite to 0). */
    void process(float* const* channelData, int numChannels, int numSamples, int stages) noexcept;

private:
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };
    std::array<Section, stageCount> sections{};
    std::array<std::array<std::array<double, 2>, stageCount>, 2> memories{};

    template <int stages, int channels>
    void run(float* const* channelData, int numSamples) noexcept;
};
} // namespace rezazu::pre
