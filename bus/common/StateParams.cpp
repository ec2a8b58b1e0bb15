#include "StateParams.h"

namespace rezazu::stateparams
{
juce::ValueTree find(const juce::ValueTree& state, const juce::String& id)
{
    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        auto child = state.getChild(i);
        if (child.getProperty("id").toString() == id)
            return child;
    }
    return {};
}

void appendIfMissing(juce::ValueTree& state, const juce::String& id, double value)
{
    if (find(state, id).isValid())
        return;
    juce::ValueTree child("PARAM");
    child.setProperty("id", id, nullptr);
    child.setProperty("value", value, nullptr);
    state.appendChild(child, nullptr);
}
} // namespace rezazu::stateparams
