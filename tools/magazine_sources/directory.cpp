/*
 * Reads an archive's table of slots and explains what its entries are and what is wrong with them.
 * wholePageCount works on the slot list from readDirectory, while the two problem checks take one
 * slot or one entry's bytes and answer with a reason in words. Entries count from 1 and the list
 * from 0, so entry n is slots[n - 1].
 */
#include "tools/magazine_sources/directory.h"

#include <algorithm>

#include "gfx/pcx.h"
#include "pages/page_record.h"

namespace sldtool {

namespace {
constexpr std::int64_t kMaxSlots = 4096;
constexpr int kMaxPages = 32768;
}  // namespace

std::vector<Slot> readDirectory(archive::Archive& archive) {
  std::vector<Slot> slots;
  std::int64_t end = std::min(archive.fileSize() / archive::kSlotSize, kMaxSlots) * archive::kSlotSize;
  for (std::int64_t position = 0; position + archive::kSlotSize <= end; position += archive::kSlotSize) {
    Slot slot;
    slot.offset = archive.readInt32At(position);
    slot.size = archive.readInt32At(position + 4);
    slots.push_back(slot);
    // An offset into the slots already read, or past the end, marks no data.
    const std::int64_t slotsEnd = position + archive::kSlotSize;
    // The end only shrinks and never falls below the slot just read. Rounding down drops a slot
    // that the entry data would cut into.
    if (slot.offset >= slotsEnd && slot.offset < end) end = slot.offset / archive::kSlotSize * archive::kSlotSize;
  }
  return slots;
}

std::string entryRole(int entry) {
  switch (entry) {
    case archive::kFontEntry: return "font";
    case archive::kBackgroundEntry: return "background";
    case archive::kPageTableEntry: return "page table";
    case archive::kClosingScreenEntry: return "closing screen";
    default:
      return entry >= archive::kFirstPictureEntry ? "picture " + std::to_string(archive::pictureOfEntry(entry))
                                                  : "unused";
  }
}

std::string pictureProblem(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return "the entry is empty";
  const gfx::PcxCheck check = gfx::checkPcx(bytes);
  if (!check.readable) return check.problem;
  if (!check.hasPalette) return "no 256-colour palette (byte 12 769 bytes before the end)";
  return "";
}

std::string extentProblem(const Slot& slot, std::int64_t fileSize) {
  if (slot.size < 0) return "its size is negative (" + std::to_string(slot.size) + ")";
  // An entry without bytes needs no place, so its offset is not looked at.
  if (slot.size == 0) return "";
  if (slot.offset < 0 || slot.offset >= fileSize)
    return "it starts outside the file (at " + std::to_string(slot.offset) + ")";
  // Widened first, since two values such as 2000000000 add up to more than a signed 32-bit number
  // holds.
  if (static_cast<std::int64_t>(slot.offset) + slot.size > fileSize) {
    return "it runs past the end of the file (size " + std::to_string(slot.size) + ", " +
           std::to_string(fileSize - slot.offset) + " bytes there)";
  }
  return "";
}

int wholePageCount(const std::vector<Slot>& slots) {
  if (slots.size() < static_cast<std::size_t>(archive::kPageTableEntry)) return 0;
  const std::int32_t size = slots[archive::kPageTableEntry - 1].size;
  if (size <= 0) return 0;
  // A partial record at the end is dropped: 3176 bytes are 2 pages and 100 bytes over. The cap
  // comes before the cast to int.
  return static_cast<int>(std::min<std::int64_t>(size / pages::kPageRecordSize, kMaxPages));
}

}  // namespace sldtool
