/*
 * Builds an archive image in memory: both limits are checked before anything is allocated, then
 * the slots go out with running offsets, then the entries' bytes in the same order, which keeps
 * those offsets true.
 */
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "archive/archive.h"

namespace archive {

std::vector<std::uint8_t> buildArchive(const std::vector<std::vector<std::uint8_t>>& entries) {
  std::uint64_t total = static_cast<std::uint64_t>(entries.size()) * kSlotSize;
  for (const auto& entry : entries) total += entry.size();
  if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("an archive holds at most 2 GiB - 1 bytes");
  }
  // Slot 4096 sits at 32760, the last that fits slotPosition's signed 16 bits.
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
