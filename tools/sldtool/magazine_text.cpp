/*
 * Turns the page table of an archive into records, and records into text and page numbers. The
 * table is fetched as one block of bytes and then decoded record by record. Item text passes
 * through itemBytes, which finds where it ends, and is then converted to UTF-8; the list of
 * visible items and the page title both build on that.
 */
#include "tools/sldtool/magazine_text.h"

#include <cstddef>
#include <cstring>

#include "gfx/text.h"
#include "tools/magazine_sources/directory.h"
#include "tools/magazine_sources/source_tree.h"
#include "tools/magazine_sources/text_format.h"

namespace sldtool {

std::vector<std::uint8_t> readPageTableBytes(archive::Archive& archive) {
  const std::vector<Slot> slots = readDirectory(archive);
  if (slots.size() < static_cast<std::size_t>(archive::kPageTableEntry)) {
    throw ToolError("not a magazine: its directory has no page table (entry 3)");
  }
  const Slot& table = slots[archive::kPageTableEntry - 1];
  const int count = wholePageCount(slots);
  if (count == 0) throw ToolError("not a magazine: its page table (entry 3) holds no whole page");
  // A table that starts in the file but runs past its end is accepted, and the missing bytes read
  // as zeros. One that starts outside would give nothing but zeros, so it is refused.
  if (table.offset < 0 || table.offset >= archive.fileSize()) {
    throw ToolError("not a magazine: its page table (entry 3) starts outside the file");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * pages::kPageRecordSize);
  archive.readAt(table.offset, bytes);
  return bytes;
}

std::vector<pages::PageRecord> decodePageTable(const std::vector<std::uint8_t>& bytes) {
  const std::size_t count = bytes.size() / pages::kPageRecordSize;
  std::vector<pages::PageRecord> records;
  records.reserve(count);
  for (std::size_t p = 0; p < count; ++p) {
    const std::span<const std::uint8_t, pages::kPageRecordSize> record(bytes.data() + p * pages::kPageRecordSize,
                                                                       pages::kPageRecordSize);
    records.push_back(pages::decodePageRecord(record));
  }
  return records;
}

std::vector<pages::PageRecord> readPageTable(archive::Archive& archive) {
  return decodePageTable(readPageTableBytes(archive));
}

std::string_view itemBytes(const pages::PageRecord& page, int item) {
  if (item < 0 || item >= pages::kItems) return {};
  const auto& line = page.lines[static_cast<std::size_t>(item % pages::kRows)];
  const std::size_t start = item < pages::kRows ? 0 : pages::kLeftItemLength;
  const std::size_t room = item < pages::kRows ? pages::kLeftItemLength : pages::kRightItemLength;
  const auto* const first = line.data() + start;
  // The search stops at the item's own width, so a left item without a NUL does not run on into
  // the right one. "Hi" with two blanks before its NUL measures 4 and is trimmed to 2.
  const void* const nul = std::memchr(first, 0, room);
  std::size_t length = nul == nullptr ? room : static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - first);
  while (length > 0 && line[start + length - 1] == ' ') --length;
  return std::string_view(reinterpret_cast<const char*>(line.data()) + start, length);
}

std::string itemUtf8(const pages::PageRecord& page, int item) { return gfx::utf8FromCp437(itemBytes(page, item)); }

std::vector<TextItem> visibleItems(const pages::PageRecord& page) {
  std::vector<TextItem> items;
  items.reserve(pages::kItems);
  for (int item = 0; item < pages::kItems; ++item) {
    TextItem text{item, page.links[static_cast<std::size_t>(item)], itemUtf8(page, item)};
    if (!text.text.empty() || text.link != 0) items.push_back(std::move(text));
  }
  return items;
}

std::string pageTitle(const pages::PageRecord& page) {
  for (int item = 0; item < pages::kItems; ++item) {
    std::string text = itemUtf8(page, item);
    if (!text.empty()) return text;
  }
  return "";
}

std::optional<int> leadsTo(std::int16_t field) {
  // Other negative values pass through unchanged, so callers must still check the range.
  if (field == 0) return std::nullopt;
  return field == -1 ? 0 : field;
}

int articleStart(const std::vector<pages::PageRecord>& table, int page) {
  const auto count = static_cast<int>(table.size());
  // Without this record, previous pages that form a ring would never end. If 6 (3 of 3) leads back
  // to 5 and 5 to 4 (1 of 3), the result is 4; if 7 and 8 name each other, starting at 7 returns
  // 7. A starting page outside the table comes back as it was.
  std::vector<bool> passed(table.size(), false);
  while (page >= 0 && page < count && !passed[static_cast<std::size_t>(page)]) {
    passed[static_cast<std::size_t>(page)] = true;
    const pages::PageRecord& record = table[static_cast<std::size_t>(page)];
    const std::optional<int> previous = leadsTo(record.prevPage);
    if (record.pageInChain == 1 || !previous || *previous < 0 || *previous >= count) break;
    page = *previous;
  }
  return page;
}

}  // namespace sldtool
