#pragma once

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace nam::activations
{
/** The nonlinearities a model file can name. The numbering is stable. */
enum class ActivationType
{
    Tanh = 0,
    Hardtanh,
    Fasttanh,
    ReLU,
    LeakyReLU,
    PReLU,
    Sigmoid,
    SiLU,
    Hardswish,
    LeakyHardtanh,
    Softsign
};

/** One activation entry of a model file: a bare name or an object with parameters. */
struct ActivationConfig
{
    ActivationType type = ActivationType::Tanh;
    std::optional<float> negative_slope;
    std::optional<std::vector<float>> negative_slopes;
    std::optional<float> min_val;
    std::optional<float> max_val;
    std::optional<float> min_slope;
    std::optional<float> max_slope;

    static ActivationConfig simple(ActivationType t);

    /** Throws std::runtime_error for an unknown name or a value that is neither string nor object. */
    static ActivationConfig from_json(const nlohmann::json& j);
};

float sigmoid(float x) noexcept;
float swish(float x) noexcept;

/** An element-wise nonlinearity applied in place to 32-bit float data.

    Thread contract: objects are immutable once built, so one instance serves any
    number of layers and threads. apply() never allocates. The process-wide table
    and its switches (enable_fast_tanh, enable_lut, ...) are meant to be changed
    only before models are built, from one thread.
*/
class Activation
{
public:
    using Matrix = Eigen::MatrixXf;

    virtual ~Activation() = default;

    virtual void apply(Matrix& matrix) { apply(matrix.data(), (long) (matrix.rows() * matrix.cols())); }
    virtual void apply(Eigen::Block<Matrix, Eigen::Dynamic, Eigen::Dynamic, false> block)
    {
        apply(block.data(), (long) (block.rows() * block.cols()));
    }
    virtual void apply(Eigen::Block<Matrix, Eigen::Dynamic, Eigen::Dynamic, true> block)
    {
        apply(block.data(), (long) (block.rows() * block.cols()));
    }
    virtual void apply(float* data, long size) = 0;

    static std::shared_ptr<Activation> get_activation(const ActivationConfig& config);
    static std::shared_ptr<Activation> get_activation(std::string name);

    static void enable_fast_tanh();
    static void disable_fast_tanh();
    static void enable_lut(std::string function_name, float min, float max, unsigned long size);
    static void disable_lut(std::string function_name);

    static std::unordered_map<std::string, std::shared_ptr<Activation>> _activations;
    static bool using_fast_tanh;
};

class ActivationTanh : public Activation
{
public:
    using Activation::apply;
    void apply(float* data, long size) override;
};

class ActivationHardTanh : public Activation
{
public:
    using Activation::apply;
    void apply(float* data, long size) override;
};

/** Odd rational approximation of tanh; the constants are fixed bit patterns. */
class ActivationFastTanh : public Activation
{
public:
    static constexpr float kA = 0.82122666f; // 0x3F523BE9
    static constexpr float kB = 0.89322984f; // 0x3F64AAB6
    static constexpr float kC = 2.4555075f;  // 0x401D2709
    static constexpr float kD = 2.4450665f;  // 0x401C7BF8
    static constexpr float kE = 0.8146427f;  // 0x3F508C6D

    static float value(float x) noexcept;

    using Activation::apply;
    void apply(float* data, long size) override;
};

class ActivationReLU : public Activation
{
public:
    using Activation::apply;
    void apply(float* data, long size) override;
};

class ActivationLeakyReLU : public Activation
{
public:
    ActivationLeakyReLU() = default;
    explicit ActivationLeakyReLU(float slope)
        : negative_slope(slope)
    {
    }

    using Activation::apply;
    void apply(float* data, long size) override;

    float get_negative_slope() const noexcept { return negative_slope; }

private:
    float negative_slope = 0.01f;
};

/** Leaky ReLU with one slope per channel. The flat form cycles through the slopes
    by element index; the matrix form uses the slope of each element's row (cycling
    when the list is shorter than the row count). An empty list is refused. */
class ActivationPReLU : public Activation
{
public:
    explicit ActivationPReLU(float slope);
    explicit ActivationPReLU(std::vector<float> slopes);

    using Activation::apply;
    void apply(Matrix& matrix) override;
    void apply(float* data, long size) override;

    const std::vector<float>& get_negative_slopes() const noexcept { return negative_slopes; }

private:
    std::vector<float> negative_slopes;
};

class ActivationSigmoid : public Activation
{
public:
    using Activation::apply;
    void apply(float* data, long size) override;
};

class ActivationSwish : public Activation
{
public:
    using Activation::apply;
    void apply(float* data, long size) override;
};

class ActivationHardSwish : public Activation
{
public:
    using Activation::apply;
    void apply(float* data, long size) override;
};

class ActivationLeakyHardTanh : public Activation
{
public:
    ActivationLeakyHardTanh() = default;
    ActivationLeakyHardTanh(float minVal, float maxVal, float minSlope, float maxSlope)
        : min_val(minVal)
        , max_val(maxVal)
        , min_slope(minSlope)
        , max_slope(maxSlope)
    {
    }

    using Activation::apply;
    void apply(float* data, long size) override;

private:
    float min_val = -1.0f;
    float max_val = 1.0f;
    float min_slope = 0.01f;
    float max_slope = 0.01f;
};

class ActivationSoftsign : public Activation
{
public:
    using Activation::apply;
    void apply(float* data, long size) override;
};

/** Table lookup with linear interpolation over [min_x, max_x]; inputs are clamped.
    A table needs at least two entries (std::invalid_argument otherwise). */
class FastLUTActivation : public Activation
{
public:
    FastLUTActivation(float min_x, float max_x, unsigned long size, std::function<float(float)> f);

    using Activation::apply;
    void apply(float* data, long size) override;

    float lookup(float x) const noexcept;

private:
    float min_x;
    float max_x;
    float step;
    float inv_step;
    unsigned long size;
    std::vector<float> table;
};
} // namespace nam::activations
