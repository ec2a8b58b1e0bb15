// The per-user settings file on real files in a private home folder: a valid
// file is read, and a file the framework's parser could hang on or misread
// is kept aside under another name while the settings start from defaults.
// A hang shows as the test program's time-out.
#include "UiTestSupport.h"

#include <ui/UserSettings.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace
{
using namespace rezazu;

// Passed to every options() call, so that the fixture and the settings under test agree on the
// same file.
constexpr const char* application = "SETTINGS CHECK";

/** A private home folder (HOME points there for the test's lifetime). */
class UserSettingsFile : public ::testing::Test
{
protected:
    // HOME has to be redirected before the default file is asked for, since the path depends on
    // it. The check that the file lies inside home stops the test before it could touch the real
    // settings of the person running it.
    void SetUp() override
    {
        home = juce::File::createTempFile("user-settings-home");
        ASSERT_TRUE(home.createDirectory());
        homeVariable = std::make_unique<test::ScopedEnvironment>("HOME", home.getFullPathName().toStdString());
        file = userSettings::options(application).getDefaultFile();
        ASSERT_TRUE(file.isAChildOf(home));
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
    }
    void TearDown() override
    {
        // Puts HOME back before the folder is deleted, so the variable does not point to a missing
        // folder.
        homeVariable = nullptr;
        home.deleteRecursively();
    }

    // The first name a refused file is given; when it is taken, a later one gets another name with
    // the same ending.
    juce::File aside() const { return file.getSiblingFile(file.getFileName() + ".damaged"); }

    void writeBytes(const std::string& bytes) const
    {
        // (The framework deletes a file it is asked to fill with nothing.)
        ASSERT_TRUE(bytes.empty() ? file.deleteFile() && file.create().wasOk()
                                  : file.replaceWithData(bytes.data(), bytes.size()));
        // A failed ASSERT leaves only this helper, not the test that called it. The size check
        // shows that all bytes arrived, zero bytes included.
        ASSERT_EQ(file.getSize(), static_cast<juce::int64>(bytes.size()));
    }

    static std::string bytesOf(const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData(block);
        // Built with an explicit length, because some cases contain zero bytes that would cut a
        // plain C string short.
        return std::string(static_cast<const char*>(block.getData()), block.getSize());
    }

    /** The settings file as the framework writes it, holding colourSet = 3. */
    std::string validText() const
    {
        {
            // The inner block closes this object before the bytes are read. EXPECT is used because
            // ASSERT does not compile in a function that returns a value.
            juce::PropertiesFile properties(file, userSettings::options(application));
            properties.setValue(userSettings::colourSetKey, 3);
            EXPECT_TRUE(properties.save());
        }
        return bytesOf(file);
    }

    juce::File home, file;
    std::unique_ptr<test::ScopedEnvironment> homeVariable;
};

TEST_F(UserSettingsFile, ValidFileIsReadAndKeptInPlace)
{
    const auto text = validText();
    juce::ApplicationProperties settings;
    ASSERT_TRUE(userSettings::open(settings, application));
    // The stored 3 differs from the fallback 0, so the result can only have come from the file.
    EXPECT_EQ(userSettings::read(settings, userSettings::colourSetKey, 0, 0, 4), 3);
    // Opening and reading must not rewrite the file, not even with equivalent content.
    EXPECT_EQ(bytesOf(file), text);
    EXPECT_FALSE(aside().exists());
}

TEST_F(UserSettingsFile, RefusedFileIsKeptAsideAndSettingsStartFromDefaults)
{
    const auto valid = validText();
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // The strings with raw bytes state their length: the garbage case begins with a zero byte and
    // would otherwise be empty.
    const Case cases[] = {
        {"processing instruction before text in an element (the parser loops)", "<PROPERTIES><?x?>a</PROPERTIES>"},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"garbage", std::string("\x00\xff\x13garbage\x80", 11)},
        {"the framework's binary form with an absurd count", std::string("PROP\xff\xff\xff\x7f", 8)},
        {"empty", ""},
        {"document type with an entity", "<!DOCTYPE p [<!ENTITY e \"x\">]><PROPERTIES/>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left behind. A kept file from that round would hold the
        // name aside() expects, and this round's file would land under another one.
        file.getParentDirectory().deleteRecursively();
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        writeBytes(c.bytes);

        juce::ApplicationProperties settings;
        ASSERT_TRUE(userSettings::open(settings, application));
        EXPECT_EQ(userSettings::read(settings, userSettings::colourSetKey, 0, 0, 4), 0);
        // A second key with a fallback other than zero shows that the defaults are used and not
        // just zeros.
        EXPECT_EQ(userSettings::read(settings, userSettings::interfaceSizeKey, 1, 0, 2), 1);
        EXPECT_FALSE(file.exists());
        ASSERT_TRUE(aside().existsAsFile());
        EXPECT_EQ(bytesOf(aside()), c.bytes);

        // The session goes on: a change is saved to a fresh file beside the kept one.
        EXPECT_TRUE(userSettings::write(settings, userSettings::colourSetKey, 2));
        // Read through a separate object, so the value comes from the disk and not from the memory
        // of the open settings.
        juce::PropertiesFile reread(file, userSettings::options(application));
        EXPECT_EQ(reread.getIntValue(userSettings::colourSetKey), 2);
        EXPECT_EQ(bytesOf(aside()), c.bytes);
    }
}

TEST_F(UserSettingsFile, AnEarlierKeptFileIsNeverOverwritten)
{
    writeBytes("first damage");
    {
        // The block closes these settings before the second damaged file is written under the same
        // name.
        juce::ApplicationProperties settings;
        ASSERT_TRUE(userSettings::open(settings, application));
    }
    writeBytes("<PROPERTIES><?x?>second damage</PROPERTIES>");
    juce::ApplicationProperties settings;
    ASSERT_TRUE(userSettings::open(settings, application));
    EXPECT_EQ(bytesOf(aside()), "first damage");
    // The second name is not fixed here, only its ending, so the files are found by pattern and
    // told apart by comparing with aside().
    const auto kept = file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.damaged");
    ASSERT_EQ(kept.size(), 2);
    for (const auto& f : kept)
    {
        if (f != aside())
        {
            EXPECT_EQ(bytesOf(f), "<PROPERTIES><?x?>second damage</PROPERTIES>");
        }
    }
}

TEST_F(UserSettingsFile, FileDamagedWhileOpenIsKeptAsideBeforeTheNextWrite)
{
    // Called for its effect alone: it leaves a good file with colourSet = 3 on disk.
    validText();
    juce::ApplicationProperties settings;
    ASSERT_TRUE(userSettings::open(settings, application));
    EXPECT_EQ(userSettings::read(settings, userSettings::colourSetKey, 0, 0, 4), 3);

    // Replaces the file behind the back of the open settings. The next write must move it aside
    // first and then save everything held in memory, which is why colourSet is still 3 below
    // although the damaged file never contained it.
    writeBytes("<PROPERTIES><?x?>a</PROPERTIES>");
    EXPECT_TRUE(userSettings::write(settings, userSettings::interfaceSizeKey, 2));
    EXPECT_EQ(bytesOf(aside()), "<PROPERTIES><?x?>a</PROPERTIES>");
    juce::PropertiesFile reread(file, userSettings::options(application));
    EXPECT_EQ(reread.getIntValue(userSettings::interfaceSizeKey), 2);
    EXPECT_EQ(reread.getIntValue(userSettings::colourSetKey), 3);
}

TEST_F(UserSettingsFile, RefusedFileThatCannotBeMovedLeavesSettingsUnopened)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not stop the superuser";
    writeBytes("<PROPERTIES><?x?>a</PROPERTIES>");
    const auto folder = file.getParentDirectory();
    // Renaming a file needs write permission on its folder, so this makes the move fail while the
    // file itself stays readable.
    ASSERT_TRUE(folder.setReadOnly(true));
    juce::ApplicationProperties settings;
    const bool opened = userSettings::open(settings, application);
    // Permission is given back before the results are checked, so that TearDown() can delete the
    // folder even when an expectation fails.
    EXPECT_TRUE(folder.setReadOnly(false));
    EXPECT_FALSE(opened);
    // Settings that did not open can still be used: reads give the fallback, writes report failure
    // and the refused file keeps its bytes.
    EXPECT_EQ(userSettings::read(settings, userSettings::colourSetKey, 0, 0, 4), 0);
    EXPECT_FALSE(userSettings::write(settings, userSettings::colourSetKey, 2));
    EXPECT_EQ(bytesOf(file), "<PROPERTIES><?x?>a</PROPERTIES>");
}
} // namespace
