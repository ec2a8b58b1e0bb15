#pragma once

// The plain value types of the analogue stage, free of the framework so that
// the stage's kernels can be compiled for other instruction sets on their own.

namespace rezazu::pre
{
/** The block path limits its input to +-10^4 (+80 dBFS): far above anything
    the chain can make of a full-scale signal (input gain, PRE DRIVE and the
    supply's sag together reach about +60 dB), yet small enough that nothing
    inside the stage can overflow and that the level envelope lets go of an
    absurd burst within two seconds. */
inline constexpr float analogueInputLimit = 1.0e4f;

/** Per-channel memory of the analogue stage; zeroed when the processor
    prepares, kept across blocks. All eight character variants read and write
    the same layout. */
struct ChannelState
{
    float levelEnvelope = 0.0f;    ///< follower of |x|
    float peakHold = 0.0f;         ///< decaying maximum of |x|
    float smoothedEnvelope = 0.0f; ///< the level envelope smoothed further
    float softCopy = 0.0f;         ///< x through a 6.5 ms one-pole lowpass
    float lowFirst = 0.0f;         ///< x through a 28 Hz one-pole lowpass
    float lowSecond = 0.0f;        ///< the first pole through the same lowpass again
    float upperLowpass = 0.0f;     ///< x through a 1800 Hz one-pole lowpass
    float lowEnvelope = 0.0f;      ///< follower of |lowFirst|
    float upperEnvelope = 0.0f;    ///< follower of |upperLowpass|
    float drivenEnvelope = 0.0f;   ///< Transformer pair: follower of the driven |z|
    float drivenPeak = 0.0f;       ///< Transformer pair: decaying maximum of |z|
    float drivenLowFirst = 0.0f;   ///< Transformer pair: z through a 180 Hz one-pole
    float drivenLowSecond = 0.0f;  ///< Transformer pair: the same lowpass again
    float dcInput = 0.0f;          ///< DC blocker: previous input
    float dcOutput = 0.0f;         ///< DC blocker: previous output
};

/** Per-block values read only by the Transformer pair: its drive gain g, the
    inverse 1 / max(g, 0.001) and the drive power g^0.55. All 1 for every
    other character. */
struct TransformerBlockSettings
{
    float gain = 1.0f;
    float inverse = 1.0f;
    float power = 1.0f;

    /** g = 10^(24 headroomDrive / 20) for the Transformer pair (0 when that is
        -100 dB or lower), the neutral settings otherwise. */
    static TransformerBlockSettings forBlock(int internal, float headroomDrive) noexcept;
};

/** One-pole coefficients of the stage at the oversampled rate fo (and the
    host-rate DC blocker of the neural path at fs), single precision. */
struct AnalogueCoefficients
{
    float attack = 0.0f;        ///< e^(-1/(0.0015 fo)): followers rising
    float release = 0.0f;       ///< e^(-1/(0.18 fo)): followers falling
    float peakDecay = 0.0f;     ///< e^(-1/(0.08 fo)): peak holds
    float smoothing = 0.0f;     ///< e^(-1/(0.18 fo)): smoothed envelope
    float soft = 0.0f;          ///< e^(-1/(0.0065 fo)): soft copy
    float low = 0.0f;           ///< e^(-2 pi 28/fo): low band poles
    float upper = 0.0f;         ///< e^(-2 pi 1800/fo): upper lowpass
    float drivenLow = 0.0f;     ///< e^(-2 pi 180/fo): transformer lowpass poles
    float drivenAttack = 0.0f;  ///< e^(-1/(0.01 fo)): transformer driven envelope rising
    float dcBlocker = 0.0f;     ///< e^(-2 pi 7/fo): DC blocker of the analogue path
    float hostDcBlocker = 0.0f; ///< e^(-2 pi 7/fs): DC blocker at the host rate

    static AnalogueCoefficients forRates(double oversampledRate, double hostRate) noexcept;
};

/** What the main block hands the stage once per block. */
struct AnalogueBlockInputs
{
    float headroomDrive = 0.0f; ///< 1 - min(headroom, 24)/24, or 1 for negative headroom; 0..1
    float inputPush = 0.0f;     ///< 0.2 smoothstep(clamp(("input" dB - 12)/12, 0, 1)); 0..0.2
    float texture = 100.0f;     ///< "texture" in percent, smoothed per block; 0..150
};

} // namespace rezazu::pre
