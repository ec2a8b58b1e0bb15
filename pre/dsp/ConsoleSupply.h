#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace rezazu::dsp
{
/** The shared console power supply that every PRE models, in double
    precision (control-rate state that must not drift).

    The supply level slews towards its target (the BUS's PRE ALIVE amount);
    its sag factor grows quadratically above 1. The draw of this PRE (its two
    half-waves per channel, stored by the supply step each sample) and the
    smoothed draw published by the other linked PREs of the console
    (othersEnergy) make up the console load, which with the per-character draw
    scale gives each channel's positive and negative draw. ownDraw is what
    this PRE publishes as its telemetry energy.

    Thread contract: prepare() on the preparing thread while no audio runs;
    everything else on the audio thread (the block entry writes supplyTarget,
    the telemetry read othersEnergy). Nothing allocates or locks.
*/
class ConsoleSupply
{
public:
    struct HalfWaves
    {
        double positive = 0.0;
        double negative = 0.0;
    };

    /** Draw release time (s) and draw scale per internal character. */
    static constexpr std::array<double, 8> drawReleaseSeconds{0.5, 0.62, 0.42, 0.31, 0.84, 0.72, 0.55, 0.28};
    static constexpr std::array<double, 8> drawScales{0.042, 0.049, 0.038, 0.064, 0.03, 0.055, 0.023, 0.047};

    /** Sets the rate (clamped to 8 kHz .. 1.536 MHz) and channel count (1..2),
        the coefficients of internal character 0, supply and target 1 and all
        state zero. */
    void prepare(double rate, int numChannels) noexcept;

    /** Loads a character's draw release and scale when it differs from the
        loaded one (internal index clamped to 0..7). */
    void setCharacter(int internal) noexcept;

    /** One sample: slews the supply and the ALIVE follower, smooths the
        others' energy, and moves the load, the draws and the own draw by the
        half-waves of the previous sample. aliveDrive is 1 while "alive" is on
        and 0 otherwise (clamped to 0..1, non-finite as 0). */
    void advance(float aliveDrive) noexcept
    {
        const double a = std::isfinite(aliveDrive) ? std::clamp((double) aliveDrive, 0.0, 1.0) : 0.0;
        if (channels == 2)
            advanceWith<2>(a);
        else
            advanceWith<1>(a);
    }

    /** advance() for a known channel count (equal to `channels`) and an ALIVE
        drive already clamped to 0..1: inline, for the supply step's loop. */
    template <int numChannels>
    void advanceWith(double aliveDrive) noexcept
    {
        supply += std::clamp(supplyTarget - supply, -supplySlew, supplySlew);
        sag = supply > 1.0 ? 1.0 + 5.0 * (supply - 1.0) * (supply - 1.0) : supply;

        aliveFollower += std::clamp(aliveDrive - aliveFollower, -aliveSlew, aliveSlew);

        othersSmoothed += othersSmoothing * (othersEnergy - othersSmoothed);

        double own = 0.0;
        for (int k = 0; k < numChannels; ++k)
            own += halfWaves[(size_t) k].positive + halfWaves[(size_t) k].negative;
        const double total = othersSmoothed + own;

        const double r = std::min(0.008 * total, 0.02);
        load += (r - load) * (r > load ? loadAttack : loadRelease);

        for (int k = 0; k < numChannels; ++k)
        {
            const auto& h = halfWaves[(size_t) k];
            approach(draw[(size_t) k].positive, std::min(load + 1.015 * drawScale * h.positive, 0.075));
            approach(draw[(size_t) k].negative, std::min(load + 0.985 * drawScale * h.negative, 0.075));
        }

        ownDraw += ownSmoothing * ((total - othersSmoothed) - ownDraw);
    }

    double supply = 1.0;
    double supplyTarget = 1.0;
    double supplySlew = 0.0;
    double sag = 1.0;
    double sampleRate = 48000.0;
    double loadAttack = 0.0;
    double loadRelease = 0.0;
    double drawAttack = 0.0;
    double drawRelease = 0.0;
    double othersSmoothing = 0.0;
    double ownSmoothing = 0.0;
    double aliveSlew = 0.0;
    double drawScale = drawScales[0];
    double load = 0.0;
    double aliveFollower = 0.0;
    double othersEnergy = 0.0;
    double othersSmoothed = 0.0;
    double ownDraw = 0.0;
    int channels = 2;
    int character = 0;
    std::array<HalfWaves, 2> halfWaves{};
    std::array<HalfWaves, 2> draw{};

private:
    double coefficient(double seconds) const noexcept;

    void approach(double& value, double target) const noexcept
    {
        value += (target - value) * (target > value ? drawAttack : drawRelease);
    }
};
} // namespace rezazu::dsp
