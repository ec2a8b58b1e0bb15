#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace rezazu
{
/** How a parsed state tree becomes the live parameter state, and how the live
    state is written, for both plug-ins (the state blob and the preset loader
    share it). Turning bytes into a safe tree is the reader's job; these
    functions take a tree that already has the parameter tree's type.

    All functions run on the message thread. */
namespace statereplacement
{
/** The live state with a "value" on every parameter's PARAM child, each
    parameter exactly once: the framework writes a child without "value" for
    a parameter that a restored state did not mention and that has not
    changed since, and restoring that child later would reset the parameter
    to its default. */
juce::ValueTree copyCompleteState(juce::AudioProcessorValueTreeState& parameters);

/** Appends PARAM {id, current value} for every parameter that has no direct
    child in state, so that replacing the live state with it keeps that
    parameter's value (the framework would otherwise leave it as it is but
    write it without a value, see copyCompleteState). A child without
    "value" still gives its parameter the default. */
void keepUnmentionedParameters(juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);

/** keepUnmentionedParameters, then the framework's replaceState, then
    announceParameterValues: the host reads every restored value. */
void replaceState(juce::AudioProcessorValueTreeState& parameters, juce::ValueTree state);

/** Tells the plug-in wrapper every parameter's current value, as if each had
    just changed, so that the host reads the plug-in's values. Only the LV2
    wrapper needs it (it passes values to the host only when they change,
    so a host that shows the parameters before any change would show 0);
    the VST3 and AU wrappers read every value after instantiation and after
    a state restore by themselves, and an announced value would look to
    them like a user's edit. Does nothing for any other wrapper. */
void announceParameterValues(juce::AudioProcessor& processor);
} // namespace statereplacement
} // namespace rezazu
