#include "QualityMigration.h"

namespace rezazu::quality
{
namespace
{
juce::ValueTree findParam(const juce::ValueTree& state, const juce::String& id)
{
    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        auto child = state.getChild(i);
        if (child.getProperty("id").toString() == id)
            return child;
    }
    return {};
}

void appendParam(juce::ValueTree& state, const juce::String& id, double value)
{
    if (findParam(state, id).isValid())
        return;
    juce::ValueTree child("PARAM");
    child.setProperty("id", id, nullptr);
    child.setProperty("value", value, nullptr);
    state.appendChild(child, nullptr);
}
} // namespace

void migrate(juce::ValueTree& state, bool isBus)
{
    if (! state.isValid())
        return;
    double value = 2.0;
    if (! isBus)
    {
        const auto old = findParam(state, "quality");
        if (old.isValid() && old.hasProperty("value"))
            value = juce::jlimit(0.0, 2.0, (double) old.getProperty("value"));
    }
    appendParam(state, "realtimeQuality", value);
    appendParam(state, "bounceQuality", value);
}
} // namespace rezazu::quality
