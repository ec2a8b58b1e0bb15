#include "FuzzTargets.h"
#include "ProcessorFuzzSupport.h"

#include "bus/processor/PresetManager.h"

namespace rezazu::fuzz
{
int presetFile(const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) 1 << 20)
        return 0;
    auto& p = processor();
    static DuzavuRevPresetManager manager(p.parameters);

    const juce::String name = "Fuzzed";
    const auto file = manager.getPresetFile(name);
    file.getParentDirectory().createDirectory();
    if (!file.replaceWithData(data, size))
        broken("the preset file cannot be written");

    const auto result = manager.loadPreset(name);
    if (result.failed() && result.getErrorMessage() != DuzavuRevPresetManager::missingMessage &&
        result.getErrorMessage() != DuzavuRevPresetManager::foreignMessage)
        broken("a preset load failed with another message");
    checkSavedStateRestoresToItself(p);
    return 0;
}
} // namespace rezazu::fuzz
