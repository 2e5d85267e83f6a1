// A page of the page table: 1538 bytes, little-endian.
//   0 pageInChain, 2 chainLength, 4 18 lines of 81 bytes (left item 0..43, right item 44..80),
//   1462 36 links, 1534 prevPage, 1536 nextPage.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace pages {

inline constexpr int kPageRecordSize = 1538;
inline constexpr int kRows = 18;
inline constexpr int kItems = 36;
inline constexpr int kLineSize = 81;
inline constexpr int kLeftItemLength = 44;
inline constexpr int kRightItemLength = 36;
inline constexpr int kLinesOffset = 4;
inline constexpr int kLinksOffset = 1462;

struct PageRecord {
  std::int16_t pageInChain = 0;
  std::int16_t chainLength = 0;
  std::array<std::array<std::uint8_t, kLineSize>, kRows> lines{};
  std::array<std::int16_t, kItems> links{};
  std::int16_t prevPage = 0;
  std::int16_t nextPage = 0;
};

PageRecord decodePageRecord(std::span<const std::uint8_t, kPageRecordSize> bytes);
std::array<std::uint8_t, kPageRecordSize> encodePageRecord(const PageRecord& record);

// Bytes 4 to 7 read "PCX:" (letters in any case).
bool isPicturePage(const PageRecord& record);
// The decimal number after the marker, strtol-style, low 16 bits.
std::int16_t pictureNumber(const PageRecord& record);
// Item 0..17: the left item of that line (up to the first NUL, at most 44 characters);
// item 18..35: the right item of line item - 18 (from byte 44 up to the first NUL, and
// at byte 80 at the latest, so at most 36 characters).
std::string itemText(const PageRecord& record, int item);

}  // namespace pages
