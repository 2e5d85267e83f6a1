#include <cstdint>
#include <limits>
#include <stdexcept>

#include "archive/archive.h"

namespace archive {

void appendLE16(std::vector<std::uint8_t>& out, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  out.push_back(static_cast<std::uint8_t>(bits & 0xFFu));
  out.push_back(static_cast<std::uint8_t>(bits >> 8));
}

void appendLE32(std::vector<std::uint8_t>& out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((bits >> shift) & 0xFFu));
}

// Bytes past the end of `bytes` count as zeros, like bytes past the end of a file.
std::int16_t loadLE16(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint16_t bits = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    if (at < bytes.size() && i < bytes.size() - at)
      bits = static_cast<std::uint16_t>(bits | (bytes[at + i] << (8 * i)));
  }
  return static_cast<std::int16_t>(bits);
}

std::int32_t loadLE32(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (at < bytes.size() && i < bytes.size() - at) bits |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  }
  return static_cast<std::int32_t>(bits);
}

std::vector<std::uint8_t> buildArchive(const std::vector<std::vector<std::uint8_t>>& entries) {
  std::uint64_t total = static_cast<std::uint64_t>(entries.size()) * kSlotSize;
  for (const auto& entry : entries) total += entry.size();
  if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("an archive holds at most 2 GiB - 1 bytes");
  }
  if (entries.size() > 4096) throw std::length_error("an archive holds at most 4096 entries");

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(total));
  auto offset = static_cast<std::int32_t>(entries.size() * kSlotSize);
  for (const auto& entry : entries) {
    appendLE32(out, offset);
    appendLE32(out, static_cast<std::int32_t>(entry.size()));
    offset += static_cast<std::int32_t>(entry.size());
  }
  for (const auto& entry : entries) out.insert(out.end(), entry.begin(), entry.end());
  return out;
}

}  // namespace archive
