#include "pages/page_record.h"

#include <algorithm>
#include <cstddef>

#include "archive/archive.h"

namespace pages {

namespace {

constexpr int kPictureMarkerOffset = 4;
constexpr int kPictureNumberOffset = 8;
constexpr int kPrevPageOffset = 1534;
constexpr int kNextPageOffset = 1536;

std::uint8_t upperAscii(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

bool isStrtolSpace(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// Lines are copied whole, including any NUL and the bytes after it; itemText does the cutting.
PageRecord decodePageRecord(std::span<const std::uint8_t, kPageRecordSize> bytes) {
  const std::span<const std::uint8_t> all(bytes);
  PageRecord record;
  record.pageInChain = archive::loadLE16(all, 0);
  record.chainLength = archive::loadLE16(all, 2);
  for (std::size_t r = 0; r < kRows; ++r) {
    const auto line = all.subspan(kLinesOffset + kLineSize * r, kLineSize);
    std::copy(line.begin(), line.end(), record.lines[r].begin());
  }
  // Link 35 lies at 1462 + 70 = 1532, right before prevPage at 1534.
  for (std::size_t i = 0; i < kItems; ++i) record.links[i] = archive::loadLE16(all, kLinksOffset + 2 * i);
  record.prevPage = archive::loadLE16(all, kPrevPageOffset);
  record.nextPage = archive::loadLE16(all, kNextPageOffset);
  return record;
}

std::array<std::uint8_t, kPageRecordSize> encodePageRecord(const PageRecord& record) {
  std::array<std::uint8_t, kPageRecordSize> bytes{};
  archive::storeLE16(bytes, 0, record.pageInChain);
  archive::storeLE16(bytes, 2, record.chainLength);
  for (std::size_t r = 0; r < kRows; ++r) {
    const auto& line = record.lines[r];
    std::copy(line.begin(), line.end(), bytes.begin() + static_cast<std::ptrdiff_t>(kLinesOffset + kLineSize * r));
  }
  for (std::size_t i = 0; i < kItems; ++i) archive::storeLE16(bytes, kLinksOffset + 2 * i, record.links[i]);
  archive::storeLE16(bytes, kPrevPageOffset, record.prevPage);
  archive::storeLE16(bytes, kNextPageOffset, record.nextPage);
  return bytes;
}

bool isPicturePage(const PageRecord& record) {
  const auto& line = record.lines[0];
  const int m = kPictureMarkerOffset - kLinesOffset;
  return upperAscii(line[m]) == 'P' && upperAscii(line[m + 1]) == 'C' && upperAscii(line[m + 2]) == 'X' &&
         line[m + 3] == ':';
}

std::int16_t pictureNumber(const PageRecord& record) {
  // Parsed over the record's bytes, so a number may run on from line 0 into line 1 as it does in memory.
  const auto bytes = encodePageRecord(record);
  // Byte 8 directly follows the marker's colon at byte 7.
  std::size_t at = kPictureNumberOffset;
  while (at < bytes.size() && isStrtolSpace(bytes[at])) ++at;
  bool negative = false;
  if (at < bytes.size() && (bytes[at] == '+' || bytes[at] == '-')) {
    negative = bytes[at] == '-';
    ++at;
  }
  // Accumulated in 32 bits with wrap-around; only the low 16 bits are kept.
  std::uint32_t value = 0;
  // Stops at the first non-digit, so no digits give 0. Wrapping leaves the low 16 bits correct:
  // 70000 comes out as 70000 - 65536 = 4464.
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
    value = value * 10u + static_cast<std::uint32_t>(bytes[at] - '0');
    ++at;
  }
  if (negative) value = 0u - value;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}

std::string itemText(const PageRecord& record, int item) {
  if (item < 0 || item >= kItems) return {};
  const auto& line = record.lines[static_cast<std::size_t>(item % kRows)];
  const int start = item < kRows ? 0 : kLeftItemLength;
  // A right item without a NUL ends at byte 80 rather than running on into the next line.
  const int length = item < kRows ? kLeftItemLength : kRightItemLength;
  const auto first = line.begin() + start;
  // Without a NUL, find returns the end of the range, so the item takes its full length.
  return std::string(first, std::find(first, first + length, std::uint8_t{0}));
}

}  // namespace pages
