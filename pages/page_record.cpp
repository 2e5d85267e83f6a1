#include "pages/page_record.h"

#include <algorithm>
#include <vector>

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

PageRecord decodePageRecord(std::span<const std::uint8_t, kPageRecordSize> bytes) {
  const std::span<const std::uint8_t> all(bytes);
  PageRecord record;
  record.pageInChain = archive::loadLE16(all, 0);
  record.chainLength = archive::loadLE16(all, 2);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kLineSize; ++c) {
      record.lines[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
          bytes[static_cast<std::size_t>(kLinesOffset + kLineSize * r + c)];
    }
  }
  for (int i = 0; i < kItems; ++i) {
    record.links[static_cast<std::size_t>(i)] = archive::loadLE16(all, static_cast<std::size_t>(kLinksOffset + 2 * i));
  }
  record.prevPage = archive::loadLE16(all, kPrevPageOffset);
  record.nextPage = archive::loadLE16(all, kNextPageOffset);
  return record;
}

std::array<std::uint8_t, kPageRecordSize> encodePageRecord(const PageRecord& record) {
  std::vector<std::uint8_t> out;
  out.reserve(kPageRecordSize);
  archive::appendLE16(out, record.pageInChain);
  archive::appendLE16(out, record.chainLength);
  for (const auto& line : record.lines) out.insert(out.end(), line.begin(), line.end());
  for (const std::int16_t link : record.links) archive::appendLE16(out, link);
  archive::appendLE16(out, record.prevPage);
  archive::appendLE16(out, record.nextPage);
  std::array<std::uint8_t, kPageRecordSize> bytes{};
  for (std::size_t i = 0; i < bytes.size() && i < out.size(); ++i) bytes[i] = out[i];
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
  std::size_t at = kPictureNumberOffset;
  while (at < bytes.size() && isStrtolSpace(bytes[at])) ++at;
  bool negative = false;
  if (at < bytes.size() && (bytes[at] == '+' || bytes[at] == '-')) {
    negative = bytes[at] == '-';
    ++at;
  }
  // Accumulated in 32 bits with wrap-around; only the low 16 bits are kept.
  std::uint32_t value = 0;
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
  return std::string(first, std::find(first, first + length, std::uint8_t{0}));
}

}  // namespace pages
