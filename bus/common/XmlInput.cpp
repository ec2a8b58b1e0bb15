/*
 * Checks XML text in one forward pass and builds an element tree only from text that passed.
 * parseFile() reads the bytes and gives them to parse(), which calls check(), which runs a Scanner
 * once the text is known to be non-empty UTF-8. Each scanning step returns null on success or a
 * fixed reason, which travels up unchanged to whyNot. The position only moves forward, and nesting
 * is tracked in a fixed array instead of by recursion.
 */
#include "XmlInput.h"

#include "RegularFiles.h"
#include "console/Utf8.h"

#include <array>
#include <cstring>
#include <limits>
#include <string_view>

namespace rezazu::xmlinput
{
namespace
{
bool isSpace(unsigned char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameStart(unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar(unsigned char c) noexcept
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

int hexValue(unsigned char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/** One pass over the text. Every read goes through at() or starts(), which
    know the end, so nothing outside the range is touched. */
class Scanner
{
public:
    Scanner(const char* text, std::size_t length) noexcept
        : p(reinterpret_cast<const unsigned char*>(text))
        , end(p + length)
    {
    }

    const char* document() noexcept
    {
        if (starts("\xef\xbb\xbf")) // a byte-order mark
            p += 3;

        skipSpace();
        // The sixth character tells the declaration from an instruction whose name merely begins
        // with xml, such as <?xml-stylesheet ... ?>, which misc() skips.
        if (starts("<?xml") && (isSpace(at(5)) || at(5) == '?'))
            if (const char* problem = skipPast("?>", "its XML declaration is not closed"))
                return problem;

        if (const char* problem = misc())
            return problem;
        if (p == end)
            return "it has no root element";
        // misc() stops at such a declaration because it knows only comments and instructions.
        // startTag() would refuse it as well, since '!' starts no name, but with a less telling
        // reason.
        if (starts("<!DOCTYPE") || starts("<!doctype"))
            return "it has a document type declaration";
        if (at(0) != '<')
            return "it has text before the root element";

        if (const char* problem = rootElement())
            return problem;

        if (const char* problem = misc())
            return problem;
        return p == end ? nullptr : "it has content after the root element";
    }

private:
    // p must stay declared before end: members are initialised in declaration order, and end is
    // computed from p.
    const unsigned char* p;
    const unsigned char* const end;
    // Names of the open elements, outermost first; only the first depth entries are in use. They
    // are views into the text, which must outlive the scanner.
    std::array<std::string_view, maxDepth> open{};
    int depth = 0;
    int elements = 0;

    // Gives 0 past the end, which matches none of the characters the callers look for, so they
    // need no end test of their own.
    unsigned char at(std::ptrdiff_t offset) const noexcept { return end - p > offset ? p[offset] : 0; }

    bool starts(const char* literal) const noexcept
    {
        const auto n = std::strlen(literal);
        return (std::size_t)(end - p) >= n && std::memcmp(p, literal, n) == 0;
    }

    // Tells whether it moved, which startTag() needs to know that an attribute is set apart from
    // what precedes it.
    bool skipSpace() noexcept
    {
        const auto* before = p;
        while (p != end && isSpace(*p))
            ++p;
        return p != before;
    }

    /** Moves past the next occurrence of terminator, or fails. */
    const char* skipPast(const char* terminator, const char* unclosed) noexcept
    {
        const std::string_view rest(reinterpret_cast<const char*>(p), (std::size_t)(end - p));
        const auto found = rest.find(terminator);
        if (found == std::string_view::npos)
            return unclosed;
        p += found + std::strlen(terminator);
        return nullptr;
    }

    struct Section
    {
        const char* open;
        const char* close;
        const char* unclosed;
    };
    static constexpr Section comment{"<!--", "-->", "a comment is not closed"};
    static constexpr Section instruction{"<?", "?>", "a processing instruction is not closed"};
    static constexpr Section cdata{"<![CDATA[", "]]>", "a CDATA section is not closed"};

    /** When the text goes on with the section's opening, moves past its end
        and returns true; problem is then set when the section is not closed. */
    bool skipped(const Section& section, const char*& problem) noexcept
    {
        if (!starts(section.open))
            return false;
        // The opening is passed before the close is sought, so the two cannot share characters:
        // "<!-->" is an unclosed comment, not an empty one.
        p += std::strlen(section.open);
        problem = skipPast(section.close, section.unclosed);
        return true;
    }

    /** Whitespace, comments and processing instructions outside the root. */
    const char* misc() noexcept
    {
        for (;;)
        {
            skipSpace();
            const char* problem = nullptr;
            // An unclosed section also counts as skipped, so two false answers mean that something
            // else follows, and problem needs its own test.
            if (!skipped(comment, problem) && !skipped(instruction, problem))
                return nullptr;
            if (problem != nullptr)
                return problem;
        }
    }

    // Returns an empty view and stays in place when no name starts here; the callers turn that
    // into a reason.
    std::string_view name() noexcept
    {
        const auto* start = p;
        if (p != end && isNameStart(*p))
            while (p != end && isNameChar(*p))
                ++p;
        return {reinterpret_cast<const char*>(start), (std::size_t)(p - start)};
    }

    /** At '&': one predefined entity or character reference. */
    const char* reference() noexcept
    {
        ++p;
        if (at(0) != '#')
        {
            // The ';' is part of each compared text, so "&amp" without it, or "&ampx;", matches
            // nothing.
            for (const char* entity : {"amp;", "lt;", "gt;", "quot;", "apos;"})
            {
                const auto n = (std::ptrdiff_t) std::strlen(entity);
                if (end - p < n)
                    continue;
                bool same = true; // in any letter case, as the framework compares them
                for (std::ptrdiff_t i = 0; i < n && same; ++i)
                    same = (p[i] >= 'A' && p[i] <= 'Z' ? p[i] + ('a' - 'A') : p[i]) == (unsigned char) entity[i];
                if (same)
                {
                    p += n;
                    return nullptr;
                }
            }
            return "it refers to an entity that is not defined";
        }

        ++p;
        const bool hex = at(0) == 'x' || at(0) == 'X';
        if (hex)
            ++p;
        // Leading zeros count towards the limit: "&#x00000041;" has eight digits and gives 65,
        // while one more zero is refused.
        const int maxDigits = hex ? 8 : 12;
        std::uint64_t code = 0;
        int digits = 0;
        for (; p != end && *p != ';'; ++p, ++digits)
        {
            const int digit = hex ? hexValue(*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            if (digit < 0 || digits == maxDigits)
                return "it has a malformed character reference";
            // Once code exceeds the last character it stops growing, so it cannot overflow and is
            // still refused below: "&#99999999;" halts at 9999999 after seven digits.
            if (code <= 0x10ffff)
                code = code * (hex ? 16u : 10u) + (std::uint64_t) digit;
        }
        // The loop ends quietly at ';' or at the end of the text, which leaves "&#65" without its
        // ';' and "&#;" without a digit to be caught here.
        if (p == end || digits == 0)
            return "it has a malformed character reference";
        ++p;
        if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return "it refers to a character that does not exist";
        return nullptr;
    }

    /** At '<' of a start tag: the tag and its attributes. Pushes the element
        unless the tag closes itself. */
    const char* startTag() noexcept
    {
        ++p;
        const auto tag = name();
        if (tag.empty())
            return "a tag has no name";
        // Self-closing tags count too, and the count never goes down: 1024 elements pass and the
        // next one fails.
        if (++elements > maxElements)
            return "it has too many elements";

        std::array<std::string_view, maxAttributes> attributes;
        int count = 0;
        for (;;)
        {
            // Space is required before an attribute but not before the end of the tag: <a b="1"/>
            // passes, while <a b="1"c="2"> is refused when the second round finds none.
            const bool spaced = skipSpace();
            if (starts("/>"))
            {
                p += 2;
                return nullptr;
            }
            if (at(0) == '>')
            {
                ++p;
                // Guards the write into open, which has places 0 to 63. A self-closing tag needs
                // no place and has already returned.
                if (depth == maxDepth)
                    return "its elements nest too deeply";
                open[(std::size_t) depth++] = tag;
                return nullptr;
            }
            if (!spaced)
                return "a tag is malformed";

            const auto attribute = name();
            if (attribute.empty())
                return "a tag is malformed";
            // substr() stops at the end of a shorter name, so no length test is needed.
            if (attribute.substr(0, 7) == "base64:")
                return "an attribute holds binary data";
            // Comes before the write into attributes. The same limit bounds the search for
            // duplicates to 255 comparisons per attribute, which keeps the whole pass linear.
            if (count == maxAttributes)
                return "an element has too many attributes";
            for (int i = 0; i < count; ++i)
                if (attributes[(std::size_t) i] == attribute)
                    return "an element names one attribute twice";
            attributes[(std::size_t) count++] = attribute;

            skipSpace();
            if (at(0) != '=')
                return "an attribute has no value";
            ++p;
            skipSpace();
            // Only the same quote character closes the value, so the other kind may appear inside
            // it. At the end of the text this is 0 and is refused as unquoted.
            const unsigned char quote = at(0);
            if (quote != '"' && quote != '\'')
                return "an attribute value is not quoted";
            ++p;
            for (;;)
            {
                if (p == end)
                    return "an attribute value is not closed";
                if (*p == quote)
                {
                    ++p;
                    break;
                }
                if (*p == '<')
                    return "an attribute value holds '<'";
                if (*p == '&')
                {
                    if (const char* problem = reference())
                        return problem;
                    // reference() has already moved past the ';'. Stepping on once more would jump
                    // over the next character, which may be the closing quote.
                    continue;
                }
                ++p;
            }
        }
    }

    const char* rootElement() noexcept
    {
        if (const char* problem = startTag())
            return problem;
        // A self-closing root leaves depth at 0, so the loop does not run. Otherwise each round
        // consumes something or fails, until the root's end tag brings depth back to 0.
        while (depth > 0)
        {
            if (p == end)
                return "an element is not closed";
            if (*p == '&')
            {
                if (const char* problem = reference())
                    return problem;
            }
            else if (*p != '<')
            {
                ++p;
            }
            else if (starts("</"))
            {
                p += 2;
                // depth is above 0 here, so there is an innermost element to compare with. Stored
                // names are never empty, so "</>" fails here as well.
                if (name() != open[(std::size_t) depth - 1])
                    return "an end tag does not match its element";
                skipSpace();
                if (at(0) != '>')
                    return "an end tag is malformed";
                ++p;
                --depth;
            }
            else if (const char* unclosed = nullptr; skipped(comment, unclosed) || skipped(cdata, unclosed))
            {
                if (unclosed != nullptr)
                    return unclosed;
            }
            else if (starts("<?"))
            {
                return "it has a processing instruction inside an element";
            }
            else if (starts("<!"))
            {
                // Comments and CDATA sections also begin with "<!" but were taken above, so this
                // branch has to stay after them.
                return "it has a declaration inside an element";
            }
            else if (const char* problem = startTag())
            {
                return problem;
            }
        }
        return nullptr;
    }
};

// Writes the reason only on failure; after a successful parse the caller's string keeps its old
// content.
std::unique_ptr<juce::XmlElement> fail(juce::String* whyNot, const juce::String& reason)
{
    if (whyNot != nullptr)
        *whyNot = reason;
    return {};
}
} // namespace

const char* check(const char* text, std::size_t length) noexcept
{
    if (text == nullptr || length == 0)
        return "it is empty";
    // The scanner steps byte by byte and relies on this: in valid UTF-8 the bytes of a longer
    // character are all 0x80 or above, so none can pass for '<', '&' or a quote.
    if (!utf8::isValid(text, length))
        return "its text is not valid UTF-8";
    return Scanner(text, length).document();
}

std::unique_ptr<juce::XmlElement> parse(const char* text, std::size_t length, juce::String* whyNot)
{
    // fromUTF8() below takes an int length and reads a negative one as "up to the terminator", so
    // the size must fit before the cast.
    if (length > (std::size_t) std::numeric_limits<int>::max())
        return fail(whyNot, "it is too large");
    if (const char* problem = check(text, length))
        return fail(whyNot, problem);

    // check() skips the mark only for its own scan, so it is removed again here. Something is left
    // after it, since a mark alone has no root element and did not pass.
    if (length >= 3 && std::memcmp(text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3; // the framework's parser takes a byte-order mark for text
        length -= 3;
    }
    auto xml = juce::parseXML(juce::String::fromUTF8(text, (int) length));
    if (xml == nullptr)
        return fail(whyNot, "it is not XML");
    return xml;
}

std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file, juce::String* whyNot)
{
    juce::MemoryBlock data;
    switch (files::readRegularFile(file, maxFileBytes, files::Links::follow, data))
    {
        case files::Read::read:
            // An empty file that was read successfully is refused in here, with check()'s own
            // reason.
            return parse(static_cast<const char*>(data.getData()), data.getSize(), whyNot);
        case files::Read::missing:
        case files::Read::link:
        case files::Read::notRegular:
            return fail(whyNot, "it is not a regular file");
        case files::Read::tooLarge:
            return fail(whyNot, "it is larger than a preset can be");
        case files::Read::failed:
            break;
    }
    return fail(whyNot, "it cannot be read");
}
} // namespace rezazu::xmlinput
