#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace rezazu::tools
{
/** Edits a plug-in state (the PARAM children of its root) the way an old or
    partial state differs from a complete one: children whose "id" is in drop
    are removed, children whose "id" is in strip lose their "value". For
    tests and the render host's checks; header-only, so that programs with
    their own JUCE build can use it. */
inline void dropOrStripParameters(juce::XmlElement& state, const juce::StringArray& drop,
                                  const juce::StringArray& strip)
{
    for (int i = state.getNumChildElements(); --i >= 0;)
    {
        auto* child = state.getChildElement(i);
        const auto id = child->getStringAttribute("id");
        if (drop.contains(id))
            state.removeChildElement(child, true);
        else if (strip.contains(id))
            child->removeAttribute("value");
    }
}

/** id -> "value" of every PARAM child of a plug-in state; "(none)" for a
    child without value, "(twice)" for an id that comes again. */
inline std::map<juce::String, juce::String> parameterValues(const juce::XmlElement& state)
{
    std::map<juce::String, juce::String> values;
    for (auto* child : state.getChildWithTagNameIterator("PARAM"))
    {
        const auto id = child->getStringAttribute("id");
        values[id] = values.count(id) != 0          ? "(twice)"
                     : child->hasAttribute("value") ? child->getStringAttribute("value")
                                                    : "(none)";
    }
    return values;
}
} // namespace rezazu::tools
