// Every committed fuzz input (seeds, and each finding kept as a regression
// case) runs through its fuzz target in the normal test suite: a target that
// breaks a promise stops this program.

#include "FuzzTargets.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
void runFolder(const juce::File& folder, int (*target)(const std::uint8_t*, std::size_t))
{
    auto files = folder.findChildFiles(juce::File::findFiles, false);
    files.sort();
    ASSERT_FALSE(files.isEmpty()) << folder.getFullPathName();
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        EXPECT_EQ(target(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize()), 0);
    }
}

void runCorpus(const char* folderName, int (*target)(const std::uint8_t*, std::size_t))
{
    runFolder(juce::File(REZAZU_FUZZ_CORPUS_DIR).getChildFile(folderName), target);
}
} // namespace

TEST(FuzzCorpus, StateBlobs)
{
    runCorpus("state_blob", rezazu::fuzz::stateBlob);
}

TEST(FuzzCorpus, PresetFiles)
{
    runCorpus("preset_file", rezazu::fuzz::presetFile);
}

TEST(FuzzCorpus, PreStateBlobs)
{
    runCorpus("pre_state_blob", rezazu::fuzz::preStateBlob);
}

TEST(FuzzCorpus, PrePresetFiles)
{
    runCorpus("pre_preset_file", rezazu::fuzz::prePresetFile);
}

TEST(FuzzCorpus, ModelFiles)
{
    runCorpus("model_file", rezazu::fuzz::modelFile);
}

TEST(FuzzCorpus, ModelTexts)
{
    runCorpus("model_text", rezazu::fuzz::modelText);
}
