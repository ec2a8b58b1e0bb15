/*
 * Writes the input to disk as a preset, loads it through the manager and checks the processor
 * whether the load succeeded or failed. Processor and manager outlive the call, so a load starts
 * from the state the previous one left.
 */
#include "FuzzTargets.h"
#include "ProcessorFuzzSupport.h"

#include "bus/processor/PresetManager.h"
#include "pre/processor/PresetManager.h"

namespace rezazu::fuzz
{
namespace
{
template <typename Manager, typename Processor>
int load(Manager& manager, Processor& p, const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) 1 << 20)
        return 0;
    // One fixed name, so each input replaces the file of the last.
    const juce::String name = "Fuzzed";
    const auto file = manager.getPresetFile(name);
    file.getParentDirectory().createDirectory();
    if (!file.replaceWithData(data, size))
        broken("the preset file cannot be written");

    const auto result = manager.loadPreset(name);
    const auto& rules = Manager::rules();
    if (result.failed() && result.getErrorMessage() != rules.missingText &&
        result.getErrorMessage() != rules.damagedText && result.getErrorMessage() != rules.foreignText)
        broken("a preset load failed with another message");
    checkStateAfterLoad(p);
    return 0;
}
} // namespace

int presetFile(const std::uint8_t* data, std::size_t size)
{
    auto& p = busProcessor();
    // Built on the first call only; this holds because busProcessor() returns the same object
    // every time.
    static DuzavuRevPresetManager manager(p.parameters);
    return load(manager, p, data, size);
}

int prePresetFile(const std::uint8_t* data, std::size_t size)
{
    auto& p = preProcessor();
    static RozuraZurPresetManager manager(p.parameters);
    return load(manager, p, data, size);
}
} // namespace rezazu::fuzz
