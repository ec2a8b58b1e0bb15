/*
 * Reads a whole file into memory under a size limit and reports the outcome as a value instead of
 * throwing its own errors. The path is used once, to open the file; type, size and contents then
 * come from the one descriptor, so they belong to the same file even if the path changes
 * meanwhile. The size from fstat is only a first estimate, and the read loop enforces the limit
 * again on the bytes that arrive.
 */
#include "RegularFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rezazu::files
{
namespace
{
// Owns the open file and closes it on each way out of the reader. Copying is deleted because two
// owners would close the same number twice, and by then it could belong to another file.
class Descriptor
{
public:
    explicit Descriptor(int toOwn) noexcept
        : fd(toOwn)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    const int fd;
};

Read openFailure(int error, Links links)
{
    switch (error)
    {
        // A path with a file where a folder should be, or with a name too long to exist, counts as
        // missing too.
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
            return Read::missing;
        case ELOOP:
            // With O_NOFOLLOW, the path itself is a link; otherwise a loop of links.
            return links == Links::refuse ? Read::link : Read::failed;
        case EISDIR:
        case ENXIO: // a socket, or a device without a driver
            return Read::notRegular;
        default:
            return Read::failed;
    }
}
} // namespace

Read readRegularFile(const juce::File& file, std::int64_t maxBytes, Links links, juce::MemoryBlock& bytes)
{
    bytes.reset();
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return Read::missing;

    // O_NONBLOCK: opening a FIFO does not wait for a writer. O_NOCTTY: a
    // terminal device never becomes the host's controlling terminal.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    int opened = -1;
    // A signal can interrupt the call before it finishes; that is no verdict on the file, so it is
    // tried again.
    do
        opened = ::open(path.toRawUTF8(), flags);
    while (opened < 0 && errno == EINTR);
    if (opened < 0)
        return openFailure(errno, links);
    const Descriptor descriptor(opened);

    struct stat info
    {
    };
    if (::fstat(descriptor.fd, &info) != 0)
        return Read::failed;
    if (!S_ISREG(info.st_mode))
        return Read::notRegular;
    // A negative limit has to stop here, because the cast to an unsigned size below would turn it
    // into a huge one.
    if (maxBytes < 0 || (std::int64_t) info.st_size > maxBytes)
        return Read::tooLarge;

    // One byte more than allowed tells a file that is longer than it said.
    const auto limit = (std::size_t) maxBytes;
    // With a limit of 100 and a size of 40 the block gets 41 bytes: 40 are filled, and the next
    // read finds the end in the spare one without growing the block.
    bytes.setSize(juce::jmin(limit, (std::size_t) info.st_size) + 1, false);
    std::size_t total = 0;
    for (;;)
    {
        if (total == bytes.getSize())
        {
            if (total > limit)
                break;
            // Still at most limit here, so the new size is larger than total and the next read has
            // room. A request for 0 bytes would return 0 and pass for the end of the file.
            bytes.setSize(juce::jmin(limit + 1, total * 2 + 4096), false);
        }
        const auto n = ::read(descriptor.fd, static_cast<char*>(bytes.getData()) + total, bytes.getSize() - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            bytes.reset();
            return Read::failed;
        }
        if (n == 0)
            break;
        total += (std::size_t) n;
    }
    if (total > limit)
    {
        bytes.reset();
        return Read::tooLarge;
    }
    // Cuts off the spare room, so the block's size is the number of bytes read.
    bytes.setSize(total, false);
    return Read::read;
}

const char* describe(Read outcome)
{
    switch (outcome)
    {
        case Read::read:
            return "it was read";
        case Read::missing:
            return "it does not exist";
        case Read::link:
            return "it is a symbolic link";
        case Read::notRegular:
            return "it is not a regular file (a folder, FIFO, device or socket)";
        case Read::tooLarge:
            return "it is larger than a preset can be";
        case Read::failed:
            break;
    }
    // Reached for failed, and for a value outside the enum.
    return "it cannot be read";
}
} // namespace rezazu::files
