// Reaches the framework's X11 call table, declared only when the framework's
// header is read with its X11 headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "FrameworkX11.h"

namespace rezazu::test::framework
{
void askTheServer()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSync(windowSystem->getDisplay(), False);
}
} // namespace rezazu::test::framework
