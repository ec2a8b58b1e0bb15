#pragma once

#include <juce_core/juce_core.h>

#include <span>

namespace rezazu
{
/** Writes bytes to folder/name so that no other local user can read, replace
    or redirect them: every folder from base down to folder must be a real
    folder owned by this user (missing ones are created 0700, and the last
    is made 0700); the bytes go to a new file created exclusively with mode
    0600 beside the target, which then atomically replaces folder/name (a
    link or file planted there is replaced, never followed). folder must be
    base or inside it. Returns the written file, or an error. Any thread. */
juce::Result writePrivateFile(const juce::File& base, const juce::File& folder, const juce::String& name,
                              std::span<const char> bytes, juce::File& written);
} // namespace rezazu
