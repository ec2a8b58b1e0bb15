#pragma once

#include "HostChecks.h"

namespace rezazu::host
{
/** The "editor" check (see EditorCheck.cpp): editors of several instances
    opened in real windows, resized through the three sizes by real clicks,
    photographed, closed and reopened, while audio runs. Needs an X display. */
bool runEditorCheck(const CheckOptions& options);

/** The "screen" check: an application's window on the X display (the only
    thing on a bare virtual screen) shows an editor; with a screenshot file
    set, the window is photographed there. */
bool runScreenCheck(const CheckOptions& options);
} // namespace rezazu::host
