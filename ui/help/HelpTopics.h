#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The texts of the hint bubble: an ordered list of topics, each found by key
// words in a control's upper-cased name and title, each in English, German,
// French and Spanish (help language 0..3), plus the two notes the bubble
// appends for certain controls. Both plug-ins carry the same list; they
// differ only in the ALIVE row. Texts are UTF-8. Constant data, any thread.
namespace rezazu::help
{
/** Four texts, one per help language. */
using Texts = std::array<const char*, 4>;

/** One topic row. */
struct Topic
{
    /** One or two upper-case key words; the second may be null. */
    std::array<const char*, 2> keys;
    /** The text of the row (the PRE text of the ALIVE row). */
    Texts text;
    /** The BUS text of the ALIVE row; null texts in every other row. */
    Texts busText;
    /** The control's button text and ": " go in front of the text (CIRCUIT). */
    bool prefixButtonText;
};

inline constexpr int topicCount = 39;

/** The rows in match order: earlier rows shadow later ones ("PRE ALIVE" and
    "BUS ALIVE" before "ALIVE", "PRE DRIVE" before "DRIVE", "MIX LINK" before
    "MIX", "PRESET" before "RESET"). */
extern const std::array<Topic, topicCount> topics;

/** Appended in the PRE to the controls named exactly "INPUT" or "OUTPUT". */
extern const Texts meterNote;

/** Appended to every slider's text. */
extern const Texts dragNote;

/** The tour buttons' texts: BACK, NEXT, CLOSE. */
extern const Texts backText, nextText, closeText;

/** The index of the first row one of whose key words occurs in key (a plain,
    case-sensitive substring test: pass the upper-cased "name title"), or -1. */
int findTopic(const juce::String& key) noexcept;

/** A row's text in a language (clamped), the BUS text of the ALIVE row when
    isPre is false; empty when the row has no text for the language. */
juce::String topicText(const Topic& topic, int language, bool isPre);

/** One of the four-language texts above in a language (clamped). */
juce::String inLanguage(const Texts& texts, int language);
} // namespace rezazu::help
