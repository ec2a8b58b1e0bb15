/*
 * Runs one of several submodels behind a single mono model interface. The configuration has
 * get_dsp build every submodel from the JSON, create() moves them into a ContainerModel, and its
 * constructor refuses a set that breaks the rules for switching. process() and the prewarm calls
 * go to the active submodel, which SetSlimmableSize chooses. That switch and Reset share
 * switch_mutex, and a submodel is reset before it becomes active.
 */
#include "nam/container/container.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

#include "nam/get_dsp.h"

namespace nam::container
{
namespace
{
const ConfigParserHelper _register_SlimmableContainer("SlimmableContainer", create_config);
}

// Empty on purpose: a call from another file makes the linker keep this object file when it comes
// from a static library, and with it the registering constant above.
void rezazu_force_link_registration() {}

std::unique_ptr<ModelConfig> create_config(const nlohmann::json& config, double sampleRate)
{
    return std::make_unique<ContainerConfig>(config, sampleRate);
}

ContainerConfig::ContainerConfig(const nlohmann::json& config, double sampleRate)
    : sample_rate(sampleRate)
{
    const auto& list = config.at("submodels");
    if (!list.is_array() || list.empty())
        throw std::runtime_error("SlimmableContainer: 'submodels' must be a non-empty array");

    submodels.reserve(list.size());
    for (const auto& element : list)
    {
        Submodel submodel;
        submodel.max_value = element.at("max_value").get<double>();
        submodel.model = get_dsp(element.at("model"));
        submodels.push_back(std::move(submodel));
    }
}

// Both arguments are ignored, because the submodels were already built from their own JSON. They
// are moved out, so a configuration can create one model only and a second call throws.
std::unique_ptr<DSP> ContainerConfig::create(std::vector<float>, double)
{
    if (submodels.empty())
        throw std::runtime_error("SlimmableContainer: the configuration's submodels were already used");
    return std::make_unique<ContainerModel>(std::move(submodels), sample_rate);
}

ContainerModel::ContainerModel(std::vector<Submodel> submodels_, double expected_sample_rate_)
    : DSP(1, 1, expected_sample_rate_)
    , submodels(std::move(submodels_))
{
    if (submodels.empty())
        throw std::runtime_error("ContainerModel: no submodels provided");

    // Strictly ascending limits give each submodel a size range of its own; an equal limit would
    // leave the later one unreachable. The negated comparison also refuses NaN.
    for (size_t i = 1; i < submodels.size(); ++i)
        if (!(submodels[i].max_value > submodels[i - 1].max_value))
            throw std::runtime_error("ContainerModel: submodels must be sorted by ascending max_value");

    if (!(submodels.back().max_value >= 1.0))
        throw std::runtime_error("ContainerModel: last submodel max_value must be >= 1.0");

    // The container hands its caller's one input and one output pointer to
    // the submodel, so a submodel that reads or writes more channels would
    // run past those arrays.
    for (size_t i = 0; i < submodels.size(); ++i)
    {
        if (submodels[i].model == nullptr)
            throw std::runtime_error("ContainerModel: submodel " + std::to_string(i) + " holds no model");
        const DSP& model = *submodels[i].model;
        if (model.NumInputChannels() != 1 || model.NumOutputChannels() != 1)
        {
            std::ostringstream message;
            message << "ContainerModel: submodel " << i << " must have one input and one output channel (has "
                    << model.NumInputChannels() << " in, " << model.NumOutputChannels() << " out)";
            throw std::runtime_error(message.str());
        }
    }

    // A rate of -1.0, on the container or on a submodel, sets no requirement and is not compared.
    if (expected_sample_rate != -1.0)
    {
        for (const auto& submodel : submodels)
        {
            const double rate = submodel.model->GetExpectedSampleRate();
            if (rate != expected_sample_rate && rate != -1.0)
            {
                std::ostringstream message;
                message << "ContainerModel: submodel sample rate mismatch (expected " << expected_sample_rate
                        << ", got " << rate << ")";
                throw std::runtime_error(message.str());
            }
        }
    }

    active_index.store((std::int64_t) submodels.size() - 1);
}

ContainerModel::~ContainerModel() = default;

void ContainerModel::prewarm()
{
    active_().prewarm();
}

void ContainerModel::process(float** input, float** output, int num_frames)
{
    active_().process(input, output, num_frames);
}

int ContainerModel::GetPrewarmSamples()
{
    return active_().GetPrewarmSamples();
}

// Only the active submodel is reset. The rate is kept so that SetSlimmableSize can reset another
// one when it is chosen, and the lock keeps a switch from running in between.
void ContainerModel::Reset(double sampleRate, int maxBufferSize)
{
    std::lock_guard<std::mutex> lock(switch_mutex);
    external_sample_rate = sampleRate;
    SetMaxBufferSize(maxBufferSize);
    active_().Reset(sampleRate, maxBufferSize);
}

void ContainerModel::RestorePrewarmedState() noexcept
{
    active_().RestorePrewarmedState();
}

void ContainerModel::CapturePrewarmedState()
{
    active_().CapturePrewarmedState();
}

// Applies to all submodels or none, since a later switch may choose any of them. When one refuses,
// those before it are set back to the opposite value.
bool ContainerModel::SetExternalHistory(bool external)
{
    std::lock_guard<std::mutex> lock(switch_mutex);
    for (size_t i = 0; i < submodels.size(); ++i)
        if (!submodels[i].model->SetExternalHistory(external))
        {
            for (size_t j = 0; j < i; ++j)
                submodels[j].model->SetExternalHistory(!external);
            return false;
        }
    return true;
}

std::size_t ContainerModel::GetExternalHistoryFloats() const
{
    return submodels[(size_t) active_index.load(std::memory_order_acquire)].model->GetExternalHistoryFloats();
}

void ContainerModel::BindExternalHistory(float* storage) noexcept
{
    active_().BindExternalHistory(storage);
}

bool ContainerModel::ExportPrewarmedState(PrewarmedState& state) const
{
    // The active submodel's state after a word naming it.
    const auto index = (size_t) active_index.load(std::memory_order_acquire);
    if (!submodels[index].model->ExportPrewarmedState(state))
        return false;
    state.words.insert(state.words.begin(), (std::uint32_t) index);
    return true;
}

// The first word must name the submodel active now, because another one's state would not fit.
// With submodel 1 active, words 1, 7, 9 pass 7, 9 on to it; with submodel 0 active the import
// returns false.
bool ContainerModel::ImportPrewarmedState(const PrewarmedState& state)
{
    const auto index = (size_t) active_index.load(std::memory_order_acquire);
    if (state.words.empty() || state.words.front() != (std::uint32_t) index)
        return false;
    const PrewarmedState inner{state.tag, std::vector<std::uint32_t>(state.words.begin() + 1, state.words.end())};
    return submodels[index].model->ImportPrewarmedState(inner);
}

std::unique_ptr<DSP> ContainerModel::Clone() const
{
    std::vector<Submodel> copies;
    copies.reserve(submodels.size());
    for (const auto& submodel : submodels)
    {
        auto model = submodel.model->Clone();
        if (model == nullptr)
            return nullptr;
        copies.push_back(Submodel{submodel.max_value, std::move(model)});
    }
    auto clone = std::make_unique<ContainerModel>(std::move(copies), expected_sample_rate);
    // The constructor has made the last submodel active, so the current choice is copied over it.
    clone->active_index.store(active_index.load(std::memory_order_acquire));
    CopyMetadataTo(*clone);
    return clone;
}

// Inactive submodels need the flag too, because a switch resets them later.
void ContainerModel::SetPrewarmOnReset(bool flag)
{
    DSP::SetPrewarmOnReset(flag);
    for (auto& submodel : submodels)
        submodel.model->SetPrewarmOnReset(flag);
}

// Each limit is exclusive. With limits 0.5 and 1.0, size 0.3 picks submodel 0 and 0.5 picks
// submodel 1; 1.0 is below no limit and falls through to the last.
size_t ContainerModel::_get_index_for_slimmable_size(double size) const
{
    for (size_t i = 0; i < submodels.size(); ++i)
        if (size < submodels[i].max_value)
            return i;
    return submodels.size() - 1;
}

void ContainerModel::SetSlimmableSize(double size)
{
    const size_t index = _get_index_for_slimmable_size(size);
    if (index == GetActiveIndex())
        return;

    std::lock_guard<std::mutex> lock(switch_mutex);
    // Checked again under the lock, because another thread may have made the same switch while
    // this one waited.
    if (index == GetActiveIndex())
        return;
    const double rate = external_sample_rate.has_value() ? *external_sample_rate : expected_sample_rate;
    active_().BindExternalHistory(nullptr); // its owner binds the new one
    submodels[index].model->Reset(rate, max_buffer_size);
    // Stored last, so a thread that reads the new index finds a submodel whose Reset has finished.
    active_index.store((std::int64_t) index, std::memory_order_seq_cst);
}

std::vector<double> ContainerModel::GetSlimmableSizeBreakpoints() const
{
    std::vector<double> breakpoints;
    // The last limit is left out, since no change happens there: limits 0.5 and 1.0 give just 0.5,
    // and a single submodel gives an empty list.
    for (size_t i = 0; i + 1 < submodels.size(); ++i)
        breakpoints.push_back(submodels[i].max_value);
    return breakpoints;
}
} // namespace nam::container
