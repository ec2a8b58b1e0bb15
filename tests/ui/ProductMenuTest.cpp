/*
 * Runs the product menu's actions by item id and checks their effects on injected services instead
 * of on the desktop. Recorded supplies callbacks that note URLs, opened files, copied text and
 * alerts, and its folders live in a scratch tree deleted with it. Where the real document opener
 * is wanted, FakeOpener puts a script ahead on PATH and the test reads back the arguments that
 * script logged. Environment, umask and files are changed for the whole process, so the helpers
 * undo their changes when they leave scope.
 */
#include "UiTestSupport.h"

#include <LegalNotices.h>
#include <StandInProcessor.h>
#include <ui/ProductMenu.h>
#include <ui/ProductMenuTexts.h>
#include <ui/platform/Platform.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using rezazu::VizeziProductMenu;

// Expected texts hold accented letters as UTF-8 bytes. The plain char constructor of juce::String
// is meant for ASCII, so such literals have to be converted here before they are compared.
juce::String u8(const char* text)
{
    return juce::String::fromUTF8(text);
}

struct TestProcessor : rezazu::pictures::StandInProcessor
{
    // The wrapper type ends up in the Format line of the support text, so a test that checks that
    // line passes its own.
    explicit TestProcessor(WrapperType wrapper = wrapperType_LV2)
        : StandInProcessor("BUS - DezezaDodar", wrapper)
    {
    }
};

/** Services that record what the actions did, with private folders. */
struct Recorded
{
    // Must stay declared before root, whose initialiser reads it. It only reserves a unique name;
    // the constructor turns that name into a folder.
    juce::TemporaryFile scratch;
    juce::File root = scratch.getFile();
    juce::StringArray urls, opened, copied, alertTitles, alertMessages;
    // The answer of the recording opener. With false the path is still noted, but the menu is told
    // that opening failed.
    bool openSucceeds = true;
    // Read at the moment the menu asks, so a test can fill it after construction. Left empty, it
    // stands for a machine with no manual installed.
    juce::Array<juce::File> manualFolders;
    VizeziProductMenu::Services services;

    Recorded()
    {
        root.createDirectory();
        // The callbacks capture this object, so even a copy of services can be called only while
        // this Recorded is alive.
        services.openUrl = [this](const juce::URL& url) { urls.add(url.toString(false)); };
        services.openDocument = [this](const juce::File& f)
        {
            opened.add(f.getFullPathName());
            return openSucceeds;
        };
        services.copyText = [this](const juce::String& text) { copied.add(text); };
        services.showAlert = [this](const juce::String& title, const juce::String& message)
        {
            alertTitles.add(title);
            alertMessages.add(message);
        };
        // Fixed host and machine values let the support text be compared whole.
        services.hostInfo = [] { return VizeziProductMenu::HostInfo{"REAPER", "7.1"}; };
        services.systemInfo = []
        { return VizeziProductMenu::SystemInfo{"Linux 6.1", "x86_64", "Test CPU", 4, 8, 16LL * 1024 * 1024 * 1024}; };
        services.noticesBase = root.getChildFile("cache");
        // Nested below noticesBase, with neither folder created here: the notices action has to
        // make the levels itself, and tests can plant a link or another owner at a level in
        // between.
        services.noticesFolder = services.noticesBase.getChildFile("DezezaDodar/VIZEZI/1.0.0");
        services.manualFolders = [this] { return manualFolders; };
    }
    // Runs before the members are destroyed, so the populated folder is gone by the time scratch
    // tries to delete its path, which a plain delete could not do on a full folder.
    ~Recorded() { root.deleteRecursively(); }
};

/** A stand-in for xdg-open first on PATH: records its arguments, one per
    line, and exits with REZAZU_TEST_OPENER_EXIT. */
struct FakeOpener
{
    juce::TemporaryFile scratch;
    juce::File folder = scratch.getFile();
    juce::File log = folder.getChildFile("arguments.log");
    // Held by pointer because their values need the script folder and the old PATH, which are
    // settled in the constructor body.
    std::unique_ptr<rezazu::test::ScopedEnvironment> path, logVariable;

    FakeOpener()
    {
        folder.createDirectory();
        const auto script = folder.getChildFile("xdg-open");
        // Logs the argument count first, then the arguments. A path "a b" passed whole gives "1"
        // and "a b", while a split one gives "2", "a" and "b". The text is written without a byte
        // order mark and with bare newlines, since the kernel must find #! at the very start and a
        // carriage return would become part of the interpreter's name.
        script.replaceWithText("#!/bin/sh\n"
                               "printf '%s\\n' \"$#\" > \"$REZAZU_TEST_OPENER_LOG\"\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$REZAZU_TEST_OPENER_LOG\"; done\n"
                               "exit \"${REZAZU_TEST_OPENER_EXIT:-0}\"\n",
                               false, false, "\n");
        // Without the execute bit the search along PATH would pass over the script.
        script.setExecutePermission(true);
        const char* oldPath = std::getenv("PATH");
        // The old PATH is kept behind the script folder, so other programs can still be found; an
        // unset PATH gets a plain default.
        path = std::make_unique<rezazu::test::ScopedEnvironment>("PATH", folder.getFullPathName().toStdString() + ":" +
                                                                             (oldPath ? oldPath : "/usr/bin:/bin"));
        logVariable = std::make_unique<rezazu::test::ScopedEnvironment>("REZAZU_TEST_OPENER_LOG",
                                                                        log.getFullPathName().toStdString());
    }
    ~FakeOpener()
    {
        // The overrides end in reverse order of creation, and before the folder they point into is
        // deleted.
        logVariable.reset();
        path.reset();
        folder.deleteRecursively();
    }
    // The final newline is trimmed so that it adds no empty entry. Entry 0 is the argument count
    // and the arguments follow; an argument with a line break in it would show up as two entries.
    juce::StringArray arguments() const { return juce::StringArray::fromLines(log.loadFileAsString().trimEnd()); }
};

/** The process's umask set to another while it lives. */
class ScopedUmask
{
public:
    // umask() sets the new mask and returns the old one in the same call, which is the only way it
    // reports it. The mask belongs to the whole process, so nested instances must end in reverse
    // order.
    explicit ScopedUmask(mode_t mask)
        : previous(::umask(mask))
    {
    }
    ~ScopedUmask() { ::umask(previous); }
    // A copy would restore the mask a second time, possibly over one set in between.
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous;
};

TEST(ProductMenu, TextsInTheFourLanguagesWithClamping)
{
    struct Case
    {
        int language;
        const char* code;
        const char* format;
        const char* notices;
        const char* manual;
        const char* copy;
    };
    // The last two rows show that an index outside 0 to 3 goes to the nearest end, not to one
    // default: 7 gives Spanish and -2 gives English.
    const Case cases[] = {
        {0, "EN", "Format: ", "Legal Notices", "Open Manual (PDF)", "Copy System Info"},
        {1, "DE", "Format: ", "Rechtliche Hinweise", "Handbuch öffnen (PDF)", "Systeminfo kopieren"},
        {2, "FR", "Format : ", "Mentions légales", "Ouvrir le manuel (PDF)", "Copier les infos système"},
        {3, "ES", "Formato: ", "Avisos legales", "Abrir manual (PDF)", "Copiar información del sistema"},
        {7, "ES", "Formato: ", "Avisos legales", "Abrir manual (PDF)", "Copiar información del sistema"},
        {-2, "EN", "Format: ", "Legal Notices", "Open Manual (PDF)", "Copy System Info"},
    };
    for (const auto& c : cases)
    {
        const auto& t = rezazu::productmenu::texts(c.language);
        // The fields are C strings, so their characters are compared; EXPECT_EQ would compare
        // pointers.
        EXPECT_STREQ(t.languageCode, c.code) << c.language;
        EXPECT_STREQ(t.formatPrefix, c.format) << c.language;
        EXPECT_STREQ(t.legalNotices, c.notices) << c.language;
        EXPECT_STREQ(t.openManual, c.manual) << c.language;
        EXPECT_STREQ(t.copySystemInfo, c.copy) << c.language;
    }
}

TEST(ProductMenu, MenuShowsNameVersionFormatAndTheFiveActions)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        int language;
        const char* formatLine;
    };
    const Case cases[] = {
        {juce::AudioProcessor::wrapperType_LV2, 0, "Format: LV2"},
        {juce::AudioProcessor::wrapperType_VST3, 1, "Format: VST3"},
        {juce::AudioProcessor::wrapperType_Standalone, 3, "Formato: Standalone"},
        {juce::AudioProcessor::wrapperType_AudioUnit, 2, "Format : AU"},
        {juce::AudioProcessor::wrapperType_Undefined, 0, "Format: Development host"},
    };
    for (const auto& c : cases)
    {
        auto menu = VizeziProductMenu::buildMenu("PRE - DezezaDodar", c.wrapper, c.language);
        // Holds id, text, enabled, separator and ticked, in the order the std::get indices below
        // rely on.
        std::vector<std::tuple<int, juce::String, bool, bool, bool>> items;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            items.emplace_back(item.itemID, item.text, item.isEnabled, item.isSeparator, item.isTicked);
        }
        const auto& t = rezazu::productmenu::texts(c.language);
        // Stops on any other count, because the rows are then indexed directly: title, format
        // line, separator, actions 1 to 4, separator, action 5.
        ASSERT_EQ(items.size(), 9u);
        EXPECT_EQ(std::get<1>(items[0]), "PRE - DezezaDodar  v1.0.0");
        // The format line is information, not an action: it is disabled, and its id lies well away
        // from the action ids 1 to 5.
        EXPECT_EQ(std::get<0>(items[1]), 100);
        EXPECT_EQ(std::get<1>(items[1]), u8(c.formatLine));
        EXPECT_FALSE(std::get<2>(items[1]));
        EXPECT_TRUE(std::get<3>(items[2]));
        EXPECT_EQ(std::get<0>(items[3]), 1);
        EXPECT_EQ(std::get<0>(items[4]), 2);
        EXPECT_EQ(std::get<0>(items[5]), 3);
        EXPECT_EQ(std::get<1>(items[5]), u8(t.legalNotices));
        EXPECT_EQ(std::get<0>(items[6]), 4);
        EXPECT_EQ(std::get<1>(items[6]), u8(t.openManual));
        EXPECT_TRUE(std::get<3>(items[7]));
        EXPECT_EQ(std::get<0>(items[8]), 5);
        EXPECT_EQ(std::get<1>(items[8]), u8(t.copySystemInfo));
        for (int i : {3, 4, 5, 6, 8})
            EXPECT_TRUE(std::get<2>(items[(std::size_t) i])) << i;
        for (const auto& item : items)
            EXPECT_FALSE(std::get<4>(item));
    }
}

TEST(ProductMenu, FormatNames)
{
    using P = juce::AudioProcessor;
    struct Case
    {
        P::WrapperType wrapper;
        const char* name;
    };
    // Undefined has a name of its own, whereas a value outside the wrapper list gives an empty
    // one.
    for (const auto c : {Case{P::wrapperType_Undefined, "Development host"}, Case{P::wrapperType_VST, "VST"},
                         Case{P::wrapperType_VST3, "VST3"}, Case{P::wrapperType_AudioUnit, "AU"},
                         Case{P::wrapperType_AudioUnitv3, "AUv3"}, Case{P::wrapperType_AAX, "AAX"},
                         Case{P::wrapperType_Standalone, "Standalone"}, Case{P::wrapperType_Unity, "Unity"},
                         Case{P::wrapperType_LV2, "LV2"}, Case{static_cast<P::WrapperType>(15), ""}})
        EXPECT_EQ(VizeziProductMenu::formatName(c.wrapper), c.name) << (int) c.wrapper;
}

TEST(ProductMenu, WebAndProfileItemsOpenTheirPages)
{
    Recorded r;
    TestProcessor processor;
    VizeziProductMenu::perform(1, processor, 0, r.services);
    VizeziProductMenu::perform(2, processor, 0, r.services);
    // Ids that belong to no action must do nothing: the format line, a dismissed menu and one past
    // the last action. Comparing the whole URL list below also shows that none of them opened a
    // page.
    VizeziProductMenu::perform(100, processor, 0, r.services);
    VizeziProductMenu::perform(0, processor, 0, r.services);
    VizeziProductMenu::perform(6, processor, 0, r.services);
    EXPECT_EQ(r.urls, juce::StringArray({VizeziProductMenu::webAddress, VizeziProductMenu::profileAddress}));
    EXPECT_TRUE(r.opened.isEmpty());
    EXPECT_TRUE(r.copied.isEmpty());
    EXPECT_TRUE(r.alertTitles.isEmpty());
}

TEST(ProductMenu, SupportTextLines)
{
    Recorded r;
    TestProcessor processor(juce::AudioProcessor::wrapperType_VST3);
    // Language 2 is French, yet the expected text has "Format: " without the French space before
    // the colon: the support text stays in English whatever the menu language.
    VizeziProductMenu::perform(5, processor, 2, r.services);
    ASSERT_EQ(r.copied.size(), 1);
    // Compared whole, so a change in the order or wording of the lines fails too. The recorded 16
    // * 1024 * 1024 * 1024 bytes divided by 1024 * 1024 give 16384 MB.
    EXPECT_EQ(r.copied[0], "DezezaDodar support information\n"
                           "Plugin: BUS - DezezaDodar\n"
                           "Version: 1.0.0\n"
                           "Format: VST3\n"
                           "Host: REAPER 7.1\n"
                           "OS: Linux 6.1\n"
                           "Architecture: x86_64\n"
                           "CPU: Test CPU\n"
                           "CPU cores (physical/logical): 4/8\n"
                           "RAM: 16384 MB\n"
                           "Sample rate: 48000 Hz\n"
                           "Block size: 512 samples\n"
                           "Channels (input/output): 2/2\n");
    EXPECT_TRUE(r.alertTitles.isEmpty());
}

TEST(ProductMenu, SupportTextWithMissingValues)
{
    TestProcessor processor;
    // The half hertz must survive in the text, while the whole rate of 48000 in the test above
    // prints without decimals.
    processor.setRateAndBufferSizeDetails(44100.5, 64);
    // 1048575 bytes is one short of a megabyte, so the RAM figure is cut to 0, not rounded up to
    // 1. The host version and the CPU name are left empty.
    const auto text = VizeziProductMenu::supportText(processor, {"Ardour", ""}, {"Linux", "x86_64", "", 1, 1, 1048575});
    // The newlines around the expected text make it match a complete line. A missing version is
    // spelled out, whereas a missing CPU name leaves its label with nothing after it.
    EXPECT_TRUE(text.contains("\nHost: Ardour (version unavailable)\n"));
    EXPECT_TRUE(text.contains("\nCPU: \n"));
    EXPECT_TRUE(text.contains("\nRAM: 0 MB\n"));
    EXPECT_TRUE(text.contains("\nSample rate: 44100.5 Hz\n"));
    // Missing values do not drop their lines: there are 13, as in the full text.
    EXPECT_EQ(juce::StringArray::fromLines(text.trimEnd()).size(), 13);
}

TEST(ProductMenu, RealSystemInfoIsReadOnThisMachine)
{
    // Real values differ between machines, so only bounds are checked. A memory size left in kB,
    // such as 16384256, would fall below the floor of 67108864 bytes.
    const auto info = VizeziProductMenu::SystemInfo::current();
    EXPECT_TRUE(info.operatingSystem.isNotEmpty());
    EXPECT_TRUE(info.architecture.isNotEmpty());
    EXPECT_GT(info.memoryBytes, 64LL * 1024 * 1024);
    EXPECT_GE(info.logicalCores, info.physicalCores);
    EXPECT_GT(info.physicalCores, 0);
}

TEST(ProductMenu, ManualIsFoundInTheLanguageThenInEnglish)
{
    Recorded r;
    const auto a = r.root.getChildFile("a"), b = r.root.getChildFile("b"), c = r.root.getChildFile("c");
    for (const auto& f : {a, b, c})
        f.createDirectory();
    // The folders are set up so that the order of the two searches matters: English sits in b,
    // ahead of German in c.
    r.manualFolders = {a, b, c};
    b.getChildFile("VIZEZI-Manual-EN-v1.0.0.pdf").replaceWithText("en");
    c.getChildFile("VIZEZI-Manual-DE-v1.0.0.pdf").replaceWithText("de");
    a.getChildFile("VIZEZI-Manual-FR-v1.0.0.pdf").createDirectory(); // a folder with the name is skipped

    struct Case
    {
        int language;
        juce::File expected;
    };
    // German is found in c although b comes first with an English manual, so the wanted language
    // is tried in all folders before English is tried in any. French finds just the folder of that
    // name in a and falls back to English, Spanish has no file at all, and 9 is clamped to
    // Spanish.
    for (const auto& cs : {Case{0, b.getChildFile("VIZEZI-Manual-EN-v1.0.0.pdf")},
                           Case{1, c.getChildFile("VIZEZI-Manual-DE-v1.0.0.pdf")},
                           Case{2, b.getChildFile("VIZEZI-Manual-EN-v1.0.0.pdf")},
                           Case{3, b.getChildFile("VIZEZI-Manual-EN-v1.0.0.pdf")},
                           Case{9, b.getChildFile("VIZEZI-Manual-EN-v1.0.0.pdf")}})
    {
        // Emptied for each row, since the comparison below expects exactly one opened path.
        r.opened.clear();
        VizeziProductMenu::perform(4, *std::make_unique<TestProcessor>(), cs.language, r.services);
        EXPECT_EQ(r.opened, juce::StringArray(cs.expected.getFullPathName())) << cs.language;
        EXPECT_TRUE(r.alertTitles.isEmpty()) << cs.language;
    }
}

TEST(ProductMenu, AlertsInTheFourLanguages)
{
    struct Case
    {
        int language;
        const char* title;
        const char* missing;
        const char* failed;
    };
    const Case cases[] = {
        {0, "Documentation", "The PDF manual is not installed. Reinstall the VIZEZI documentation with the installer.",
         "The document could not be opened with the system application."},
        {1, "Dokumentation",
         "Das PDF-Handbuch ist nicht installiert. Installiere die VIZEZI-Dokumentation mit dem Installer erneut.",
         "Das Dokument konnte mit der Systemanwendung nicht geöffnet werden."},
        {2, "Documentation",
         "Le manuel PDF n’est pas installé. Réinstallez la documentation VIZEZI avec l’installateur.",
         "Le document n’a pas pu être ouvert avec l’application système."},
        {3, "Documentación", "El manual PDF no está instalado. Reinstala la documentación VIZEZI con el instalador.",
         "No se pudo abrir el documento con la aplicación del sistema."},
    };
    TestProcessor processor;
    for (const auto& c : cases)
    {
        // A new recorder per language, so alert 0 is the missing manual and alert 1 the failed
        // opening for that language.
        Recorded r;
        // No manual anywhere: "not installed".
        VizeziProductMenu::perform(4, processor, c.language, r.services);
        // A manual the system cannot open: "could not be opened".
        const auto folder = r.root.getChildFile("m");
        folder.createDirectory();
        // One English file serves the four languages, because the search falls back to it.
        folder.getChildFile("VIZEZI-Manual-EN-v1.0.0.pdf").replaceWithText("pdf");
        r.manualFolders = {folder};
        r.openSucceeds = false;
        VizeziProductMenu::perform(4, processor, c.language, r.services);

        // Both lists are indexed next, so the test must stop if an alert is missing.
        ASSERT_EQ(r.alertTitles.size(), 2) << c.language;
        EXPECT_EQ(r.alertTitles[0], u8(c.title));
        EXPECT_EQ(r.alertMessages[0], u8(c.missing));
        EXPECT_EQ(r.alertTitles[1], u8(c.title));
        EXPECT_EQ(r.alertMessages[1], u8(c.failed));
    }
}

TEST(ProductMenu, ManualFoldersInSearchOrderEachPathOnce)
{
    // A made-up path: the expected ancestor folders follow from its text alone.
    const juce::File executable("/opt/hosts/Plugins/RaruveVed.lv2/libRaruveVed.so");
    const auto folders = VizeziProductMenu::manualFolders(executable);
    const auto user = VizeziProductMenu::documentationDirectory(juce::File::userApplicationDataDirectory);
    const auto common = VizeziProductMenu::documentationDirectory(juce::File::commonApplicationDataDirectory);
    // Only the first two entries and the tail are pinned down; other folders may lie between them.
    ASSERT_GE(folders.size(), 3);
    EXPECT_EQ(folders[0], user);
    EXPECT_EQ(folders[1], common);
    EXPECT_TRUE(user.getFullPathName().endsWith("DezezaDodar/VIZEZI/1.0.0/Manuals"));

    // Beside the executable and in its ancestors up to the root, which is
    // reached after five steps here: the root's folder is listed once.
    const juce::StringArray expectedTail{"/opt/hosts/Plugins/RaruveVed.lv2/Manuals", "/opt/hosts/Plugins/Manuals",
                                         "/opt/hosts/Manuals", "/opt/Manuals", "/Manuals"};
    juce::StringArray tail;
    // Counts back from the end because the tail's starting index depends on how many folders
    // precede it. Should the list be too short, a negative index yields an empty File from the
    // JUCE array and the comparison fails.
    for (int i = folders.size() - expectedTail.size(); i < folders.size(); ++i)
        tail.add(folders[i].getFullPathName());
    EXPECT_EQ(tail, expectedTail);

    juce::StringArray paths;
    for (const auto& f : folders)
        paths.add(f.getFullPathName());
    auto unique = paths;
    // False keeps the comparison case-sensitive, so folders that differ only in case count as two.
    unique.removeDuplicates(false);
    EXPECT_EQ(unique.size(), paths.size());

    // A deep executable stops after six ancestors.
    const auto deep = VizeziProductMenu::manualFolders(juce::File("/a/b/c/d/e/f/g/h/i/x.so"));
    // The search starts in /a/b/c/d/e/f/g/h/i and climbs through h, g, f, e, d and c. That makes
    // seven entries, so the starting folder is at size - 7, and neither /a/b nor the root is
    // reached.
    EXPECT_EQ(deep.getLast().getFullPathName(), "/a/b/c/Manuals");
    EXPECT_EQ(deep[deep.size() - 7].getFullPathName(), "/a/b/c/d/e/f/g/h/i/Manuals");
}

TEST(ProductMenu, ResultRunsOnlyWhileTheEditorExistsAndAnItemWasChosen)
{
    Recorded r;
    TestProcessor processor;
    auto editor = std::make_unique<juce::Component>();
    // The handler is given the editor by reference but has to outlive it: the calls after the
    // reset below must notice that it is gone.
    auto handler = VizeziProductMenu::resultHandler(*editor, processor, 0, r.services);
    handler(0); // dismissed
    EXPECT_TRUE(r.copied.isEmpty());
    handler(5);
    // Shows that the handler works while the editor lives, so its later silence is due to the
    // editor's end.
    EXPECT_EQ(r.copied.size(), 1);
    editor.reset(); // the editor closed while the menu was open
    handler(5);
    handler(1);
    EXPECT_EQ(r.copied.size(), 1);
    EXPECT_TRUE(r.urls.isEmpty());
}

TEST(ProductMenu, LegalNoticesAreWrittenPrivatelyAndOpenedWithTheDesktopOpener)
{
    FakeOpener opener;
    Recorded r;
    // The real opener replaces the recording one, so r.opened stays empty here and the script's
    // log is the evidence.
    r.services.openDocument = [](const juce::File& f) { return rezazu::platform::openDocument(f); };
    TestProcessor processor;
    // With no umask the modes checked below are the ones the menu asks for
    // itself, whatever the umask of the run: a mode that counted on the
    // umask to take bits away would show, and a strict one takes none.
    const ScopedUmask noMask(0);

    for (int round = 0; round < 2; ++round) // twice: the same file is rewritten and opened again
    {
        // Removes the log of the previous round, so the arguments read below must come from a new
        // launch.
        opener.log.deleteFile();
        VizeziProductMenu::perform(3, processor, 0, r.services);
        ASSERT_TRUE(r.alertTitles.isEmpty()) << r.alertMessages.joinIntoString("\n");

        const auto file = r.services.noticesFolder.getChildFile("Legal Notices.txt");
        ASSERT_TRUE(file.existsAsFile());
        juce::MemoryBlock written;
        file.loadFileAsData(written);
        const auto notices = rezazu::resources::legalNotices();
        // The sizes must agree before memcmp, which would otherwise read past the shorter buffer.
        ASSERT_EQ(written.getSize(), notices.size());
        EXPECT_EQ(std::memcmp(written.getData(), notices.data(), notices.size()), 0);

        struct stat info
        {
        };
        ASSERT_EQ(::stat(file.getFullPathName().toRawUTF8(), &info), 0);
        // The mask 0777 drops the file type bits from st_mode. What remains must be read and write
        // for the owner alone on the file, and 0700 on its folder.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(r.services.noticesFolder.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        // The file name contains a space, so a count of 1 proves the path was not split. Reading
        // the log right away depends on openDocument waiting for the script to end, as it must to
        // report the exit code.
        EXPECT_EQ(opener.arguments(), juce::StringArray("1", file.getFullPathName()));
    }
    // No temporary file is left behind.
    EXPECT_EQ(r.services.noticesFolder.getNumberOfChildFiles(
                  juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
              1);
    // The count above leaves out hidden entries, so names starting with a dot are counted
    // separately.
    EXPECT_EQ(r.services.noticesFolder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, ".*"), 0);
}

TEST(ProductMenu, LegalNoticesNeverFollowALinkPlantedAtTheirName)
{
    Recorded r;
    TestProcessor processor;
    const auto victim = r.root.getChildFile("victim.txt");
    victim.replaceWithText("precious");
    // Made in advance so that the link can be put where the notices file belongs.
    r.services.noticesFolder.createDirectory();
    const auto target = r.services.noticesFolder.getChildFile("Legal Notices.txt");
    ASSERT_EQ(::symlink(victim.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()), 0);

    VizeziProductMenu::perform(3, processor, 0, r.services);
    EXPECT_TRUE(r.alertTitles.isEmpty());
    // Writing through the link would have replaced this text. The notices must instead take the
    // link's place as a regular file of their full size, and that file is what gets opened.
    EXPECT_EQ(victim.loadFileAsString(), "precious");
    EXPECT_FALSE(target.isSymbolicLink());
    EXPECT_EQ(target.getSize(), (juce::int64) rezazu::resources::legalNotices().size());
    EXPECT_EQ(r.opened, juce::StringArray(target.getFullPathName()));
}

TEST(ProductMenu, LegalNoticesRefuseAFolderThatIsALinkOrNotTheUsers)
{
    TestProcessor processor;
    {
        Recorded r;
        const auto elsewhere = r.root.getChildFile("elsewhere");
        elsewhere.createDirectory();
        r.services.noticesBase.getChildFile("DezezaDodar").createDirectory();
        // The link sits at a middle level, with 1.0.0 still to be created below it, so looking at
        // the last folder alone would not notice it.
        const auto linked = r.services.noticesBase.getChildFile("DezezaDodar/VIZEZI");
        ASSERT_EQ(::symlink(elsewhere.getFullPathName().toRawUTF8(), linked.getFullPathName().toRawUTF8()), 0);

        VizeziProductMenu::perform(3, processor, 1, r.services);
        // A refused folder is reported with the same alert as a document that could not be opened.
        EXPECT_EQ(r.alertTitles, juce::StringArray("Dokumentation"));
        EXPECT_EQ(r.alertMessages,
                  juce::StringArray(u8("Das Dokument konnte mit der Systemanwendung nicht geöffnet werden.")));
        // Empty means that not even the 1.0.0 folder was created through the link.
        EXPECT_EQ(elsewhere.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
        EXPECT_TRUE(r.opened.isEmpty());
    }
    if (::geteuid() == 0) // only root can hand a folder to another user here
    {
        Recorded r;
        r.services.noticesFolder.createDirectory();
        // The ancestor changes owner while the folders inside it still belong to root, so the
        // check has to cover the upper levels too.
        const auto foreign = r.services.noticesBase.getChildFile("DezezaDodar");
        ASSERT_EQ(::chown(foreign.getFullPathName().toRawUTF8(), 54321, 54321), 0);
        VizeziProductMenu::perform(3, processor, 0, r.services);
        EXPECT_EQ(r.alertTitles.size(), 1);
        // Root may write into another user's folder, so file permissions would not have stopped
        // this; the refusal has to come from comparing owners.
        EXPECT_FALSE(r.services.noticesFolder.getChildFile("Legal Notices.txt").exists());
    }
}

TEST(ProductMenu, DocumentsOpenWithTheirPathAsOneArgumentNeverThroughAShell)
{
    FakeOpener opener;
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    folder.createDirectory();
    // A shell would run touch with a relative name and so create the file in its working
    // directory, which is why this folder is searched below as well.
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    // Between them the names hold command substitution in both forms, separators, quotes, a
    // leading dash, a pipe and a redirection. All are legal in a file name and must reach the
    // opener unchanged.
    for (const char* name : {"notes $(touch pwned-a).txt", "a; touch pwned-b; .txt", "it's \"quoted\" `touch pwned-c`",
                             "-n leading dash.txt", "semi;colon&amp|pipe>redirect.txt"})
    {
        const auto document = folder.getChildFile(name);
        document.replaceWithText("x");
        // Otherwise a launch that did not happen could pass on the log of the name before.
        opener.log.deleteFile();
        EXPECT_TRUE(rezazu::platform::openDocument(document)) << name;
        EXPECT_EQ(opener.arguments(), juce::StringArray("1", document.getFullPathName())) << name;
    }
    for (const char* planted : {"pwned-a", "pwned-b", "pwned-c"})
    {
        EXPECT_FALSE(cwd.getChildFile(planted).exists()) << planted;
        EXPECT_FALSE(folder.getChildFile(planted).exists()) << planted;
    }
    // Done by hand because scratch deletes a single path, not a folder with files in it.
    folder.deleteRecursively();
}

TEST(ProductMenu, OpenerFailureIsReportedAsTheDocumentAlert)
{
    FakeOpener opener;
    // The script still runs and logs its arguments, but exits with 4 instead of its default 0. The
    // notices are written as usual, so the alert comes from the opener's exit code alone.
    rezazu::test::ScopedEnvironment exitCode("REZAZU_TEST_OPENER_EXIT", "4");
    Recorded r;
    r.services.openDocument = [](const juce::File& f) { return rezazu::platform::openDocument(f); };
    TestProcessor processor;
    VizeziProductMenu::perform(3, processor, 3, r.services);
    EXPECT_EQ(r.alertTitles, juce::StringArray(u8("Documentación")));
    EXPECT_EQ(r.alertMessages, juce::StringArray(u8("No se pudo abrir el documento con la aplicación del sistema.")));
}

TEST(ProductMenu, MissingOpenerIsAFailure)
{
    // PATH holds nothing but a folder that does not exist, so no opener can be found. The document
    // itself does exist, which leaves the lookup as the cause of the failure.
    rezazu::test::ScopedEnvironment path("PATH", "/nonexistent-folder");
    juce::TemporaryFile file;
    file.getFile().replaceWithText("x");
    EXPECT_FALSE(rezazu::platform::openDocument(file.getFile()));
}

TEST(ProductMenu, LegalNoticesNameEveryShippedComponent)
{
    const auto notices = rezazu::resources::legalNotices();
    // The length is passed along, so the conversion does not depend on a terminating zero after
    // the embedded text.
    const juce::String text = juce::String::fromUTF8(notices.data(), (int) notices.size());
    // contains() is case-sensitive, so the licence titles must appear in exactly this
    // capitalisation.
    for (const char* needle :
         {"JUCE", "Eigen", "nlohmann", "Roboto", "JetBrains Mono", "Apache License", "SIL OPEN FONT LICENSE",
          "Mozilla Public License", "GNU GENERAL PUBLIC LICENSE", "VST3", "LV2"})
        EXPECT_TRUE(text.contains(needle)) << needle;
}
} // namespace
