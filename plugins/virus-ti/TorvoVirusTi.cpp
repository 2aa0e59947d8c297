#include "TorvoVirusTi.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "TorvoVirusTiEditor.h"

namespace {

const bool registered = HALCYR::RegisterPluginFactory(&CreateTorvoVirusTi);

bool IsRow(int index) { return static_cast<unsigned>(index) < static_cast<unsigned>(kVirusParameterCount); }

}  // namespace

HALCYR::IPlugin* CreateTorvoVirusTi(HALCYR::IHost* host) { return new TorvoVirusTi(host); }

TorvoVirusTi::TorvoVirusTi(HALCYR::IHost* host)
    : host(host), midiIn("RtMidi Input Client", 100), midiOut("RtMidi Output Client"), virus(this)
{
    for (auto& value : params)
        value.store(0.0f);
    midiIn.SetCallback(&TorvoVirusTi::MidiInputCallback, this);
}

TorvoVirusTi::~TorvoVirusTi()
{
    // Without `lock`: closing waits for a running input callback, which may wait for it.
    midiIn.ClosePort();
}

void TorvoVirusTi::Process(float**, float** outputs, int frames)
{
    if (frames <= 0)
        return;
    std::fill(outputs[0], outputs[0] + frames, 0.0f);
    std::fill(outputs[1], outputs[1] + frames, 0.0f);
}

void TorvoVirusTi::NoteOn(int, int note, int velocity)
{
    const uint8_t message[] = {static_cast<uint8_t>(0x90 + part.load()), static_cast<uint8_t>(note & 0x7F),
                               static_cast<uint8_t>(velocity & 0x7F)};
    Send(message, sizeof message);
}

void TorvoVirusTi::NoteOff(int, int note, int)
{
    const uint8_t message[] = {static_cast<uint8_t>(0x80 + part.load()), static_cast<uint8_t>(note & 0x7F), 0x00};
    Send(message, sizeof message);
}

void TorvoVirusTi::PitchBend(int, float value)
{
    // The framework forms value as (b - 8192) / 8192 from the 14-bit bend b, so this gives b
    // back exactly. Anything else (not a number, outside -1..1) is kept inside the 14 bits so
    // that neither data byte ever gets its top bit.
    const double bend = std::trunc((static_cast<double>(value) + 1.0) * 8192.0);
    const int b = bend >= 0.0 ? static_cast<int>(std::min(bend, 16383.0)) : 0;
    const uint8_t message[] = {static_cast<uint8_t>(0xE0 + part.load()), static_cast<uint8_t>(b & 0x7F),
                               static_cast<uint8_t>(b >> 7)};
    Send(message, sizeof message);
}

void TorvoVirusTi::GetEditorSize(int* width, int* height)
{
    *width = 430;
    *height = 590;
}

juce::Component* TorvoVirusTi::CreateEditor() { return new TorvoVirusTiEditor(this); }

void TorvoVirusTi::GetUniqueId(char id[4])
{
    id[0] = 0x40;
    id[1] = 0x24;
    id[2] = 0x7B;
    id[3] = 0x5D;
}

std::string TorvoVirusTi::GetParameterName(int index)
{
    return IsRow(index) ? virusParameters[index].name : "";
}

float TorvoVirusTi::GetParameter(int index)
{
    return IsRow(index) ? params[index].load() : 0.0f;
}

std::string TorvoVirusTi::GetParameterDisplay(int index)
{
    if (!IsRow(index))
        return "";
    // %.6g in the C locale, whatever locale the host runs in.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << static_cast<double>(params[index].load());
    return text.str();
}

void TorvoVirusTi::SetParameter(int index, float value)
{
    SetParameterInternal(index, value, true, false);
}
