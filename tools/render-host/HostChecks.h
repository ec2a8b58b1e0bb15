#pragma once

#include <juce_core/juce_core.h>

#include <iostream>

namespace rezazu::host
{
/** What a host-conformance check needs: the bundle, the host's rate and block
    size, the IDs of momentary switches (saved as off) and of parameters that
    the state migration adds with fixed values, and, for the metadata
    check, the same plug-in's VST3 bundle as the reference. */
struct CheckOptions
{
    juce::String plugin, reference;
    double rate = 48000.0;
    int block = 512;
    juce::StringArray momentary, migrated;
    int instances = 3;       ///< editor check: editors open at once
    juce::String screenshot; ///< editor check: where the screenshot goes (none when empty)
};

/** What a check found: prints each failure and remembers whether there was
    one. */
struct Findings
{
    bool ok = true;
    void expect(bool good, const juce::String& what)
    {
        if (!good)
        {
            std::cout << "FAIL: " << what << std::endl;
            ok = false;
        }
    }
};

/** The names runCheck understands:
    - "host-values": the host reads every parameter's value after
      instantiation, after state restores (random values set in random order,
      switches and choices between their steps, repeated) and after a session
      reload; on LV2 the plug-in itself reports every value each time;
    - "unmentioned": a restored state without some parameters keeps their
      values, one with a valueless entry gives its default, and every state
      the plug-in saves holds one value for every parameter;
    - "choices": each choice selected by its text reaches the plug-in as that
      choice and reads back as that text after a session reload;
    - "metadata": the LV2 bundle's parameter descriptions (ranges, defaults,
      scale points) agree with the plug-in's own, read through its VST3;
    - "lv2-messages": driven through lilv alone, an LV2 plug-in reports
      every value unasked after instantiation, restores, reloads and preset
      loads, in the declared types (Lv2MessageCheck.h);
    - "editor": the editors of several instances in real windows (needs a
      display), resized through the three sizes by clicks, closed and
      reopened while audio runs (EditorCheck.h). */
juce::StringArray checkNames();

/** Runs one check, printing a line per finding; true when it passed. */
bool runCheck(const juce::String& name, const CheckOptions& options);
} // namespace rezazu::host
