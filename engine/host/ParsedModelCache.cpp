#include "host/ParsedModelCache.h"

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
    // FNV-1a over 8-byte words (then the tail): fast enough to be negligible
    // beside parsing, and it sees every byte.
    const auto* bytes = static_cast<const unsigned char*>(text);
    std::uint64_t h = 1469598103934665603ull ^ size;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8)
    {
        std::uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        h = (h ^ w) * 1099511628211ull;
        h ^= h >> 29;
    }
    for (; i < size; ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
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
    const auto* begin = static_cast<const char*>(text);
    auto doc = std::make_shared<const nlohmann::json>(nlohmann::json::parse(begin, begin + size));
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
