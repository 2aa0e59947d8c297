// The 240 sound parameters of one Virus TI part that TorvoVirusTi exposes. A row's index is the
// parameter's index for the host, for the plug-in's values and for the editor's knobs; its page
// and number choose the message that carries a change to the synthesizer and the byte of a
// single dump that holds the value; its name is what the host and the knobs show.
#pragma once

#include <cstdint>
#include <map>

struct VirusParameter {
    char page;         // 'A', 'B' or 'C'
    int32_t number;    // within the page, 1..127
    const char* type;  // "uint", "int" or "char"; a label only, nothing reads it
    const char* name;  // lower case with underscores
};

constexpr int kVirusParameterCount = 240;

// Constant data: complete before any static initialiser runs.
extern const VirusParameter virusParameters[kVirusParameterCount];

// (page - 'A') * 128 + number: page A gives 0..127, page B 128..255, page C 256..383, the
// numbering of the link's parameter reports. Rises strictly with the row index.
inline int ParameterKey(const VirusParameter& row) { return (row.page - 'A') * 128 + row.number; }

// Parameter key -> row index, one entry per row (a later row with the same key would win).
std::map<int, int> BuildParameterIndex();

// Built when the library is loaded, before a host can create an instance.
extern const std::map<int, int> parameterIndexByNumber;
