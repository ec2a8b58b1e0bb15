#pragma once

#include "tests/pre/processor/PreTestSupport.h"

#include <pre/editor/PluginEditor.h>
#include <ui/UserSettings.h>

#include "EditorTestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace rezazu::test
{
/** The settings file every editor of the test program reads and writes
    (inside the private home of testHome()). */
inline juce::File settingsFile()
{
    testHome();
    return settingsFileOf("DADIRO ZIR");
}

/** Writes the settings file as the framework stores it. */
inline void writeSettings(std::initializer_list<std::pair<const char*, int>> values)
{
    testHome();
    writeSettingsOf("DADIRO ZIR", values);
}

/** An integer read back from the settings file as it is on disk now. */
inline int storedSetting(const char* key, int fallback = -999)
{
    testHome();
    return storedSettingOf("DADIRO ZIR", key, fallback);
}


/** Records the change gestures of a processor's parameters. */
struct Gestures : juce::AudioProcessorListener
{
    explicit Gestures(juce::AudioProcessor& p)
        : processor(p)
    {
        processor.addListener(this);
    }
    ~Gestures() override { processor.removeListener(this); }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ended; }
    juce::AudioProcessor& processor;
    int begun = 0, ended = 0;
};

/** A PRE processor and its editor, with fake displays (none, unless a test
    sets them) and a clock the test drives. The settings file starts absent. */
struct EditorRig
{
    using Display = RozuraZurAudioProcessorEditor::Screen::Display;

    explicit EditorRig(bool keepSettings = false)
    {
        if (!keepSettings)
            settingsFile().deleteFile();
        processor = makePre();
        editor = std::make_unique<RozuraZurAudioProcessorEditor>(*processor);
        editor->setClock([this] { return clockMs; });
        useDisplays({});
    }
    ~EditorRig()
    {
        editor = nullptr;
        processor = nullptr;
    }

    /** Fake displays (total area = user area unless given); the editor
        counts as having a window at `bounds` when `peer` is set. */
    void useDisplays(std::vector<Display> list, bool peer = false, juce::Rectangle<int> bounds = {}, float scale = 1.0f)
    {
        displays = std::move(list);
        hasPeer = peer;
        screenBounds = bounds;
        RozuraZurAudioProcessorEditor::Screen s;
        s.displays = [this] { return displays; };
        s.hasPeer = [this] { return hasPeer; };
        s.topLeft = [this] { return screenBounds.getTopLeft(); };
        s.scale = [scale] { return scale; };
        editor->setScreen(s);
    }

    /** n ticks, the clock 33 ms on before each. */
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            clockMs += 33.0;
            editor->timerCallback();
        }
    }

    float parameter(const char* id) { return getParameter(*processor, id); }
    void set(const char* id, float value) { setParameter(*processor, id, value); }

    std::unique_ptr<RozuraZurAudioProcessor> processor;
    std::unique_ptr<RozuraZurAudioProcessorEditor> editor;
    double clockMs = 1000.0;
    std::vector<Display> displays;
    bool hasPeer = false;
    juce::Rectangle<int> screenBounds;
};

inline RozuraZurAudioProcessorEditor::Screen::Display display(int w, int h, int x = 0, int y = 0)
{
    return {{x, y, w, h}, {x, y, w, h}};
}
} // namespace rezazu::test
