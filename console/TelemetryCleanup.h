#pragma once

#include "console/RegionLayouts.h"
#include "console/SharedRegion.h"

#include <cstdint>
#include <functional>
#include <string>

namespace rezazu::console
{
/** Removal of the supply-telemetry files of consoles that nobody uses.

    Every console id has its own telemetry file (8,256 bytes) in the region
    folder; every new BUS picks a fresh console id. Without removal the
    folder grows by one file per BUS ever made (host scans construct one
    each time). A file is removed only when all of these hold:

    1. Shape: the name is exactly a telemetry file name of this user (seed,
       user id, "-g", the console id in canonical lower-case hex, magic,
       version, size), and the entry is a regular file of this user with
       one link, mode 0600 and a size of 0 or 8,256 bytes. Anything else
       (other regions, other versions, symbolic links, FIFOs, hard links,
       wrong owner, mode or size) is never opened for writing, locked,
       changed or removed. It is opened read-only with O_NOFOLLOW and
       O_NONBLOCK, and must still be the same inode once open.
    2. Lock: the remover takes the file's exclusive lock without waiting.
       Every mapping of the file holds a shared lock for as long as it is
       mapped (Locking::whileMapped), and an opener formats only under the
       exclusive lock, so a refused lock means "in use" and the file is left.
    3. Identity, under the lock: the open file still has one link and the
       name still leads to its device and inode (else someone else removed
       or replaced it, and it is left to them).
    4. Contents, under the lock: the header is VML1 version 3 or all zero
       (an opener died before formatting); another header is left alone. No
       telemetry slot holds a token (or reclaim marker) of a live process
       (kill(pid, 0), EPERM counting as alive).
    5. Membership, read again under the lock: no console directory slot of
       a live process (BUS or PRE, active or not, fresh or stale heartbeat)
       names the console, and no discovery entry of a live owner other than
       the caller's own names it (read under the discovery Guard; a Guard
       that cannot be had within its 5 ms means "unknown": nothing is
       removed).
    Then the name is unlinked while the exclusive lock is still held, and
    the lock goes with the descriptor.

    Why no instance loses its console and no two processes of one console
    end up on two files of one name:
    - The only code that removes a telemetry file is this one, and it
      unlinks only while holding the exclusive lock on the inode that the
      name leads to, having checked that under the lock (3).
    - An opener's mapping is settled only once it holds a lock (the
      exclusive one to format, then a shared one for the mapping's life)
      and, holding it, has seen that the name leads to its open file with
      one link (SharedRegion.h, Locking::whileMapped). While it holds its
      shared lock no remover can take the exclusive one, so the name keeps
      leading to its inode until the mapping is closed: every settled
      mapping of a name is on the inode the name leads to, hence on one
      inode.
    - Interleavings: a remover that takes the lock first and unlinks makes
      any opener that had already opened the old inode (and waited for its
      lock, or was between its exclusive and shared lock where lock
      conversion is not atomic) see no link or another inode once it has
      its lock; it closes and opens the name again, creating a fresh file,
      within its 50 ms deadline. A remover that comes second is refused the
      lock. Two removers of one file: the second gets the lock only after
      the first has unlinked, and its check (3) fails. A remover that opens
      a name already replaced by a fresh file locks the fresh file and
      judges that one on its own evidence.
    - A process killed while using a console loses its locks with its
      descriptors; its slots name a dead process; the file becomes
      removable, unless other live members still hold it.
    - Instances of builds from before this protocol map without the shared
      lock; their directory and telemetry slots (1 to 5) still keep their
      console's file. The discovery and directory evidence is read before
      and after the lock; a member that joins after the reading has to
      open the file first, and so holds its lock or finds it removed and
      opens a fresh one.
    What this cannot prevent: another program of the same user replacing
    the file by hand between the check (3) and the unlink, which takes two
    system calls; the folder is the user's own (mode 0700).

    Cost: a sweep lists the folder once, takes the Guard once, and spends
    a few system calls per telemetry file; it never waits for a lock.

    Thread contract: any thread but the audio thread (allocates, makes
    system calls). The message thread calls removeIfUnused when a console
    context is destroyed; the process's maintenance thread sweeps. Both
    read the mapped regions only through their atomics and the Guard.
*/
class TelemetryCleanup
{
public:
    enum class Outcome
    {
        removed,
        inUse,      ///< locked by a mapping, or a live member names the console
        leftAlone,  ///< not a telemetry file of ours (shape, header)
        gone,       ///< no such file, or removed or replaced by someone else
        noEvidence, ///< the directory or the discovery table could not be read
    };

    struct Counts
    {
        int examined = 0; ///< telemetry file names looked at
        int removed = 0;
        int inUse = 0;
        int leftAlone = 0;
        int gone = 0;
        bool noEvidence = false; ///< the sweep did not start for want of evidence
    };

    /** Where membership is read. The discovery table comes with its
        retirement list (the Guard sweeps it); `ownInstance` is the caller's
        discovery id, whose entry may still name the console it is leaving. */
    struct Evidence
    {
        const DirectoryRegion* directory = nullptr;
        DiscoveryRegion* table = nullptr;
        RetirementRegion* retirement = nullptr;
        std::uint64_t ownInstance = 0;
    };

    /** Removes the telemetry file of one console when nothing uses it. A
        null directory in `evidence` is opened here for the call. */
    static Outcome removeIfUnused(std::uint64_t consoleId, const Evidence& evidence);

    /** Every telemetry file of the folder. `keepGoing`, when given, is asked
        before each file; false ends the sweep there. */
    static Counts sweep(const Evidence& evidence, const std::function<bool()>& keepGoing = {});

    /** The console id named by a telemetry file name of this user written
        exactly as the regions name it; 0 for any other name. */
    static std::uint64_t consoleOfFileName(const std::string& fileName);
};

/** A sweeper with its own mappings of the regions that hold the evidence,
    opened when first needed and again while absent. Used by the maintenance
    thread.

    Thread contract: one thread at a time (the maintenance thread). */
class TelemetrySweeper
{
public:
    TelemetryCleanup::Counts sweep(const std::function<bool()>& keepGoing = {});

private:
    SharedRegion<DirectoryRegion> directory;
    SharedRegion<DiscoveryRegion> table;
    SharedRegion<RetirementRegion> retirement;
};
} // namespace rezazu::console
