/*
 * Writes a block of bytes under a base folder by working through open directory descriptors. Each
 * folder below the base is opened relative to the one before it, so renaming or relinking a path
 * meanwhile does not change which folder the later steps use. The bytes go to a temporary file in
 * the last folder, and a rename then puts it in the target's place. A small owner class closes the
 * descriptors on every return path, and errors are worded from errno.
 */
#include "PrivateFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rezazu
{
namespace
{
class ScopedFd
{
public:
    explicit ScopedFd(int fdToOwn)
        : fd(fdToOwn)
    {
    }
    ~ScopedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int get() const noexcept { return fd; }

private:
    int fd;
};

// Reads errno as it is now, so call it before any cleanup that could overwrite the cause.
juce::Result failure(const juce::String& what)
{
    return juce::Result::fail(what + " (" + juce::String(std::strerror(errno)) + ")");
}

/** Opens (creating it 0700 when missing) the child folder of an open folder
    and checks that it is a real folder owned by this user. */
int openOwnedFolder(int parent, const char* name)
{
    // A folder that already exists is no error here; it still has to pass the checks below.
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        return -1;
    // O_NOFOLLOW makes the open fail when the name is a symbolic link.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info
    {
    };
    // Examines the opened descriptor, not the name, so the folder that was checked is the one used
    // afterwards.
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    {
        ::close(fd);
        // Set after close, which may change errno itself, so the caller reports a refusal.
        errno = EPERM;
        return -1;
    }
    return fd;
}
} // namespace

juce::Result writePrivateFile(const juce::File& base, const juce::File& folder, const juce::String& name,
                              std::span<const char> bytes, juce::File& written)
{
    // Cleared first, so the caller holds a null file after any failure.
    written = juce::File();
    // The name is later resolved against the folder's descriptor; a separator or a dot name could
    // lead out of it.
    if (name.isEmpty() || name.containsAnyOf("/\\") || name == "." || name == "..")
        return juce::Result::fail("invalid file name");
    if (folder != base && !folder.isAChildOf(base))
        return juce::Result::fail("folder outside its base");

    if (!base.createDirectory())
        return failure("cannot create " + base.getFullPathName());

    auto current =
        std::make_unique<ScopedFd>(::open(base.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current->get() < 0)
        return failure("cannot open " + base.getFullPathName());

    const auto relative = folder.getRelativePathFrom(base);
    if (folder != base)
    {
        // With base /a and folder /a/b/c the relative path is "b/c", so b is opened inside a, then
        // c inside b.
        for (const auto& part : juce::StringArray::fromTokens(relative, "/", ""))
        {
            if (part.isEmpty() || part == ".")
                continue;
            if (part == "..")
                return juce::Result::fail("folder outside its base");
            auto next = std::make_unique<ScopedFd>(openOwnedFolder(current->get(), part.toRawUTF8()));
            if (next->get() < 0)
                return failure("cannot use private folder " + part);
            // Closes the parent folder, which had to stay open until its child was opened.
            current = std::move(next);
        }
        // The mode given to mkdirat affects new folders only, so one that already existed is
        // narrowed here.
        if (::fchmod(current->get(), 0700) != 0)
            return failure("cannot make the folder private");
    }
    const int dir = current->get();

    // A fresh, exclusively created 0600 file beside the target.
    juce::String temporaryName;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temporaryName = "." + name + "." + juce::String::toHexString(juce::Random().nextInt64()) + ".tmp";
        fd = ::openat(dir, temporaryName.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already taken is worth another random try; any other error would recur.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failure("cannot create a private file");

    {
        // This scope closes the file before the rename.
        ScopedFd file(fd);
        std::size_t done = 0;
        // A write may take fewer bytes than asked: if 4 of 10 are accepted, the next pass sends 6
        // from offset 4. Empty input skips the loop and leaves an empty file.
        while (done < bytes.size())
        {
            const auto n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                // The message is built before unlinkat, which may overwrite errno.
                const auto result = failure("cannot write the private file");
                ::unlinkat(dir, temporaryName.toRawUTF8(), 0);
                return result;
            }
            done += (std::size_t) n;
        }
    }

    if (::renameat(dir, temporaryName.toRawUTF8(), dir, name.toRawUTF8()) != 0)
    {
        const auto result = failure("cannot replace " + name);
        ::unlinkat(dir, temporaryName.toRawUTF8(), 0);
        return result;
    }

    written = folder.getChildFile(name);
    return juce::Result::ok();
}
} // namespace rezazu
