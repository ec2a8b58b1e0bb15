/*
 * Holds one constant description per plug-in and finds the right one by the type of a parameter
 * tree.
 */
#include "PresetPlugin.h"

#include "bus/common/PresetFolders.h"

namespace rezazu
{
juce::File VizeziPresetPlugin::folder() const
{
    return presets::presetDirectory(vendorFolder, productFolder);
}

const VizeziPresetPlugin& VizeziPresetPlugin::bus()
{
    // Built on first use and kept until the process ends, so references to it may be stored. The
    // values are matched to the fields by position: a new field in the struct needs its value at
    // the same place here and in pre().
    static const VizeziPresetPlugin plugin{"BUS",
                                           "DUZAVUREV",
                                           "RARUVE VED",
                                           ".duzavurev",
                                           "gainmatch",
                                           "The preset could not be written.",
                                           "The selected preset could not be deleted."};
    return plugin;
}

const VizeziPresetPlugin& VizeziPresetPlugin::pre()
{
    static const VizeziPresetPlugin plugin{"PRE",
                                           "ROZURAZUR",
                                           "DADIRO ZIR",
                                           ".rozurazur",
                                           "levelmatch",
                                           "The preset could not be installed.",
                                           "The selected preset no longer exists."};
    return plugin;
}

const VizeziPresetPlugin* VizeziPresetPlugin::forStateType(const juce::Identifier& type)
{
    // The comparison is exact, case included: "DUZAVUREV" gives bus(), "ROZURAZUR" gives pre(),
    // and anything else null, which callers must check for.
    for (const auto* plugin : {&bus(), &pre()})
        if (type.toString() == plugin->stateType)
            return plugin;
    return nullptr;
}
} // namespace rezazu
