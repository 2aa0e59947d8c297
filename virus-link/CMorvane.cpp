#include "CMorvane.h"

#include <algorithm>
#include <iterator>

#include "DebugPrintf.h"

namespace {

const uint8_t kHeader[] = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10};

constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;
constexpr uint8_t kSingleRequest = 0x30;
constexpr uint8_t kSingleDump = 0x10;
constexpr uint8_t kPageAChange = 0x70;
constexpr uint8_t kPageBChange = 0x71;
constexpr uint8_t kPageCChange = 0x6E;

}  // namespace

const uint8_t CMorvane::sequencerModeMessage[11] = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10,
                                                    0x73, 0x00, 0x7A, 0x01, 0xF7};

CMorvane::CMorvane(IMidiSink* sink) : sink(sink) {}

void CMorvane::Send(const uint8_t* data, size_t length)
{
    if (sink != nullptr)
        sink->Send(data, static_cast<int>(length));
}

void CMorvane::Connect(IMidiSource* newSource, IMidiSink* newSink)
{
    // Only written when it changes: the plug-ins connect while their input is open, and the
    // input thread reads `sink` in Parse. They pass the sink they were built with, so the
    // input thread never sees a write.
    if (source != newSource)
        source = newSource;
    if (sink != newSink)
        sink = newSink;
    Send(sequencerModeMessage, sizeof sequencerModeMessage);
}

void CMorvane::RequestSingle(int part)
{
    const uint8_t request[] = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, kSingleRequest, 0x00,
                               static_cast<uint8_t>(part), kSysExEnd};
    Send(request, sizeof request);
}

bool CMorvane::SendPatch(int part, const VirusPatch& patch)
{
    std::vector<uint8_t> dump = patch.data;
    if (dump.size() <= VirusPatch::kProgramOffset)
        return false;
    dump[VirusPatch::kProgramOffset] = static_cast<uint8_t>(part);
    Send(dump.data(), dump.size());
    return true;
}

void CMorvane::Parse(const uint8_t* data, int length)
{
    if (data == nullptr || length <= 0)
        return;
    for (int i = 0; i < length; ++i) {
        const uint8_t b = data[i];
        switch (parseState) {
        case kIdle:
            // No running status: data bytes after a finished control change fall here and
            // are ignored, like notes, F7 and real-time bytes.
            if (b == kSysExStart) {
                sysexBuffer.clear();
                sysexBuffer.push_back(b);
                parseState = kInSysEx;
            } else if ((b & 0xF0) == 0xB0) {
                ccBuffer.clear();
                ccChannel = b & 0x0F;
                parseState = kInControlChange;
            }
            break;
        case kInSysEx:
            if (sysexBuffer.size() >= kMaxSysExLength) {
                // Far longer than any Virus message: a broken or hostile stream. The message
                // goes whole, its tail included, so none of its bytes is taken for a new one.
                DebugPrintf("CMorvane: dropped a SysEx message longer than %zu bytes\n", kMaxSysExLength);
                sysexBuffer.clear();
                parseState = b == kSysExEnd ? kIdle : kSkippingSysEx;
                break;
            }
            // Every byte belongs to the message, a second F0 and real-time bytes included.
            sysexBuffer.push_back(b);
            if (b == kSysExEnd) {
                // Idle before the sink hears of it, so a sink that throws leaves a parser
                // ready for the next message.
                std::vector<uint8_t> message;
                message.swap(sysexBuffer);
                parseState = kIdle;
                HandleSysEx(message);
            }
            break;
        case kInControlChange:
            ccBuffer.push_back(b);
            if (ccBuffer.size() == 2) {
                parseState = kIdle;
                if (sink != nullptr)
                    sink->OnParameterChanged(ccChannel, ccBuffer[0], ccBuffer[1]);
            }
            break;
        case kSkippingSysEx:
            if (b == kSysExEnd)
                parseState = kIdle;
            break;
        default:
            parseState = kIdle;
            break;
        }
    }
}

void CMorvane::HandleSysEx(const std::vector<uint8_t>& message)
{
    if (sink == nullptr || message.size() <= sizeof kHeader ||
        !std::equal(std::begin(kHeader), std::end(kHeader), message.begin()))
        return;
    switch (message[6]) {
    case kSingleDump:
        if (message.size() > VirusPatch::kProgramOffset) {
            VirusPatch patch;
            patch.SetData(message.data(), static_cast<unsigned>(message.size()));
            sink->OnPatchReceived(message[VirusPatch::kProgramOffset], patch);
        }
        break;
    case kPageAChange:
    case kPageBChange:
    case kPageCChange:
        if (message.size() >= 10) {
            const int offset = message[6] == kPageAChange ? 0 : message[6] == kPageBChange ? 128 : 256;
            sink->OnParameterChanged(message[7], message[8] + offset, message[9]);
        }
        break;
    default:
        break;
    }
}
