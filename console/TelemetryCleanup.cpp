#include "console/TelemetryCleanup.h"

#include "console/Discovery.h"
#include "console/OwnerToken.h"
#include "console/SlotReclaim.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace rezazu::console
{
namespace
{
using mixlink::TelemetryRegion;
using Outcome = TelemetryCleanup::Outcome;

constexpr std::size_t regionSize = sizeof(TelemetryRegion);

/** Closes a descriptor at the end of a scope. */
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

/** A regular file of this user with one link, mode 0600, empty or of the
    region's size: the only shape a removable telemetry file has. */
bool hasRemovableShape(const struct stat& st, uid_t user) noexcept
{
    return S_ISREG(st.st_mode) && st.st_uid == user && st.st_nlink == 1 && (st.st_mode & 0777) == 0600 &&
           (st.st_size == 0 || static_cast<std::size_t>(st.st_size) == regionSize);
}

bool sameFile(const struct stat& a, const struct stat& b) noexcept
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/** A slot whose word names an owner that is still running: an owner token
    or a reclaim marker (a bare all-ones word names no process), judged with
    the start stamp the slot records for it. */
template <typename Slot>
bool namesLiveOwner(const Slot& slot, token::Liveness& liveness) noexcept
{
    const auto word = slot.ownerToken.load();
    return word != token::free && liveness.isOwnerAlive(word, recordedStartOf(slot, word));
}

/** A directory slot of a live process carries the console (active or not:
    a superseded context still maps its console until it is destroyed). */
bool directoryNames(const DirectoryRegion& directory, std::uint64_t consoleId) noexcept
{
    token::Liveness liveness;
    const auto names = [consoleId, &liveness](const DirectorySlot& slot)
    {
        return slot.ownerToken.load() != token::free && slot.consoleId.load() == consoleId &&
               namesLiveOwner(slot, liveness);
    };
    return std::any_of(std::begin(directory.busSlots), std::end(directory.busSlots), names) ||
           std::any_of(std::begin(directory.preSlots), std::end(directory.preSlots), names);
}

/** The consoles named by discovery entries of live owners other than
    `ownInstance`, sorted; nothing when the Guard cannot be had. The entries
    are copied under the Guard and the owners tested after it. */
std::optional<std::vector<std::uint64_t>> listedConsoles(DiscoveryRegion* table, RetirementRegion* retirement,
                                                         std::uint64_t ownInstance)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> entries; // instance, console
    std::vector<std::uint32_t> starts;                            // the stamp each entry records
    {
        Discovery::Guard guard(table, retirement);
        if (!guard.acquired())
            return std::nullopt;
        for (const auto& e : table->entries)
            if (e.instanceId != 0 && e.instanceId != ownInstance && e.consoleId != 0)
            {
                entries.emplace_back(e.instanceId, e.consoleId);
                starts.push_back(Discovery::recordedStart(e));
            }
    }

    token::Liveness liveness;
    std::vector<std::uint64_t> consoles;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (liveness.isOwnerAlive(entries[i].first, starts[i]))
            consoles.push_back(entries[i].second);
    std::sort(consoles.begin(), consoles.end());
    return consoles;
}

/** Header and slots of a telemetry file held under its exclusive lock:
    `inUse` when a slot names a live process, `foreign` for a header that is
    neither VML1 version 3 nor zero. */
enum class Contents
{
    unused,
    inUse,
    foreign
};

Contents readContents(int fd, off_t size) noexcept
{
    if (size == 0)
        return Contents::unused; // made by an opener that died before growing it

    void* mapped = ::mmap(nullptr, regionSize, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return Contents::foreign;

    const auto& region = *static_cast<const TelemetryRegion*>(mapped);
    auto contents = Contents::unused;
    const auto header = region.header.magicAndVersion.load();
    token::Liveness liveness;
    if (header != 0 && header != SharedRegionHeader::pack(TelemetryRegion::magic, TelemetryRegion::version))
        contents = Contents::foreign;
    else if (std::any_of(std::begin(region.slots), std::end(region.slots),
                         [&liveness](const mixlink::TelemetrySlot& s) { return namesLiveOwner(s, liveness); }))
        contents = Contents::inUse;

    ::munmap(mapped, regionSize);
    return contents;
}

/** The whole judgement of one file (see the header for the argument).
    `isListed` answers whether the discovery table names the console; it is
    asked last, under the file's lock. */
template <typename IsListed>
Outcome removeOne(int dir, const std::string& name, std::uint64_t consoleId, const DirectoryRegion& directory,
                  IsListed&& isListed)
{
    struct stat before
    {
    };
    if (::fstatat(dir, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Outcome::gone : Outcome::leftAlone;
    const auto user = ::getuid();
    if (!hasRemovableShape(before, user))
        return Outcome::leftAlone;
    if (directoryNames(directory, consoleId))
        return Outcome::inUse;

    Descriptor file{::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0)
        return errno == ENOENT ? Outcome::gone : Outcome::leftAlone;

    struct stat opened
    {
    };
    if (::fstat(file.fd, &opened) != 0 || !sameFile(opened, before) || !hasRemovableShape(opened, user))
        return Outcome::leftAlone;

    if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0)
        return Outcome::inUse;

    // Everything below holds the exclusive lock: no mapping of this inode
    // exists that was made under the shared lock, and none can be made; the
    // size cannot change (only an empty file is grown, under this lock).
    if (!region::stillNamed(dir, name.c_str(), file.fd))
        return Outcome::gone;
    struct stat locked
    {
    };
    if (::fstat(file.fd, &locked) != 0 || !hasRemovableShape(locked, user))
        return Outcome::leftAlone;

    switch (readContents(file.fd, locked.st_size))
    {
        case Contents::foreign:
            return Outcome::leftAlone;
        case Contents::inUse:
            return Outcome::inUse;
        case Contents::unused:
            break;
    }

    if (directoryNames(directory, consoleId))
        return Outcome::inUse;
    const auto listed = isListed(consoleId);
    if (!listed.has_value())
        return Outcome::noEvidence;
    if (*listed)
        return Outcome::inUse;

    if (::unlinkat(dir, name.c_str(), 0) != 0)
        return errno == ENOENT ? Outcome::gone : Outcome::leftAlone;
    return Outcome::removed;
}

std::string telemetryFileName(std::uint64_t consoleId)
{
    return SharedRegion<TelemetryRegion>::fileName(region::telemetrySuffix(consoleId));
}

/** The telemetry file names of the folder with their console ids. */
std::vector<std::pair<std::string, std::uint64_t>> telemetryFiles(int dir)
{
    std::vector<std::pair<std::string, std::uint64_t>> files;
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return files;
    DIR* stream = ::fdopendir(listing);
    if (stream == nullptr)
    {
        ::close(listing);
        return files;
    }
    while (const auto* entry = ::readdir(stream))
        if (const auto console = TelemetryCleanup::consoleOfFileName(entry->d_name); console != 0)
            files.emplace_back(entry->d_name, console);
    ::closedir(stream);
    return files;
}
} // namespace

std::uint64_t TelemetryCleanup::consoleOfFileName(const std::string& fileName)
{
    static const auto prefix = SharedRegion<TelemetryRegion>::regionName("-g");
    static const auto suffix = telemetryFileName(1).substr(SharedRegion<TelemetryRegion>::regionName("-g1").size());

    if (fileName.size() <= prefix.size() + suffix.size() || fileName.compare(0, prefix.size(), prefix) != 0 ||
        fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;

    const auto hex = fileName.substr(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    if (hex.size() > 16 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
        return 0;

    const auto consoleId = std::stoull(hex, nullptr, 16);
    // Only the exact spelling the regions use: no leading zeros, never 0.
    return consoleId != 0 && telemetryFileName(consoleId) == fileName ? consoleId : 0;
}

TelemetryCleanup::Outcome TelemetryCleanup::removeIfUnused(std::uint64_t consoleId, const Evidence& evidence)
{
    if (consoleId == 0)
        return Outcome::gone;
    if (evidence.table == nullptr)
        return Outcome::noEvidence;

    SharedRegion<DirectoryRegion> ownDirectory;
    const auto* directory = evidence.directory;
    if (directory == nullptr && ownDirectory.open(""))
        directory = ownDirectory.map;
    if (directory == nullptr)
        return Outcome::noEvidence;

    Descriptor dir{region::openFolder(false)};
    if (dir.fd < 0)
        return Outcome::gone;

    return removeOne(dir.fd, telemetryFileName(consoleId), consoleId, *directory,
                     [&](std::uint64_t console) -> std::optional<bool>
                     {
                         const auto consoles =
                             listedConsoles(evidence.table, evidence.retirement, evidence.ownInstance);
                         if (!consoles.has_value())
                             return std::nullopt;
                         return std::binary_search(consoles->begin(), consoles->end(), console);
                     });
}

TelemetryCleanup::Counts TelemetryCleanup::sweep(const Evidence& evidence, const std::function<bool()>& keepGoing)
{
    Counts counts;
    if (evidence.directory == nullptr || evidence.table == nullptr)
    {
        counts.noEvidence = true;
        return counts;
    }

    Descriptor dir{region::openFolder(false)};
    if (dir.fd < 0)
        return counts;

    const auto files = telemetryFiles(dir.fd);
    if (files.empty())
        return counts;

    const auto consoles = listedConsoles(evidence.table, evidence.retirement, evidence.ownInstance);
    if (!consoles.has_value())
    {
        counts.noEvidence = true;
        return counts;
    }
    const auto isListed = [&consoles](std::uint64_t console) -> std::optional<bool>
    { return std::binary_search(consoles->begin(), consoles->end(), console); };

    for (const auto& [name, console] : files)
    {
        if (keepGoing && !keepGoing())
            break;
        ++counts.examined;
        switch (removeOne(dir.fd, name, console, *evidence.directory, isListed))
        {
            case Outcome::removed:
                ++counts.removed;
                break;
            case Outcome::inUse:
            case Outcome::noEvidence:
                ++counts.inUse;
                break;
            case Outcome::leftAlone:
                ++counts.leftAlone;
                break;
            case Outcome::gone:
                ++counts.gone;
                break;
        }
    }
    return counts;
}

TelemetryCleanup::Counts TelemetrySweeper::sweep(const std::function<bool()>& keepGoing)
{
    // Each opening may wait up to its 50 ms for a file lock: a stop request
    // is looked at between them.
    const auto goOn = [&keepGoing] { return !keepGoing || keepGoing(); };
    if (directory.map == nullptr && goOn())
        directory.open("");
    if (table.map == nullptr && goOn())
        table.open("");
    if (retirement.map == nullptr && goOn())
        retirement.open("");
    if (!goOn())
        return {};
    return TelemetryCleanup::sweep({directory.map, table.map, retirement.map, 0}, keepGoing);
}
} // namespace rezazu::console
