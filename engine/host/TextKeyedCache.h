#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace rezazu
{
/** A 64-bit hash of a text's bytes (FNV-1a style, four lanes): every byte
    counts, fast enough to run at every lookup. */
std::uint64_t hashText(const void* text, std::size_t size) noexcept;

/** Process-wide map from a text to an object made from it, shared while
    someone holds it (weak references: an object nobody holds is gone and
    costs nothing).

    A text is identified by its address, its size and a hash of its bytes,
    so a buffer that is freed and reused for other text at the same address
    is never mistaken for the old one.

    Thread contract: any thread except the audio thread; a mutex guards the
    map. Objects are made outside the lock (other texts are not held up);
    when two threads make one for the same text at once, the first to come
    back is kept and handed to the other too. */
template <typename T>
class TextKeyedCache
{
public:
    /** The object of the text, made by make() (returning std::shared_ptr<T>)
        when there is none; what make() throws passes through, caching
        nothing. */
    template <typename Make>
    std::shared_ptr<T> get(const void* text, std::size_t size, Make&& make)
    {
        const Key key{text, size, hashText(text, size)};
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (auto it = entries.find(key); it != entries.end())
                if (auto object = it->second.lock())
                    return object;
        }

        std::shared_ptr<T> made = make();

        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = entries.find(key); it != entries.end())
            if (auto existing = it->second.lock())
                return existing;
        for (auto it = entries.begin(); it != entries.end();)
            it = it->second.expired() ? entries.erase(it) : std::next(it);
        entries[key] = made;
        return made;
    }

    /** Forgets every entry (their holders keep theirs). */
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.clear();
    }

private:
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

    std::mutex mutex;
    std::map<Key, std::weak_ptr<T>> entries;
};
} // namespace rezazu
