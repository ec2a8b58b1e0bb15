/*
 * Stores a preset's kind and name on a state's root and compares them as text; set() takes the
 * tree by value, but copies share one node, so the caller's tree changes.
 */
#include "VizeziPresetIdentity.h"

namespace rezazu
{
void VizeziPresetIdentity::set(juce::ValueTree state, const juce::String& kind, const juce::String& name)
{
    if (!state.isValid())
        return;
    state.setProperty(kindProperty, kind, nullptr);
    state.setProperty(nameProperty, name, nullptr);
}

bool VizeziPresetIdentity::matches(const juce::ValueTree& state, const juce::String& kind, const juce::String& name)
{
    return state.getProperty(kindProperty).toString() == kind && state.getProperty(nameProperty).toString() == name;
}
} // namespace rezazu
