#include "FuzzTargets.h"
#include "ModelFuzzSupport.h"

#include "nam/get_dsp.h"

#include <exception>

namespace rezazu::fuzz
{
int modelFile(const std::uint8_t* data, std::size_t size)
{
    linkArchitectures();
    std::unique_ptr<nam::DSP> model;
    try
    {
        const auto file = nlohmann::json::parse(data, data + size);
        nam::ScopedPrewarmOnResetDefault noPrewarm(false); // prewarm is a long run of silence, not a load
        model = nam::get_dsp(file);
    }
    catch (const std::exception&)
    {
        return 0; // a refused file is the expected outcome
    }
    runLoadedModel(*model);
    return 0;
}
} // namespace rezazu::fuzz
