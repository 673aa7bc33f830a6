// Byte buffers, little-endian fields in them, and the one error type of
// mkpackage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A failure that ends the run: its text is the one line that mkpackage
// prints on standard error.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a field of `bytes`; throws `std::out_of_range` when it does not
// lie wholly inside. Input is always read this way, never through a cast.
std::uint16_t Read16(const Bytes& bytes, std::size_t offset);
std::uint32_t Read32(const Bytes& bytes, std::size_t offset);

// Overwrite a field that lies inside `bytes`.
void Write16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void Write32(Bytes& bytes, std::size_t offset, std::uint32_t value);

// Append a field.
void Append16(Bytes& bytes, std::uint16_t value);
void Append32(Bytes& bytes, std::uint32_t value);

// `value` rounded up to a multiple of `alignment`, a power of two.
std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment);
