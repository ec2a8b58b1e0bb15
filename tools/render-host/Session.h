#pragma once

#include <juce_core/juce_core.h>

namespace rezazu::host
{
/** The render host's session mode: a whole console in one process, as a
    DAW plays it.

        rezazu_render_host --session --bus <bundle> --pre <bundle>
            [--tracks n] [--generate seconds] [--rate hz] [--block n]
            [--offline | --realtime] [--output mix.wav]
            [--bus-set id=value]... [--pre-set id=value]...
            [--check-console]

    A generated multitrack song (Multitrack.h) plays through one PRE per
    track (each with its track's settings, then the --pre-set values); the
    tracks are summed at their faders and pans into the BUS. Every instance
    is loaded from its bundle (VST3 or LV2) through JUCE's hosting, the way a
    DAW loads it. The PREs join the BUS's console the way a saved session
    brings them back: the host restores each PRE's state with the BUS's
    console in it. An extra PRE with track 1's settings stays outside the
    console and plays track 1 beside it, so that what the console does to a
    track can be heard.

    Prints the console, the latencies (PRE, BUS, track to mix output), the
    preparation time, the rendering speed, the mix's integrated loudness and
    peak, and how far track 1's PRE sounds from the same PRE outside the
    console. --check-console fails (exit 1) unless every PRE joined the
    BUS's console and track 1 follows the BUS: it differs from the PRE
    outside the console while the BUS sends PRE DRIVE, and sounds the same
    when the BUS sends nothing (PRE DRIVE 0 dB, PRE ALIVE 100 %). A mix
    that is not finite or peaks above 8 also fails.

    The instances use the real per-user console folder (a hosted plug-in
    cannot be pointed elsewhere); each leaves its console when it is
    destroyed, which the session does on every way out. Returns the exit
    status. */
int runSession(const juce::StringArray& args);
} // namespace rezazu::host
