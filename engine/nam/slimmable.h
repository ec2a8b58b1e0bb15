#pragma once

#include <vector>

namespace nam
{
/** Second interface of models that can run at several sizes.

    Thread contract: SetSlimmableSize is called by the thread that prepares
    the model, never while its audio callback runs.
*/
class SlimmableModel
{
public:
    virtual ~SlimmableModel() = default;

    /** Chooses the size to run at: 0 the smallest, 1 the full model. */
    virtual void SetSlimmableSize(double size) = 0;

    /** The size values at which the model changes. */
    virtual std::vector<double> GetSlimmableSizeBreakpoints() const = 0;
};
} // namespace nam
