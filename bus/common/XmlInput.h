#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rezazu
{
/** The one reader of XML that comes from outside the plug-in: state blobs
    handed back by a host and user preset files.

    The framework's XML parser is not safe on such text: it loops for ever on a
    processing instruction followed by text inside an element, reads past the
    end of its buffer on a truncated UTF-8 character, expands entities of a
    document type declaration (recursively, and from other files), and keeps
    both values of a duplicated attribute, so that the first is read and the
    last is saved. The value tree made from the parsed document decodes an
    attribute named "base64:..." into binary data of whatever size its text
    names (gigabytes, or a failed allocation that throws). The text is
    therefore checked first and only a document that passes reaches the
    parser.

    A document passes when it is valid UTF-8 (an optional byte-order mark
    aside) and well-formed XML of this form:
    - an optional XML declaration, comments and processing instructions before
      and after one root element; no document type declaration;
    - element and attribute names of ASCII letters, digits, '_', ':', '.' and
      '-' (not starting with a digit, '.' or '-'); whitespace inside tags is
      space, tab, CR or LF;
    - attribute values quoted, without '<'; no attribute named twice in one
      element, and none named "base64:..." (the states and presets hold no
      binary values);
    - element content of text, elements, comments and CDATA sections; no
      processing instruction inside an element;
    - references only to the five predefined entities (any letter case, as
      the framework reads them) and to characters U+0001..U+10FFFF other than
      surrogates, in at most 8 hexadecimal or 12 decimal digits;
    - at most maxDepth nested elements, maxAttributes attributes on one
      element and maxElements elements in all, so that neither the parser's
      recursion, the value tree's attribute lists nor the time and memory a
      load takes (16 MiB of empty elements took 10 s and 1.1 GB to restore,
      and as long to save every time after) can be driven without bound.
    Everything the framework's XML writer produces passes.

    Pure functions; callable from any thread (the message thread in practice).
*/
namespace xmlinput
{
inline constexpr int maxDepth = 64;
inline constexpr int maxAttributes = 256;
/** The plug-ins write about twenty elements (one per parameter and the root). */
inline constexpr int maxElements = 1024;
inline constexpr std::int64_t maxFileBytes = 16 * 1024 * 1024;

/** Null when text[0, length) is a document as described above; otherwise a
    short English reason. Reads nothing outside the range; allocates nothing;
    time linear in length. */
const char* check(const char* text, std::size_t length) noexcept;

/** The root element of the document in text[0, length), or null when it does
    not pass check() or the framework cannot parse it; whyNot, when given,
    then receives the reason. */
std::unique_ptr<juce::XmlElement> parse(const char* text, std::size_t length, juce::String* whyNot = nullptr);

/** parse() of a regular file's bytes, read by files::readRegularFile: a
    missing file, a directory, a device or FIFO (whose read could block for
    ever) and a file above maxFileBytes are refused, judged from the opened
    file itself. */
std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file, juce::String* whyNot = nullptr);
} // namespace xmlinput
} // namespace rezazu
