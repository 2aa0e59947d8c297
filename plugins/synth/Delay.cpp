#include "Delay.h"

#include <cmath>

namespace {
// The engine keeps lengths inside the line already; this keeps the line's own index safe
// against any caller (a length past the line would walk the position out of the buffer).
int LineLength(double samples)
{
    if (!(samples < Delay::kLineLength))  // also NaN
        return Delay::kLineLength;
    if (samples <= 0.0)
        return 0;
    return static_cast<int>(std::trunc(samples));
}
}  // namespace

void Delay::Clear()
{
    for (float& cell : buffer)
        cell = 0.0f;
    position = 0;
    length = kLineLength;
}

void Delay::SetTimeAndFeedback(float timePercent, float feedbackPercent)
{
    length = LineLength(kLineLength * timePercent * 0.01);
    SetFeedback(feedbackPercent);
}

void Delay::SetLengthSamples(int samples) { length = samples > kLineLength ? kLineLength : samples; }

void Delay::SetFeedback(float feedbackPercent) { feedback = static_cast<float>(feedbackPercent * 0.01); }
