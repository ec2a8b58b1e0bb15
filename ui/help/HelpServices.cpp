/*
 * Copies the passed help state one way into the editor's properties, help layer, language box and
 * lamp.
 */
#include "HelpServices.h"

namespace rezazu
{
void syncHelpServices(juce::Component& editor, FlyingHelp& help, VizeziOptions& options, juce::Button& helpButton,
                      bool active, int language)
{
    editor.getProperties().set("rezazuHelpActive", active);
    editor.getProperties().set("rezazuHelpLanguage", language);
    if (help.getLanguage() != language)
        help.setLanguage(language, false);
    // A negative language selects id 1 (EN); 2 selects id 3, 7 selects id 4.
    options.helpLanguageBox.setSelectedId(language < 0 ? 1 : std::min(language, 3) + 1, juce::dontSendNotification);
    if (help.isActive() != active)
        help.setActive(active, false);
    helpButton.setToggleState(help.isActive(), juce::dontSendNotification);
}
} // namespace rezazu
