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

    Thread contract: none (no shared state); any thread but the audio thread
    (it allocates).
*/
nlohmann::json parseModelText(const char* text, std::size_t size);
} // namespace rezazu
