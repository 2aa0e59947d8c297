/*
 * Reads values in sequence through one shared position; a string or block read that throws leaves
 * it unmoved, but a failed integer read keeps the bytes already taken.
 */
#include "ByteStream.h"

#include <cstring>

namespace bytestream {

void ThrowEndOfStream() { throw end_of_stream(); }

uint8_t Reader::ReadByte()
{
    if (position >= bytes.size())
        ThrowEndOfStream();
    return bytes[position++];
}

uint32_t Reader::ReadUint32()
{
    uint32_t value = 0;
    // The bytes 37 13 D5 B0 give 0xB0D51337.
    for (int shift = 0; shift < 32; shift += 8)
        value |= static_cast<uint32_t>(ReadByte()) << shift;
    return value;
}

std::string Reader::ReadCString()
{
    // Keeps an empty vector's possibly null data() away from memchr.
    if (Remaining() == 0)
        ThrowEndOfStream();
    const uint8_t* start = bytes.data() + position;
    const void* end = std::memchr(start, 0, Remaining());
    if (end == nullptr)
        ThrowEndOfStream();
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - start);
    position += length + 1;
    return std::string(reinterpret_cast<const char*>(start), length);
}

const uint8_t* Reader::ReadBytes(uint32_t count)
{
    // Comparing with the remainder avoids overflow in position + count.
    if (count > Remaining())
        ThrowEndOfStream();
    if (count == 0)
        return nullptr;
    const uint8_t* start = bytes.data() + position;
    position += count;
    return start;
}

}  // namespace bytestream
