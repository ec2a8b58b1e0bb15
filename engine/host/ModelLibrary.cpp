#include "host/ModelLibrary.h"

#include "host/ParsedModelCache.h"
#include "host/TextKeyedCache.h"
#include "nam/get_dsp.h"

#include <atomic>
#include <cmath>

namespace rezazu
{
namespace
{
struct Library
{
    TextKeyedCache<ModelLibrary::Entry> entries;
    std::atomic<std::uint64_t> prototypes{0};
    std::atomic<std::uint64_t> reuses{0};
};

Library& library()
{
    static Library l;
    return l;
}

std::unique_ptr<nam::DSP> build(const nlohmann::json& document)
{
    nam::DspLoadOptions options;
    options.prewarm_on_reset = false;
    return nam::get_dsp(document, options);
}
} // namespace

ModelLibrary::Entry::Entry(ParsedDocument parsed)
    : document(std::move(parsed))
{
    // The declared rate, read now so that the parsed text need not be kept.
    // A value that is not a number fails with the JSON library's type error
    // when it is asked for; one too large for an integer counts as no rate.
    try
    {
        if (!document->is_object())
            (void) document->value("sample_rate", 0LL); // throws the library's error
        else if (const auto it = document->find("sample_rate"); it != document->end())
        {
            const double value = it->is_number_float() ? it->get<double>() : (double) it->get<long long>();
            declared = (!std::isfinite(value) || std::abs(value) > 1.0e15) ? -1.0 : (double) (long long) value;
        }
    }
    catch (...)
    {
        rateError = std::current_exception();
    }
}

double ModelLibrary::Entry::declaredRate(double fallback) const
{
    if (rateError)
        std::rethrow_exception(rateError);
    return declared.value_or(fallback);
}

std::unique_ptr<nam::DSP> ModelLibrary::Entry::instantiate()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (prototype != nullptr)
        return prototype->Clone();
    auto model = build(*document);
    if (cloneable)
    {
        if (auto clone = model->Clone())
        {
            // The first model built stays as the prototype and stands for
            // the text from now on.
            prototype = std::move(model);
            library().prototypes.fetch_add(1);
            document.reset();
            return clone;
        }
        cloneable = false; // built from the text for every engine
    }
    return model;
}

std::optional<ModelLibrary::IdleState> ModelLibrary::Entry::findIdleState(double width, int modelBlock) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = idleStates.find({width, modelBlock});
    if (it == idleStates.end())
        return std::nullopt;
    library().reuses.fetch_add(1);
    return it->second;
}

void ModelLibrary::Entry::keepIdleState(double width, int modelBlock, IdleState state)
{
    std::lock_guard<std::mutex> lock(mutex);
    idleStates[{width, modelBlock}] = std::move(state);
}

ModelLibrary::Handle ModelLibrary::get(const void* text, std::size_t size)
{
    return library().entries.get(text, size,
                                 [&] { return std::make_shared<Entry>(ParsedModelCache::get(text, size)); });
}

std::uint64_t ModelLibrary::prototypeCount() noexcept
{
    return library().prototypes.load();
}

std::uint64_t ModelLibrary::idleStateReuseCount() noexcept
{
    return library().reuses.load();
}
} // namespace rezazu
