// A sink that keeps everything the link writes and reports, in order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "IMidiSink.h"
#include "VirusPatch.h"

struct ParameterReport {
    int part;
    int parameter;
    int value;
    bool operator==(const ParameterReport& o) const
    {
        return part == o.part && parameter == o.parameter && value == o.value;
    }
};

struct PatchReport {
    int part;
    VirusPatch patch;
};

class RecordingSink : public IMidiSink {
public:
    void Send(const uint8_t* data, int length) override
    {
        if (failSends)
            throw std::runtime_error("device gone");
        sent.emplace_back(data, data + length);
    }
    void OnPatchReceived(int part, const VirusPatch& patch) override { patches.push_back({part, patch}); }
    void OnParameterChanged(int part, int parameter, int value) override
    {
        parameters.push_back({part, parameter, value});
    }

    bool failSends = false;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<PatchReport> patches;
    std::vector<ParameterReport> parameters;
};

// A complete 524-byte single dump: the header, type 10, bank byte 00, `part` at byte 8, a
// counting pattern, `name` from byte 249 (NUL-padded to ten bytes) and F7.
inline std::vector<uint8_t> MakeDump(uint8_t part, const std::string& name)
{
    std::vector<uint8_t> dump(VirusPatch::kDumpLength);
    const uint8_t header[] = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x10, 0x00};
    std::copy(std::begin(header), std::end(header), dump.begin());
    dump[8] = part;
    for (size_t i = 9; i < dump.size() - 1; ++i)
        dump[i] = static_cast<uint8_t>(i & 0x7F);
    for (size_t i = 0; i < VirusPatch::kNameLength; ++i)
        dump[VirusPatch::kNameOffset + i] = i < name.size() ? static_cast<uint8_t>(name[i]) : 0;
    dump.back() = 0xF7;
    return dump;
}
