// The checked readers of numbers in states and presets: every form of
// number text, those far beyond the range of double, texts that are no
// number, and switches and whole numbers read as the framework reads them
// without its overflows.
#include "bus/common/StateNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using rezazu::statenumbers::parse;

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();

std::string repeated(const char* text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

/** head, then the given number of zeros, then tail. */
std::string withZeros(const char* head, std::size_t zeros, const char* tail)
{
    std::string text = head;
    text.append(zeros, '0');
    return text.append(tail);
}
} // namespace

// The comparison is exact, without a tolerance, so the reader has to return the nearest double and
// not merely a close one. In the long cases the digits and the exponent must be weighed together:
// 1 with 400 zeros is past the range of double until e-400 brings it back to 1, and 0. with 300
// zeros before 1e300 is 1e-301 times 1e300, which is 0.1. A thousand nines with e-990 lie so close
// below 1e10 that they round to it.
TEST(StateNumbers, NumbersInEveryFormReadExactly)
{
    const std::pair<std::string, double> cases[] = {
        {"0", 0.0},
        {"12", 12.0},
        {"-0.5", -0.5},
        {"+3", 3.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"0.1", 0.1},
        {"1e-3", 0.001},
        {"2E+4", 20000.0},
        {" \t7.25\r\n", 7.25},
        {"00000000000000000000000012", 12.0},
        {"20.39999961853027", 20.39999961853027}, // as the framework writes 20.4f
        {"1e0000000000000000000000000005", 1.0e5},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
        // Long digit strings whose exponent brings them back into range.
        {withZeros("1", 400, "e-400"), 1.0},
        {withZeros("0.", 300, "1e300"), 0.1},
        {repeated("9", 1000) + "e-990", 1.0e10},
    };
    for (const auto& [text, expected] : cases)
    {
        const auto value = parse(text);
        // Stops before an empty optional is read. The message is cut to 40 characters because some
        // texts run to hundreds or thousands.
        ASSERT_TRUE(value.has_value()) << text.substr(0, 40);
        EXPECT_EQ(*value, expected) << text.substr(0, 40);
    }
}

// Out of range is still a number: it gives an infinity or a zero with the sign of the text, not an
// empty result. The written exponent does not decide this alone. 1 with 100000 zeros and e-10 is
// 1e99990 and infinite, while 0e99999999999 is 0, as its digits are zero.
TEST(StateNumbers, NumbersBeyondTheRangeOfDoubleAreInfiniteOrZero)
{
    const std::pair<std::string, double> cases[] = {
        {"1e11111111111", inf},
        {"-1e11111111111", -inf},
        {"1e99999999999999999999999999999999", inf},
        {"1e309", inf},
        {"-2e308", -inf},
        {withZeros("1", 400, ""), inf},
        {withZeros("1", 100000, "e-10"), inf},
        {"1e-11111111111", 0.0},
        {"-1e-11111111111", -0.0},
        {"1e-400", 0.0},
        {withZeros("0.", 400, "1"), 0.0},
        {"0e99999999999", 0.0},
        {"-0", -0.0},
    };
    for (const auto& [text, expected] : cases)
    {
        const auto value = parse(text);
        ASSERT_TRUE(value.has_value()) << text.substr(0, 40);
        EXPECT_EQ(*value, expected) << text.substr(0, 40);
        // Needed besides the comparison above, since -0.0 == 0.0 holds and a lost sign would pass.
        EXPECT_EQ(std::signbit(*value), std::signbit(expected)) << text.substr(0, 40);
    }
    // A NaN is unequal to itself, so it is tested with isnan. The fallback of 0.0 turns a refused
    // text into a failure.
    for (const char* text : {"nan", "NaN", "-nan", "+NAN"})
        EXPECT_TRUE(std::isnan(parse(text).value_or(0.0))) << text;
    for (const char* text : {"inf", "INF", "+Infinity", "infinity"})
        EXPECT_EQ(parse(text), inf) << text;
    for (const char* text : {"-inf", "-INFINITY"})
        EXPECT_EQ(parse(text), -inf) << text;
}

TEST(StateNumbers, TextThatIsNoNumberIsRefused)
{
    // The text must be a number from end to end, apart from surrounding white space. "12abc" is
    // refused and not read as 12, an exponent needs digits, and a decimal comma, hexadecimal and
    // digit separators are not accepted. The vertical tab in the last entry does not count as
    // white space.
    const char* cases[] = {
        "",     " ",     "abc",   "12abc", "1 2",    "0x10",  "1e",  "1e+",       "e5",   ".",    "-",
        "+-1",  "--1",   "1..2",  "1e5.5", "nan(1)", "infin", "1,5", "\xd9\xa1", "5%",   "1_000", "1e-",
        ".e1",  "inf5",  "\v1"};
    for (const char* text : cases)
        EXPECT_FALSE(parse(text).has_value()) << "\"" << text << "\"";
    // Trailing white space after an infinity is white space, nothing more.
    EXPECT_EQ(parse("inf "), inf);
}

TEST(StateNumbers, PropertyValuesOfEveryType)
{
    using rezazu::statenumbers::number;
    EXPECT_EQ(number(juce::var(3)), 3.0);
    // 2 to the power 40 does not fit in 32 bits but is exact in a double, so a cut to int would
    // show.
    EXPECT_EQ(number(juce::var((juce::int64) 1 << 40)), (double) ((juce::int64) 1 << 40));
    EXPECT_EQ(number(juce::var(2.5)), 2.5);
    EXPECT_EQ(number(juce::var(true)), 1.0);
    EXPECT_EQ(number(juce::var("7.5")), 7.5);
    EXPECT_EQ(number(juce::var("1e11111111111")), inf);
    EXPECT_FALSE(number(juce::var("seven")).has_value());
    EXPECT_FALSE(number(juce::var()).has_value());
    EXPECT_FALSE(number(juce::var(juce::Array<juce::var>{1, 2})).has_value());
    // The bytes spell a number, yet binary data is refused like an array or an absent value; text,
    // numbers and booleans are what converts.
    EXPECT_FALSE(number(juce::var(juce::MemoryBlock("12", 2))).has_value());
}

TEST(StateNumbers, SwitchesAndWholeNumbersReadAsTheFrameworkReadsThemWithoutOverflow)
{
    using rezazu::statenumbers::flag;
    using rezazu::statenumbers::integer;
    struct Case
    {
        juce::var stored; // void: absent
        bool flagged;     // flag(absent = false)
        int whole;        // integer(absent = 9, 0..3)
    };
    // Unlike parse, these two accept a leading number and ignore the rest: "3x" is 3, where parse
    // refuses it. Whole numbers are cut toward zero and then held within 0 to 3, so "2.9" gives 2
    // and "7" gives 3. Text without digits gives 0, not the fallback of 9; that is for an absent
    // property and for a stored NaN. The words "true" and "yes" switch the flag on, in capitals
    // and with spaces around them too, but are 0 as whole numbers.
    const Case cases[] = {
        {{}, false, 9},
        {"1", true, 1},
        {"0", false, 0},
        {"2", true, 2},
        {"7", true, 3},
        {"-2", true, 0},
        {"-2147483648", true, 0}, // the framework negates INT_MIN here
        {"2147483648", true, 3},
        {"99999999999999999999", true, 3},
        {"4294967296", true, 3}, // the framework wraps this to 0
        {" 2", true, 2},
        {"2.9", true, 2},
        {"0.5", false, 0},
        {"3x", true, 3},
        {"x", false, 0},
        {"", false, 0},
        {"true", true, 0},
        {" YES ", true, 0},
        {"false", false, 0},
        {juce::var(2.7), true, 2},
        {juce::var(-1.0e300), true, 0},
        {juce::var(1.0e300), true, 3},
        {juce::var(std::numeric_limits<double>::quiet_NaN()), true, 9},
        {juce::var(0.0), false, 0},
        {juce::var(true), true, 1},
        {juce::var(false), false, 0},
        {juce::var((juce::int64) 1 << 40), true, 3},
    };
    for (const auto& c : cases)
    {
        juce::ValueTree tree("T");
        // A void entry leaves the property out altogether, which is the case the fallbacks exist
        // for.
        if (!c.stored.isVoid())
            tree.setProperty("p", c.stored, nullptr);
        // (The framework's text of a double that is not a number overflows.)
        const auto what = c.stored.isVoid()     ? juce::String("absent")
                          : c.stored.isDouble() ? juce::String(std::to_string((double) c.stored))
                                                : c.stored.toString();
        EXPECT_EQ(flag(tree, "p", false), c.flagged) << what;
        EXPECT_EQ(integer(tree, "p", 9, 0, 3), c.whole) << what;
    }
    juce::ValueTree empty("T");
    // The table passes false as the fallback, so this shows that an absent switch returns what the
    // caller gave and not a fixed false.
    EXPECT_TRUE(flag(empty, "p", true));
}
