// User preset files on a real file system, in a private folder: listing,
// numbering, the checked write, the exclusive install, and the whole save
// with its faults: a write that fails half-way, an install the file system
// refuses, a name taken by another instance at the last moment, a save
// killed between write and install, and several processes saving the same
// name at once.
#include "bus/common/PresetFiles.h"
#include "bus/common/PresetFolders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace juce
{
// Readable failures: the names, not the object's bytes.
inline void PrintTo(const StringArray& names, std::ostream* out)
{
    *out << "{" << names.joinIntoString(" | ") << "}";
}
} // namespace juce

namespace
{
using rezazu::presets::Install;

const juce::String ext{".duzavurev"};

class PresetFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::createTempFile("preset-files");
        folder = root.getChildFile("Presets");
        ASSERT_TRUE(folder.createDirectory().wasOk());
    }
    void TearDown() override { root.deleteRecursively(); }

    juce::File file(const juce::String& name) const { return juce::File(folder.getFullPathName() + "/" + name); }

    juce::StringArray names() const
    {
        juce::StringArray out;
        for (const auto& f : rezazu::presets::listPresetFiles(folder, ext))
            out.add(f.getFileName());
        return out;
    }

    /** Every entry of the folder, hidden ones too. */
    juce::StringArray entries() const
    {
        juce::StringArray out;
        for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
            out.add(f.getFileName());
        out.sort(false);
        return out;
    }

    /** The text a test save writes: the stored name, for checking which file
        holds which save. */
    static juce::String textFor(const juce::String& storedName, const juce::String& writer = "test")
    {
        return "<DUZAVUREV rozuraZursetName=\"" + storedName + "\" writer=\"" + writer + "\"/>\r\n";
    }

    rezazu::presets::SavedPreset save(const juce::String& name,
                                      const rezazu::presets::Installer& install = rezazu::presets::installExclusively)
    {
        return rezazu::presets::saveNewPreset(
            folder, name, ext, [](const juce::String& stored) { return textFor(stored); }, {}, install);
    }

    juce::File root, folder;
};

/** Files may grow to at most `bytes` while it lives: writes beyond fail as
    on a full disk (EFBIG; the signal that would end the process is
    ignored meanwhile). */
struct FileSizeLimit
{
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        auto limit = previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};
} // namespace

TEST(PresetNames, NumberedCandidatesNeverExceed64CodePointsNorTheirBytes)
{
    const auto seventy = juce::String::repeatedString("abcdefghij", 7);
    const auto base = rezazu::presets::sanitiseName(seventy);
    const auto accents = juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 64);
    const auto guitars = "x" + juce::String::repeatedString(juce::String::fromUTF8("\xf0\x9f\x8e\xb8"), 61);
    const struct
    {
        juce::String base;
        int n;
        juce::String expected;
    } cases[] = {
        {"Mix", 1, "Mix"},
        {"Mix", 2, "Mix 2"},
        {"Mix", 4, "Mix 4"},
        {base, 1, seventy.substring(0, 64)},
        {base, 2, seventy.substring(0, 62) + " 2"},
        {base, 10, seventy.substring(0, 61) + " 10"},
        {base, 100, seventy.substring(0, 60) + " 100"},
        {accents, 2, accents.substring(0, 62) + " 2"},
        // 62 code points in 245 bytes: " 2" takes one more character off
        // than the 64 code points need, so that the name stays within its
        // bytes; from " 10" on the code points decide again.
        {guitars, 1, guitars},
        {guitars, 2, guitars.substring(0, 61) + " 2"},
        {guitars, 10, guitars.substring(0, 61) + " 10"},
        {guitars, 100, guitars.substring(0, 60) + " 100"},
        {guitars, 1000, guitars.substring(0, 59) + " 1000"},
        {guitars.substring(0, 50), 2, guitars.substring(0, 50) + " 2"},
    };
    for (const auto& c : cases)
    {
        const auto name = rezazu::presets::numberedName(c.base, c.n);
        EXPECT_EQ(name, c.expected) << c.base << " " << c.n;
        EXPECT_LE(name.length(), 64);
        EXPECT_LE(name.getNumBytesAsUTF8(), (size_t) rezazu::presets::maxNameBytes);
        // A candidate is its own sanitised form: its file is found by name.
        EXPECT_EQ(rezazu::presets::sanitiseName(name), name);
    }
}

TEST_F(PresetFiles, ListingShowsPresetFilesOnlySortedIgnoringCase)
{
    for (const char* name : {"beta.duzavurev", "Alpha.duzavurev", "gamma.duzavurev", "alpha.duzavurev",
                             ".dot.duzavurev", ".preset-save-0123456789abcdef.tmp", "notes.txt", "Upper.DUZAVUREV",
                             "Other.rozurazur", "Mix 2.duzavurev", "Mix.duzavurev"})
        ASSERT_TRUE(file(name).replaceWithText("x"));
    ASSERT_TRUE(file("Folder.duzavurev").createDirectory().wasOk());
    ASSERT_TRUE(file("sub").createDirectory().wasOk());
    ASSERT_TRUE(file("sub/Nested.duzavurev").replaceWithText("x"));

    // The extension matches in any case, as the framework's file search does
    // on every platform (the file is loaded as listed); a name the user began
    // with a dot is a preset like any other; an interrupted save's temporary
    // file is none. The names are sorted without their extension, so "Mix"
    // comes before "Mix 2" (by whole file names the space sorts first).
    EXPECT_EQ(names(), juce::StringArray({".dot.duzavurev", "Alpha.duzavurev", "alpha.duzavurev", "beta.duzavurev",
                                          "gamma.duzavurev", "Mix.duzavurev", "Mix 2.duzavurev", "Upper.DUZAVUREV"}));
    EXPECT_TRUE(rezazu::presets::listPresetFiles(root.getChildFile("missing"), ext).isEmpty());
}

TEST_F(PresetFiles, WriteNewFileWritesExactBytesAndNeverTouchesAnExistingEntry)
{
    const auto text = juce::String::fromUTF8("<?xml version=\"1.0\"?>\r\n\r\n<A b=\"\xc3\xa9\"/>\r\n");
    ASSERT_TRUE(rezazu::presets::writeNewFile(file("new.duzavurev"), text));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file("new.duzavurev").loadFileAsData(bytes));
    EXPECT_EQ(bytes.toString(), text);
    EXPECT_EQ(bytes.getSize(), text.getNumBytesAsUTF8()); // no byte-order mark, no terminator

    EXPECT_FALSE(rezazu::presets::writeNewFile(file("new.duzavurev"), "other"));
    EXPECT_EQ(file("new.duzavurev").loadFileAsString(), text);
}

TEST_F(PresetFiles, WriteThatFailsHalfWayLeavesNothing)
{
    const auto text = juce::String::repeatedString("0123456789", 100);
    {
        FileSizeLimit limit(100);
        EXPECT_FALSE(rezazu::presets::writeNewFile(file("full.duzavurev"), text));
    }
    EXPECT_FALSE(file("full.duzavurev").exists());
}

TEST_F(PresetFiles, InstallPutsCompleteFilesInPlaceAndNeverReplaces)
{
    using Function = Install (*)(const juce::File&, const juce::File&);
    const std::pair<const char*, Function> installers[] = {
        {"hard link", rezazu::presets::installExclusively},
        {"placeholder", rezazu::presets::installByPlaceholder},
    };
    for (const auto& [how, install] : installers)
    {
        SCOPED_TRACE(how);
        folder.deleteRecursively();
        folder.createDirectory();
        ASSERT_TRUE(file("existing.duzavurev").replaceWithText("kept"));
        ASSERT_TRUE(file("Folder.duzavurev").createDirectory().wasOk());
        ASSERT_TRUE(file("Folder.duzavurev/inside").replaceWithText("kept"));
        ASSERT_EQ(symlink("nowhere", file("dangling.duzavurev").getFullPathName().toRawUTF8()), 0);

        const struct
        {
            const char* target;
            Install expected;
        } cases[] = {
            {"new.duzavurev", Install::installed},
            {"existing.duzavurev", Install::taken},
            {"Folder.duzavurev", Install::taken},
            {"dangling.duzavurev", Install::taken},
        };
        for (const auto& c : cases)
        {
            const auto temporary = file(".temporary");
            ASSERT_TRUE(temporary.replaceWithText("complete"));
            EXPECT_EQ(install(temporary, file(c.target)), c.expected) << c.target;
            EXPECT_EQ(temporary.exists(), c.expected != Install::installed) << c.target;
            temporary.deleteFile();
        }
        EXPECT_EQ(file("new.duzavurev").loadFileAsString(), "complete");
        EXPECT_EQ(file("existing.duzavurev").loadFileAsString(), "kept");
        EXPECT_EQ(file("Folder.duzavurev/inside").loadFileAsString(), "kept");
        EXPECT_TRUE(file("dangling.duzavurev").isSymbolicLink());
    }
}

TEST_F(PresetFiles, SavesTakeTheNextFreeNumber)
{
    for (const char* name : {"Mix.duzavurev", "Mix 2.duzavurev", "Mix 3.duzavurev"})
        ASSERT_TRUE(file(name).replaceWithText("kept"));
    // A folder carrying a candidate's name is skipped, neither replaced nor emptied.
    ASSERT_TRUE(file("Mix 4.duzavurev").createDirectory().wasOk());
    ASSERT_TRUE(file("Mix 4.duzavurev/inside").replaceWithText("kept"));

    const auto saved = save("  Mix ");
    ASSERT_TRUE(saved.result.wasOk()) << saved.result.getErrorMessage();
    EXPECT_EQ(saved.name, "Mix 5");
    EXPECT_EQ(saved.file, file("Mix 5.duzavurev"));
    EXPECT_EQ(saved.file.loadFileAsString(), textFor("Mix 5"));
    for (const char* name : {"Mix.duzavurev", "Mix 2.duzavurev", "Mix 3.duzavurev", "Mix 4.duzavurev/inside"})
        EXPECT_EQ(file(name).loadFileAsString(), "kept") << name;
}

// "x" and 62 four-byte characters are 63 code points but 249 bytes: with the
// extension the file name would pass the 255 bytes a file name may have.
TEST_F(PresetFiles, LongNamesOfWideCharactersAreSavedAndNumberedWithinTheFileNameLimit)
{
    const auto guitar = juce::String::fromUTF8("\xf0\x9f\x8e\xb8");
    const auto typed = "x" + juce::String::repeatedString(guitar, 62);
    const auto first = "x" + juce::String::repeatedString(guitar, 61);
    const auto numbered = "x" + juce::String::repeatedString(guitar, 60);
    const juce::String expected[] = {first, numbered + " 2", numbered + " 3"};
    for (const auto& name : expected)
    {
        const auto saved = save(typed);
        ASSERT_TRUE(saved.result.wasOk()) << saved.result.getErrorMessage();
        EXPECT_EQ(saved.name, name);
        EXPECT_EQ(saved.file, file(name + ext));
        EXPECT_EQ(saved.file.loadFileAsString(), textFor(name));
        EXPECT_LE(saved.file.getFileName().getNumBytesAsUTF8(), 255u);
    }
    auto listed = names();
    listed.sort(false);
    juce::StringArray wanted;
    for (const auto& name : expected)
        wanted.add(name + ext);
    wanted.sort(false);
    EXPECT_EQ(listed, wanted);
    EXPECT_EQ(entries().size(), 3) << "no temporary file is left";
}

TEST_F(PresetFiles, NamesStayInsideTheFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"~", "~.duzavurev"},
        {"~/Library", "~-Library.duzavurev"},
        {"../../escape", "..-..-escape.duzavurev"},
        {"Drums: A/B", "Drums- A-B.duzavurev"},
        {"Warm...", "Warm.duzavurev"},
        {"   ", "User Preset.duzavurev"},
    };
    for (const auto& [typed, stored] : cases)
    {
        const auto saved = save(typed);
        ASSERT_TRUE(saved.result.wasOk()) << typed;
        EXPECT_EQ(saved.file.getParentDirectory(), folder) << typed;
        EXPECT_EQ(saved.file.getFileName(), stored) << typed;
    }
    EXPECT_EQ(entries().size(), (int) std::size(cases));
}

TEST_F(PresetFiles, ANameTakenByAnotherInstanceMeanwhileMovesOnToTheNextNumber)
{
    // The other instance installs "Live" after this save chose it and before
    // its file is in place.
    bool first = true;
    const auto saved = rezazu::presets::saveNewPreset(
        folder, "Live", ext,
        [&](const juce::String& stored)
        {
            if (std::exchange(first, false))
                file("Live.duzavurev").replaceWithText(textFor("Live", "other instance"));
            return textFor(stored);
        },
        {});
    ASSERT_TRUE(saved.result.wasOk());
    EXPECT_EQ(saved.name, "Live 2");
    EXPECT_EQ(file("Live.duzavurev").loadFileAsString(), textFor("Live", "other instance"));
    EXPECT_EQ(file("Live 2.duzavurev").loadFileAsString(), textFor("Live 2"));
    EXPECT_EQ(entries(), juce::StringArray({"Live 2.duzavurev", "Live.duzavurev"}));
}

TEST_F(PresetFiles, FailedSavesReportTheirReasonAndLeaveNothing)
{
    rezazu::presets::SaveMessages messages;
    messages.installFailed = "The preset could not be installed.";
    auto textOf = [](const juce::String& stored) { return textFor(stored); };
    auto refuse = [](const juce::File&, const juce::File&) { return Install::failed; };

    const auto blocked = root.getChildFile("blocked");
    ASSERT_TRUE(blocked.replaceWithText("a file where the folder belongs"));
    EXPECT_EQ(rezazu::presets::saveNewPreset(blocked.getChildFile("Presets"), "A", ext, textOf, messages)
                  .result.getErrorMessage(),
              "The user preset folder could not be created.");

    EXPECT_EQ(rezazu::presets::saveNewPreset(
                  folder, "A", ext, [](const juce::String&) { return juce::String(); }, messages)
                  .result.getErrorMessage(),
              "The current plug-in state is invalid.");

    {
        FileSizeLimit limit(20); // the disk fills up half-way through the text
        EXPECT_EQ(rezazu::presets::saveNewPreset(folder, "A", ext, textOf, messages).result.getErrorMessage(),
                  "The preset could not be written.");
    }
    EXPECT_EQ(rezazu::presets::saveNewPreset(folder, "A", ext, textOf, messages, refuse).result.getErrorMessage(),
              "The preset could not be installed.");

    EXPECT_TRUE(entries().isEmpty()) << entries().joinIntoString(", ");
}

TEST_F(PresetFiles, ASaveKilledBeforeInstallingIsNeverListedAndItsLeftoverGoesLater)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The host dies after the text was written, before the file is in place.
        save("Crash",
             [](const juce::File&, const juce::File&) -> Install
             {
                 ::raise(SIGKILL);
                 return Install::failed;
             });
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    const auto leftovers = entries();
    ASSERT_EQ(leftovers.size(), 1);
    EXPECT_TRUE(rezazu::presets::isTemporaryFileName(leftovers[0])) << leftovers[0];
    EXPECT_TRUE(names().isEmpty());

    // A young leftover may belong to a save running now: kept. An old one goes.
    ASSERT_TRUE(save("Next").result.wasOk());
    EXPECT_TRUE(file(leftovers[0]).exists());
    file(leftovers[0]).setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::hours(2));
    ASSERT_TRUE(save("Later").result.wasOk());
    EXPECT_FALSE(file(leftovers[0]).exists());
    EXPECT_EQ(names(), juce::StringArray({"Later.duzavurev", "Next.duzavurev"}));
}

TEST_F(PresetFiles, InstancesSavingTheSameNameAtOnceNeverOverwriteEachOther)
{
    constexpr int instances = 6;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < instances; ++i)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(start[1]);
            char c;
            while (::read(start[0], &c, 1) > 0) // all start together when the pipe closes
            {
            }
            const auto saved = rezazu::presets::saveNewPreset(
                folder, "Bounce", ext, [i](const juce::String& stored) { return textFor(stored, juce::String(i)); },
                {});
            _exit(saved.result.wasOk() ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const auto child : children)
    {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // One file per instance, each whole and named for what it holds.
    const auto files = rezazu::presets::listPresetFiles(folder, ext);
    ASSERT_EQ(files.size(), instances);
    juce::StringArray writers;
    for (const auto& f : files)
    {
        const auto xml = juce::parseXML(f);
        ASSERT_NE(xml, nullptr) << f.getFileName();
        EXPECT_EQ(xml->getStringAttribute("rozuraZursetName") + ext, f.getFileName());
        writers.add(xml->getStringAttribute("writer"));
    }
    writers.sort(false);
    EXPECT_EQ(writers, juce::StringArray({"0", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(entries().size(), instances); // no temporary file left behind
}
