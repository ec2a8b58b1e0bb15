#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <string_view>

// Numbers read from a state tree that came from outside the plug-in (a state
// blob handed back by a host, a user preset file). Every number such a tree
// holds is text, and the framework's readers are not safe on any text: its
// decimal reader gathers an exponent such as 1e11111111111 into an int that
// overflows (undefined behaviour; in practice the value comes out as 0), and
// its integer reader negates the most negative int. These readers check the
// text themselves, so that the framework only ever sees numbers, or text it
// wrote itself.
//
// Pure functions; any thread (the callers run on the message thread).
namespace rezazu::statenumbers
{
/** The decimal number in text: optional white space (space, tab, CR, LF),
    an optional sign, then either digits with an optional fraction and an
    optional exponent ("12", "-0.5", ".5", "5.", "1e-3", "2E+4"), or "nan",
    "inf" or "infinity" in any letter case; then optional white space and
    nothing else. A number beyond the range of double is an infinity of its
    sign, one too small for it a zero of its sign, whatever the length of its
    digits or exponent. Anything else (empty text, other characters, a
    hexadecimal or second number after the first) is not a number: nullopt.
    Reads nothing outside text; time linear in its length. */
std::optional<double> parse(std::string_view text) noexcept;

/** A property value as a number: an int, int64, double or bool var as it
    is, text through parse(); nullopt for anything else (an absent property,
    text that is not a number, arrays, objects, binary data). */
std::optional<double> number(const juce::var& value);

/** A property read as a switch, as the framework reads one (a whole number
    other than 0 before any other character, or "true" or "yes" in any
    letter case, white space around it aside), without its overflow;
    `absent` when the tree has no such property. */
bool flag(const juce::ValueTree& tree, const juce::Identifier& name, bool absent);

/** A property read as a whole number, as the framework reads one (text:
    an optional minus sign and the digits before any other character, 0
    when there are none; a double is truncated), clamped to lo..hi without
    overflow; `absent` when the tree has no such property or holds a double
    that is not a number. */
int integer(const juce::ValueTree& tree, const juce::Identifier& name, int absent, int lo, int hi);
} // namespace rezazu::statenumbers
