#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>

namespace rezazu::hardware
{
/** The maker's logo on the header of both editors. It "breathes": at
    irregular intervals, while audio is present, a warm light sweeps across it
    for 2.4 s. A steady lit overlay shows a state chosen by the owner (the
    ALIVE switch). With reduced motion the logo stays still.

    A plain object, not a component: the owner stores signalLevel and calls
    tick() from its timer, and calls draw() from its paint routine.

    Motion preferences are decided once, at construction:
    - REZAZU_REDUCE_MOTION set and not empty: its leading integer (as atoi
      reads it) != 0 asks for reduced motion, 0 asks for motion even when the
      system asks for less; unset or empty: the system setting decides (macOS
      accessibility; there is no such setting on Linux, so motion is on);
    - REZAZU_SIGNATURE_BREATH_PREVIEW with a leading non-zero integer freezes
      the emblem on one frame shortly after the peak of a breath.

    Message thread only. */
class SignatureEmblem
{
public:
    /** Milliseconds, as juce::Time::getMillisecondCounterHiRes gives them. */
    using Clock = std::function<double()>;

    /** Glow values of a frame: strength G (0 = no breath light), breath
        phase p (0..1) and signal factor m. */
    struct Glow
    {
        float strength = 0.0f;
        float phase = 0.0f;
        float signal = 0.0f;
    };

    static constexpr double firstBreathDelayMs = 6000.0;
    static constexpr double breathLengthMs = 2400.0;
    static constexpr double retryWithoutSignalMs = 4000.0;
    static constexpr double minimumPauseMs = 18000.0;
    static constexpr double pauseSpreadMs = 17000.0;
    static constexpr float signalThreshold = 0.025f;
    static constexpr std::uint32_t initialRandomState = 0x00d1f3a5u;

    /** Uses the system's millisecond counter. */
    SignatureEmblem();
    /** Uses the given clock (tests drive the schedule with it). */
    explicit SignatureEmblem(Clock clock);
    ~SignatureEmblem();

    SignatureEmblem(const SignatureEmblem&) = delete;
    SignatureEmblem& operator=(const SignatureEmblem&) = delete;

    /** Builds the four flat-tinted copies (ivory, white, cyan, amber) from the
        logo's alpha. A null logo leaves the emblem unchanged. */
    void setLogo(const juce::Image& logo);

    /** Draws the emblem fitted into the area; lit (clamped to 0..1) is the
        strength of the steady overlay. Draws nothing before a logo is set. */
    void draw(juce::Graphics& g, juce::Rectangle<float> area, float lit) const;

    /** Advances the breathing schedule; call after storing signalLevel. */
    void tick();

    /** The glow of the frame at this clock time. */
    Glow glowAt(double nowMs) const noexcept;

    /** Signal level 0..1, written by the owner before each tick. */
    float signalLevel = 0.0f;

    double getNextBreathMs() const noexcept { return nextBreathMs; }
    double getBreathStartMs() const noexcept { return breathStartMs; }
    bool isBreathing() const noexcept { return breathStartMs >= 0.0; }
    bool isReducedMotion() const noexcept { return reduceMotion; }
    bool isBreathPreview() const noexcept { return breathPreview; }
    bool hasLogo() const noexcept { return ivoryLogo.isValid(); }

private:
    Clock clock;
    juce::Image ivoryLogo, whiteLogo, cyanLogo, amberLogo;
    double nextBreathMs = 0.0;
    double breathStartMs = -1.0;
    std::uint32_t randomState = initialRandomState;
    bool reduceMotion = false;
    bool breathPreview = false;
};
} // namespace rezazu::hardware
