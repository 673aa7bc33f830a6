/*
 * Stores multi-byte fields low byte first by handling single bytes, so neither the host's byte
 * order nor alignment matters. Reads and writes are bounds-checked through CheckInside, and the
 * 32-bit forms are built from the 16-bit ones.
 */
#include "bytes.h"

namespace {

void CheckInside(const Bytes& bytes, std::size_t offset, std::size_t size)
{
    // Subtracting avoids the wrap that offset + size could have, and the first test keeps the
    // subtraction itself from wrapping. For 10 bytes, offset 9 and size 2, 1 < 2 throws.
    if (offset > bytes.size() || bytes.size() - offset < size) {
        throw std::out_of_range("field beyond the end of the data");
    }
}

}  // namespace

std::uint16_t Read16(const Bytes& bytes, std::size_t offset)
{
    CheckInside(bytes, offset, 2);
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t Read32(const Bytes& bytes, std::size_t offset)
{
    CheckInside(bytes, offset, 4);
    // Widened before the shift, because a promoted int could not hold a high half of 0x8000 or
    // more.
    return static_cast<std::uint32_t>(Read16(bytes, offset)) |
           static_cast<std::uint32_t>(Read16(bytes, offset + 2)) << 16;
}

void Write16(Bytes& bytes, std::size_t offset, std::uint16_t value)
{
    CheckInside(bytes, offset, 2);
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Write32(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    Write16(bytes, offset, static_cast<std::uint16_t>(value));
    Write16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

void Append16(Bytes& bytes, std::uint16_t value)
{
    bytes.resize(bytes.size() + 2);
    Write16(bytes, bytes.size() - 2, value);
}

void Append32(Bytes& bytes, std::uint32_t value)
{
    bytes.resize(bytes.size() + 4);
    Write32(bytes, bytes.size() - 4, value);
}

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment)
{
    // With alignment 0x200, 0x201 becomes 0x400 and 0x200 stays as it is.
    return (value + alignment - 1) & ~(alignment - 1);
}
