#pragma once

#include <array>

namespace rezazu::pre
{
/** The stereo movement that the BUS's PRE ALIVE amount adds to a stereo PRE:
    each channel gets its own doubly high-passed (700 Hz) part added with
    opposite signs (by character: + on the first channel for an even internal
    index, - for an odd one), at a depth of 7.5 % x (amount - 1) / 3. The
    amount glides one unit per 50 ms towards the BUS's amount while "alive"
    is on, and back to 1 when it goes off; at 1 the filters rest and are
    cleared. State in double precision.

    Thread contract: prepare() while no audio runs; process() and reset() on
    the audio thread, without allocation or lock.
*/
class StereoAlive
{
public:
    /** current and target 1, step 1/(0.05 fs) per sample, one-pole
        coefficient 1 - exp(-2 pi 700 / fs), memories cleared. */
    void prepare(double sampleRate) noexcept;

    /** Back to rest: amount 1, memories cleared. */
    void reset() noexcept;

    /** The step on the first two channels of a block; nothing for fewer than
        two channels. toneAliveAmount is the BUS's raw PRE ALIVE value: the
        target is min(it, 4) while alive is on and it is finite and above 1,
        else 1. A non-finite sample is taken as 0. */
    void process(float* const* channelData, int numChannels, int numSamples, bool alive, float toneAliveAmount,
                 int internal) noexcept;

    double current = 1.0;
    double target = 1.0;
    double step = 1.0 / 2400.0;
    double coefficient = 0.0;
    double sign = 1.0;
    std::array<double, 2> low{};
    std::array<double, 2> band{};
    bool active = false;

private:
    void clearMemories() noexcept;
};
} // namespace rezazu::pre
