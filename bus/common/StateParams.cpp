/*
 * Looks up, reads and adds parameter children of a state tree by their "id" text. value() and
 * appendIfMissing() both go through find(), so when two children share an id, the first one
 * decides what is read and whether anything is added.
 */
#include "StateParams.h"

#include "StateNumbers.h"

#include <cmath>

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

std::optional<double> value(const juce::ValueTree& state, const juce::String& id)
{
    const auto child = find(state, id);
    if (!child.isValid() || !child.hasProperty("value"))
        return std::nullopt;
    const auto number = statenumbers::number(child.getProperty("value"));
    // Having a number is not enough: text such as "1e999" reads as an infinity and "nan" as a NaN,
    // and both must end as nullopt.
    if (!number.has_value() || !std::isfinite(*number))
        return std::nullopt;
    return number;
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
