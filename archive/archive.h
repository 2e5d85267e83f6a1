// SLD.DAT: a directory of 8-byte slots (offset, size; signed 32-bit little-endian)
// from byte 0, entries numbered from 1. Every access reads from an absolute position;
// bytes outside the file read as zeros.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/little_endian.h"

namespace archive {

inline constexpr std::int16_t kFontEntry = 1;
inline constexpr std::int16_t kBackgroundEntry = 2;
inline constexpr std::int16_t kPageTableEntry = 3;
inline constexpr std::int16_t kClosingScreenEntry = 4;
inline constexpr std::int16_t kPictureEntryOffset = 4;                       // picture n is entry n + 4
inline constexpr std::int16_t kFirstPictureEntry = 1 + kPictureEntryOffset;  // entries from here on hold pictures
inline constexpr int kSlotSize = 8;
inline constexpr int kTransferBufferSize = 1024;

// The one open stream on the archive, shared by every reader.
class Archive {
 public:
  Archive() = default;
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  Archive(Archive&& other) noexcept;
  Archive& operator=(Archive&& other) noexcept;

  bool open(const std::string& path);  // mode "rb"
  void close();
  bool isOpen() const { return file_ != nullptr; }
  std::int64_t fileSize() const { return fileSize_; }

  // Reads out.size() bytes from absolute position `position`; bytes that lie outside
  // the file are zeros. Gives how many bytes really came from the file.
  std::size_t readAt(std::int64_t position, std::span<std::uint8_t> out);
  std::int32_t readInt32At(std::int64_t position);

 private:
  std::FILE* file_ = nullptr;
  std::int64_t fileSize_ = 0;
  std::int64_t streamPosition_ = -1;  // where the stream stands, -1 when not known
};

// The slot position (n - 1) * 8, formed in 16 bits and widened with its sign.
std::int32_t slotPosition(std::int16_t n);
std::int32_t entryOffset(Archive& archive, std::int16_t n);
std::int32_t entrySize(Archive& archive, std::int16_t n);
// The bytes of entry n that exist in the file: [offset, offset + size) cut to the file.
// Byte i of the result is always byte i of the entry, so a negative offset or size gives
// nothing; the result is never larger than the file.
std::vector<std::uint8_t> readEntry(Archive& archive, std::int16_t n);

// The entry of picture n: n + 4, formed in 16 bits.
constexpr std::int16_t pictureEntry(std::int16_t picture) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(picture) + kPictureEntryOffset));
}
// The picture that entry n (kFirstPictureEntry or later) holds.
constexpr int pictureOfEntry(int entry) { return entry - kPictureEntryOffset; }

// Creates or empties `name` and copies entry n into it through a 1024-byte buffer.
// Only bytes that exist are copied: a negative size, or one that runs past the end of
// the file, copies what lies within it (a negative offset copies nothing). False when the
// file cannot be created, or cannot be written in full.
bool extractEntry(Archive& archive, const char* name, std::int16_t n);

// ---- The font record, entry 1: glyph width, glyph height, 256 cells of 16 rows. ----
inline constexpr int kGlyphCellSize = 16;
// Reads the 4098 bytes at the start of entry 1 (missing bytes are zeros), copies them into
// `fontBuffer` and installs them with gfxSetFont.
void loadFontRecord(Archive& archive, gfx::Display& display, gfx::FontRecord& fontBuffer);
bool usableGlyphSize(std::uint8_t width, std::uint8_t height);

// ---- The closing screen, entry 4: 1840 cells of (character, attribute), 80 x 23. ----
inline constexpr int kClosingCells = 80 * 23;
inline constexpr int kClosingScreenSize = kClosingCells * 2;
// The closing screen's bytes as the reader reads them: from the entry's offset, as many as
// the low 16 bits of its size say, cut where the file ends.
std::vector<std::uint8_t> readClosingScreen(Archive& archive);
// Prints the cells through the console, setting the attribute only where it changes from
// the cell before (the first cell follows attribute 0). Cells beyond `cells` print as blanks.
void printClosingScreen(std::span<const std::uint8_t> cells, gfx::TextConsole& console);

// ---- Writing archives (tools and tests). ----
// A directory of entries.size() slots followed by the entries in order, without gaps.
// Throws std::length_error beyond 4096 entries or 2 GiB - 1 bytes in all.
std::vector<std::uint8_t> buildArchive(const std::vector<std::vector<std::uint8_t>>& entries);
// The archive's numbers are the library's little-endian ones (gfx/little_endian.h).
using gfx::appendLE16;
using gfx::appendLE32;
using gfx::loadLE16;
using gfx::loadLE32;
using gfx::storeLE16;
using gfx::storeLE32;

}  // namespace archive
