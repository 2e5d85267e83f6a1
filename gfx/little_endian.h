// Little-endian numbers in byte buffers: the PCX header, SLD.DAT's directory and records.
// The one set of readers and writers for every layer above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gfx {

// Bytes past the end of `bytes` count as zeros, like bytes past the end of a file.
std::int16_t loadLE16(std::span<const std::uint8_t> bytes, std::size_t at);
std::int32_t loadLE32(std::span<const std::uint8_t> bytes, std::size_t at);
void appendLE16(std::vector<std::uint8_t>& out, std::int16_t value);
void appendLE32(std::vector<std::uint8_t>& out, std::int32_t value);
// Writes into bytes that exist; a number that would end past `bytes` is not written.
void storeLE16(std::span<std::uint8_t> bytes, std::size_t at, std::int16_t value);
void storeLE32(std::span<std::uint8_t> bytes, std::size_t at, std::int32_t value);

}  // namespace gfx
