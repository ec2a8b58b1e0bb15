#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rezazu
{
/** Process-wide cache of parsed model texts.

    Parsing a model text is the slow part of loading it; the same embedded
    text is loaded for both channels, for two quality slots and by every
    instance of a plug-in in the process. The cache parses each text once
    (parseModelText: the JSON library's document, with the weights read
    quickly) and hands out the immutable document.

    A text is identified by its address, its size and a 64-bit hash of its
    bytes (TextKeyedCache), so a buffer that is freed and reused for other
    text at the same address is never mistaken for the old one. The cache
    keeps a document only while someone holds it (weak references), so it
    costs no memory once every model built from the text is gone.

    Thread contract: any thread (instances may prepare concurrently); the
    map is guarded by a mutex. Never called from the audio thread.
*/
class ParsedModelCache
{
public:
    using Document = std::shared_ptr<const nlohmann::json>;

    /** The parsed document of the text; parses on a miss. Throws the JSON
        library's parse error for malformed text and std::runtime_error for
        text nested too deep (parseModelText). */
    static Document get(const void* text, std::size_t size);

    /** Number of texts parsed so far in this process (tests, benchmarks). */
    static std::uint64_t parseCount() noexcept;

    /** Forgets every entry (benchmarks measuring cold preparation). */
    static void clear();
};
} // namespace rezazu
