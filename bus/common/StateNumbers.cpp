/*
 * Reads numbers and switches from state properties, which may hold real numbers or text. There are
 * two readings of text: parse accepts only a complete decimal number and keeps infinities and NaN,
 * while leadingWholeNumber takes the digits at the start and ignores the rest. number uses the
 * first; flag and integer use the second for text, so the same string can give different results.
 * Missing properties give the caller's own default in flag and integer.
 */
#include "StateNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace rezazu::statenumbers
{
namespace
{
bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Only text is folded, and only A to Z, so the second argument must already be in lower case.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) noexcept
{
    if (text.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? (char) (text[i] - 'A' + 'a') : text[i];
        if (c != lowerCase[i])
            return false;
    }
    return true;
}

/** Exponents are gathered up to this size, which is far beyond any double,
    so that the sum with a mantissa's digit count cannot overflow. */
constexpr std::int64_t exponentCap = 1'000'000'000;

/** The framework's reading of text as a whole number (white space, an
    optional minus sign, the digits before any other character), saturated
    at +-2^40 instead of wrapping. */
std::int64_t leadingWholeNumber(const juce::String& text)
{
    // "-12abc" gives -12. Text with no digit at this point, such as "abc", "+5" or an empty
    // string, gives 0.
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    constexpr std::int64_t cap = std::int64_t{1} << 40;
    std::int64_t v = 0;
    // Capping after each digit keeps v at 2^40 or less before the next multiplication, so v * 10 +
    // 9 stays well within 64 bits however long the text is.
    for (; *p >= '0' && *p <= '9'; ++p)
        v = std::min(cap, v * 10 + (std::int64_t) (*p - '0'));
    return negative ? -v : v;
}
} // namespace

std::optional<double> parse(std::string_view text) noexcept
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);

    // The sign is taken off here because from_chars does not accept a leading plus. It is put back
    // on every result but NaN, so "-0" gives negative zero.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    if (equalsIgnoringCase(text, "nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (equalsIgnoringCase(text, "inf") || equalsIgnoringCase(text, "infinity"))
        return sign * std::numeric_limits<double>::infinity();

    // The form of the number, and the decimal magnitude of its first
    // significant digit (1 for 12.5, -2 for 0.034), before the library reads
    // it: a number far beyond the range of double never reaches the library.
    std::size_t i = 0;
    std::int64_t magnitude = 0;
    bool significant = false;
    std::size_t digits = 0;
    // Leading zeros do not count, and each digit after the first significant one adds 1: "0120"
    // ends with magnitude 2.
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits)
        if (significant)
            ++magnitude;
        else if (text[i] != '0')
            significant = true;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && isDigit(text[i]); ++i, ++digits)
            if (!significant)
            {
                // Each digit up to and including the first significant one moves a place down:
                // "0.05" goes to -1, then -2. With "e3" behind it the sum is 1, which fits 50.
                --magnitude;
                significant = text[i] != '0';
            }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
    if (digits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        std::int64_t exponent = 0;
        const auto first = i;
        for (; i < text.size() && isDigit(text[i]); ++i)
            exponent = std::min(exponentCap, exponent * 10 + (text[i] - '0'));
        // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
        if (i == first)
            return std::nullopt;
        magnitude += negativeExponent ? -exponent : exponent;
    }
    if (i != text.size())
        return std::nullopt;

    // Must come before the range tests: "0e999" has a magnitude of 999 and would otherwise become
    // infinity.
    if (!significant)
        return sign * 0.0;
    if (magnitude > std::numeric_limits<double>::max_exponent10)
        return sign * std::numeric_limits<double>::infinity();
    // The bounds are 308 above and -307 - 17 = -324 below. "1e309" becomes infinity and "1e-325"
    // zero, while "5e-324", near the smallest double, still goes to the library.
    if (magnitude < std::numeric_limits<double>::min_exponent10 - std::numeric_limits<double>::max_digits10)
        return sign * 0.0;

    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // "2e308" gets this far, since its magnitude is exactly 308, yet it is above the largest
    // double. The sign of the magnitude tells overflow from underflow.
    if (error == std::errc::result_out_of_range) // at the very edge of the range
        return magnitude > 0 ? sign * std::numeric_limits<double>::infinity() : sign * 0.0;
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return sign * value;
}

std::optional<double> number(const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return (double) value;
    if (!value.isString())
        return std::nullopt;
    // The view passed to parse points into this string, so it has to stay alive until parse
    // returns.
    const auto text = value.toString();
    return parse(std::string_view(text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

bool flag(const juce::ValueTree& tree, const juce::Identifier& name, bool absent)
{
    if (!tree.hasProperty(name))
        return absent;
    const auto& value = tree.getProperty(name);
    if (!value.isString())
        return (bool) value; // numbers and switches: no text to read
    const auto text = value.toString();
    const auto word = text.trim();
    // Text counts by its whole part: "2" is on, "0.7" is off because its leading digits are 0.
    return leadingWholeNumber(text) != 0 || word.equalsIgnoreCase("true") || word.equalsIgnoreCase("yes");
}

// lo must not exceed hi. The default is returned as given, without being limited to that range.
// With 0 to 10, the text "12abc" gives 10, the text "abc" gives 0 and the number 3.9 gives 3.
int integer(const juce::ValueTree& tree, const juce::Identifier& name, int absent, int lo, int hi)
{
    if (!tree.hasProperty(name))
        return absent;
    const auto& value = tree.getProperty(name);
    if (value.isString())
        return (int) juce::jlimit((std::int64_t) lo, (std::int64_t) hi, leadingWholeNumber(value.toString()));
    if (value.isInt() || value.isInt64() || value.isBool())
        return (int) juce::jlimit((juce::int64) lo, (juce::int64) hi, (juce::int64) value);
    const auto n = number(value);
    // Neither a value that is no number nor NaN can be placed in the range, so both count as
    // absent.
    if (!n.has_value() || std::isnan(*n))
        return absent;
    // Limited before the cast, because casting a double outside the range of int is undefined.
    // Infinity ends up at hi or lo.
    return (int) std::trunc(juce::jlimit((double) lo, (double) hi, *n));
}
} // namespace rezazu::statenumbers
