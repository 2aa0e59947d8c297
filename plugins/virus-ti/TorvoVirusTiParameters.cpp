// The parameter engine: every change of a parameter, from the host, a knob, a received patch
// or a change the synthesizer reports, passes through SetParameterInternal.
#include <cmath>

#include "DebugPrintf.h"
#include "TorvoVirusTi.h"

int SevenBitValue(float x)
{
    // float * 127 + 0.5 is exact in a double, so a product that lies halfway goes up.
    const double q = std::floor(static_cast<double>(x) * 127.0 + 0.5);
    if (!(q > 0.0))
        return 0;
    return q >= 127.0 ? 127 : static_cast<int>(q);
}

float ReceivedByteValue(int b)
{
    return static_cast<float>(b) * (1.0f / 127.0f);
}

namespace {

// A single dump holds the value of the parameter with key k at byte 9 + k.
size_t DumpOffset(const VirusParameter& row) { return 9 + static_cast<size_t>(ParameterKey(row)); }

}  // namespace

void TorvoVirusTi::SetParameterInternal(int index, float value, bool sendToSynth, bool notifyHost)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(kVirusParameterCount))
        return;
    const juce::ScopedLock hold(lock);
    const float old = params[index].load();
    params[index].store(value);
    if (sendToSynth) {
        const int before = SevenBitValue(old);
        const int after = SevenBitValue(value);
        if (before != after)
            SendParameterChange(virusParameters[index], after);
    }
    if (notifyHost && host != nullptr)
        host->Automate(index, value);
}

void TorvoVirusTi::SendParameterChange(const VirusParameter& row, int value)
{
    const uint8_t p = static_cast<uint8_t>(part.load() & 0x0F);
    const uint8_t n = static_cast<uint8_t>(row.number & 0x7F);
    const uint8_t v = static_cast<uint8_t>(value);
    switch (row.page) {
    case 'A': {
        // Page A travels as a control change, the parameter number as controller.
        const uint8_t message[] = {static_cast<uint8_t>(0xB0 | p), n, v};
        Send(message, sizeof message);
        break;
    }
    case 'B':
    case 'C': {
        const uint8_t type = row.page == 'B' ? 0x71 : 0x6E;
        const uint8_t message[] = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, type, p, n, v, 0xF7};
        Send(message, sizeof message);
        break;
    }
    default:
        break;
    }
}

void TorvoVirusTi::OnPatchReceived(int fromPart, const VirusPatch& received)
{
    if (fromPart != part.load())
        return;
    {
        const juce::ScopedLock hold(lock);
        patch = received;
    }
    // Each parameter takes `lock` on its own, so the audio thread's notes get through between
    // them; a reader may see a mix of the old and the new patch for a moment.
    for (int i = 0; i < kVirusParameterCount; ++i) {
        const VirusParameter& row = virusParameters[i];
        const size_t offset = DumpOffset(row);
        if (offset < received.data.size()) {
            const uint8_t b = received.data[offset];
            const float value = ReceivedByteValue(b);
            DebugPrintf("In this patch: %s=%.3f(%d)(@%.2X)\n", row.name, static_cast<double>(value), b,
                        static_cast<unsigned>(offset));
            SetParameterInternal(i, value, false, true);
        } else {
            DebugPrintf("Skipping absent parameter value for %s\n", row.name);
        }
    }
    DebugPrintf("[Part %d] Received patch : %s\n", fromPart, received.GetName().c_str());
}

void TorvoVirusTi::OnParameterChanged(int fromPart, int parameter, int value)
{
    // Applied whichever part or channel the message names, not only the selected part's.
    const auto found = parameterIndexByNumber.find(parameter);
    if (found == parameterIndexByNumber.end()) {
        DebugPrintf("[Part %d] Virus sets unknown parameter (%d) to %d\n", fromPart, parameter, value);
        return;
    }
    DebugPrintf("[Part %d] Virus says %s = %d\n", fromPart, virusParameters[found->second].name, value);
    SetParameterInternal(found->second, ReceivedByteValue(value), false, true);
}
