#include "console/SharedRegion.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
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
constexpr auto openDeadline = std::chrono::milliseconds(50);

std::mutex& folderMutex()
{
    static std::mutex m;
    return m;
}

std::string& folderOverride()
{
    static std::string path;
    return path;
}

int openFolder(const std::string& path) noexcept
{
    const bool created = ::mkdir(path.c_str(), folderMode) == 0;
    if (!created && errno != EEXIST)
        return -1;

    const int dir = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;

    // mkdir's mode is masked by the umask: a folder we made ourselves gets
    // its exact mode here, or a strict umask would lock every instance out.
    if (created)
        ::fchmod(dir, folderMode);

    struct stat st
    {
    };
    if (::fstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0777) != folderMode)
    {
        ::close(dir);
        return -1;
    }
    return dir;
}

bool fileIsAcceptable(int fd) noexcept
{
    struct stat st
    {
    };
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && st.st_nlink == 1 &&
           (st.st_mode & 0777) == fileMode;
}

void sleepOneMillisecond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
} // namespace

std::string folder()
{
    {
        const std::lock_guard lock(folderMutex());
        if (!folderOverride().empty())
            return folderOverride();
    }
    return "/tmp/rezazu-shared-" + std::to_string(::getuid());
}

void setFolderForTesting(const std::string& path)
{
    const std::lock_guard lock(folderMutex());
    folderOverride() = path;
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

OpenedFile openFile(const std::string& file, std::size_t size, Initialiser initialiseRegion, void* context) noexcept
{
    OpenedFile result;
    try
    {
        const int dir = openFolder(folder());
        if (dir < 0)
            return result;

        const auto deadline = std::chrono::steady_clock::now() + openDeadline;
        const char* fileName = file.c_str();
        bool created = false;
        int fd = -1;

        for (;;)
        {
            fd = ::openat(dir, fileName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0 || errno != ENOENT)
                break;

            // Not there yet: create it exclusively so that we know whether
            // this opener made it (and must set its exact mode).
            fd = ::openat(dir, fileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, fileMode);
            if (fd >= 0)
            {
                created = true;
                break;
            }
            if (errno == EEXIST)
                continue; // another opener created it just now: open theirs

            if (errno != ENOENT || std::chrono::steady_clock::now() >= deadline)
                break;
            sleepOneMillisecond();
        }
        ::close(dir);

        if (fd < 0)
            return result;
        result.fd = fd;

        // open()'s mode is masked by the umask too.
        if (created)
            ::fchmod(fd, fileMode);

        if (!fileIsAcceptable(fd))
            return result;

        for (;;)
        {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                break;
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
                return result;
            sleepOneMillisecond();
        }

        struct stat st
        {
        };
        bool sizeOk = ::fstat(fd, &st) == 0;
        if (sizeOk && static_cast<std::size_t>(st.st_size) != size)
        {
            // Only an empty file is grown; a file of any other size is never
            // touched (shrinking a file that a peer has mapped would kill the
            // peer with SIGBUS).
            sizeOk = st.st_size == 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
        }

        if (sizeOk)
        {
            void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (mapped != MAP_FAILED)
            {
                bool formatted = false;
                if (initialiseRegion(context, mapped, formatted))
                {
                    result.map = mapped;
                    result.formatted = formatted;
                }
                else
                {
                    ::munmap(mapped, size);
                }
            }
        }

        ::flock(fd, LOCK_UN);
    }
    catch (...)
    {
        // Only string building can throw here; the region stays absent.
    }
    return result;
}

bool initialise(void* map, std::size_t size, std::uint32_t magic, std::uint32_t version,
                void (*writeDefaults)(void*) noexcept, bool& formatted) noexcept
{
    auto& header = *static_cast<SharedRegionHeader*>(map);
    const auto word = header.magicAndVersion.load();

    if (static_cast<std::uint32_t>(word) == magic)
        return (word >> 32) == version;

    if (word != 0)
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
