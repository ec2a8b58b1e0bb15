#include "MixLinkAmount.h"

#include <algorithm>
#include <cmath>

namespace rezazu::dsp
{
float rawMixLink(const MixLinkTotals& totals) noexcept
{
    if (totals.liveCount <= 0)
        return 0.0f;
    const double sum = std::isfinite(totals.energySum) ? std::clamp(totals.energySum, 0.0, 16.0) : 0.0;
    return (float) (1.0 - std::exp(-0.34 * sum));
}
} // namespace rezazu::dsp
