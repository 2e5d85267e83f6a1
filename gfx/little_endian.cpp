/*
 * Converts signed 16- and 32-bit numbers to and from bytes, lowest first, by shifting, so the
 * host's own byte order and alignment play no part.
 */
#include "gfx/little_endian.h"

namespace gfx {

std::int16_t loadLE16(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint16_t bits = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    // Testing `at` first keeps the subtraction from wrapping; with 5 bytes and at = 4 only i = 0
    // passes, so 0x34 there gives 0x0034.
    if (at < bytes.size() && i < bytes.size() - at)
      bits = static_cast<std::uint16_t>(bits | (bytes[at + i] << (8 * i)));
  }
  return static_cast<std::int16_t>(bits);
}

std::int32_t loadLE32(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Widened before the shift: a byte promotes to signed int, which 0x80 << 24 would overflow.
    if (at < bytes.size() && i < bytes.size() - at) bits |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  }
  return static_cast<std::int32_t>(bits);
}

void appendLE16(std::vector<std::uint8_t>& out, std::int16_t value) {
  // -2 becomes 0xFFFE and is appended as FE FF.
  const auto bits = static_cast<std::uint16_t>(value);
  out.push_back(static_cast<std::uint8_t>(bits & 0xFFu));
  out.push_back(static_cast<std::uint8_t>(bits >> 8));
}

void appendLE32(std::vector<std::uint8_t>& out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((bits >> shift) & 0xFFu));
}

void storeLE16(std::span<std::uint8_t> bytes, std::size_t at, std::int16_t value) {
  if (at >= bytes.size() || bytes.size() - at < 2) return;
  const auto bits = static_cast<std::uint16_t>(value);
  bytes[at] = static_cast<std::uint8_t>(bits & 0xFFu);
  bytes[at + 1] = static_cast<std::uint8_t>(bits >> 8);
}

void storeLE32(std::span<std::uint8_t> bytes, std::size_t at, std::int32_t value) {
  // Checked before the first store, so a number is never half written; `at + 4` could wrap.
  if (at >= bytes.size() || bytes.size() - at < 4) return;
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFFu);
}

}  // namespace gfx
