/*
 * Resets the filter to an empty history and zero coefficients, which stay until SetParams sets
 * dirty and Process computes new ones.
 */
#include "Lowpass.h"

void Lowpass::Init()
{
    dirty = false;
    x1 = x2 = y1 = y2 = 0.0f;
    currentFreq = 22000.0f;
    currentQ = 1.0f;
    targetFreq = 22000.0f;
    targetQ = 1.0f;
    minFreq = 550.0f;
    minQ = 0.1f;
    freqExponent = 4.331427f;   // log10(22000 - 550)
    qExponent = 1.6009729f;     // log10(40 - 0.1)
    smoothing = 0.2f;
    lastCut = lastRes = 0.0f;
    b0 = b1 = b2 = a1 = a2 = 0.0f;
}
