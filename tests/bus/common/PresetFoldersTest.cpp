/*
 * Checks the preset folder helpers against a real file system: where presets live, how typed names
 * become file names, which file a listed name resolves to, how old presets are migrated, and how
 * outside files are read under a size cap. The fixture gives each folder test its own temporary
 * home, and its cases build files, links and pipes below that before calling the helper. Work that
 * might hang or fill the disk runs in a forked child with resource limits, and reports back
 * through its exit status and a log file. The last test needs no files and checks the identity
 * stored in a state tree.
 */
#include "bus/common/PresetFolders.h"
#include "bus/common/RegularFiles.h"
#include "bus/common/VizeziPresetIdentity.h"
#include "bus/common/XmlInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
/** A private home folder for the test program: nothing touches the
    user's real folders. */
class PresetFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name, so the folder has to be made before anything
        // can be put in it.
        root = juce::File::createTempFile("presets-home");
        root.createDirectory();
        // The application data folder is derived from the home folder, so this must happen before
        // a test asks for a preset path. XDG_CONFIG_HOME is cleared because by convention it takes
        // precedence over the default place under HOME and could lead outside root.
        setenv("HOME", root.getFullPathName().toRawUTF8(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override { root.deleteRecursively(); }

    juce::File root;
};
} // namespace

TEST_F(PresetFolders, PresetDirectoryIsUnderTheApplicationDataFolderAndCreatesNothing)
{
    const auto folder = rezazu::presets::presetDirectory("DEZEZA DODAR", "RARUVE VED");
    EXPECT_TRUE(folder.isAChildOf(root)) << folder.getFullPathName();
    EXPECT_TRUE(folder.getFullPathName().endsWith("/DEZEZA DODAR/RARUVE VED/Presets"));
    // Asking for the path must have no side effect: a caller may only want to look whether presets
    // exist.
    EXPECT_FALSE(folder.exists());
}

TEST_F(PresetFolders, SanitiseName)
{
    // The order of the steps matters. 63 "x" and ".abcdef" are 70 characters; the cut at 64 leaves
    // the 63 "x" and the dot, and only trimming after the cut removes that dot. Each forbidden
    // character becomes one dash, so nine give nine, and a name with nothing left after trimming
    // gets the fallback.
    const std::pair<juce::String, juce::String> cases[] = {
        {"  My Mix  ", "My Mix"},
        {"", "User Preset"},
        {"   ", "User Preset"},
        {". . ..", "User Preset"},
        {"a/b:c", "a-b-c"},
        {"<>:\"/\\|?*", "---------"},
        {"name. .", "name"},
        {juce::String::repeatedString("x", 63) + ".abcdef", juce::String::repeatedString("x", 63)},
        {juce::String::repeatedString("y", 70), juce::String::repeatedString("y", 64)},
        {"~", "~"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(rezazu::presets::sanitiseName(in), out) << in;
}

// Names are cut at 64 code points and also, at a character boundary, where
// their UTF-8 form would make the file name (with any preset extension)
// longer than the 255 bytes file systems allow.
TEST_F(PresetFolders, SanitisedNamesFitTheFileSystemsByteLimit)
{
    const auto guitar = juce::String::fromUTF8("\xf0\x9f\x8e\xb8"); // 4 bytes
    const auto accent = juce::String::fromUTF8("\xc3\xa9");         // 2 bytes
    const auto word = juce::String::fromUTF8("\xe8\xaa\x9e");       // 3 bytes
    auto times = [](const juce::String& s, int n) { return juce::String::repeatedString(s, n); };
    // With a 10-byte extension, 245 bytes remain for the name. "x" and 61 guitars are 1 + 244 =
    // 245 and just fit; a 62nd would make 249. "ab" and 81 three-byte characters are also 245
    // bytes, but 83 code points, so there the limit of 64 decides and 62 of them stay. In the last
    // case the cut ends on "x", so the blank and dot before it are inside the name and are kept.
    const std::pair<juce::String, juce::String> cases[] = {
        {"x" + times(guitar, 62), "x" + times(guitar, 61)},
        {times(guitar, 64), times(guitar, 61)},
        {times(guitar, 61), times(guitar, 61)},
        {times(accent, 70), times(accent, 64)},
        {times(word, 64), times(word, 64)},
        {"ab" + times(word, 81), "ab" + times(word, 62)},
        // The cut leaves a blank at the end, which goes as always.
        {times(guitar, 61) + " " + guitar, times(guitar, 61)},
        {times(guitar, 60) + " .x" + guitar, times(guitar, 60) + " .x"},
    };
    // Ties the constant to the extension's length: a longer preset extension needs a smaller
    // maxNameBytes, or the longest names no longer fit in a file name.
    EXPECT_EQ(rezazu::presets::maxNameBytes + juce::String(".duzavurev").getNumBytesAsUTF8(), 255u);
    for (const auto& [in, out] : cases)
    {
        const auto name = rezazu::presets::sanitiseName(in);
        EXPECT_EQ(name, out) << in;
        EXPECT_LE(name.getNumBytesAsUTF8(), (size_t) rezazu::presets::maxNameBytes) << in;
        EXPECT_LE(name.length(), 64) << in;
        // Sanitising twice must change nothing. A blank laid bare by the cut has to go in the same
        // pass, or a stored name would lead to a different file when it is looked up again.
        EXPECT_EQ(rezazu::presets::sanitiseName(name), name) << in;
    }
}

TEST_F(PresetFolders, ChildFileNeverLeavesTheFolder)
{
    const auto folder = root.getChildFile("Presets");
    for (const juce::String name : {"~", "~root", "~/x", "..", "a"})
    {
        // JUCE treats a path that starts with "~" as absolute, so a plain getChildFile with
        // "~.duzavurev" would leave the folder. Sanitising keeps the "~", which is why childFile
        // itself has to keep such a name inside.
        const auto f = rezazu::presets::childFile(folder, rezazu::presets::sanitiseName(name), ".duzavurev");
        EXPECT_EQ(f.getParentDirectory(), folder) << name;
    }
    EXPECT_EQ(rezazu::presets::childFile(folder, "~", ".duzavurev").getFileName(), "~.duzavurev");
}

TEST_F(PresetFolders, ListedFileIsTheOneThatIsUsed)
{
    const auto folder = root.getChildFile("Presets");
    folder.createDirectory();
    // "Vocal:Bus" sanitises to "Vocal-Bus", and both files exist here. Resolving by the sanitised
    // name alone would load the other preset, so an existing file with the exact listed name has
    // to win.
    const auto listed = folder.getChildFile("Vocal:Bus.duzavurev");
    const auto canonical = folder.getChildFile("Vocal-Bus.duzavurev");
    listed.replaceWithText("listed");
    canonical.replaceWithText("canonical");
    EXPECT_EQ(rezazu::presets::resolvePresetFile(folder, "Vocal:Bus", ".duzavurev"), listed);
    EXPECT_EQ(rezazu::presets::resolvePresetFile(folder, "Vocal-Bus", ".duzavurev"), canonical);
    // Names that are not plain file names fall back to the sanitised file.
    EXPECT_EQ(rezazu::presets::resolvePresetFile(folder, "../Presets/Vocal-Bus", ".duzavurev").getParentDirectory(),
              folder);
}

TEST_F(PresetFolders, MigrationCopiesMissingPresetsOnly)
{
    const auto oldFolder = root.getChildFile("old");
    const auto newFolder = root.getChildFile("new/deeper");
    oldFolder.createDirectory();
    oldFolder.getChildFile("A.duzavurev").replaceWithText("old A");
    oldFolder.getChildFile("B.duzavurev").replaceWithText("old B");
    oldFolder.getChildFile("notes.txt").replaceWithText("text");
    oldFolder.getChildFile("sub").createDirectory();
    oldFolder.getChildFile("sub/C.duzavurev").replaceWithText("nested");
    newFolder.createDirectory();
    // "A" exists on both sides with different text, which shows that the copy in the new folder
    // wins; "B" exists only in the old one and is copied.
    newFolder.getChildFile("A.duzavurev").replaceWithText("new A");

    rezazu::presets::migratePresets(oldFolder, newFolder, ".duzavurev");
    EXPECT_EQ(newFolder.getChildFile("A.duzavurev").loadFileAsString(), "new A");
    EXPECT_EQ(newFolder.getChildFile("B.duzavurev").loadFileAsString(), "old B");
    EXPECT_FALSE(newFolder.getChildFile("notes.txt").exists());
    // The search does not go into subfolders, so a nested preset must not turn up at the top level
    // either.
    EXPECT_FALSE(newFolder.getChildFile("C.duzavurev").exists());
    EXPECT_TRUE(oldFolder.getChildFile("A.duzavurev").existsAsFile());
    EXPECT_TRUE(oldFolder.getChildFile("B.duzavurev").existsAsFile());

    // With no old folder there is nothing to migrate, and the new folder must not be created for
    // it.
    const auto target = root.getChildFile("never");
    rezazu::presets::migratePresets(root.getChildFile("missing"), target, ".duzavurev");
    EXPECT_FALSE(target.exists());
}

namespace
{
/** Collects what is written to the framework's log. */
struct LogLines : juce::Logger
{
    void logMessage(const juce::String& message) override { lines.add(message); }
    juce::StringArray lines;
};

/** Runs work in a child process whose files may grow to 64 MiB at most and
    which may use a minute of processor time: false when it has not ended
    within the deadline (it is then killed). Whatever the work would hang on
    or flood stays inside the child. */
bool finishesInChild(const std::function<void()>& work, std::chrono::seconds deadline)
{
    // The child gets a copy of the parent's memory, so whatever the work stores in variables is
    // lost when it ends. Results have to come back through files or the exit status.
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        std::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit fails as on a full disk
        // Soft and hard limits are equal, so the soft one cannot be raised again. 64 << 20 is
        // 67,108,864 bytes per file.
        const rlimit fileSize{64 << 20, 64 << 20};
        // This counts processor time only. It stops work that spins or copies without end, while
        // work blocked on a pipe uses almost none and is caught by the parent's deadline.
        const rlimit cpu{60, 60};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        setrlimit(RLIMIT_CPU, &cpu);
        work();
        // _exit skips exit handlers and the flushing of buffers inherited from the parent, and
        // keeps the child from going on with the remaining tests.
        _exit(0);
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, so the loop can watch the
    // deadline between short sleeps.
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > end)
        {
            kill(child, SIGKILL);
            // Waits once more after the kill so that no zombie process is left.
            waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child ended by a signal, such as a crash or the processor limit, counts as not finished.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string pathOf(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

/** A sparse file of the given size: no disk space used. */
void makeSparseFile(const juce::File& file, off_t size)
{
    // O_TRUNC drops earlier content first, so an existing file ends up as one hole of the given
    // size that reads as zeros.
    const int fd = ::open(pathOf(file).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A fatal assertion returns from this helper only, not from the calling test. The size check
    // below is non-fatal so that the descriptor is still closed.
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}
} // namespace

// An old preset folder may hold anything: a FIFO (opening it would wait for
// a writer for ever), links to devices that never stop giving bytes, links
// to files elsewhere, files larger than any preset. Only regular files that
// are not links, within the preset size cap, are copied; each other entry is
// named in the log with the reason; nothing in the new folder is replaced
// or written through.
TEST_F(PresetFolders, MigrationCopiesOnlyRegularFilesAndLogsWhatItSkips)
{
    const auto oldFolder = root.getChildFile("old");
    const auto newFolder = root.getChildFile("new");
    ASSERT_TRUE(oldFolder.createDirectory().wasOk());
    ASSERT_TRUE(newFolder.createDirectory().wasOk());
    auto old = [&](const char* name) { return oldFolder.getChildFile(name); };

    ASSERT_TRUE(old("Good.duzavurev").replaceWithText("good"));
    ASSERT_EQ(::mkfifo(pathOf(old("Fifo.duzavurev")).c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", pathOf(old("Zero.duzavurev")).c_str()), 0);
    ASSERT_EQ(::symlink("/dev/urandom", pathOf(old("Random.duzavurev")).c_str()), 0);
    const auto elsewhere = root.getChildFile("elsewhere.txt");
    ASSERT_TRUE(elsewhere.replaceWithText("elsewhere"));
    ASSERT_EQ(::symlink(pathOf(elsewhere).c_str(), pathOf(old("Linked.duzavurev")).c_str()), 0);
    // One byte above the cap, against exactly the cap for "Largest": the limit is inclusive.
    // "Largest" is copied inside the child, so maxFileBytes must not exceed the child's 64 MiB
    // file limit.
    makeSparseFile(old("Huge.duzavurev"), (off_t) rezazu::xmlinput::maxFileBytes + 1);
    ASSERT_TRUE(old("Largest.duzavurev").replaceWithText("largest"));
    makeSparseFile(old("Largest.duzavurev"), (off_t) rezazu::xmlinput::maxFileBytes);
    ASSERT_TRUE(old("Folder.duzavurev").createDirectory().wasOk());
    // Names already taken in the new folder: by the user's own preset, and
    // by a link that leads elsewhere (neither replaced nor followed).
    ASSERT_TRUE(old("Kept.duzavurev").replaceWithText("old kept"));
    ASSERT_TRUE(newFolder.getChildFile("Kept.duzavurev").replaceWithText("mine"));
    ASSERT_TRUE(old("Planted.duzavurev").replaceWithText("old planted"));
    // The target does not exist, so the link dangles. A check that follows links would take the
    // name for free, and writing to it would create the target; its absence afterwards proves that
    // neither happened.
    const auto plantedTarget = root.getChildFile("planted-target");
    ASSERT_EQ(::symlink(pathOf(plantedTarget).c_str(), pathOf(newFolder.getChildFile("Planted.duzavurev")).c_str()), 0);

    const auto logFile = root.getChildFile("log.txt");
    const bool finished = finishesInChild(
        [&]
        {
            LogLines log;
            juce::Logger::setCurrentLogger(&log);
            rezazu::presets::migratePresets(oldFolder, newFolder, ".duzavurev");
            // The framework keeps only a pointer to the logger, so it is reset before the local
            // object goes away.
            juce::Logger::setCurrentLogger(nullptr);
            // Written to a file because the parent cannot see the child's log object.
            logFile.replaceWithText(log.lines.joinIntoString("\n"));
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(finished) << "the migration hung or ran away";

    // Lists everything, not just presets, so that a temporary file left by the copying or the
    // folder with a preset's name would show up.
    juce::StringArray entries;
    for (const auto& f : newFolder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        entries.add(f.getFileName());
    entries.sort(false);
    EXPECT_EQ(entries,
              juce::StringArray({"Good.duzavurev", "Kept.duzavurev", "Largest.duzavurev", "Planted.duzavurev"}))
        << entries.joinIntoString(" | ");
    EXPECT_EQ(newFolder.getChildFile("Good.duzavurev").loadFileAsString(), "good");
    EXPECT_EQ(newFolder.getChildFile("Largest.duzavurev").getSize(), rezazu::xmlinput::maxFileBytes);
    EXPECT_EQ(newFolder.getChildFile("Kept.duzavurev").loadFileAsString(), "mine");
    EXPECT_TRUE(newFolder.getChildFile("Planted.duzavurev").isSymbolicLink());
    EXPECT_FALSE(plantedTarget.exists());

    const auto log = juce::StringArray::fromLines(logFile.loadFileAsString());
    const std::pair<const char*, const char*> skipped[] = {
        {"Fifo.duzavurev", "not a regular file"},   {"Zero.duzavurev", "symbolic link"},
        {"Random.duzavurev", "symbolic link"},      {"Linked.duzavurev", "symbolic link"},
        {"Huge.duzavurev", "larger than a preset"},
    };
    for (const auto& [name, reason] : skipped)
    {
        bool said = false;
        // Path and reason must stand in the same line; found in separate lines they would not show
        // which entry was skipped for what.
        for (const auto& line : log)
            said = said || (line.contains(old(name).getFullPathName()) && line.contains(reason));
        EXPECT_TRUE(said) << name << " in:\n" << log.joinIntoString("\n");
    }
    // A preset the user already has in the new folder is a normal case, so "Kept" is passed over
    // without a log line, like the files that were copied.
    for (const char* quiet : {"Good.duzavurev", "Largest.duzavurev", "Kept.duzavurev"})
        for (const auto& line : log)
            EXPECT_FALSE(line.contains(old(quiet).getFullPathName())) << line;
    // The old folder is left as it was.
    for (const char* name : {"Good.duzavurev", "Fifo.duzavurev", "Zero.duzavurev", "Huge.duzavurev"})
        EXPECT_TRUE(old(name).exists() || old(name).isSymbolicLink()) << name;
}

// These reads run in the test process itself, without a child or deadline, so a read that blocks
// on the FIFO stalls the whole program instead of failing one case.
TEST_F(PresetFolders, ReadingAnOutsideFileNeverBlocksNorRunsAway)
{
    using rezazu::files::Links;
    using rezazu::files::Read;
    const auto regular = root.getChildFile("regular");
    ASSERT_TRUE(regular.replaceWithText("0123456789abcdef"));
    const auto empty = root.getChildFile("empty");
    ASSERT_TRUE(empty.replaceWithText(""));
    const auto fifo = root.getChildFile("fifo");
    ASSERT_EQ(::mkfifo(pathOf(fifo).c_str(), 0600), 0);
    const auto toRegular = root.getChildFile("to-regular");
    ASSERT_EQ(::symlink(pathOf(regular).c_str(), pathOf(toRegular).c_str()), 0);
    const auto toZero = root.getChildFile("to-zero");
    ASSERT_EQ(::symlink("/dev/zero", pathOf(toZero).c_str()), 0);
    const auto toFifo = root.getChildFile("to-fifo");
    ASSERT_EQ(::symlink(pathOf(fifo).c_str(), pathOf(toFifo).c_str()), 0);

    // The regular file holds 16 bytes, so a cap of 16 reads it and 15 is too large; an empty file
    // passes even a cap of 0. When links are followed, the type of the target decides, so a
    // followed link to a device or FIFO is still refused. The /proc case shows that the reported
    // size is not enough: the bytes have to be counted while reading.
    const struct
    {
        juce::File file;
        Links links;
        std::int64_t maxBytes;
        Read expected;
    } cases[] = {
        {regular, Links::refuse, 16, Read::read},
        {regular, Links::refuse, 15, Read::tooLarge},
        {empty, Links::refuse, 0, Read::read},
        {toRegular, Links::refuse, 16, Read::link},
        {toRegular, Links::follow, 16, Read::read},
        {toZero, Links::refuse, 16, Read::link},
        {toZero, Links::follow, 16, Read::notRegular},
        {juce::File("/dev/zero"), Links::refuse, 16, Read::notRegular},
        {fifo, Links::refuse, 16, Read::notRegular},
        {toFifo, Links::follow, 16, Read::notRegular},
        {root, Links::refuse, 16, Read::notRegular},
        {root.getChildFile("missing"), Links::follow, 16, Read::missing},
        {juce::File(), Links::follow, 16, Read::missing},
        // A regular file whose size says 0 but which gives more than allowed.
        {juce::File("/proc/self/status"), Links::refuse, 16, Read::tooLarge},
    };
    for (const auto& c : cases)
    {
        // Starts with old content, so that a failed read must empty the block and not merely leave
        // it alone.
        juce::MemoryBlock bytes("stale", 5);
        const auto got = rezazu::files::readRegularFile(c.file, c.maxBytes, c.links, bytes);
        EXPECT_EQ(got, c.expected) << c.file.getFullPathName() << " " << c.maxBytes << ": "
                                   << rezazu::files::describe(got);
        if (got == Read::read)
            EXPECT_EQ(bytes.toString(), c.file.loadFileAsString()) << c.file.getFullPathName();
        else
            EXPECT_EQ(bytes.getSize(), 0u) << c.file.getFullPathName();
    }
}

TEST(PresetIdentity, SetAndMatches)
{
    juce::ValueTree state("DUZAVUREV");
    EXPECT_FALSE(rezazu::VizeziPresetIdentity::matches(state, "factory", "Init BUS"));
    // A tree without a stored identity matches the empty pair.
    EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(state, "", ""));
    // Copies of a ValueTree share the same data, so the change is visible through state. Matching
    // is exact, including case, and needs both values to agree.
    rezazu::VizeziPresetIdentity::set(state, "factory", "Init BUS");
    EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(state, "factory", "Init BUS"));
    EXPECT_FALSE(rezazu::VizeziPresetIdentity::matches(state, "factory", "init bus"));
    rezazu::VizeziPresetIdentity::set(state, "user", "Mine");
    EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(state, "user", "Mine"));
    EXPECT_FALSE(rezazu::VizeziPresetIdentity::matches(state, "factory", "Mine"));
    rezazu::VizeziPresetIdentity::set({}, "user", "x"); // invalid tree: nothing happens
}
