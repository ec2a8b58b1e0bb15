#pragma once

// What the tests of both editors share: their per-user settings file read and
// written as the framework stores it, and a count of the host notices a
// processor sends for state that is no parameter.
#include <ui/UserSettings.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <utility>

namespace rezazu::test
{
/** "<application>.settings" in the settings folder of the current home. */
inline juce::File settingsFileOf(const juce::String& application)
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("DEZEZADODAR")
        .getChildFile(application + ".settings");
}

/** Writes a plug-in's settings file as the framework stores it. */
inline void writeSettingsOf(const juce::String& application,
                            std::initializer_list<std::pair<const char*, int>> values)
{
    auto file = settingsFileOf(application);
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile properties(file, rezazu::userSettings::options(application));
    for (const auto& [key, value] : values)
        properties.setValue(key, value);
    properties.save();
}

/** An integer read back from a plug-in's settings file as it is on disk now. */
inline int storedSettingOf(const juce::String& application, const char* key, int fallback = -999)
{
    juce::PropertiesFile properties(settingsFileOf(application), rezazu::userSettings::options(application));
    return properties.getIntValue(key, fallback);
}

/** Counts the host notices of a processor (state changes that are no parameter). */
struct HostNotices : juce::AudioProcessorListener
{
    explicit HostNotices(juce::AudioProcessor& p)
        : processor(p)
    {
        processor.addListener(this);
    }
    ~HostNotices() override { processor.removeListener(this); }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged && !details.parameterInfoChanged && !details.programChanged &&
            !details.latencyChanged)
            ++count;
    }
    juce::AudioProcessor& processor;
    int count = 0;
};
} // namespace rezazu::test
