#include <algorithm>

#include "archive/archive.h"

namespace archive {

void loadFontRecord(Archive& archive, gfx::Display& display, gfx::FontRecord& fontBuffer) {
  // Exactly one record is read from the entry's start whatever its size says; a record cut
  // short by the end of the file is completed with zeros.
  std::vector<std::uint8_t> staging(gfx::kFontRecordSize);
  archive.readAt(entryOffset(archive, kFontEntry), staging);
  std::copy(staging.begin(), staging.end(), fontBuffer.begin());
  gfx::gfxSetFont(display, fontBuffer);
}

bool usableGlyphSize(std::uint8_t width, std::uint8_t height) {
  return width >= 1 && width <= 8 && height >= 1 && height <= kGlyphCellSize;
}

}  // namespace archive
