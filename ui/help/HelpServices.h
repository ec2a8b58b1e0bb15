#pragma once

#include "FlyingHelp.h"

#include <ui/options/Options.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace rezazu
{
/** Mirrors the help state a processor keeps (its "followHelp" and
    "helpLanguage") into an editor, as both editors do on every tick: the
    editor's properties "rezazuHelpActive" and "rezazuHelpLanguage" (which the
    connect panel hands to its own help layer), the help layer's language and
    active flag (set without notification, so nothing is written back), the
    options page's language box (id language + 1, clamped to 1..4) and the
    HELP switch's lamp. Message thread. */
void syncHelpServices(juce::Component& editor, FlyingHelp& help, VizeziOptions& options, juce::Button& helpButton,
                      bool active, int language);
} // namespace rezazu
