#include "console/SharedRegion.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace rezazu::region
{
namespace
{
constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

using Clock = std::chrono::steady_clock;

std::atomic<int> reopens{0};

std::mutex& folderMutex()
{
    static std::mutex m;
    return m;
}

/** The places a test program set (none: the user's places). */
struct PlacesOverride
{
    bool set = false;
    FolderPlaces places;
};

PlacesOverride& placesOverride()
{
    static PlacesOverride places;
    return places;
}

std::mutex& statusMutex()
{
    static std::mutex m;
    return m;
}

FolderStatus& lastStatus()
{
    static FolderStatus status;
    return status;
}

FolderPlaces currentPlaces()
{
    {
        const std::lock_guard lock(folderMutex());
        if (placesOverride().set)
            return placesOverride().places;
    }
    return userPlaces();
}

/** Why a path is not an acceptable region folder, from lstat (or the
    fstat of the open folder); none when it is one. */
FolderRefusal judgeFolder(const struct stat& st, bool followedNoLink) noexcept
{
    if (!followedNoLink && S_ISLNK(st.st_mode))
        return FolderRefusal::link;
    if (!S_ISDIR(st.st_mode))
        return FolderRefusal::notFolder;
    if (st.st_uid != ::getuid())
        return FolderRefusal::otherOwner;
    if ((st.st_mode & 0777) != folderMode)
        return FolderRefusal::notPrivate;
    return FolderRefusal::none;
}

/** Why the folder at `path` cannot be used, without touching it. */
FolderRefusal refusalOf(const std::string& path) noexcept
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? FolderRefusal::none : FolderRefusal::unusable;
    return judgeFolder(st, false);
}

/** Opens `path` as a region folder: made (mode 0700) when missing and
    `create` is set, opened without following a link, and checked: a
    folder of the user with mode exactly 0700. -1 on any failure, with the
    reason in `refusal` (none when the folder is simply missing). */
int openRegionFolder(const std::string& path, bool create, FolderRefusal& refusal) noexcept
{
    refusal = FolderRefusal::none;
    const bool created = create && ::mkdir(path.c_str(), folderMode) == 0;
    if (create && !created && errno != EEXIST)
    {
        refusal = errno == ENOENT ? FolderRefusal::none : FolderRefusal::unusable;
        return -1;
    }

    const int dir = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
    {
        if (errno != ENOENT)
        {
            refusal = refusalOf(path);
            if (refusal == FolderRefusal::none)
                refusal = FolderRefusal::unusable;
        }
        return -1;
    }

    // mkdir's mode is masked by the umask: a folder we made ourselves gets
    // its exact mode here, or a strict umask would lock every instance out.
    if (created)
        ::fchmod(dir, folderMode);

    struct stat st
    {
    };
    refusal = ::fstat(dir, &st) != 0 ? FolderRefusal::unusable : judgeFolder(st, true);
    if (refusal != FolderRefusal::none)
    {
        ::close(dir);
        return -1;
    }
    return dir;
}

/** A fallback's parent is a folder of the user (not a link), made (mode
    0700) when missing and allowed. */
bool parentUsable(const FolderPlaces::Fallback& fallback, bool create) noexcept
{
    if (fallback.parent.empty() || fallback.parent.front() != '/' || fallback.name.empty())
        return false;
    struct stat st
    {
    };
    if (::lstat(fallback.parent.c_str(), &st) != 0)
    {
        if (errno != ENOENT || !create || !fallback.makeParent || ::mkdir(fallback.parent.c_str(), folderMode) != 0)
            return false;
        if (::lstat(fallback.parent.c_str(), &st) != 0)
            return false;
    }
    return S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) && st.st_uid == ::getuid();
}

std::string fallbackPath(const FolderPlaces::Fallback& fallback)
{
    return fallback.parent + "/" + fallback.name;
}

/** The home folder of the calling user from the user database, looked up
    once per process (the database may be slow to ask). */
std::string userHome()
{
    static const std::string home = []
    {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
        struct passwd entry
        {
        };
        struct passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
            found->pw_dir == nullptr)
            return std::string();
        return std::string(found->pw_dir);
    }();
    return home;
}

enum class FileCheck
{
    acceptable,
    removed, // our kind of file, but its name was removed after we opened it
    refused
};

/** A regular file of this user with mode 0600 and exactly one link. One
    with no link left was removed between our open and this check: the
    caller opens the name again. */
FileCheck checkFile(int fd) noexcept
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0777) != fileMode)
        return FileCheck::refused;
    if (st.st_nlink == 0)
        return FileCheck::removed;
    return st.st_nlink == 1 ? FileCheck::acceptable : FileCheck::refused;
}

void sleepOneMillisecond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

/** Opens the file, creating it exclusively when it is missing (so that we
    know whether this opener made it and must set its exact mode). Retries
    ENOENT (a folder entry removed between the two calls) until the
    deadline. */
int openOrCreate(int dir, const char* fileName, Clock::time_point deadline, bool& created) noexcept
{
    created = false;
    for (;;)
    {
        int fd = ::openat(dir, fileName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT)
            return fd;

        fd = ::openat(dir, fileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, fileMode);
        if (fd >= 0)
        {
            created = true;
            return fd;
        }
        if (errno == EEXIST)
            continue; // another opener created it just now: open theirs

        if (errno != ENOENT || Clock::now() >= deadline)
            return -1;
        sleepOneMillisecond();
    }
}

enum class Held
{
    nothing,
    exclusive,
    shared
};

/** The exclusive lock, or (whileMapped) a shared one when other mappings
    hold theirs; retried every millisecond until the deadline. */
Held takeLock(int fd, Locking locking, Clock::time_point deadline) noexcept
{
    for (;;)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Held::exclusive;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return Held::nothing;

        if (locking == Locking::whileMapped)
        {
            if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
                return Held::shared;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return Held::nothing;
        }

        if (Clock::now() >= deadline)
            return Held::nothing;
        sleepOneMillisecond();
    }
}

/** Turns the exclusive lock into a shared one. Where the system converts
    a lock by releasing it first, another process may take the exclusive
    lock in between: the shared lock is then retried until the deadline,
    and the caller checks the file's identity again. */
bool downgradeLock(int fd, Clock::time_point deadline) noexcept
{
    for (;;)
    {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            return true;
        if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline)
            return false;
        sleepOneMillisecond();
    }
}

/** Size check under the lock: only an empty file is grown, and only under
    the exclusive lock; a file of any other size is never touched (shrinking
    a file that a peer has mapped would kill the peer with SIGBUS). */
enum class Size
{
    ok,
    notReady, // empty, but this opener holds only a shared lock
    wrong
};

Size checkSize(int fd, std::size_t size, bool exclusive) noexcept
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return Size::wrong;
    if (static_cast<std::size_t>(st.st_size) == size)
        return Size::ok;
    if (st.st_size != 0)
        return Size::wrong;
    if (!exclusive)
        return Size::notReady;
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? Size::ok : Size::wrong;
}

/** What one locked attempt at the file gave. */
enum class Mapping
{
    accepted,
    rejected,
    notReady // empty region under a shared lock: try again for the exclusive one
};

Mapping mapUnderLock(int fd, std::size_t size, bool exclusive, Initialiser initialiseRegion, void* context,
                     OpenedFile& result) noexcept
{
    const auto sized = checkSize(fd, size, exclusive);
    if (sized != Size::ok)
        return sized == Size::notReady ? Mapping::notReady : Mapping::rejected;

    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return Mapping::rejected;

    bool formatted = false;
    if (initialiseRegion(context, mapped, exclusive, formatted))
    {
        result.map = mapped;
        result.formatted = formatted;
        return Mapping::accepted;
    }

    const bool empty = static_cast<SharedRegionHeader*>(mapped)->magicAndVersion.load() == 0;
    ::munmap(mapped, size);
    return !exclusive && empty ? Mapping::notReady : Mapping::rejected;
}

/** One attempt of the opening on an open, acceptable file. Returns false
    when the attempt must start again from the open (the file was removed
    or replaced, or is not formatted yet); `fd` is then closed. */
bool attempt(int dir, const char* fileName, int& fd, std::size_t size, Initialiser initialiseRegion, void* context,
             Locking locking, Clock::time_point deadline, OpenedFile& result) noexcept
{
    const auto held = takeLock(fd, locking, deadline);
    if (held == Held::nothing)
        return true; // absent; the descriptor stays

    const auto startAgain = [&fd]
    {
        ::close(fd); // releases the lock
        fd = -1;
        return false;
    };

    if (!stillNamed(dir, fileName, fd))
    {
        reopens.fetch_add(1, std::memory_order_relaxed);
        return startAgain();
    }

    const auto mapping = mapUnderLock(fd, size, held == Held::exclusive, initialiseRegion, context, result);
    if (mapping == Mapping::notReady)
        return startAgain();

    if (mapping == Mapping::rejected || locking == Locking::whileOpening)
    {
        ::flock(fd, LOCK_UN);
        return true;
    }

    // whileMapped: keep a shared lock for the life of the mapping, and make
    // sure (holding it) that the file was not removed in a lock conversion.
    const bool shared = held == Held::shared || downgradeLock(fd, deadline);
    if (shared && stillNamed(dir, fileName, fd))
        return true;

    ::munmap(result.map, size);
    result.map = nullptr;
    result.formatted = false;
    if (!shared)
        return true; // absent after the deadline; the descriptor stays
    reopens.fetch_add(1, std::memory_order_relaxed);
    return startAgain();
}
} // namespace

bool stillNamed(int dir, const char* fileName, int fd) noexcept
{
    struct stat open
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &open) == 0 && open.st_nlink == 1 &&
           ::fstatat(dir, fileName, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

int openFolder(bool create) noexcept
{
    try
    {
        const auto places = currentPlaces();
        auto choice = chooseFolder(places, create);

        FolderStatus status;
        status.known = true;
        status.found = choice.fd >= 0;
        status.fallback = choice.fallback;
        status.refusal = choice.sharedRefusal;
        status.sharedPath = places.shared;
        status.chosenPath = choice.path;
        {
            const std::lock_guard lock(statusMutex());
            lastStatus() = std::move(status);
        }
        return choice.fd;
    }
    catch (...)
    {
        return -1; // only the path strings can throw
    }
}

FolderChoice chooseFolder(const FolderPlaces& places, bool create) noexcept
{
    FolderChoice choice;
    try
    {
        const auto useFallback = [&choice](const FolderPlaces::Fallback& fallback, bool make)
        {
            if (!parentUsable(fallback, make))
                return false;
            FolderRefusal ignored = FolderRefusal::none;
            const auto path = fallbackPath(fallback);
            const int fd = openRegionFolder(path, make, ignored);
            if (fd < 0)
                return false;
            choice.fd = fd;
            choice.path = path;
            choice.fallback = true;
            return true;
        };

        // 1. A fallback that exists already.
        for (const auto& fallback : places.fallbacks)
            if (useFallback(fallback, false))
            {
                choice.sharedRefusal = places.shared.empty() ? FolderRefusal::none : refusalOf(places.shared);
                return choice;
            }

        // 2. The shared folder.
        if (!places.shared.empty())
        {
            const int fd = openRegionFolder(places.shared, create, choice.sharedRefusal);
            if (fd >= 0)
            {
                choice.fd = fd;
                choice.path = places.shared;
                return choice;
            }
        }
        if (choice.sharedRefusal == FolderRefusal::none)
            return choice; // missing and not to be made: nothing to fall back from

        // 3. A fallback made now.
        if (create)
            for (const auto& fallback : places.fallbacks)
                if (useFallback(fallback, true))
                    return choice;
    }
    catch (...)
    {
        // only the path strings can throw
    }
    return choice;
}

FolderStatus folderStatus()
{
    const std::lock_guard lock(statusMutex());
    return lastStatus();
}

FolderPlaces userPlaces()
{
    FolderPlaces places;
    const auto uid = std::to_string(::getuid());
    places.shared = "/tmp/rezazu-shared-" + uid;

    const auto addPrivate = [&places](const std::string& parent, const std::string& name, bool makeParent)
    {
        if (parent.empty() || parent.front() != '/')
            return;
        for (const auto& known : places.fallbacks)
            if (known.parent == parent && known.name == name)
                return;
        places.fallbacks.push_back({parent, name, makeParent});
    };

#if defined(__APPLE__)
    char temporary[1024]{};
    const auto length = ::confstr(_CS_DARWIN_USER_TEMP_DIR, temporary, sizeof(temporary));
    if (length > 0 && length <= sizeof(temporary))
    {
        std::string parent(temporary);
        while (parent.size() > 1 && parent.back() == '/')
            parent.pop_back();
        addPrivate(parent, "rezazu-shared", false);
    }
    if (const auto home = userHome(); !home.empty())
        addPrivate(home + "/Library/Caches", "rezazu-shared-" + uid, true);
#else
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
    {
        std::string parent(runtime);
        while (parent.size() > 1 && parent.back() == '/')
            parent.pop_back();
        addPrivate(parent, "rezazu-shared", false);
    }
    addPrivate("/run/user/" + uid, "rezazu-shared", false);
    if (const auto home = userHome(); !home.empty())
        addPrivate(home + "/.cache", "rezazu-shared-" + uid, true);
#endif
    return places;
}

int reopenCount() noexcept
{
    return reopens.load(std::memory_order_relaxed);
}

std::string folder()
{
    return currentPlaces().shared;
}

std::string chosenFolder()
{
    auto choice = chooseFolder(currentPlaces(), false);
    if (choice.fd >= 0)
        ::close(choice.fd);
    return choice.path;
}

void setFolderForTesting(const std::string& path)
{
    setPlacesForTesting(FolderPlaces{path, {}});
}

void setPlacesForTesting(const FolderPlaces& places)
{
    {
        const std::lock_guard lock(folderMutex());
        placesOverride().set = !places.shared.empty() || !places.fallbacks.empty();
        placesOverride().places = places;
    }
    // What an earlier choice found says nothing about the new places.
    const std::lock_guard lock(statusMutex());
    lastStatus() = FolderStatus{};
}

std::string name(const char* seed, const std::string& suffix)
{
    return std::string(seed) + "-" + std::to_string(::getuid()) + suffix;
}

std::string fileName(const std::string& regionName, std::uint32_t magic, std::uint32_t version, std::size_t size)
{
    return regionName + "-" + std::to_string(magic) + "-" + std::to_string(version) + "-" + std::to_string(size) +
           ".map";
}

std::string telemetrySuffix(std::uint64_t consoleId)
{
    char hex[24]{};
    std::snprintf(hex, sizeof(hex), "%llx", static_cast<unsigned long long>(consoleId));
    return std::string("-g") + hex;
}

OpenedFile openFile(const std::string& file, std::size_t size, Initialiser initialiseRegion, void* context,
                    Locking locking, std::chrono::milliseconds patience) noexcept
{
    OpenedFile result;
    const int dir = openFolder(true);
    if (dir < 0)
        return result;

    const auto deadline = Clock::now() + patience;
    const char* fileName = file.c_str();
    for (;;)
    {
        bool created = false;
        int fd = openOrCreate(dir, fileName, deadline, created);
        if (fd < 0)
            break;

        // open()'s mode is masked by the umask too.
        if (created)
            ::fchmod(fd, fileMode);

        const auto check = checkFile(fd);
        if (check == FileCheck::removed)
        {
            reopens.fetch_add(1, std::memory_order_relaxed);
            ::close(fd);
        }
        else if (check == FileCheck::refused ||
                 attempt(dir, fileName, fd, size, initialiseRegion, context, locking, deadline, result))
        {
            result.fd = fd;
            break;
        }
        if (Clock::now() >= deadline)
            break;
    }
    ::close(dir);
    return result;
}

bool initialise(void* map, std::size_t size, std::uint32_t magic, std::uint32_t version,
                void (*writeDefaults)(void*) noexcept, bool& formatted, bool mayFormat) noexcept
{
    auto& header = *static_cast<SharedRegionHeader*>(map);
    const auto word = header.magicAndVersion.load();

    if (static_cast<std::uint32_t>(word) == magic)
        return (word >> 32) == version;

    if (word != 0 || !mayFormat)
        return false;

    std::memset(map, 0, size);
    writeDefaults(map);
    header.magicAndVersion.store(SharedRegionHeader::pack(magic, version));
    formatted = true;
    return true;
}

void unmap(void* map, std::size_t size) noexcept
{
    ::munmap(map, size);
}

void closeFile(int fd) noexcept
{
    ::close(fd);
}
} // namespace rezazu::region
