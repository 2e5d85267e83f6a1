// A magazine's words as the tools hand them out: the page table read whole, the items
// in the reader's order, and their bytes read as code page 437 and written as UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "pages/page_record.h"

namespace sldtool {

// Every whole record of the page table (entry 3), read in one pass; bytes past the end
// of the file are zeros, as the reader reads them. Throws ToolError when the file is not
// a magazine: fewer than three entries, or a page table with no whole page or none of
// whose bytes lie in the file.
std::vector<pages::PageRecord> readPageTable(archive::Archive& archive);
// The same records as bytes, one after the other.
std::vector<std::uint8_t> readPageTableBytes(archive::Archive& archive);
std::vector<pages::PageRecord> decodePageTable(const std::vector<std::uint8_t>& bytes);

// An item's bytes as the reader shows them (up to its NUL, a right item to byte 80 at
// the latest), trailing blanks dropped; a view into `page`.
std::string_view itemBytes(const pages::PageRecord& page, int item);

// An item's text as UTF-8, trailing blanks dropped.
std::string itemUtf8(const pages::PageRecord& page, int item);

struct TextItem {
  int item = 0;
  std::int16_t link = 0;  // as the record holds it: 0 none, -1 page 0
  std::string text;       // UTF-8, trailing blanks dropped
};
// The items of a text page that show something or lead somewhere (text that is not
// blank, or a link), in the reader's order: the left column top down, then the right.
std::vector<TextItem> visibleItems(const pages::PageRecord& page);

// The text of the page's first item that is not blank; empty when every item is.
std::string pageTitle(const pages::PageRecord& page);

// The page that a link, previous-page or next-page field leads to: 0 is none, -1 page 0.
std::optional<int> leadsTo(std::int16_t field);

// The first page of the article that `page` belongs to: back along the previous pages
// while the page is not the first of its chain (pageInChain 1), stopping at a page
// outside the table or one already passed.
int articleStart(const std::vector<pages::PageRecord>& table, int page);

}  // namespace sldtool
