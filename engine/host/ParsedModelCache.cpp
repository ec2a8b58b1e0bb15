#include "host/ParsedModelCache.h"

#include "host/ModelTextParser.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace rezazu
{
namespace
{
struct Key
{
    const void* text;
    std::size_t size;
    std::uint64_t hash;

    bool operator<(const Key& other) const noexcept
    {
        return std::tie(text, size, hash) < std::tie(other.text, other.size, other.hash);
    }
};

struct State
{
    std::mutex mutex;
    std::map<Key, std::weak_ptr<const nlohmann::json>> entries;
    std::atomic<std::uint64_t> parses{0};
};

State& state()
{
    static State s;
    return s;
}
} // namespace

std::uint64_t ParsedModelCache::hashText(const void* text, std::size_t size) noexcept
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
            lanes[lane] ^= lanes[lane] >> 29;
        }
    std::uint64_t h = lanes[0];
    for (int lane = 1; lane < 4; ++lane)
        h = (h ^ lanes[lane]) * prime;
    for (; i < size; ++i)
        h = (h ^ bytes[i]) * prime;
    return h;
}

ParsedModelCache::Document ParsedModelCache::get(const void* text, std::size_t size)
{
    auto& s = state();
    const Key key{text, size, hashText(text, size)};
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (auto it = s.entries.find(key); it != s.entries.end())
            if (auto doc = it->second.lock())
                return doc;
    }

    // Parsed outside the lock: other texts are not held up. Two threads
    // parsing the same text at once both succeed; the later one wins the slot.
    auto doc = std::make_shared<const nlohmann::json>(parseModelText(static_cast<const char*>(text), size));
    s.parses.fetch_add(1);

    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.entries.begin(); it != s.entries.end();)
        it = it->second.expired() ? s.entries.erase(it) : std::next(it);
    s.entries[key] = doc;
    return doc;
}

std::uint64_t ParsedModelCache::parseCount() noexcept
{
    return state().parses.load();
}

void ParsedModelCache::clear()
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.entries.clear();
}
} // namespace rezazu
