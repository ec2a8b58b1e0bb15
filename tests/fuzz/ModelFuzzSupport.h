#pragma once

#include "nam/dsp.h"

namespace rezazu::fuzz
{
/** Makes the engine's architectures known to the loader. */
void linkArchitectures();

/** A model that loaded must run, on as many channels as it declares: a first
    short block and then longer ones, without prewarm (a long run of
    silence, not a load). */
void runLoadedModel(nam::DSP& model);
} // namespace rezazu::fuzz
