#pragma once

// The engine's public interface in one include: the model interface, the
// loaders, the slimmable interface and the two architecture entries whose
// rezazu_force_link_registration() a host calls before its first load.

#include "nam/container/container.h"
#include "nam/dsp.h"
#include "nam/get_dsp.h"
#include "nam/slimmable.h"
#include "nam/version.h"
#include "nam/wavenet/entry.h"
