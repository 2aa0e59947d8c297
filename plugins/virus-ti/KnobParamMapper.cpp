/*
 * Stores the knob's value and passes it to synthesizer and host.
 */
#include "KnobParamMapper.h"

#include "TorvoVirusTi.h"

void KnobParamMapper::KnobValueChanged(HALCYR::KnobComponent* knob)
{
    plugin->SetParameterInternal(index, knob->GetValue(), true, true);
}
