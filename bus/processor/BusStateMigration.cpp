#include "BusStateMigration.h"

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

namespace rezazu::bus
{
void migrateState(juce::ValueTree& state)
{
    if (!state.isValid())
        return;
    rezazu::quality::migrate(state, true);
    appendParam(state, "breathe", 0.0);
    appendParam(state, "predrive", 0.0);
    appendParam(state, "aliveamount", 100.0);
    appendParam(state, "sweetamount", 100.0);

    if (!findParam(state, "busaliveamount").isValid())
    {
        const auto alive = findParam(state, "aliveamount");
        const double value =
            alive.isValid() && alive.hasProperty("value") ? (double) alive.getProperty("value") : 100.0;
        appendParam(state, "busaliveamount", value);
    }
}
} // namespace rezazu::bus
