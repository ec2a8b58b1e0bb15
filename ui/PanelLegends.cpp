/*
 * Holds two fixed tables of caption areas, texts and font heights and returns one of them by
 * reference according to a flag, so callers share the stored vectors and make no copies.
 */
#include "PanelLegends.h"

namespace rezazu
{
namespace
{
struct Lists
{
    // Each area reads x, y, width, height: BUS DRIVE covers x 52 to 201 and y 159 to 183.
    std::vector<VizeziPanelLegend> bus{
        {{52, 159, 149, 24}, "BUS DRIVE", 18.0f},     {{854, 159, 149, 24}, "OUTPUT", 18.0f},
        {{317, 170, 120, 24}, "CONSOLE LOAD", 16.0f}, {{478, 160, 100, 24}, "IRON", 16.0f},
        {{629, 170, 100, 24}, "GLUE", 16.0f},         {{187, 151, 107, 24}, "IN PK / RMS", 16.0f},
        {{762, 151, 107, 24}, "OUT PK / RMS", 16.0f},
    };
    std::vector<VizeziPanelLegend> pre{
        {{52, 159, 149, 24}, "INPUT", 18.0f},           {{854, 159, 149, 24}, "OUTPUT", 18.0f},
        {{400, 173, 256, 23}, "PREAMP PALETTE", 16.0f}, {{187, 151, 107, 24}, "IN PEAK", 16.0f},
        {{762, 151, 107, 24}, "OUT PEAK", 16.0f},       {{76, 415, 62, 24}, "LOW CUT", 16.0f},
        {{340, 415, 70, 24}, "SLOPE", 16.0f},           {{645, 415, 55, 24}, "MIX", 16.0f},
    };
};
} // namespace

const std::vector<VizeziPanelLegend>& vizeziMainLegends(bool isPre)
{
    static const Lists lists;
    return isPre ? lists.pre : lists.bus;
}
} // namespace rezazu
