// Region files: names, header and default bytes, the opening procedure
// against hostile files, formatting races between processes.

#include "RegionFiles.h"
#include "RegionTestSupport.h"

#include "console/OwnerToken.h"
#include "console/RegionLayouts.h"
#include "console/SharedRegion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace
{
using namespace rezazu;
using namespace rezazu::console;
using rezazu::mixlink::TelemetryRegion;
using rezazu::test::TempRegionFolder;
using rezazu::test::WorkerProcess;

// Pins what the regions leave on disk by opening SharedRegion<T> and comparing names, bytes, modes
// and sizes with values written out by hand. A TempRegionFolder is constructed before the regions
// that use it, because it redirects this process to its private folder; workers receive the same
// folder as an argument. A refusal shows as a false open() or a null map, and snapshots taken
// before and after the attempt show whether the files were touched. The last tests need no region
// and check the owner tokens instead. The user id is part of the expected names and of the default
// folder path.
const std::string uid = std::to_string(::getuid());

using test::formattedBytes;
using test::putU32;
using test::readFile;
using test::snapshot;
using test::writeFile;

//==============================================================================
TEST(RegionNames, SevenFilesFolderAndTelemetrySuffix)
{
    // The parts are seed, magic, version and size, with the numbers in decimal: magic 0x56434344
    // becomes 1447248708. A layout that changes its version or size therefore gets another file
    // name and does not meet files of the old layout.
    EXPECT_EQ(region::fileName("rezazu-connect-test-v1-501", DiscoveryRegion::magic, 1, sizeof(DiscoveryRegion)),
              "rezazu-connect-test-v1-501-1447248708-1-30736.map");

    // The numbers are literals, not taken from the layouts, so a changed seed, magic, version or
    // sizeof shows up here. A telemetry name also carries its console id, put between the user id
    // and the magic.
    const std::vector<std::pair<std::string, std::string>> golden{
        {SharedRegion<DiscoveryRegion>::fileName(""), "rezazu-connect-test-v1-" + uid + "-1447248708-1-30736.map"},
        {SharedRegion<DisconnectRegion>::fileName(""), "rezazu-disconnect-v1-" + uid + "-1447248964-1-3848.map"},
        {SharedRegion<RetirementRegion>::fileName(""),
         "rezazu-discovery-retirement-v1-" + uid + "-1447252548-1-1296.map"},
        {SharedRegion<ModelRegion>::fileName(""), "rezazu-model-link-v1-" + uid + "-1447251268-1-6408.map"},
        {SharedRegion<DirectoryRegion>::fileName(""),
         "rezazu-console-compare-test-v2-" + uid + "-1447248689-2-10304.map"},
        {SharedRegion<TelemetryRegion>::fileName(region::telemetrySuffix(0xabc01)),
         "rezazu-psu-test-v3-" + uid + "-gabc01-1447906353-3-8256.map"},
        {SharedRegion<ToneRegion>::fileName(""), "rezazu-console-tone-test-v2-" + uid + "-1448100914-2-2112.map"},
    };
    for (const auto& [made, expected] : golden)
        EXPECT_EQ(made, expected);

    // A suffix is inserted as it stands, right after the user id, so it has to bring its own
    // leading dash.
    EXPECT_EQ(SharedRegion<ToneRegion>::fileName("-x"),
              "rezazu-console-tone-test-v2-" + uid + "-x-1448100914-2-2112.map");
    // The id is written as lower-case hex without leading zeros: 16 digits at the widest, two for
    // 0x10.
    EXPECT_EQ(region::telemetrySuffix(0xFFFFFFFFFFFFFFFFull), "-gffffffffffffffff");
    EXPECT_EQ(region::telemetrySuffix(0x10), "-g10");

    // The folder setting is shared by the whole process, so it is set here before the check
    // instead of depending on which test ran earlier.
    region::setFolderForTesting("");
    EXPECT_EQ(region::folder(), "/tmp/rezazu-shared-" + uid);
}

TEST(RegionNames, TagsSpellTheMagic)
{
    const auto tag = [](std::uint32_t magic)
    {
        // Each cast keeps the low 8 bits of the shifted value, highest byte first: 0x56434344
        // gives 0x56, 0x43, 0x43, 0x44, which reads "VCCD". In the file the same bytes lie the
        // other way round, as putU32 stores the lowest byte first.
        return std::string{static_cast<char>(magic >> 24), static_cast<char>(magic >> 16),
                           static_cast<char>(magic >> 8), static_cast<char>(magic)};
    };
    EXPECT_EQ(tag(DiscoveryRegion::magic), "VCCD");
    EXPECT_EQ(tag(DisconnectRegion::magic), "VCDD");
    EXPECT_EQ(tag(RetirementRegion::magic), "VCRD");
    EXPECT_EQ(tag(ModelRegion::magic), "VCMD");
    EXPECT_EQ(tag(DirectoryRegion::magic), "VCC1");
    EXPECT_EQ(tag(TelemetryRegion::magic), "VML1");
    EXPECT_EQ(tag(ToneRegion::magic), "VPD2");
}

//==============================================================================
template <typename T>
void expectFormattedAs(const TempRegionFolder& temp, std::vector<unsigned char> expected,
                       const std::string& suffix = "")
{
    {
        // The first opener lives only in this scope, so the file is read back after its
        // destruction and the second opener meets a file that is already formatted.
        SharedRegion<T> r(suffix);
        // A failed ASSERT returns from this helper only; the calling test goes on with its next
        // region.
        ASSERT_NE(r.map, nullptr);
        EXPECT_TRUE(r.wasFormattedHere());
    }
    // The whole file is compared, so its length, padding and default values count as well as the
    // header.
    EXPECT_EQ(readFile(temp.file(SharedRegion<T>::fileName(suffix))), expected) << T::nameSeed;

    // Finding the file valid must not count as formatting it, or a later opener could wipe what
    // others had stored.
    SharedRegion<T> again(suffix);
    ASSERT_NE(again.map, nullptr);
    EXPECT_FALSE(again.wasFormattedHere());
}

TEST(RegionFormat, HeaderAndDefaultBytesOfEveryRegion)
{
    // One folder serves all seven layouts, since their names differ. Five of them are expected to
    // be zero after the 8 header bytes; the model and tone regions have non-zero defaults, which
    // are patched into the expected bytes first.
    TempRegionFolder temp;
    expectFormattedAs<DiscoveryRegion>(temp, formattedBytes<DiscoveryRegion>());
    expectFormattedAs<DisconnectRegion>(temp, formattedBytes<DisconnectRegion>());
    expectFormattedAs<RetirementRegion>(temp, formattedBytes<RetirementRegion>());
    expectFormattedAs<DirectoryRegion>(temp, formattedBytes<DirectoryRegion>());
    expectFormattedAs<TelemetryRegion>(temp, formattedBytes<TelemetryRegion>(), region::telemetrySuffix(0xabc01));

    auto model = formattedBytes<ModelRegion>();
    // The 8-byte header is followed by 160 rows of 40 bytes, 8 + 160 * 40 = 6408, the size in the
    // file's name. In row 0 the patched words are at bytes 32, 36 and 40; in row 159, which starts
    // at 6368, the last one is at 6400.
    for (size_t row = 0; row < 160; ++row)
        for (size_t field : {24u, 28u, 32u})
            putU32(model, 8 + 40 * row + field, 0xffffffffu);
    expectFormattedAs<ModelRegion>(temp, model);

    auto tone = formattedBytes<ToneRegion>();
    // The slots start at byte 64 and take 64 bytes each, 64 + 32 * 64 = 2112 in all. The patched
    // word is at byte 84 for slot 0 and at 2068 for slot 31.
    for (size_t slot = 0; slot < 32; ++slot)
        putU32(tone, 64 + 64 * slot + 20, 0x3f800000u); // 1.0f; PRE DRIVE 0.0f is all zero
    expectFormattedAs<ToneRegion>(temp, tone);
}

TEST(RegionFormat, FolderAndFilesGetExactModes)
{
    // With the default start the "shared" folder does not exist yet, so both modes checked below
    // come from the opening procedure and not from the fixture.
    TempRegionFolder temp;
    SharedRegion<DirectoryRegion> r("");
    ASSERT_NE(r.map, nullptr);

    struct stat st
    {
    };
    ASSERT_EQ(::stat(temp.folder.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode carries beside the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(temp.file(SharedRegion<DirectoryRegion>::fileName("")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, static_cast<off_t>(sizeof(DirectoryRegion)));
}

TEST(RegionFormat, StrictUmaskStillGivesExactModes)
{
    // A creator under umask 0277 would make the folder 0500 and the file 0400
    // and lock every instance out for good; the modes are set explicitly.
    for (const char* mask : {"0277", "0077", "0"})
    {
        // A new folder for each mask makes the worker the creator every time; in a kept folder the
        // second and third masks would have nothing to act on.
        TempRegionFolder temp;
        // A umask belongs to a whole process, so it is tried out in a worker and the threads and
        // later tests of this program keep theirs.
        WorkerProcess worker(test::workerCommand(temp, {"umask", mask, "directory"}));
        EXPECT_EQ(worker.readLine(), "mapped=1 formatted=1") << "umask " << mask;
        // The worker's input is still open here and wait() has no time-out, so this command has to
        // end by itself.
        EXPECT_EQ(worker.wait(), 0);

        struct stat st
        {
        };
        ASSERT_EQ(::stat(temp.folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << "umask " << mask;
        ASSERT_EQ(::stat(temp.file(SharedRegion<DirectoryRegion>::fileName("")).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "umask " << mask;

        // A second process with its own umask can open what the worker made, and finds it already
        // formatted.
        SharedRegion<DirectoryRegion> here("");
        EXPECT_NE(here.map, nullptr);
        EXPECT_FALSE(here.wasFormattedHere());
    }
}

TEST(RegionFormat, ZeroLengthFileIsGrownAndFormatted)
{
    TempRegionFolder temp;
    // The folder is made by hand because the empty file must be in it before the first open.
    ASSERT_EQ(::mkdir(temp.folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(temp.folder.c_str(), 0700), 0); // whatever the umask
    const auto path = temp.file(SharedRegion<ToneRegion>::fileName(""));
    // Writing no bytes still creates the file, with length 0 and mode 0600. This is the one wrong
    // size that gets formatted; the 8-byte file among the hostile cases is refused.
    writeFile(path, {});

    SharedRegion<ToneRegion> r("");
    ASSERT_NE(r.map, nullptr);
    EXPECT_TRUE(r.wasFormattedHere());
    // Slot 31 is the last one, so its default value shows that formatting reached the end of the
    // grown file.
    EXPECT_EQ(r.map->slots[31].preAlive.load(), 1.0f);

    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(sizeof(ToneRegion)));
}

//==============================================================================
struct HostileCase
{
    // Printed with a failure, but also searched for "another user" to decide whether the case
    // needs root, so that wording matters.
    const char* what;
    // Gets the bare file name and builds the path itself, as some cases plant the file outside the
    // region folder. It runs before the snapshots are taken.
    std::function<void(const TempRegionFolder&, const std::string& file)> make;
};

// Content that would be accepted in a proper file, so a case built on it can be refused only for
// its links, modes, owner or folder.
std::vector<unsigned char> validDirectoryBytes()
{
    return formattedBytes<DirectoryRegion>();
}

/** A folder as the opener wants it, mode exactly 0700 whatever the umask:
    each case is then refused for what it planted, not for the folder's mode. */
void makePrivateFolder(const std::string& path)
{
    ::mkdir(path.c_str(), 0700);
    ::chmod(path.c_str(), 0700);
}

TEST(RegionOpening, HostileFilesAreNeverMappedChangedOrWaitedOn)
{
    // Returns a maker for a file of the given size and header. The inner lambda copies the three
    // values because it runs long after this call has returned.
    const auto sized = [](size_t size, std::uint32_t magic, std::uint32_t version)
    {
        return [=](const TempRegionFolder& t, const std::string& file)
        {
            makePrivateFolder(t.folder);
            std::vector<unsigned char> bytes(size, 0);
            // putU32 does not check bounds, so a header is written only where all 8 bytes fit.
            if (size >= 8)
            {
                putU32(bytes, 0, magic);
                putU32(bytes, 4, version);
            }
            writeFile(t.file(file), bytes);
        };
    };
    const auto validFile = [](const TempRegionFolder& t, const std::string& file)
    {
        makePrivateFolder(t.folder);
        writeFile(t.file(file), validDirectoryBytes());
    };
    const size_t size = sizeof(DirectoryRegion);

    // The current directory version is 2 and its size 10304, so versions 1 and 3 are its
    // neighbours and the larger file has 14400 bytes. Apart from the planted fault, each sized
    // file has a private folder and mode 0600.
    const std::vector<HostileCase> cases{
        {"smaller file", sized(100, DirectoryRegion::magic, 2)},
        {"larger file", sized(size + 4096, DirectoryRegion::magic, 2)},
        {"8-byte file", sized(8, 0, 0)},
        {"foreign magic", sized(size, 0x41424344, 2)},
        {"other version", sized(size, DirectoryRegion::magic, 1)},
        {"newer version", sized(size, DirectoryRegion::magic, 3)},
        {"magic 0 with a version", sized(size, 0, 2)},
        {"symlinked file",
         [=](const TempRegionFolder& t, const std::string& file)
         {
             makePrivateFolder(t.folder);
             // The target is a valid file of our own with mode 0600, which leaves the link itself
             // as the only ground for refusal.
             writeFile(t.root + "/real.map", validDirectoryBytes());
             ASSERT_EQ(::symlink((t.root + "/real.map").c_str(), t.file(file).c_str()), 0);
         }},
        {"dangling symlinked file",
         [=](const TempRegionFolder& t, const std::string& file)
         {
             makePrivateFolder(t.folder);
             ASSERT_EQ(::symlink((t.root + "/nothing.map").c_str(), t.file(file).c_str()), 0);
         }},
        {"symlinked folder",
         [=](const TempRegionFolder& t, const std::string& file)
         {
             // The folder name is still free, since the fixture has not made it, and can be taken
             // by the link. The real folder and file behind it are both acceptable.
             const auto real = t.root + "/real";
             makePrivateFolder(real);
             writeFile(real + "/" + file, validDirectoryBytes());
             ASSERT_EQ(::symlink(real.c_str(), t.folder.c_str()), 0);
         }},
        {"folder mode 0755",
         [=](const TempRegionFolder& t, const std::string& file)
         {
             // The file is planted while the folder is still 0700; the folder's mode is spoiled
             // only afterwards.
             validFile(t, file);
             ::chmod(t.folder.c_str(), 0755);
         }},
        {"folder mode 0750",
         [=](const TempRegionFolder& t, const std::string& file)
         {
             validFile(t, file);
             ::chmod(t.folder.c_str(), 0750);
         }},
        {"folder of another user",
         [=](const TempRegionFolder& t, const std::string& file)
         {
             validFile(t, file);
             // Any user id but our own would do, and it need not exist. A group of -1 leaves the
             // group unchanged.
             ASSERT_EQ(::chown(t.folder.c_str(), ::getuid() + 4242, static_cast<gid_t>(-1)), 0);
         }},
        {"folder is a file",
         [=](const TempRegionFolder& t, const std::string&) {
             // makePrivateFolder is not called here, because the name has to stay free for the
             // file.
             writeFile(t.folder, {1, 2, 3});
         }},
        {"file mode 0644",
         [=](const TempRegionFolder& t, const std::string& file)
         {
             validFile(t, file);
             ::chmod(t.file(file).c_str(), 0644);
         }},
        {"file mode 0400",
         [=](const TempRegionFolder& t, const std::string& file)
         {
             validFile(t, file);
             ::chmod(t.file(file).c_str(), 0400);
         }},
        {"file of another user",
         [=](const TempRegionFolder& t, const std::string& file)
         {
             validFile(t, file);
             ASSERT_EQ(::chown(t.file(file).c_str(), ::getuid() + 4242, static_cast<gid_t>(-1)), 0);
         }},
        {"hard link",
         [=](const TempRegionFolder& t, const std::string& file)
         {
             validFile(t, file);
             // The second name raises the link count to 2 before the snapshots, which include that
             // count. Through it the same content could be reached from outside the folder.
             ASSERT_EQ(::link(t.file(file).c_str(), (t.root + "/second-name").c_str()), 0);
         }},
        {"FIFO",
         [=](const TempRegionFolder& t, const std::string& file)
         {
             makePrivateFolder(t.folder);
             // Opening a FIFO just for reading or just for writing normally blocks until the other
             // end is opened, which nobody does here. snapshot() reads the content of regular
             // files only, so it does not hang on it either.
             ASSERT_EQ(::mkfifo(t.file(file).c_str(), 0600), 0);
         }},
        {"directory in the file's place",
         [=](const TempRegionFolder& t, const std::string& file)
         {
             makePrivateFolder(t.folder);
             ASSERT_EQ(::mkdir(t.file(file).c_str(), 0600), 0);
         }},
    };

    const auto file = SharedRegion<DirectoryRegion>::fileName("");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Giving a file away to another user takes root; elsewhere those
        // cases are left to a run that has it.
        if (::geteuid() != 0 && std::string(c.what).find("another user") != std::string::npos)
            continue;
        TempRegionFolder temp;
        c.make(temp, file);

        // Few cases make all of these paths. A missing one is recorded as "absent" and must still
        // be absent afterwards, so a newly created file is noticed too. Links are examined
        // themselves, which is why their targets are listed separately.
        const std::vector<std::string> watched{temp.folder, temp.file(file), temp.root + "/real.map",
                                               temp.root + "/real/" + file, temp.root + "/second-name"};
        std::vector<std::string> before;
        for (const auto& p : watched)
            before.push_back(snapshot(p));

        // Refused at once: given a minute to wait, an opener that waited
        // would take all of it, which no scheduling delay comes near.
        const auto start = std::chrono::steady_clock::now();
        // Constructed empty so that open() can be given a patience of its own; the constructor
        // that takes a suffix opens at once.
        SharedRegion<DirectoryRegion> r;
        EXPECT_FALSE(r.open("", std::chrono::seconds(60)));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "the opener waited";
        for (size_t i = 0; i < watched.size(); ++i)
            EXPECT_EQ(snapshot(watched[i]), before[i]) << watched[i];
    }
}

TEST(RegionOpening, RegionOwnersNeverShrinkOrTruncateFiles)
{
    TempRegionFolder temp;
    {
        SharedRegion<DirectoryRegion> a("");
        SharedRegion<ToneRegion> b("");
        SharedRegion<TelemetryRegion> c(region::telemetrySuffix(7));
        ASSERT_TRUE(a.map && b.map && c.map);
        // A re-open of a mapped, formatted file leaves it exactly as it is.
        a.open("");
        b.open("");
        ASSERT_TRUE(a.map && b.map);
    }
    // The sizes are read after the scope has destroyed all three openers, so closing a region is
    // covered as well as opening it again.
    for (const auto& [name, size] : std::vector<std::pair<std::string, size_t>>{
             {SharedRegion<DirectoryRegion>::fileName(""), sizeof(DirectoryRegion)},
             {SharedRegion<ToneRegion>::fileName(""), sizeof(ToneRegion)},
             {SharedRegion<TelemetryRegion>::fileName(region::telemetrySuffix(7)), sizeof(TelemetryRegion)}})
    {
        struct stat st
        {
        };
        ASSERT_EQ(::stat(temp.file(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_size, static_cast<off_t>(size)) << name;
    }
}

TEST(RegionOpening, LockHeldByAnotherProcessGivesUpAfter50Ms)
{
    TempRegionFolder temp;
    const auto file = SharedRegion<DirectoryRegion>::fileName("");
    {
        // The file is made and formatted first, so the refusal below comes from the lock and not
        // from the state of the file.
        SharedRegion<DirectoryRegion> first("");
        ASSERT_NE(first.map, nullptr);
    }

    WorkerProcess holder(test::workerCommand(temp, {"lock", file}));
    // Without waiting for this line the next open could run before the worker holds the lock, and
    // succeed.
    ASSERT_EQ(holder.readLine(), "locked");

    const auto start = std::chrono::steady_clock::now();
    // The constructor takes no patience here, so this measures the default one. The lower bound
    // shows that it kept trying, the wide upper one allows for a busy machine.
    SharedRegion<DirectoryRegion> blocked("");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(blocked.map, nullptr);
    EXPECT_GE(elapsed, std::chrono::milliseconds(50));
    EXPECT_LT(elapsed, std::chrono::seconds(30)) << "it gives up rather than waiting for the holder";

    // A retry on the message thread waits its own, shorter time.
    const auto retryStart = std::chrono::steady_clock::now();
    SharedRegion<DirectoryRegion> retried;
    EXPECT_FALSE(retried.open("", region::retryPatience));
    EXPECT_GE(std::chrono::steady_clock::now() - retryStart, region::retryPatience);
    EXPECT_GE(retried.fd, 0) << "the descriptor is kept, as after any refusal";

    // Closing the input makes the worker let go, and wait() returns only once it has ended. The
    // next open therefore does not have to use up its short patience on a lock that is about to be
    // freed.
    holder.closeInput();
    EXPECT_EQ(holder.wait(), 0);
    SharedRegion<DirectoryRegion> later("");
    EXPECT_NE(later.map, nullptr);
}

//==============================================================================
void raceToFormat(const std::string& regionKind)
{
    // Each kind of region gets a folder of its own, and its "shared" subfolder is not made here,
    // so the workers start without one.
    TempRegionFolder temp;
    std::vector<std::unique_ptr<WorkerProcess>> workers;
    for (int i = 0; i < 16; ++i)
        workers.push_back(std::make_unique<WorkerProcess>(test::workerCommand(temp, {"format", regionKind})));
    // All 16 must have reported before go() is called; a worker still starting up would join after
    // the race was over.
    for (auto& w : workers)
        ASSERT_EQ(w->readLine(), "waiting");

    temp.go();
    int mapped = 0;
    int formatted = 0;
    for (auto& w : workers)
    {
        // A worker that prints nothing within the time-out gives an empty line, which counts as
        // neither mapped nor formatted and so fails the total of 16.
        const auto line = w->readLine();
        // rfind with position 0 matches only at the start of the line. "mapped=1 formatted=0" thus
        // adds to the first count and not to the second.
        mapped += line.rfind("mapped=1", 0) == 0 ? 1 : 0;
        formatted += line.find("formatted=1") != std::string::npos ? 1 : 0;
        EXPECT_EQ(w->wait(), 0);
    }
    EXPECT_EQ(mapped, 16);
    // One process formats and the other 15 have to accept its result; a second formatting could
    // erase data already written by the others.
    EXPECT_EQ(formatted, 1);
}

TEST(RegionFormat, SixteenProcessesRacingFormatARegionExactlyOnce)
{
    raceToFormat("directory");
    raceToFormat("tone");
    raceToFormat("model");
}

//==============================================================================
TEST(OwnerToken, LowHalfIsNeverFreeOrAMarker)
{
    // The process id fills the high 32 bits. A low half of 0 is moved up to 1 and 0xffffffff down
    // to 0xfffffffe, while others such as 77 stay, so the inputs 0 and 1 give the same token.
    EXPECT_EQ(token::make(1234, 0), (std::uint64_t{1234} << 32) | 1u);
    EXPECT_EQ(token::make(1234, 1), (std::uint64_t{1234} << 32) | 1u);
    EXPECT_EQ(token::make(1234, 0xffffffffu), (std::uint64_t{1234} << 32) | 0xfffffffeu);
    EXPECT_EQ(token::make(1234, 77), (std::uint64_t{1234} << 32) | 77u);
    EXPECT_EQ(token::processOf(token::make(1234, 77)), 1234);

    EXPECT_FALSE(token::isOwner(0));
    EXPECT_FALSE(token::isOwner(token::reclaiming));
    // This marker is made from a process id, yet it must not pass for an owner.
    EXPECT_FALSE(token::isOwner(token::reclaimMarker(1234)));
    EXPECT_TRUE(token::isOwner(token::make(1234, 0xffffffffu)));
}

TEST(OwnerToken, DrawsFromManyThreadsAreDistinctAndNamedForThisProcess)
{
    // The generator is one lock-free counter behind a bijective mix: draws
    // from any number of threads never repeat (the 32-bit halves in tokens
    // may, by chance, as any 32-bit random value does).
    constexpr int threads = 8;
    constexpr int perThread = 20000;
    // One list per thread, all created before the threads start, so each thread appends to its own
    // list without a lock and the reference it holds stays valid.
    std::vector<std::vector<std::uint64_t>> drawn(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(
            [&drawn, t]
            {
                auto& list = drawn[static_cast<size_t>(t)];
                for (int i = 0; i < perThread; ++i)
                {
                    // Only these full 64-bit values are tested for repeats; the owner and console
                    // ids drawn below are just checked for their form.
                    list.push_back(token::random64());
                    const auto owner = token::draw();
                    const auto console = token::drawConsoleId();
                    if (token::processOf(owner) != ::getpid() || !token::isOwner(owner) || console == 0)
                        list.push_back(0); // shows up as a duplicate count below
                }
            });
    // The lists may be read only after every thread has ended.
    for (auto& t : pool)
        t.join();

    std::set<std::uint64_t> unique;
    for (const auto& list : drawn)
        unique.insert(list.begin(), list.end());
    // 8 * 20000 = 160000 values are expected. A repeated draw makes the set smaller, while the
    // zeros pushed for bad ids add one extra value, however many there are.
    EXPECT_EQ(unique.size(), static_cast<size_t>(threads * perThread));
}

TEST(OwnerToken, LivenessTreatsGarbageProcessIdsAsDead)
{
    EXPECT_TRUE(token::isProcessAlive(::getpid()));
    EXPECT_TRUE(token::isProcessAlive(1));   // alive whether kill() succeeds or says EPERM
    EXPECT_FALSE(token::isProcessAlive(0));  // kill(0, 0) would address our own group
    EXPECT_FALSE(token::isProcessAlive(-1)); // kill(-1, 0) would address every process
    // kill() takes a negative id other than -1 as a process group and negates it, and this value
    // has no positive counterpart in 32 bits.
    EXPECT_FALSE(token::isProcessAlive(std::numeric_limits<std::int32_t>::min()));
    EXPECT_FALSE(token::isOwnerAlive(token::reclaiming));

    TempRegionFolder temp;
    WorkerProcess finished(test::workerCommand(temp, {"no-such-command"}));
    // Reaping matters here: a process that has ended but has not been waited for still has its id,
    // and kill() with signal 0 would succeed on it. Status 2 is the worker's answer to a command
    // it does not know.
    EXPECT_EQ(finished.wait(), 2);
    EXPECT_FALSE(token::isProcessAlive(finished.pid()));
}
} // namespace
