#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace rezazu
{
static_assert(std::endian::native == std::endian::little, "the region files are little-endian and mapped as they are");

/** The first 8 bytes of every region: the magic (offset 0, a four-letter tag
    read from its most significant byte) and the layout version (offset 4).
    Both halves are one atomic 64-bit word: a formatter writes them last, in a
    single store, and readers see either nothing (0) or the finished header. */
struct SharedRegionHeader
{
    std::atomic<std::uint64_t> magicAndVersion;

    static constexpr std::uint64_t pack(std::uint32_t magic, std::uint32_t version) noexcept
    {
        return (static_cast<std::uint64_t>(version) << 32) | magic;
    }

    std::uint32_t magic() const noexcept { return static_cast<std::uint32_t>(magicAndVersion.load()); }
    std::uint32_t version() const noexcept { return static_cast<std::uint32_t>(magicAndVersion.load() >> 32); }

    bool matches(std::uint32_t magic, std::uint32_t version) const noexcept
    {
        return magicAndVersion.load(std::memory_order_acquire) == pack(magic, version);
    }
};

static_assert(sizeof(SharedRegionHeader) == 8);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);
static_assert(std::atomic<float>::is_always_lock_free);

/** Where the region files live and how they are named and opened. */
namespace region
{
/** "/tmp/rezazu-shared-<uid>", or the folder a test program set. */
std::string folder();

/** Sends every region of this process to another folder; an empty path
    restores the per-user folder. For test programs only: the plug-ins
    never call it, and no environment variable or file reaches it.
    Call it before opening regions (not thread-safe against openers). */
void setFolderForTesting(const std::string& path);

/** seed + "-" + uid + suffix. */
std::string name(const char* seed, const std::string& suffix);

/** regionName-magic-version-size.map */
std::string fileName(const std::string& regionName, std::uint32_t magic, std::uint32_t version, std::size_t size);

/** "-g" and the console id in lower-case hexadecimal without leading zeros. */
std::string telemetrySuffix(std::uint64_t consoleId);

struct OpenedFile
{
    int fd = -1;         ///< kept open even when the region was rejected
    void* map = nullptr; ///< null unless the region was mapped and accepted
    bool formatted = false;
};

/** Called with the fresh mapping while the file lock is held. */
using Initialiser = bool (*)(void* context, void* map, bool& formatted);

/** The whole opening procedure: folder and file creation and checks
    (owner, exact modes, no links, regular file), the exclusive lock with a
    50 ms deadline, the size check (a zero-length file is grown, nothing is
    ever shrunk), the mapping and the initialiser. Never throws, never
    reports: a failure leaves `map` null. */
OpenedFile openFile(const std::string& fileName, std::size_t size, Initialiser initialise, void* context) noexcept;

/** The common part of every initialise(): accept a matching header, format
    an empty region (zero, defaults, then the header in one store), reject
    anything else. */
bool initialise(void* map, std::size_t size, std::uint32_t magic, std::uint32_t version,
                void (*writeDefaults)(void*) noexcept, bool& formatted) noexcept;

void unmap(void* map, std::size_t size) noexcept;
void closeFile(int fd) noexcept;
} // namespace region

/** One mapped region file of layout T, owned by the object that opened it.

    T provides: `static constexpr const char* nameSeed`, `magic`, `version`,
    and `static void writeDefaults (void*) noexcept` (the defaults of an empty
    region, written on zeroed memory); sizeof (T) is the region size.

    Thread contract: open, close and destruction on one thread (the message
    thread); `map` may be read by any thread while the object lives.
*/
template <typename T>
class SharedRegion
{
public:
    T* map = nullptr;
    int fd = -1;

    SharedRegion() = default;
    explicit SharedRegion(const std::string& suffix) { open(suffix); }
    ~SharedRegion() { close(); }

    SharedRegion(const SharedRegion&) = delete;
    SharedRegion& operator=(const SharedRegion&) = delete;

    static std::string regionName(const std::string& suffix) { return region::name(T::nameSeed, suffix); }

    static std::string fileName(const std::string& suffix)
    {
        return region::fileName(regionName(suffix), T::magic, T::version, sizeof(T));
    }

    /** Opens, verifies and maps the region; false leaves it absent. */
    bool open(const std::string& suffix)
    {
        close();
        const auto opened = region::openFile(fileName(suffix), sizeof(T), &initialiseThunk, this);
        fd = opened.fd;
        map = static_cast<T*>(opened.map);
        formattedHere = opened.formatted;
        return map != nullptr;
    }

    /** Accepts a matching header, formats an empty region once (the caller
        holds the file lock), rejects anything else. */
    bool initialise(std::uint32_t magic, std::uint32_t version)
    {
        return map != nullptr && region::initialise(map, sizeof(T), magic, version, &T::writeDefaults, formattedHere);
    }

    /** True when this opening formatted the file. */
    bool wasFormattedHere() const noexcept { return formattedHere; }

    void close() noexcept
    {
        if (map != nullptr)
            region::unmap(map, sizeof(T));
        map = nullptr;
        if (fd >= 0)
            region::closeFile(fd);
        fd = -1;
    }

private:
    bool formattedHere = false;

    static bool initialiseThunk(void* context, void* mapped, bool& formatted)
    {
        auto& self = *static_cast<SharedRegion*>(context);
        self.map = static_cast<T*>(mapped);
        const auto ok = self.initialise(T::magic, T::version);
        formatted = self.formattedHere;
        self.map = nullptr;
        return ok;
    }
};
} // namespace rezazu
