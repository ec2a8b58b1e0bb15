#pragma once

#include "MeterReadings.h"

namespace rezazu::bus
{
/** Programme activity, effective console load, mix-link amount and the shared
    character smoother of the BUS.

    The input is analysed in 10 ms frames (max(1, round(0.01 fs)) samples).
    At the end of each frame its loudness (RMS from -34 to -6 dB), its share of
    energy below 140 Hz, its crest factor (1.4 to 5.2) and the mean mix-link
    amount over the frame give an activity target; the activity follows it with
    a 55 ms rise and a 620 ms fall (per-frame one-poles). The "load" parameter
    is scaled by 0.22 + 0.78 x activity into the effective load.

    Digital silence while the activity rests at 0 and no mix link flows
    starts no frame (it would evaluate to the same rest): the frames begin
    with the first sound. Where they fall in the programme therefore does not
    depend on how much silence the host played since preparation, and two
    renders of one session through a fresh BUS come out the same.

    The caller cuts its blocks so that no sub-block crosses a frame boundary
    (samplesLeftInFrame()); a frame is evaluated in updateActivity() of the
    sub-block that completes it, and the effective load of that sub-block still
    uses the activity from before the evaluation.

    Per sub-block the caller runs, in order: analyseInput(), setLink(),
    updateActivity(), smoothCharacter().

    Thread contract: prepare() and reset() while no audio runs; everything
    else on the audio thread. Nothing allocates, locks or throws.
*/
class ConsoleLoad
{
public:
    /** Sets the frame length and coefficients for the rate and clears the
        state; the character smoother starts at character (0..2). */
    void prepare(double sampleRate, float character) noexcept;

    /** Clears the frame, the activity and the link amount; the character
        smoother jumps to character. */
    void reset(float character) noexcept;

    int frameLength() const noexcept { return length; }
    int frameFill() const noexcept { return fill; }
    int samplesLeftInFrame() const noexcept { return fill < length ? length - fill : 0; }

    /** Input analysis of one stereo sub-block: adds it to the current frame
        and returns the guarded peaks and energies for the input meters. The
        block itself is not changed. */
    InputLevels analyseInput(const float* left, const float* right, int numSamples) noexcept;

    /** The raw mix-link amount of this sub-block (0 when the link is off or not
        usable). The link amount becomes c01(raw), NaN as 0, and the frame link
        sum grows by numSamples x raw. */
    void setLink(float rawLink, int numSamples) noexcept;

    /** Evaluates the frame when it is complete and returns the effective load
        load x (0.22 + 0.78 x activity before the evaluation); load is 0..1. */
    float updateActivity(float load) noexcept;

    /** Moves the smoothed character towards choice (0, 1 or 2) with a 70 ms
        one-pole over numSamples; returns the smoothed value. */
    float smoothCharacter(float choice, int numSamples) noexcept;

    float activity() const noexcept { return activityValue; }
    float linkAmount() const noexcept { return link; }
    float character() const noexcept { return characterValue; }
    float effectiveLoad() const noexcept { return effective; }

    float lowBandCoefficient() const noexcept { return lowCoefficient; }
    float riseCoefficient() const noexcept { return rise; }
    float fallCoefficient() const noexcept { return fall; }

private:
    void evaluateFrame() noexcept;
    void clearFrame() noexcept;

    double sampleRate = 48000.0;
    int length = 480;
    int fill = 0;
    double frameEnergy = 0.0;
    double frameLowEnergy = 0.0;
    double frameLinkSum = 0.0;
    float framePeak = 0.0f;
    bool silentStart = false; // the current sub-block began the frame with digital silence
    float lowLeft = 0.0f, lowRight = 0.0f;
    float lowCoefficient = 0.0f;
    float rise = 0.0f, fall = 0.0f;
    float activityValue = 0.0f;
    float link = 0.0f;
    float characterValue = 0.0f;
    float effective = 0.0f;
};
} // namespace rezazu::bus
