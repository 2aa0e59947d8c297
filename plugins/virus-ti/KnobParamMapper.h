// Binds one knob of TorvoVirusTi's editor to one of the plug-in's parameters: every drag step
// of the knob becomes a parameter change that goes to the synthesizer and to the host.
#pragma once

#include "KnobComponent.h"

class TorvoVirusTi;

// The editor makes and deletes it, through this type: HALCYR::KnobListener's destructor is not
// virtual, hence `final`.
class KnobParamMapper final : public HALCYR::KnobListener {
public:
    KnobParamMapper(int index, TorvoVirusTi* plugin) : index(index), plugin(plugin) {}

    // JUCE's message thread, on every drag step: stores the knob's value, sends it when its
    // 7-bit form changed, and reports it to the host as automation.
    void KnobValueChanged(HALCYR::KnobComponent* knob) override;

    int index;
    TorvoVirusTi* plugin;  // not owned; outlives the editor and so the mapper
};
