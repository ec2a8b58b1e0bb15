#pragma once

#include "HostChecks.h"

namespace rezazu::host
{
/** The "lv2-messages" check (see Lv2MessageCheck.cpp): an LV2 bundle driven
    through lilv alone, as jalv and Ardour drive it. Without ever being asked
    (no patch:Get), the plug-in writes one patch:Set for every parameter on
    its output port in the first block after instantiation, after the host
    activates it again, after a state restore, after a session reload and after a preset file is loaded, each
    with the value it now holds and the atom type its description declares,
    and nothing in a block where nothing changed. */
bool runLv2MessageCheck(const CheckOptions& options);

/** The "lv2-lifetimes" check: through lilv alone, instances are made,
    restored, run and destroyed one after another while the plug-in's own
    message thread runs their timers, as a host does when it loads a
    session, copies tracks or changes its rate. Passes when the process
    comes through (a plug-in that destroys an object while its message
    thread is inside one of its callbacks crashes it, or, built with the
    address sanitizer, is reported). */
bool runLv2LifetimeCheck(const CheckOptions& options);
} // namespace rezazu::host
