// A reader over a byte vector that throws bytestream::end_of_stream instead of reading past
// the end. TorvoVirusTi's state chunk is read through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bytestream {

// Thrown when a read needs a byte the stream does not hold.
class end_of_stream {};

[[noreturn]] void ThrowEndOfStream();

class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes(bytes) {}

    uint8_t ReadByte();
    // Four bytes, least significant first.
    uint32_t ReadUint32();
    // The bytes up to the next 00, which is consumed and not returned. Without a 00 before the
    // end nothing is returned and end_of_stream is thrown.
    std::string ReadCString();
    // The next `count` bytes, in place: the pointer is valid as long as the vector is (null for
    // none). Throws
    // end_of_stream, having read nothing, when fewer remain: a length field that promises more
    // than the stream holds never makes anyone reserve room for it.
    const uint8_t* ReadBytes(uint32_t count);

    size_t Remaining() const { return bytes.size() - position; }

private:
    const std::vector<uint8_t>& bytes;
    size_t position = 0;
};

}  // namespace bytestream
