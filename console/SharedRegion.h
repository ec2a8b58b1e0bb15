#pragma once

#include <atomic>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
/** Why the shared folder ("/tmp/rezazu-shared-<uid>") was refused. */
enum class FolderRefusal
{
    none,       ///< not refused (or not looked at)
    otherOwner, ///< it belongs to another user
    link,       ///< it is a symbolic link
    notPrivate, ///< its mode is not exactly 0700 (open to other users)
    notFolder,  ///< it is not a folder
    unusable    ///< it could not be made or opened
};

/** The places a user's region folder may be. The shared folder is where
    every instance of the user meets; the fallbacks are private folders of
    the user, most preferred first, used only when the shared folder is
    refused (or once one of them exists: see chooseFolder). */
struct FolderPlaces
{
    struct Fallback
    {
        std::string parent;      ///< a folder of the user: owned by it, not a link
        std::string name;        ///< the region folder inside it
        bool makeParent = false; ///< the parent may be made (mode 0700) when missing
    };

    std::string shared;
    std::vector<Fallback> fallbacks;
};

/** The places of the calling user, the same for every process of the user:
    "/tmp/rezazu-shared-<uid>", then (Linux) "rezazu-shared" in
    $XDG_RUNTIME_DIR and in /run/user/<uid>, (macOS) in the user's private
    temporary folder, and last "rezazu-shared-<uid>" in the user's cache
    folder (~/.cache, ~/Library/Caches; the home from the user database, not
    from $HOME). */
FolderPlaces userPlaces();

/** A chosen region folder. */
struct FolderChoice
{
    int fd = -1;      ///< the open folder (O_NOFOLLOW, O_DIRECTORY), checked; -1 when none
    std::string path; ///< its path (empty when none)
    bool fallback = false;
    FolderRefusal sharedRefusal = FolderRefusal::none;
};

/** Picks and opens the region folder among `places`:
    1. a fallback folder that already exists and passes the checks (owned by
       the user, mode exactly 0700, not a link, in a parent of the user): a
       user who had to leave the shared folder stays out of it while the
       fallback exists, so instances started before and after the shared
       folder was freed never split;
    2. the shared folder, made (mode 0700) when missing and `create` is set,
       when it passes the same checks;
    3. otherwise the first fallback that can be made (`create`) and passes
       them.
    The shared folder's refusal is reported in every case where it exists
    and fails the checks. Never throws. The caller closes `fd`. */
FolderChoice chooseFolder(const FolderPlaces& places, bool create) noexcept;

/** What this process's last folder choice found, for the editors' console
    status. Any thread but the audio thread (takes a mutex). */
struct FolderStatus
{
    bool known = false;    ///< a folder choice was made in this process
    bool found = false;    ///< it gave a usable folder
    bool fallback = false; ///< that folder is a private fallback
    FolderRefusal refusal = FolderRefusal::none;
    std::string sharedPath;
    std::string chosenPath;

    /** The shared folder was refused: the reason to show. */
    bool refused() const noexcept { return refusal != FolderRefusal::none; }
};
FolderStatus folderStatus();

/** The shared folder: "/tmp/rezazu-shared-<uid>", or the shared folder a
    test program set. */
std::string folder();

/** The folder the regions of this process would open now (empty when
    none), after the choice of chooseFolder over the current places. */
std::string chosenFolder();

/** Sends every region of this process to another folder; an empty path
    restores the per-user places. For test programs only: the plug-ins
    never call it, and no environment variable or file reaches it.
    Call it before opening regions (not thread-safe against openers). */
void setFolderForTesting(const std::string& path);

/** The same with a whole set of places (a shared folder and fallbacks):
    the folder choice of test programs. Both forget what the last choice
    found (folderStatus). */
void setPlacesForTesting(const FolderPlaces& places);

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

/** How long an opening may wait, from its start, for a file that is being
    created or for the file lock. A busy machine can keep a peer that holds
    the lock off the processor for longer: the opening then gives up and the
    region stays absent. The owners try again later (Connection::maintenance
    with retryPatience, the maintenance thread with openPatience), so an
    absent region switches features off only until it can be opened. */
constexpr std::chrono::milliseconds openPatience{50};

/** The wait of a retry on the message thread: short, since several absent
    regions may be retried in one call. */
constexpr std::chrono::milliseconds retryPatience{5};

/** How a region file's lock is used.

    - whileOpening: the exclusive lock is held from the lock step to the end
      of the opening and orders formatting between processes, nothing else
      (the per-user regions, which are never removed).
    - whileMapped: the file may be removed once no instance uses it (the
      per-console telemetry). Formatting still happens under the exclusive
      lock, but an accepted mapping keeps a shared lock on the file until
      its descriptor is closed, and the opening ends only once, holding that
      lock, it has seen that the folder entry still names the open file. A
      remover unlinks only under the exclusive lock (TelemetryCleanup.h
      gives the whole argument). */
enum class Locking
{
    whileOpening,
    whileMapped
};

/** Called with the fresh mapping while the file lock is held. `mayFormat`
    is false under a shared lock: an empty region is then not formatted
    (the opener retries for the exclusive lock instead). */
using Initialiser = bool (*)(void* context, void* map, bool mayFormat, bool& formatted);

/** The whole opening procedure: folder and file creation and checks
    (owner, exact modes, no links, regular file), the lock within `patience`
    (openPatience unless the caller is retrying), the check that the open file is still the one the folder names
    (a file removed or replaced while the opener waited for its lock is
    closed and the name opened again, within the same deadline), the size
    check (a zero-length file is grown, nothing is ever shrunk), the mapping
    and the initialiser. Never throws, never reports: a failure leaves `map`
    null. */
OpenedFile openFile(const std::string& fileName, std::size_t size, Initialiser initialise, void* context,
                    Locking locking = Locking::whileOpening,
                    std::chrono::milliseconds patience = openPatience) noexcept;

/** Opens the region folder chosen among the current places (chooseFolder)
    and records what the choice found (folderStatus). With `create`, makes
    it when missing. Returns the descriptor, or -1. */
int openFolder(bool create) noexcept;

/** The file open on `fd` is still the one the folder `dir` names
    `fileName`: it has exactly one link and the name leads to the same
    device and inode. False when it was removed (no link left) or replaced. */
bool stillNamed(int dir, const char* fileName, int fd) noexcept;

/** Number of times an opening of this process found that its file had been
    removed or replaced while it waited for the lock, and opened the name
    again (tests and diagnostics). */
int reopenCount() noexcept;

/** The common part of every initialise(): accept a matching header, format
    an empty region (zero, defaults, then the header in one store), reject
    anything else. */
bool initialise(void* map, std::size_t size, std::uint32_t magic, std::uint32_t version,
                void (*writeDefaults)(void*) noexcept, bool& formatted, bool mayFormat = true) noexcept;

void unmap(void* map, std::size_t size) noexcept;
void closeFile(int fd) noexcept;
} // namespace region

/** One mapped region file of layout T, owned by the object that opened it.

    T provides: `static constexpr const char* nameSeed`, `magic`, `version`,
    and `static void writeDefaults (void*) noexcept` (the defaults of an empty
    region, written on zeroed memory); sizeof (T) is the region size. A T
    with `static constexpr bool removable = true` is opened with
    Locking::whileMapped: the mapping holds a shared lock on its file until
    close(), so that the file is never removed under it.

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

    static constexpr bool removable()
    {
        if constexpr (requires { T::removable; })
            return T::removable;
        else
            return false;
    }

    static constexpr region::Locking locking()
    {
        return removable() ? region::Locking::whileMapped : region::Locking::whileOpening;
    }

    /** Opens, verifies and maps the region, waiting at most `patience` for
        the file lock; false leaves it absent. */
    bool open(const std::string& suffix, std::chrono::milliseconds patience = region::openPatience)
    {
        close();
        const auto opened = region::openFile(fileName(suffix), sizeof(T), &initialiseThunk, this, locking(), patience);
        fd = opened.fd;
        map = static_cast<T*>(opened.map);
        formattedHere = opened.formatted;
        return map != nullptr;
    }

    /** Accepts a matching header, formats an empty region once (the caller
        holds the exclusive file lock; under a shared one, `mayFormat` is
        false and an empty region is turned down), rejects anything else. */
    bool initialise(std::uint32_t magic, std::uint32_t version, bool mayFormat = true)
    {
        return map != nullptr &&
               region::initialise(map, sizeof(T), magic, version, &T::writeDefaults, formattedHere, mayFormat);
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

    static bool initialiseThunk(void* context, void* mapped, bool mayFormat, bool& formatted)
    {
        auto& self = *static_cast<SharedRegion*>(context);
        self.map = static_cast<T*>(mapped);
        const auto ok = self.initialise(T::magic, T::version, mayFormat);
        formatted = self.formattedHere;
        self.map = nullptr;
        return ok;
    }
};
} // namespace rezazu
