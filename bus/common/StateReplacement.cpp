/*
 * Fills gaps in a state tree from the live parameters, both when the live state is written and
 * when a new one is about to replace it. Each fill walks the processor's parameters, matches
 * children by parameter ID and writes the plain value as it stands at that moment.
 */
#include "StateReplacement.h"

#include "StateParams.h"

namespace rezazu::statereplacement
{
namespace
{
template <typename Visit>
void forEachParameter(juce::AudioProcessorValueTreeState& parameters, Visit&& visit)
{
    // The tree must return this very object for the ID; a parameter that the processor holds
    // outside the tree, or one that is not ranged, is skipped.
    for (auto* p : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            if (parameters.getParameter(ranged->paramID) == ranged)
                visit(*ranged);
}

double currentValue(juce::RangedAudioParameter& parameter)
{
    // getValue() is normalised to 0..1 while the tree stores plain values: on a linear range of
    // 0..200, 0.25 is written as 50.
    return (double) parameter.convertFrom0to1(parameter.getValue());
}
} // namespace

juce::ValueTree copyCompleteState(juce::AudioProcessorValueTreeState& parameters)
{
    auto state = parameters.copyState();
    if (!state.isValid())
        return state;
    forEachParameter(parameters,
                     [&](juce::RangedAudioParameter& parameter)
                     {
                         // child is a handle on the node inside state, so setting its property
                         // below completes state itself.
                         auto child = stateparams::find(state, parameter.paramID);
                         if (!child.isValid())
                             stateparams::appendIfMissing(state, parameter.paramID, currentValue(parameter));
                         else if (!child.hasProperty("value"))
                             child.setProperty("value", currentValue(parameter), nullptr);
                     });
    return state;
}

void keepUnmentionedParameters(juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    forEachParameter(parameters, [&](juce::RangedAudioParameter& parameter)
                     { stateparams::appendIfMissing(state, parameter.paramID, currentValue(parameter)); });
}

void replaceState(juce::AudioProcessorValueTreeState& parameters, juce::ValueTree state)
{
    // This has to come before the framework's call, while the parameters still hold the values to
    // keep. The tree is shared with the caller, who sees the appended children too.
    keepUnmentionedParameters(state, parameters);
    parameters.replaceState(state);
    announceParameterValues(parameters.processor);
}

void announceParameterValues(juce::AudioProcessor& processor)
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_LV2)
        return;
    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners(parameter->getValue());
}
} // namespace rezazu::statereplacement
