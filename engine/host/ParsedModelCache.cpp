/*
 * Turns a model text into a shared, read-only JSON document and counts how many texts had to be
 * parsed. Lookups go through one process-wide cache, which is given the text and a function that
 * parses it. The state is built on first use, which C++ makes safe between threads.
 */
#include "host/ParsedModelCache.h"

#include "host/ModelTextParser.h"
#include "host/TextKeyedCache.h"

#include <atomic>
#include <cstring>

namespace rezazu
{
namespace
{
struct State
{
    TextKeyedCache<const nlohmann::json> documents;
    std::atomic<std::uint64_t> parses{0};
};

State& state()
{
    static State s;
    return s;
}
} // namespace

std::uint64_t hashText(const void* text, std::size_t size) noexcept
{
    // FNV-1a style over 8-byte words in four independent lanes (a text is
    // hashed at every lookup, so the lanes keep the multiplier busy), then
    // the tail; it sees every byte.
    const auto* bytes = static_cast<const unsigned char*>(text);
    constexpr std::uint64_t prime = 1099511628211ull;
    std::uint64_t lanes[4] = {1469598103934665603ull ^ size, 0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full,
                              0x165667b19e3779f9ull};
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32)
        for (int lane = 0; lane < 4; ++lane)
        {
            std::uint64_t w;
            std::memcpy(&w, bytes + i + 8 * lane, 8);
            lanes[lane] = (lanes[lane] ^ w) * prime;
            // Multiplication carries a changed bit only upward, so this shift folds high bits back
            // into the low ones before the next word.
            lanes[lane] ^= lanes[lane] >> 29;
        }
    std::uint64_t h = lanes[0];
    for (int lane = 1; lane < 4; ++lane)
        h = (h ^ lanes[lane]) * prime;
    // For 70 bytes the lanes take the first 64 and this loop the last 6.
    for (; i < size; ++i)
        h = (h ^ bytes[i]) * prime;
    return h;
}

ParsedModelCache::Document ParsedModelCache::get(const void* text, std::size_t size)
{
    auto& s = state();
    return s.documents.get(text, size,
                           [&]
                           {
                               auto doc = std::make_shared<const nlohmann::json>(
                                   parseModelText(static_cast<const char*>(text), size));
                               // Counted after the parse, so a text whose parse throws adds
                               // nothing.
                               s.parses.fetch_add(1);
                               return doc;
                           });
}

std::uint64_t ParsedModelCache::parseCount() noexcept
{
    return state().parses.load();
}

void ParsedModelCache::clear()
{
    // The parse count keeps its value.
    state().documents.clear();
}
} // namespace rezazu
