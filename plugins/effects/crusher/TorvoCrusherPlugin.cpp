#include "TorvoCrusherPlugin.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

std::string FormatCrusherValue(float v)
{
    std::ostringstream out;
    out.precision(4);
    out << static_cast<double>(v) << std::endl;
    return out.str();
}

std::string FormatClipDb(float v) { return FormatCrusherValue((1.0f - v) * -30.0f); }

const CrusherParameter crusherParameters[kCrusherParameterCount] = {
    {0, "Clip", 0.0f, 1.0f, &FormatClipDb},
    {1, "Quant", 0.0f, 1.0f, &FormatCrusherValue},
    {2, "Rate", 0.235f, 0.5f, &FormatCrusherValue},
    {3, "PostFilt", 0.0f, 1.0f, &FormatCrusherValue},
    {4, "Non-Lin", 0.0f, 1.0f, &FormatCrusherValue},
};

namespace {
const bool registered = HALCYR::RegisterPluginFactory(&CreateTorvoCrusher);

// The audio thread takes no lock: the shared values must be plain atomic instructions.
static_assert(std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

bool IsRow(int index) { return static_cast<unsigned>(index) < static_cast<unsigned>(kCrusherParameterCount); }

// x * quantGain truncated toward zero; a sum beyond the 32-bit range (a host feeding
// absurd levels) saturates instead of being undefined, and NaN quantises to 0.
int32_t TruncateToInt32(float x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}
}  // namespace

HALCYR::IPlugin* CreateTorvoCrusher(HALCYR::IHost*) { return new TorvoCrusherPlugin(); }

TorvoCrusherPlugin::TorvoCrusherPlugin()
{
    for (int i = 0; i < kCrusherParameterCount; ++i)
        valuePtrs[i] = &values[i];
}

void TorvoCrusherPlugin::SetSampleRate(float rate)
{
    // A rate of 0 (or worse) from a host would make the filter's w infinite; keep the last
    // usable one.
    if (std::isfinite(rate) && rate > 0.0f)
        sampleRate = rate;
}

void TorvoCrusherPlugin::GetUniqueId(char id[4])
{
    id[0] = 0x40;
    id[1] = 0x5F;
    id[2] = 0x72;
    id[3] = 0x55;
}

std::string TorvoCrusherPlugin::GetParameterName(int index)
{
    return IsRow(index) ? crusherParameters[index].name : "";
}

std::string TorvoCrusherPlugin::GetParameterDisplay(int index)
{
    return IsRow(index) ? crusherParameters[index].formatter(values[index].load(std::memory_order_relaxed)) : "";
}

float TorvoCrusherPlugin::GetParameter(int index)
{
    if (!IsRow(index))
        return 0.0f;
    const CrusherParameter& row = crusherParameters[index];
    return (values[index].load(std::memory_order_relaxed) - row.min) / (row.max - row.min);
}

void TorvoCrusherPlugin::SetParameter(int index, float x)
{
    // Hosts may send values outside 0..1: beyond the rows' ranges the hold length reaches 0
    // (Rate above its maximum) or the filter pole becomes NaN (PostFilt below 0), so every
    // value is kept inside its row. NaN changes nothing.
    if (!IsRow(index) || std::isnan(x))
        return;
    x = std::clamp(x, 0.0f, 1.0f);
    const CrusherParameter& row = crusherParameters[index];
    values[index].store(row.min + (row.max - row.min) * x, std::memory_order_relaxed);
    needsUpdate.store(true, std::memory_order_release);
}

void TorvoCrusherPlugin::UpdateCoefficients()
{
    const double clip = valuePtrs[0]->load(std::memory_order_relaxed);
    const double quant = valuePtrs[1]->load(std::memory_order_relaxed);
    const double rate = valuePtrs[2]->load(std::memory_order_relaxed);
    const double postFilt = valuePtrs[3]->load(std::memory_order_relaxed);
    const double nonLin = valuePtrs[4]->load(std::memory_order_relaxed);

    // Rate 0.5 gives 1, Rate 0.235 gives 117.
    holdLength = static_cast<int32_t>(std::trunc(std::exp((0.5 - rate) * 18.0)));
    holdCounter = 0;

    clipLevel = static_cast<float>(std::pow(10.0, (clip - 1.0) * 1.5));

    const double fc = std::pow(10.0, 2.0 * postFilt + double(2.30104f));
    const double w = fc * double(0.647f) / double(sampleRate);
    const double b = 2.0 - double(1.9960021f) * std::cos(w);
    // At extreme sample rates b * b can fall a hair below the constant; the pole then sits
    // at its limit instead of becoming NaN.
    const double root = std::sqrt(std::max(0.0, b * b - double(1.598338e-05f)));
    pole = static_cast<float>((root - b) * -250.12994602975817);
    gain = static_cast<float>(std::pow(1.0 - double(pole), 4.0));

    const double q = std::pow(2.0, std::trunc(12.0 * quant) + 2.0);
    quantScale = static_cast<float>(0.5 / q);
    quantGain = static_cast<float>(-q);

    if (nonLin <= 0.5) {
        expNeg = static_cast<float>(std::pow(10.0, (nonLin - 0.5) * double(0.3f)));
        expPos = 1.0f;
    } else {
        expNeg = expPos = static_cast<float>(std::pow(10.0, (0.5 - nonLin) * double(0.3f)));
    }
}

void TorvoCrusherPlugin::Process(float** inputs, float** outputs, int frames)
{
    // Down before the values are read (see needsUpdate). The acquire pairs with the release in
    // SetParameter: a value stored before the flag went up is read here, or a later one.
    if (needsUpdate.exchange(false, std::memory_order_acquire))
        UpdateCoefficients();
    const float* in0 = inputs[0];
    const float* in1 = inputs[1];
    float* out0 = outputs[0];
    float* out1 = outputs[1];
    float a1 = state[0], a2 = state[1], a3 = state[2], a4 = state[3];
    float h = state[4];
    float b1 = state[5], b2 = state[6], b3 = state[7], b4 = state[8];
    for (int i = 0; i < frames; ++i) {
        const float x = in1[i] + in0[i];
        if (holdCounter >= holdLength) {
            const int32_t k = TruncateToInt32(x * quantGain);
            const float v = static_cast<float>(k) * quantScale;
            const float p = v > 0.0f ? std::pow(v, expPos) : -std::pow(-v, expNeg);
            h = std::clamp(p, -clipLevel, clipLevel);
            holdCounter = holdCounter + 1 - holdLength;
        } else {
            holdCounter = holdCounter + 1;
        }
        a1 = a1 * pole + gain * h;
        a2 = a2 * pole + a1;
        a3 = a3 * pole + a2;
        a4 = a4 * pole + a3;
        b1 = b1 * pole + gain * a4;
        b2 = b2 * pole + b1;
        b3 = b3 * pole + b2;
        b4 = b4 * pole + b3;
        // The outputs may alias the inputs (in-place hosts): write after reading.
        out0[i] = b4;
        out1[i] = b4;
    }
    if (std::fabs(a1) < 1e-10f) {
        std::fill(std::begin(state), std::end(state), 0.0f);
    } else {
        state[0] = a1, state[1] = a2, state[2] = a3, state[3] = a4;
        state[4] = h;
        state[5] = b1, state[6] = b2, state[7] = b3, state[8] = b4;
    }
}
