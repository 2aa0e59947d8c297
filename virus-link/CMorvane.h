// The Virus link's connection object, one per Virus plug-in instance: puts the synthesizer
// into sequencer mode, requests and uploads single patches, and decodes the byte stream from
// the synthesizer's MIDI output into patches and parameter changes for the plug-in.
//
// Every SysEx message starts with F0 00 20 33 01 10 (Access Music's ID, device 10); byte 6 is
// the type: 73 sequencer mode, 30 single request, 10 single dump, 70/71/6E parameter change
// of page A/B/C (part, parameter, value). Page-A parameters also travel as control changes
// (Bc nn vv, the part as channel).
//
// The link owns no port and takes no lock: it writes through IMidiSink::Send, and the
// plug-in's MIDI input callback feeds Parse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "IMidiSink.h"
#include "IMidiSource.h"
#include "VirusPatch.h"

class CMorvane {
public:
    static const uint8_t sequencerModeMessage[11];

    // parseState values.
    static constexpr int kIdle = 0;
    static constexpr int kInSysEx = 1;
    static constexpr int kInControlChange = 2;
    // A SysEx message outgrew kMaxSysExLength: its bytes are skipped up to its F7.
    static constexpr int kSkippingSysEx = 3;

    // The longest SysEx message collected, F0 and F7 included. A complete dump is 524 bytes;
    // a longer message, or one that never ends, is dropped whole instead of growing the
    // buffer without limit.
    static constexpr size_t kMaxSysExLength = 65536;

    explicit CMorvane(IMidiSink* sink);
    virtual ~CMorvane() = default;

    // Caller's thread, each time the plug-in's output port has just opened: keeps both
    // pointers, then sends the sequencer-mode message. Exceptions of Send pass through.
    // Pointers equal to those held are not stored again, so a plug-in that passes the sink it
    // was made with may call this while its input thread parses.
    void Connect(IMidiSource* source, IMidiSink* sink);

    // Caller's thread: asks for the single patch of `part` (F0 00 20 33 01 10 30 00 pp F7).
    // The answer, if any, arrives later through Parse.
    void RequestSingle(int part);

    // Caller's thread: uploads the patch's dump with byte 8 replaced by `part`, as one Send of
    // its full length. False, sending nothing, for a dump of fewer than 9 bytes.
    bool SendPatch(int part, const VirusPatch& patch);

    // MIDI input thread only: feeds received bytes to the decoder. Messages split over several
    // calls are assembled whole; reports go to the sink as each message completes.
    void Parse(const uint8_t* data, int length);

    // MIDI input thread, from Parse: decodes one complete SysEx message.
    void HandleSysEx(const std::vector<uint8_t>& message);

    IMidiSink* sink;
    IMidiSource* source = nullptr;
    int parseState = kIdle;
    int ccChannel = 0;
    std::vector<uint8_t> sysexBuffer;
    std::vector<uint8_t> ccBuffer;

private:
    void Send(const uint8_t* data, size_t length);
};
