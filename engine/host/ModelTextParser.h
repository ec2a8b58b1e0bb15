#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>

namespace rezazu
{
/** Parses a model text into the document the JSON library's parser makes of
    it, faster.

    A model file is almost all "weights": flat arrays of numbers, which the
    library reads one strtod at a time. Here every "weights" member whose
    value is a flat array of numbers is cut out of the text, the rest (a few
    kilobytes) goes through the library's parser, and the numbers are read
    with std::from_chars (correctly rounded like strtod) into the same
    number types the library gives them (unsigned, signed or floating).

    Anything unusual (a number outside the JSON grammar or out of range, an
    array that holds something else, a "weights" member that is not where it
    seems, text the library refuses) sends the whole text through the
    library's parser instead, so the result, and every error with its
    message, is exactly the library's.

    A text that nests arrays and objects deeper than maxModelTextDepth is
    refused first, with std::runtime_error (depthMessage): the library reads
    any depth, but what is done with a document afterwards (copies,
    comparisons, this reader's own walk) recurses once per level, and a host
    may load plug-ins on a thread with a small stack. Real model files nest
    about ten levels.

    Thread contract: none (no shared state); any thread but the audio thread
    (it allocates).
*/
nlohmann::json parseModelText(const char* text, std::size_t size);

/** The deepest nesting of arrays and objects a model text may have. Each
    level costs a few hundred bytes of stack in the code that walks a
    document (more with the sanitizers); 64 levels stay far below what a
    thread with a 256 kB stack holds. */
inline constexpr int maxModelTextDepth = 64;

/** The text of the error for a text nested deeper. */
inline constexpr const char* depthMessage = "Corrupted model file nests arrays and objects more than 64 levels deep.";
} // namespace rezazu
