/*
 * Builds the nonlinearities of a model and applies them in place to float data. from_json turns a
 * model file's entry into an ActivationConfig, and get_activation turns that into an object: a
 * shared one from the process-wide name table or, for types with parameters, usually a new one.
 * enable_fast_tanh and enable_lut swap table entries and keep the replaced one in a save slot for
 * the disable calls. A swap reaches only later lookups, because objects already handed out live on
 * through their shared pointers.
 */
#include "activations.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace nam::activations
{
namespace
{
const std::unordered_map<std::string, ActivationType>& typeNames()
{
    // Two spellings of LeakyHardtanh lead to one type. The object table below needs only one of
    // them, because a config is resolved by its enum value.
    static const std::unordered_map<std::string, ActivationType> names{
        {"Tanh", ActivationType::Tanh},
        {"Hardtanh", ActivationType::Hardtanh},
        {"Fasttanh", ActivationType::Fasttanh},
        {"ReLU", ActivationType::ReLU},
        {"LeakyReLU", ActivationType::LeakyReLU},
        {"PReLU", ActivationType::PReLU},
        {"Sigmoid", ActivationType::Sigmoid},
        {"SiLU", ActivationType::SiLU},
        {"Hardswish", ActivationType::Hardswish},
        {"LeakyHardtanh", ActivationType::LeakyHardtanh},
        {"LeakyHardTanh", ActivationType::LeakyHardtanh},
        {"Softsign", ActivationType::Softsign},
    };
    return names;
}

ActivationType typeFromName(const std::string& name)
{
    const auto& names = typeNames();
    const auto it = names.find(name);
    if (it == names.end())
        throw std::runtime_error("Unknown activation type: " + name);
    return it->second;
}

// Parameterless singletons. They live for the whole process; the table holds
// them through shared pointers that never delete.
ActivationTanh gTanh;
ActivationHardTanh gHardTanh;
ActivationFastTanh gFastTanh;
ActivationReLU gReLU;
ActivationLeakyReLU gLeakyReLU;
ActivationSigmoid gSigmoid;
ActivationSwish gSwish;
ActivationHardSwish gHardSwish;
ActivationLeakyHardTanh gLeakyHardTanh;
ActivationPReLU gPReLU(0.01f);
ActivationSoftsign gSoftsign;

std::shared_ptr<Activation> make_singleton_ptr(Activation& a)
{
    return std::shared_ptr<Activation>(&a, [](Activation*) {});
}

// Entries replaced by enable_fast_tanh / enable_lut, one save slot per function.
std::shared_ptr<Activation> gSavedTanh;
std::shared_ptr<Activation> gSavedSigmoid;
std::shared_ptr<Activation> gSavedSiLU;

std::shared_ptr<Activation>* saveSlotFor(const std::string& name)
{
    if (name == "Tanh")
        return &gSavedTanh;
    if (name == "Sigmoid")
        return &gSavedSigmoid;
    if (name == "SiLU")
        return &gSavedSiLU;
    return nullptr;
}
} // namespace

// Defined after the singletons, since objects in one file are initialised in order of definition.
// The keys must match the names that get_activation(config) passes.
std::unordered_map<std::string, std::shared_ptr<Activation>> Activation::_activations{
    {"Tanh", make_singleton_ptr(gTanh)},
    {"Hardtanh", make_singleton_ptr(gHardTanh)},
    {"Fasttanh", make_singleton_ptr(gFastTanh)},
    {"ReLU", make_singleton_ptr(gReLU)},
    {"LeakyReLU", make_singleton_ptr(gLeakyReLU)},
    {"Sigmoid", make_singleton_ptr(gSigmoid)},
    {"SiLU", make_singleton_ptr(gSwish)},
    {"Hardswish", make_singleton_ptr(gHardSwish)},
    {"LeakyHardtanh", make_singleton_ptr(gLeakyHardTanh)},
    {"PReLU", make_singleton_ptr(gPReLU)},
    {"Softsign", make_singleton_ptr(gSoftsign)},
};

bool Activation::using_fast_tanh = false;

//==============================================================================
ActivationConfig ActivationConfig::simple(ActivationType t)
{
    ActivationConfig c;
    c.type = t;
    return c;
}

// A bare string leaves every parameter empty, so get_activation picks the defaults; an object
// fills in what its type uses and ignores other keys.
ActivationConfig ActivationConfig::from_json(const nlohmann::json& j)
{
    ActivationConfig c;
    if (j.is_string())
    {
        c.type = typeFromName(j.get<std::string>());
        return c;
    }
    if (!j.is_object())
        throw std::runtime_error("Invalid activation config: expected string or object");

    if (!j.contains("type"))
        throw std::runtime_error("Invalid activation config: object has no \"type\"");
    c.type = typeFromName(j.at("type").get<std::string>());

    switch (c.type)
    {
        case ActivationType::LeakyReLU:
            c.negative_slope = j.value("negative_slope", 0.01f);
            break;
        case ActivationType::LeakyHardtanh:
            c.min_val = j.value("min_val", -1.0f);
            c.max_val = j.value("max_val", 1.0f);
            c.min_slope = j.value("min_slope", 0.01f);
            c.max_slope = j.value("max_slope", 0.01f);
            break;
        case ActivationType::PReLU:
            // A single slope wins when both keys are present. With neither, get_activation falls
            // back to 0.01. An empty list passes here and is refused by the ActivationPReLU
            // constructor.
            if (j.contains("negative_slope"))
                c.negative_slope = j.at("negative_slope").get<float>();
            else if (j.contains("negative_slopes"))
                c.negative_slopes = j.at("negative_slopes").get<std::vector<float>>();
            break;
        default:
            break;
    }
    return c;
}

float sigmoid(float x) noexcept
{
    return 1.0f / (1.0f + std::exp(-x));
}

float swish(float x) noexcept
{
    return x * sigmoid(x);
}

//==============================================================================
std::shared_ptr<Activation> Activation::get_activation(std::string name)
{
    // Unlike operator[], find does not insert a null entry for an unknown name.
    const auto it = _activations.find(name);
    return it == _activations.end() ? nullptr : it->second;
}

// Types without parameters go through the table by name, so that a swapped entry, such as a lookup
// table for Tanh, is what the caller gets.
std::shared_ptr<Activation> Activation::get_activation(const ActivationConfig& config)
{
    switch (config.type)
    {
        case ActivationType::Tanh:
            return get_activation("Tanh");
        case ActivationType::Hardtanh:
            return get_activation("Hardtanh");
        case ActivationType::Fasttanh:
            return get_activation("Fasttanh");
        case ActivationType::ReLU:
            return get_activation("ReLU");
        case ActivationType::Sigmoid:
            return get_activation("Sigmoid");
        case ActivationType::SiLU:
            return get_activation("SiLU");
        case ActivationType::Hardswish:
            return get_activation("Hardswish");
        case ActivationType::Softsign:
            return get_activation("Softsign");
        case ActivationType::LeakyReLU:
            if (config.negative_slope)
                return std::make_shared<ActivationLeakyReLU>(*config.negative_slope);
            return get_activation("LeakyReLU");
        case ActivationType::PReLU:
            if (config.negative_slopes)
                return std::make_shared<ActivationPReLU>(*config.negative_slopes);
            return std::make_shared<ActivationPReLU>(config.negative_slope.value_or(0.01f));
        case ActivationType::LeakyHardtanh:
            return std::make_shared<ActivationLeakyHardTanh>(
                config.min_val.value_or(-1.0f), config.max_val.value_or(1.0f), config.min_slope.value_or(0.01f),
                config.max_slope.value_or(0.01f));
    }
    return nullptr;
}

void Activation::enable_fast_tanh()
{
    using_fast_tanh = true;
    auto fast = _activations["Fasttanh"];
    // A second call must stop here: it would otherwise save the fast version as the original, and
    // disable_fast_tanh could not bring the earlier entry back.
    if (_activations["Tanh"] == fast)
        return;
    gSavedTanh = _activations["Tanh"];
    _activations["Tanh"] = fast;
}

void Activation::disable_fast_tanh()
{
    using_fast_tanh = false;
    // Acts only while Tanh is still the fast entry, so a lookup table put there since is left in
    // place.
    if (_activations["Tanh"] == _activations["Fasttanh"] && gSavedTanh)
    {
        _activations["Tanh"] = gSavedTanh;
        gSavedTanh.reset();
    }
}

void Activation::enable_lut(std::string function_name, float min, float max, unsigned long size)
{
    // The table samples the exact functions, not the current entries, so a Tanh table does not
    // inherit the error of the fast version.
    std::function<float(float)> f;
    if (function_name == "Tanh")
        f = [](float x) { return std::tanh(x); };
    else if (function_name == "Sigmoid")
        f = sigmoid;
    else if (function_name == "SiLU")
        f = swish;
    else
        throw std::runtime_error("Tried to enable LUT for a function other than Tanh, Sigmoid, or SiLU");

    // Built before the map is touched: a bad size or range throws here and leaves the entry and
    // its save slot as they were.
    auto table = std::make_shared<FastLUTActivation>(min, max, size, f);
    *saveSlotFor(function_name) = _activations[function_name];
    _activations[function_name] = std::move(table);
}

void Activation::disable_lut(std::string function_name)
{
    auto* slot = saveSlotFor(function_name);
    if (slot == nullptr)
        throw std::runtime_error("Tried to disable LUT for a function other than Tanh, Sigmoid, or SiLU");
    // An empty slot means there is nothing to restore, so a repeated call does nothing.
    if (*slot)
    {
        _activations[function_name] = *slot;
        slot->reset();
    }
}

//==============================================================================
void ActivationTanh::apply(float* data, long size)
{
    for (long i = 0; i < size; ++i)
        data[i] = std::tanh(data[i]);
}

void ActivationHardTanh::apply(float* data, long size)
{
    for (long i = 0; i < size; ++i)
        data[i] = std::min(1.0f, std::max(-1.0f, data[i]));
}

// The numerator changes sign with x and the denominator does not, which makes the result odd. The
// denominator is at least kD, so x = 0 gives 0 without a special case. For x = 1 the numerator is
// about 6.6255 and the denominator 8.6966, giving 0.7618 where tanh gives 0.7616. Regrouping the
// fma calls would change the rounding and so the output.
float ActivationFastTanh::value(float x) noexcept
{
    const float a = std::fabs(x);
    const float x2 = x * x;
    const float num = x * std::fma(std::fma(a, kA, kB), x2, std::fma(a, kC, kC));
    const float den = std::fma(x2 + kD, std::fabs(std::fma(x * kE, a, x)), kD);
    return num / den;
}

void ActivationFastTanh::apply(float* data, long size)
{
    for (long i = 0; i < size; ++i)
        data[i] = value(data[i]);
}

void ActivationReLU::apply(float* data, long size)
{
    for (long i = 0; i < size; ++i)
        data[i] = data[i] > 0.0f ? data[i] : 0.0f;
}

void ActivationLeakyReLU::apply(float* data, long size)
{
    const float slope = negative_slope;
    for (long i = 0; i < size; ++i)
        data[i] = data[i] > 0.0f ? data[i] : data[i] * slope;
}

// The braces make a list of one slope; parentheses would take the number as an element count.
ActivationPReLU::ActivationPReLU(float slope)
    : negative_slopes{slope}
{
}

ActivationPReLU::ActivationPReLU(std::vector<float> slopes)
    : negative_slopes(std::move(slopes))
{
    if (negative_slopes.empty())
        throw std::invalid_argument("PReLU needs at least one negative slope");
}

// The slope index starts at 0 in each call and wraps at the end of the list: with two slopes,
// elements 0 to 4 use slopes 0, 1, 0, 1, 0.
void ActivationPReLU::apply(float* data, long size)
{
    const auto n = negative_slopes.size();
    std::size_t k = 0;
    for (long i = 0; i < size; ++i)
    {
        const float x = data[i];
        data[i] = x > 0.0f ? x : x * negative_slopes[k];
        if (++k == n)
            k = 0;
    }
}

// With 3 rows and 2 slopes each column uses slopes 0, 1, 0, whereas the flat form would start the
// second column at slope 1.
void ActivationPReLU::apply(Matrix& matrix)
{
    // Column-major: walking a column visits rows in order, so the slope index
    // restarts with every column. The slope list is read in place.
    const auto rows = (std::size_t) matrix.rows();
    const auto n = negative_slopes.size();
    float* data = matrix.data();
    for (Eigen::Index c = 0; c < matrix.cols(); ++c, data += rows)
        for (std::size_t r = 0; r < rows; ++r)
        {
            const float x = data[r];
            data[r] = x > 0.0f ? x : x * negative_slopes[r % n];
        }
}

void ActivationSigmoid::apply(float* data, long size)
{
    for (long i = 0; i < size; ++i)
        data[i] = sigmoid(data[i]);
}

void ActivationSwish::apply(float* data, long size)
{
    for (long i = 0; i < size; ++i)
        data[i] = swish(data[i]);
}

// Computes x * clamp(x + 3, 0, 6) / 6: zero up to -3, practically x itself from 3 on, and a curve
// between them, where 1 gives 4 / 6 = 0.667.
void ActivationHardSwish::apply(float* data, long size)
{
    for (long i = 0; i < size; ++i)
    {
        const float x = data[i];
        data[i] = x * std::min(6.0f, std::max(0.0f, x + 3.0f)) * 0.16666667f;
    }
}

// Values within the bounds stay untouched. Outside them the line continues from the bound with a
// small slope, so there is no jump: with the defaults, 3 gives 1 + 2 * 0.01 = 1.02 and -2 gives
// -1.01.
void ActivationLeakyHardTanh::apply(float* data, long size)
{
    for (long i = 0; i < size; ++i)
    {
        const float x = data[i];
        if (x < min_val)
            data[i] = min_val + (x - min_val) * min_slope;
        else if (x > max_val)
            data[i] = max_val + (x - max_val) * max_slope;
    }
}

// The denominator is at least 1, and the result stays within -1 to 1: 3 gives 0.75.
void ActivationSoftsign::apply(float* data, long size)
{
    for (long i = 0; i < size; ++i)
        data[i] = data[i] / (std::fabs(data[i]) + 1.0f);
}

//==============================================================================
FastLUTActivation::FastLUTActivation(float minX, float maxX, unsigned long tableSize, std::function<float(float)> f)
    : min_x(minX)
    , max_x(maxX)
    , size(tableSize)
{
    // One entry would make the division below divide by zero. The negated comparison also refuses
    // a NaN bound.
    if (tableSize < 2 || !(maxX > minX))
        throw std::invalid_argument("A lookup table needs at least two entries over a non-empty range");
    // size entries span size - 1 intervals, which puts the last entry at max_x: 11 entries over -5
    // to 5 are 1 apart.
    step = (max_x - min_x) / (float) (size - 1);
    inv_step = 1.0f / step;
    table.resize(size);
    for (unsigned long i = 0; i < size; ++i)
        table[i] = f(std::fma((float) i, step, min_x));
}

float FastLUTActivation::lookup(float x) const noexcept
{
    // The clamp keeps pos from going negative, which the conversion to an unsigned index could not
    // represent.
    x = std::min(max_x, std::max(min_x, x));
    const float pos = (x - min_x) * inv_step;
    const auto index = (unsigned long) pos;
    // With 11 entries over -5 to 5, x = 0.25 gives pos 5.25, a quarter of the way from entry 5 to
    // entry 6. At x = 5 the index is 10, which has no right neighbour, so the last entry is
    // returned as it is.
    if (index < size - 1)
        return table[index] + (table[index + 1] - table[index]) * (pos - (float) index);
    return table[size - 1];
}

void FastLUTActivation::apply(float* data, long n)
{
    for (long i = 0; i < n; ++i)
        data[i] = lookup(data[i]);
}
} // namespace nam::activations
