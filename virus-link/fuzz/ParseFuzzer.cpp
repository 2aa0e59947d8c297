// Feeds arbitrary bytes to CMorvane::Parse, the suite's door to the outside. Checks that
//  - nothing is read or written out of bounds (ASan, UBSan);
//  - the collected SysEx message never outgrows its bound, and every report stays in range;
//  - how the stream is cut into deliveries changes nothing: the same reports, in the same
//    order, as for one delivery of the whole stream;
//  - a stream behind an F0 that runs past the bound is dropped whole and the parser takes
//    the next message again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CMorvane.h"

namespace {

struct Report {
    int part;
    int parameter;  // -1 for a patch
    int value;
    std::vector<uint8_t> dump;
    bool operator==(const Report& other) const
    {
        return part == other.part && parameter == other.parameter && value == other.value && dump == other.dump;
    }
};

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "ParseFuzzer: %s\n", what);
        std::abort();
    }
}

class Recorder : public IMidiSink {
public:
    void Send(const uint8_t*, int) override { Check(false, "Parse sent bytes"); }
    void OnPatchReceived(int part, const VirusPatch& patch) override
    {
        Check(part >= 0 && part <= 255, "patch part out of range");
        Check(patch.data.size() >= 9 && patch.data.size() <= CMorvane::kMaxSysExLength, "patch size out of range");
        Check(patch.data.front() == 0xF0 && patch.data.back() == 0xF7, "patch not framed by F0 and F7");
        Check(patch.name.size() <= VirusPatch::kNameLength, "patch name too long");
        reports.push_back({part, -1, patch.program, patch.data});
    }
    void OnParameterChanged(int part, int parameter, int value) override
    {
        Check(part >= 0 && part <= 255, "parameter part out of range");
        Check(parameter >= 0 && parameter < 512, "parameter number out of range");
        Check(value >= 0 && value <= 255, "parameter value out of range");
        reports.push_back({part, parameter, value, {}});
    }
    std::vector<Report> reports;
};

void CheckParser(const CMorvane& parser)
{
    Check(parser.sysexBuffer.size() <= CMorvane::kMaxSysExLength, "SysEx buffer beyond its bound");
    Check(parser.parseState >= CMorvane::kIdle && parser.parseState <= CMorvane::kSkippingSysEx, "unknown state");
}

uint64_t Hash(const uint8_t* data, size_t size)
{
    uint64_t h = 1469598103934665603ULL;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 1099511628211ULL;
    return h | 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Recorder whole;
    CMorvane wholeParser(&whole);
    wholeParser.Parse(data, static_cast<int>(size));
    CheckParser(wholeParser);

    // The same bytes in deliveries of 1 to 64 bytes, cut where a generator seeded by the
    // input says.
    Recorder chunked;
    CMorvane chunkedParser(&chunked);
    uint64_t state = Hash(data, size);
    for (size_t at = 0; at < size;) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const size_t length = std::min<size_t>(size - at, 1 + state % 64);
        chunkedParser.Parse(data + at, static_cast<int>(length));
        CheckParser(chunkedParser);
        at += length;
    }
    Check(whole.reports == chunked.reports, "reports depend on how the stream is cut");
    Check(wholeParser.parseState == chunkedParser.parseState, "state depends on how the stream is cut");

    // One input in 32: the bytes without their F7s, behind an F0 and repeated past the bound,
    // then an F7 and a control change, which must be the only report.
    if (size > 0 && state % 32 == 0) {
        std::vector<uint8_t> body;
        for (size_t i = 0; i < size; ++i)
            if (data[i] != 0xF7)
                body.push_back(data[i]);
        if (!body.empty()) {
            Recorder flood;
            CMorvane floodParser(&flood);
            const uint8_t start = 0xF0;
            floodParser.Parse(&start, 1);
            size_t fed = 1;
            while (fed <= CMorvane::kMaxSysExLength) {
                floodParser.Parse(body.data(), static_cast<int>(body.size()));
                CheckParser(floodParser);
                fed += body.size();
            }
            const uint8_t tail[] = {0xF7, 0xB1, 0x02, 0x03};
            floodParser.Parse(tail, sizeof tail);
            Check(flood.reports.size() == 1 && flood.reports[0] == Report{1, 2, 3, {}},
                  "an overlong SysEx message was not dropped whole");
        }
    }
    return 0;
}
